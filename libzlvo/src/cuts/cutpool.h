// The cut pool of a problem: cuts stored by the user, known outside the library only by
// their handles.
//
// A handle is never a pointer to library memory: it packs the cut's slot and a
// generation drawn from one process-wide counter, so a handle of a deleted cut, of a
// cleared pool or of another problem matches no live slot and is refused (code 10)
// without anything being dereferenced. Slots are not reused while the pool lives, so
// lists come out in the order the cuts were stored.
#pragma once

#include <cstdint>
#include <vector>

#include "zlvo.h"

namespace zlvo {

// Cut senses.
constexpr char kCutLE = 'L', kCutGE = 'G', kCutEQ = 'E';

// Cut type selection of the list and delete functions.
enum CutInterp { kInterpAll = -1, kInterpNumber = 1, kInterpAnyBit = 2, kInterpAllBits = 3 };

struct Cut {
    int type = 0;
    char sense = kCutLE;
    double rhs = 0.0;
    std::vector<int> idx;  // ascending, distinct columns
    std::vector<double> val;
};

// A cut of managed cuts: enforced by the library in later solves.
struct ManagedCut {
    Cut cut;
    bool global = true;
};

class CutPool {
  public:
    // Stores a cut; its new handle (never null).
    PoolCut *add(Cut &&cut);
    // The cut behind a handle, or null for a null, unknown, deleted or foreign handle.
    const Cut *find(const PoolCut *h) const;
    // Deletes the cut of a valid handle; false when the handle is not valid.
    bool remove(const PoolCut *h);
    // Every cut's handle becomes invalid (the model the cuts refer to is gone).
    void clear();
    // Handles of the live cuts, in the order they were stored.
    std::vector<PoolCut *> handles() const;

    std::vector<ManagedCut> managed;

  private:
    struct Slot {
        uint32_t gen = 0;  // 0: empty
        Cut cut;
    };
    std::vector<Slot> slots_;
    static PoolCut *encode(uint32_t slot, uint32_t gen);
    const Slot *slot_of(const PoolCut *h) const;
};

// Whether a cut of type `type` is selected by (cuttype, interp); false for an interp the
// library does not know (callers validate it first with cut_interp_ok).
bool cut_selected(int type, int cuttype, int interp);
bool cut_interp_ok(int interp);

// Signed violation of a cut at x (positive: violated).
double cut_violation(const Cut &c, const std::vector<double> &x);

}  // namespace zlvo
