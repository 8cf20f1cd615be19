/*
 * Stores sparse rows in two parallel arrays, where each row owns a slot given by its start, length
 * and capacity. Bulk appends fill slots exactly; a row that outgrows its slot is moved to the end
 * by room, and the slot it leaves is counted in garbage_ until compact rewrites the arrays in row
 * order. Edits therefore move entries around, so pointers into the arrays must be fetched again
 * after a call to room or compact. The length sum live_ is updated with each change of entries,
 * because compact sizes its new arrays by it.
 */
#include "store.h"

#include <algorithm>
#include <cstring>

namespace zlvo {
namespace {

// Room for `m` elements, grown geometrically; reserved memory is not touched until used.
template <class V>
void reserve_for(V &v, size_t m) {
    // Doubling keeps repeated small requests cheap: at capacity 8, asking for 9 reserves 16, while
    // asking for 40 reserves 40.
    if (m > v.capacity()) v.reserve(std::max(m, 2 * v.capacity()));
}

}  // namespace

void RowMatrix::clear() {
    *this = RowMatrix();
}

void RowMatrix::reserve_append(size_t rows, size_t nnz) {
    const size_t r = len_.size() + rows, e = idx_.size() + nnz;
    reserve_for(beg_, r), reserve_for(len_, r), reserve_for(cap_, r);
    reserve_for(idx_, e), reserve_for(val_, e);
}

void RowMatrix::append_row(const int *idx, const double *val, size_t n) {
    // The start is the array size before the entries go in, so it must be taken before the appends
    // below.
    beg_.push_back(int64_t(idx_.size()));
    len_.push_back(int(n));
    cap_.push_back(int(n));
    idx_.append(idx, n);
    val_.append(val, n);
    live_ += int64_t(n);
}

void RowMatrix::append_rows(size_t n, const int64_t *start, int64_t end, const int *idx,
                            const double *val) {
    const size_t r0 = len_.size();
    // off turns the caller's positions into positions here. With start {4, 6}, end 9 and 10
    // entries stored, off is 6: the rows start at 10 and 12 with lengths 2 and 3. start[0] is read
    // at once, so n must be at least 1.
    const int64_t first = start[0], off = int64_t(idx_.size()) - first;
    beg_.extend(n), len_.extend(n), cap_.extend(n);  // every entry is written below
    for (size_t r = 0; r < n; ++r) {
        const int64_t b = start[r], e = r + 1 < n ? start[r + 1] : end;
        beg_[r0 + r] = b + off;
        len_[r0 + r] = cap_[r0 + r] = int(e - b);
    }
    idx_.append(idx + first, size_t(end - first));
    val_.append(val + first, size_t(end - first));
    live_ += end - first;
}

void RowMatrix::truncate(size_t rows) {
    if (rows >= len_.size()) return;
    // Appended rows sit at the end of the arrays, after everything else.
    int64_t end = int64_t(idx_.size());
    // The arrays are cut at the lowest start among the dropped rows, so the kept rows must all lie
    // before that point.
    for (size_t r = rows; r < len_.size(); ++r) {
        live_ -= len_[r];
        end = std::min(end, beg_[r]);
    }
    beg_.truncate(rows), len_.truncate(rows), cap_.truncate(rows);
    idx_.truncate(size_t(end)), val_.truncate(size_t(end));
}

// Afterwards row r can hold need entries, but its length is unchanged. A row in the middle with 3
// entries and need 4 gets a new slot of max(4, 6, 4) = 6 at the end.
void RowMatrix::room(size_t r, size_t need) {
    if (size_t(cap_[r]) >= need) return;
    const size_t n = size_t(len_[r]);
    const int64_t b = beg_[r];
    if (b + int64_t(cap_[r]) == int64_t(idx_.size())) {
        // The row is last in the arrays: it grows in place.
        const size_t cap = std::max(need, 2 * n);
        // The room past the row's entries is written only as entries arrive.
        const size_t more = size_t(b) + cap - idx_.size();
        // Reserving both arrays before extending either keeps them the same size if memory runs
        // out.
        reserve_for(idx_, size_t(b) + cap), reserve_for(val_, size_t(b) + cap);
        idx_.extend(more), val_.extend(more);
        cap_[r] = int(cap);
        return;
    }
    const size_t cap = std::max({need, 2 * n, size_t(4)});
    const size_t nb = idx_.size();
    reserve_for(idx_, nb + cap), reserve_for(val_, nb + cap);
    idx_.extend(cap), val_.extend(cap);
    std::memmove(idx_.data() + nb, idx_.data() + b, n * sizeof(int));
    std::memmove(val_.data() + nb, val_.data() + b, n * sizeof(double));
    // The whole old slot becomes a hole, including any unused room in it.
    garbage_ += cap_[r];
    beg_[r] = int64_t(nb);
    cap_[r] = int(cap);
}

void RowMatrix::maybe_compact() {
    // Waiting until holes exceed half of the arrays spreads the cost of copying: with 3000 slots,
    // 1500 holes are left alone and 1501 trigger it. The floor of 1024 spares small matrices.
    if (garbage_ > 1024 && 2 * garbage_ > int64_t(idx_.size())) compact();
}

void RowMatrix::compact() {
    if (packed()) return;
    GrowBuffer<int> ni;
    GrowBuffer<double> nv;
    // Both reservations come before the first start is changed, and the appends below fit in them
    // exactly.
    ni.reserve(size_t(live_));
    nv.reserve(size_t(live_));
    for (size_t r = 0; r < len_.size(); ++r) {
        const int64_t b = beg_[r];
        beg_[r] = int64_t(ni.size());
        ni.append(idx_.data() + b, size_t(len_[r]));
        nv.append(val_.data() + b, size_t(len_[r]));
        // Spare room goes too, so a row that grows after this has to call room again.
        cap_[r] = len_[r];
    }
    idx_.swap(ni);
    val_.swap(nv);
    garbage_ = 0;
}

bool RowMatrix::packed() const {
    int64_t pos = 0;
    for (size_t r = 0; r < len_.size(); ++r) {
        // Unused capacity counts as a hole: rows of lengths 2 and 3 are packed only with starts 0
        // and 2, capacities 2 and 3, and 5 entries in the arrays.
        if (beg_[r] != pos || cap_[r] != len_[r]) return false;
        pos += len_[r];
    }
    return pos == int64_t(idx_.size());
}

void RowMatrix::reserve_extra(const std::vector<std::pair<int, int>> &extra) {
    // Everything the moves below can take is reserved first, so that they cannot fail.
    size_t more = 0;
    for (const auto &e : extra) {
        const size_t r = size_t(e.first), need = size_t(len_[r]) + size_t(e.second);
        // This is the largest slot room can ask for; growing the last row in place takes less.
        if (need > size_t(cap_[r])) more += std::max({need, 2 * size_t(len_[r]), size_t(4)});
    }
    reserve_for(idx_, idx_.size() + more), reserve_for(val_, val_.size() + more);
    for (const auto &e : extra) room(size_t(e.first), size_t(len_[size_t(e.first)] + e.second));
}

void RowMatrix::push_back_entry(size_t r, int col, double v) {
    // Neither capacity nor order is checked: reserve_extra must have made the room, and col must
    // lie above the row's last column.
    const int64_t at = beg_[r] + len_[r];
    idx_[size_t(at)] = col;
    val_[size_t(at)] = v;
    ++len_[r];
    ++live_;
}

void RowMatrix::set(size_t r, int col, double v) {
    int *ib = idx_.data() + beg_[r];
    const size_t n = size_t(len_[r]);
    // pos is an offset within the row, so it stays valid when the row moves. In a row with columns
    // {1, 4, 7}, setting column 5 gives pos 2 and shifts 7 up.
    const size_t pos = size_t(std::lower_bound(ib, ib + n, col) - ib);
    const bool present = pos < n && ib[pos] == col;
    if (present && v != 0.0) {
        val_[size_t(beg_[r]) + pos] = v;
        return;
    }
    if (!present && v == 0.0) return;
    // The freed place stays in the row's capacity, where a later insertion can use it; it is not
    // counted in garbage_.
    if (present) {
        int *i = idx_.data() + beg_[r];
        double *x = val_.data() + beg_[r];
        std::memmove(i + pos, i + pos + 1, (n - pos - 1) * sizeof(int));
        std::memmove(x + pos, x + pos + 1, (n - pos - 1) * sizeof(double));
        --len_[r];
        --live_;
        return;
    }
    // Compacting has to come before room: afterwards it would cut the capacity back to the length,
    // and the insertion would run into the next row.
    maybe_compact();
    room(r, n + 1);
    int *i = idx_.data() + beg_[r];
    double *x = val_.data() + beg_[r];
    std::memmove(i + pos + 1, i + pos, (n - pos) * sizeof(int));
    std::memmove(x + pos + 1, x + pos, (n - pos) * sizeof(double));
    i[pos] = col;
    x[pos] = v;
    ++len_[r];
    ++live_;
}

void RowMatrix::replace_row(size_t r, const int *idx, const double *val, size_t n) {
    if (n > size_t(cap_[r])) {
        // Moving copies the old entries first; they are overwritten at once.
        const size_t keep = size_t(len_[r]);
        // With length 0, room copies no old entries and sizes the slot by n alone. The old length
        // is then put back because the update of live_ subtracts it.
        len_[r] = 0;
        room(r, n);
        len_[r] = int(keep);
    }
    // An empty row may come with null arrays, which memcpy must not see even for no bytes.
    if (n > 0) {
        std::memcpy(idx_.data() + beg_[r], idx, n * sizeof(int));
        std::memcpy(val_.data() + beg_[r], val, n * sizeof(double));
    }
    live_ += int64_t(n) - len_[r];
    len_[r] = int(n);
    maybe_compact();
}

void RowMatrix::delete_rows(const IndexMap &map) {
    compact();  // rows in order: kept entries move only towards the front
    size_t w = 0;
    int64_t pos = 0;
    for (size_t r = 0; r < len_.size(); ++r) {
        if (map[r] < 0) {
            live_ -= len_[r];
            continue;
        }
        const int64_t b = beg_[r];
        const size_t n = size_t(len_[r]);
        // pos never passes b, so moving forward overwrites only deleted or already moved entries.
        // With lengths 2, 3 and 1 and the middle row deleted, the last row moves from 5 to 2.
        if (b != pos && n > 0) {
            std::memmove(idx_.data() + pos, idx_.data() + b, n * sizeof(int));
            std::memmove(val_.data() + pos, val_.data() + b, n * sizeof(double));
        }
        beg_[w] = pos, len_[w] = int(n), cap_[w] = int(n);
        pos += int64_t(n);
        ++w;
    }
    beg_.truncate(w), len_.truncate(w), cap_.truncate(w);
    idx_.truncate(size_t(pos)), val_.truncate(size_t(pos));
}

void RowMatrix::remap_cols(const IndexMap &map) {
    for (size_t r = 0; r < len_.size(); ++r) {
        int *i = idx_.data() + beg_[r];
        double *x = val_.data() + beg_[r];
        size_t w = 0;
        for (size_t k = 0; k < size_t(len_[r]); ++k) {
            // Entries are filtered in place, as w never passes k; the monotone map keeps the
            // columns ascending without a sort.
            const int j = map[size_t(i[k])];
            if (j < 0) continue;
            i[w] = j;
            x[w] = x[k];
            ++w;
        }
        live_ -= len_[r] - int64_t(w);
        len_[r] = int(w);
    }
    compact();
}

void RowMatrix::permute_rows(const std::vector<int> &from) {
    // Building the result aside leaves this matrix intact until the final move, and the new rows
    // come out packed.
    RowMatrix out;
    out.reserve_append(from.size(), size_t(live_));
    for (int f : from) {
        const RowView v = (*this)[size_t(f)];
        out.append_row(v.idx.p, v.val.p, v.idx.n);
    }
    *this = std::move(out);
}

}  // namespace zlvo
