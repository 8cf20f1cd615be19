// Blocks of one kind kept after their last use for the next ones of that kind.
//
// The modelling layer makes and drops small blocks (operator results, their maps, constraint
// slot arrays) by the million while a model is written, nearly always one shortly after the
// other; a kept block skips the allocator both ways. Every user holds the interpreter, which
// the module keeps enabled, so the lists need no lock. Under AddressSanitizer nothing is kept:
// every drop is then a free it can watch for later use.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZPY_KEEP_DROPPED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZPY_KEEP_DROPPED 0
#endif
#endif
#ifndef ZPY_KEEP_DROPPED
#define ZPY_KEEP_DROPPED 1
#endif

constexpr bool zpy_keepDropped = ZPY_KEEP_DROPPED != 0;

// At most Cap blocks; what does not fit is freed by the caller.
template <int Cap>
class zpy_KeptBlocks {
  public:
    // A kept block, or null when none is kept.
    void *take() { return n_ ? kept_[--n_] : nullptr; }
    // Keeps p; false when it is not kept (list full, or nothing is kept in this build): the
    // caller then frees it.
    bool keep(void *p) {
        if (!zpy_keepDropped || n_ == Cap) return false;
        kept_[n_++] = p;
        return true;
    }

  private:
    int n_ = 0;
    void *kept_[Cap];
};
