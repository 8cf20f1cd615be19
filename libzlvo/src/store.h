// Containers of the model store.
//
// RowMatrix keeps the linear coefficients of all rows in one pair of shared arrays (column
// indices and values) with a start, length and capacity per row, so that a row costs three
// numbers and no allocation of its own. Rows appended in bulk sit one after another without
// room between them; a row that has to grow beyond its capacity moves to the end of the arrays
// with room to spare, and the holes left behind are squeezed out once they make up half of
// the arrays. Within a row the column indices ascend and every value is nonzero.
//
// SparseRowMap and NameList hold what only some rows (or other entities) have: quadratic
// parts, indicators, flag words and names. Entities without one cost nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grow_buffer.h"

namespace zlvo {

using IndexMap = std::vector<int>;  // old index -> new index, -1 deleted

template <class T>
struct Span {
    const T *p = nullptr;
    size_t n = 0;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const T &operator[](size_t k) const { return p[k]; }
    const T *begin() const { return p; }
    const T *end() const { return p + n; }
};

// One row of a RowMatrix; valid until the matrix changes.
struct RowView {
    Span<int> idx;  // ascending
    Span<double> val;
};

class RowMatrix {
  public:
    size_t size() const { return len_.size(); }
    int64_t nnz() const { return live_; }
    RowView operator[](size_t r) const {
        const int64_t b = beg_[r];
        const size_t n = size_t(len_[r]);
        return {{idx_.data() + b, n}, {val_.data() + b, n}};
    }
    double *values(size_t r) { return val_.data() + beg_[r]; }

    void clear();
    // Room for `rows` more rows holding `nnz` more entries in all, grown geometrically; throws
    // std::bad_alloc before any change.
    void reserve_append(size_t rows, size_t nnz);
    // Appends a row (ascending distinct indices, nonzero values). Within reserve_append's room
    // it allocates nothing.
    void append_row(const int *idx, const double *val, size_t n);
    // Appends n rows given in compressed form: row r is [start[r], start[r+1]) (the last ends
    // at `end`) of idx and val, each already ascending with nonzero values. Within
    // reserve_append's room it allocates nothing.
    void append_rows(size_t n, const int64_t *start, int64_t end, const int *idx,
                     const double *val);
    // Drops the rows from `rows` on (undoes appends).
    void truncate(size_t rows);
    // Capacity so that each listed row can take its count of more entries at its end without
    // moving again (throws before any change); extra holds distinct (row, count) pairs.
    // push_back_entry then appends entries at the ends of their rows.
    void reserve_extra(const std::vector<std::pair<int, int>> &extra);
    void push_back_entry(size_t r, int col, double v);
    // Sets one coefficient: 0 removes it.
    void set(size_t r, int col, double v);
    // Replaces row r by n entries (ascending distinct indices, nonzero values).
    void replace_row(size_t r, const int *idx, const double *val, size_t n);
    // Keeps the rows map sends to a new index (in the same order).
    void delete_rows(const IndexMap &map);
    // Renumbers columns by a monotone map; entries of deleted columns (-1) go.
    void remap_cols(const IndexMap &map);
    // Row i of the result is row from[i] of this one.
    void permute_rows(const std::vector<int> &from);
    // True when the rows follow each other in order without holes: the arrays are then the
    // compressed row form of the whole matrix.
    bool packed() const;
    const int *index_data() const { return idx_.data(); }
    const double *value_data() const { return val_.data(); }
    const int64_t *starts() const { return beg_.data(); }
    // Squeezes out holes, rows in order.
    void compact();

  private:
    void room(size_t r, size_t need);  // capacity for need entries in row r (moves it)
    void maybe_compact();

    GrowBuffer<int64_t> beg_;
    GrowBuffer<int> len_, cap_;
    GrowBuffer<int> idx_;
    GrowBuffer<double> val_;
    int64_t live_ = 0;     // sum of the lengths
    int64_t garbage_ = 0;  // entries of the arrays owned by no row
};

// Values of some rows (or columns) by index; others read as T{}.
template <class T>
class SparseRowMap {
  public:
    const T &operator[](size_t r) const {
        auto it = m_.find(int(r));
        return it == m_.end() ? empty_ : it->second;
    }
    T &at_mut(size_t r) { return m_[int(r)]; }
    void erase(size_t r) { m_.erase(int(r)); }
    typename std::map<int, T>::iterator erase_at(typename std::map<int, T>::iterator it) {
        return m_.erase(it);
    }
    bool has(size_t r) const { return m_.count(int(r)) != 0; }
    size_t count() const { return m_.size(); }
    bool empty() const { return m_.empty(); }
    void clear() { m_.clear(); }
    typename std::map<int, T>::const_iterator begin() const { return m_.begin(); }
    typename std::map<int, T>::const_iterator end() const { return m_.end(); }
    typename std::map<int, T>::iterator begin() { return m_.begin(); }
    typename std::map<int, T>::iterator end() { return m_.end(); }
    // Renumbers by map (old -> new, -1 deleted).
    void compact(const IndexMap &map) {
        std::map<int, T> out;
        for (auto &e : m_) {
            const int k = map[size_t(e.first)];
            if (k >= 0) out.emplace_hint(out.end(), k, std::move(e.second));
        }
        m_ = std::move(out);
    }
    // Entry i of the result is entry from[i] of this one.
    void permute(const std::vector<int> &from) {
        std::map<int, T> out;
        for (size_t i = 0; i < from.size(); ++i) {
            auto it = m_.find(from[i]);
            if (it != m_.end()) out.emplace_hint(out.end(), int(i), std::move(it->second));
        }
        m_ = std::move(out);
    }

  private:
    std::map<int, T> m_;
    static inline const T empty_{};
};

// Names of a list of entities; "" is the default name. Nothing is stored until some entity
// gets a name of its own.
class NameList {
  public:
    size_t size() const { return n_; }
    bool any() const { return !s_.empty(); }
    const std::string &operator[](size_t i) const { return s_.empty() ? empty_ : s_[i]; }
    void set(size_t i, std::string v) {
        if (s_.empty()) {
            if (v.empty()) return;
            s_.resize(n_);
        }
        s_[i] = std::move(v);
    }
    void push_back(std::string v = std::string()) {
        if (!v.empty() && s_.empty()) s_.resize(n_);
        if (!s_.empty()) s_.push_back(std::move(v));
        ++n_;
    }
    // Room for k more, so that append(k) cannot fail.
    void reserve_more(size_t k) {
        if (!s_.empty() && n_ + k > s_.capacity()) s_.reserve(std::max(n_ + k, 2 * n_));
    }
    void append(size_t k) {
        if (!s_.empty()) s_.resize(n_ + k);
        n_ += k;
    }
    void assign(size_t n) {
        s_ = std::vector<std::string>();
        n_ = n;
    }
    void clear() { assign(0); }
    std::vector<std::string> to_vector() const {
        return s_.empty() ? std::vector<std::string>(n_) : s_;
    }
    void erase(size_t i) {
        if (!s_.empty()) s_.erase(s_.begin() + long(i));
        --n_;
    }
    void compact(const IndexMap &map) {
        size_t w = 0;
        for (size_t i = 0; i < n_; ++i)
            if (map[i] >= 0) {
                if (!s_.empty() && w != i) s_[w] = std::move(s_[i]);
                ++w;
            }
        n_ = w;
        if (!s_.empty()) s_.resize(w);
    }
    void permute(const std::vector<int> &from) {
        if (!s_.empty()) {
            std::vector<std::string> out(from.size());
            for (size_t i = 0; i < from.size(); ++i) out[i] = std::move(s_[size_t(from[i])]);
            s_ = std::move(out);
        }
        n_ = from.size();
    }

  private:
    size_t n_ = 0;
    std::vector<std::string> s_;  // empty, or one per entity
    static inline const std::string empty_{};
};

}  // namespace zlvo
