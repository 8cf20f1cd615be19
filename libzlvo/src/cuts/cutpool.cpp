// The cut pool's handle registry and the cut selection rules.
#include "cuts/cutpool.h"

#include <atomic>
#include <cmath>

namespace zlvo {
namespace {

// One counter for every pool of the process: a generation is never handed out twice, so
// a handle of one problem never names a cut of another.
std::atomic<uint32_t> g_generation{0};

uint32_t next_generation() {
    uint32_t g;
    do g = ++g_generation;  // skips 0 (the empty slot's mark) when the counter wraps
    while (g == 0);
    return g;
}

}  // namespace

PoolCut *CutPool::encode(uint32_t slot, uint32_t gen) {
    // Slot + 1 keeps every valid handle non-null.
    const uint64_t v = (uint64_t(gen) << 32) | uint64_t(slot + 1u);
    return reinterpret_cast<PoolCut *>(static_cast<uintptr_t>(v));
}

const CutPool::Slot *CutPool::slot_of(const PoolCut *h) const {
    const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
    const uint32_t low = uint32_t(v & 0xffffffffu), gen = uint32_t(v >> 32);
    if (low == 0 || gen == 0 || low > slots_.size()) return nullptr;
    const Slot &s = slots_[low - 1];
    return s.gen == gen ? &s : nullptr;
}

PoolCut *CutPool::add(Cut &&cut) {
    const uint32_t gen = next_generation();
    slots_.push_back(Slot{gen, std::move(cut)});
    return encode(uint32_t(slots_.size() - 1), gen);
}

const Cut *CutPool::find(const PoolCut *h) const {
    const Slot *s = slot_of(h);
    return s ? &s->cut : nullptr;
}

bool CutPool::remove(const PoolCut *h) {
    Slot *s = const_cast<Slot *>(slot_of(h));
    if (!s) return false;
    s->gen = 0;
    s->cut = Cut();
    return true;
}

void CutPool::clear() {
    slots_.clear();
    managed.clear();
}

std::vector<PoolCut *> CutPool::handles() const {
    std::vector<PoolCut *> out;
    for (size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].gen != 0) out.push_back(encode(uint32_t(k), slots_[k].gen));
    return out;
}

bool cut_interp_ok(int interp) {
    return interp == kInterpAll || interp == kInterpNumber || interp == kInterpAnyBit ||
           interp == kInterpAllBits;
}

bool cut_selected(int type, int cuttype, int interp) {
    switch (interp) {
        case kInterpAll:
            return true;
        case kInterpNumber:
            return type == cuttype;
        case kInterpAnyBit:
            return (type & cuttype) != 0;
        case kInterpAllBits:
            return (type & cuttype) == cuttype;
        default:
            return false;
    }
}

double cut_violation(const Cut &c, const std::vector<double> &x) {
    double act = 0.0;
    for (size_t k = 0; k < c.idx.size(); ++k)
        if (size_t(c.idx[k]) < x.size()) act += c.val[k] * x[size_t(c.idx[k])];
    switch (c.sense) {
        case kCutLE:
            return act - c.rhs;
        case kCutGE:
            return c.rhs - act;
        default:
            return std::fabs(act - c.rhs);
    }
}

}  // namespace zlvo
