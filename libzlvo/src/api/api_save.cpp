// Save files: ZLVOsaveas writes a problem's whole state (model, names, controls, message
// settings, the last solve's results with its basis, the cut pool) to one file of the
// library's own binary format, and ZLVOrestore reads it back into a problem, replacing its
// model as a loader does. Numbers are stored bit for bit, so a restore is exact; pooled cuts
// come back with new handles.
//
// Layout: the 8 bytes "ZLVOSAVE", a 32-bit format version, then the sections in the order
// ZLVOsaveas writes them; every vector is its 64-bit length and its items. A file of
// any other version is refused. The nonlinear store of an attached nonlinear problem follows
// the cut pool, as the text of its problem-file lines (empty without one); its user functions come
// back as registrations without a function.
//
// Version 2 adds one last section to the layout of version 1, which is still read: the
// controls each objective sets, and the solve values of each level that the results section
// leaves out. It must agree with the model's objective count and the results' level count.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "files/binio.h"
#include "internal.h"
#include "nonlinear/nl_file.h"
#include "nonlinear/nl_hooks.h"

namespace zlvo {
namespace {

// The array holds no terminating NUL, so sizeof gives exactly the eight bytes that are written and
// compared; pass it with its length, not as a C string.
constexpr char kMagic[8] = {'Z', 'L', 'V', 'O', 'S', 'A', 'V', 'E'};
// Saving writes kVersion; restoring accepts both numbers and hands the one it read to get_extras,
// the one section reader whose work depends on it.
constexpr uint32_t kVersion = 2, kVersionWithoutExtras = 1;
constexpr const char *kExt = ".svf";
constexpr int kMsgSaved = 104, kMsgRestored = 105;

// Only the tail is compared, and case counts: "model" becomes "model.svf", "model.svf" stays, and
// "model.SVF" becomes "model.SVF.svf". The size test comes first because stem.size() - n would
// wrap around for a stem shorter than the extension.
std::string with_ext(const std::string &stem) {
    const size_t n = std::strlen(kExt);
    if (stem.size() >= n && stem.compare(stem.size() - n, n, kExt) == 0) return stem;
    return stem + kExt;
}

// Each entry takes 16 bytes, two 32-bit column indices and a double, which is the item size
// get_qmat passes to count.
void put_qmat(BinWriter &w, const QMat &q) {
    w.pod<uint64_t>(q.size());
    for (const auto &e : q) {
        w.pod<int32_t>(e.first.first);
        w.pod<int32_t>(e.first.second);
        w.pod<double>(e.second);
    }
}

// The exception ends the whole read: ZLVOrestore catches it and reports what as the kind of
// damage, so call this only where CorruptFile is caught.
void check(bool ok, const char *what) {
    if (!ok) throw CorruptFile(what);
}

QMat get_qmat(BinReader &r) {
    QMat q;
    const uint64_t n = r.count(16);
    for (uint64_t k = 0; k < n; ++k) {
        // Separate declarators fix the order of the two reads, and the value follows inside
        // emplace. Since keys are stored as (min, max), an entry (5, 2) after (2, 5) hits the same
        // key; emplace then reports no insertion and the file is refused.
        const int i = r.pod<int32_t>(), j = r.pod<int32_t>();
        // The model keeps one entry per pair of columns, in either order given.
        check(q.emplace(std::make_pair(std::min(i, j), std::max(i, j)), r.pod<double>()).second,
              "a pair of quadratic columns given twice");
    }
    return q;
}

// Gives a span the layout of a vector, a 64-bit length and then the items, so that get_model can
// read it back with vec_into. An empty span writes its length alone, and its pointer is not used.
template <class T>
void put_span(BinWriter &w, const Span<T> &v) {
    w.pod<uint64_t>(v.size());
    if (!v.empty()) w.raw(reinterpret_cast<const char *>(v.p), v.size() * sizeof(T));
}

// The fields carry no tags, so get_model must read the same fields at the same widths in the same
// order. A field added here needs its read there and a new format version, or older files would be
// read out of step.
void put_model(BinWriter &w, const Model &m) {
    // The file keeps one flag word and one indicator per row.
    const size_t nr = size_t(m.nrows());
    // The model holds flags and indicators only for the rows that have them; here they are spread
    // over all rows, with 0, -1 and 0 meaning none. With 4 rows and one indicator on row 2 (column
    // 5, comp 1), indcol is -1, -1, 5, -1 and indcomp is 0, 0, 1, 0.
    std::vector<int> flags(nr, 0), indcol(nr, -1), indcomp(nr, 0);
    for (const auto &f : m.rflags) flags[size_t(f.first)] = f.second;
    for (const auto &e : m.inds)
        indcol[size_t(e.first)] = e.second.col, indcomp[size_t(e.first)] = e.second.comp;
    // The comma operator evaluates from left to right, so this statement fixes the order of the
    // six arrays in the file.
    w.vec(m.rtype), w.vec(m.rhs), w.vec(m.rng), w.vec(flags), w.vec(indcol), w.vec(indcomp);
    for (size_t r = 0; r < nr; ++r) put_span(w, m.rowlin[r].idx), put_span(w, m.rowlin[r].val);
    // A row without quadratic terms still writes a count of 0, so the matrices need no row index.
    for (size_t r = 0; r < nr; ++r) put_qmat(w, m.rowq[r]);
    w.vec(m.lb), w.vec(m.ub), w.vec(m.limit), w.vec(m.ctype);
    w.pod<uint64_t>(m.objs.size());
    // The controls an objective sets (ictl and dctl) are left to put_extras, which keeps this
    // section the same in both versions.
    for (const Objective &o : m.objs) {
        w.vec(o.coef);
        // pod takes its width from the type of each field here, while get_model names the types
        // itself. Changing a field's type in Objective would therefore change the file and leave
        // the reader behind.
        w.pod(o.constant), w.pod(o.priority), w.pod(o.weight), w.pod(o.abstol), w.pod(o.reltol);
    }
    put_qmat(w, m.qobj);
    w.pod<int32_t>(m.sense);
    w.pod<uint64_t>(m.sets.size());
    for (const SosSet &s : m.sets) w.pod(s.type), w.vec(s.cols), w.vec(s.ref);
    w.pod<uint64_t>(m.pwls.size());
    for (const PwlCon &p : m.pwls)
        w.pod<int32_t>(p.col), w.pod<int32_t>(p.resultant), w.vec(p.x), w.vec(p.y);
    w.pod<uint64_t>(m.gencons.size());
    for (const GenCon &g : m.gencons)
        w.pod<int32_t>(g.type), w.pod<int32_t>(g.resultant), w.vec(g.cols), w.vec(g.vals);
    for (int t = kNameRows; t <= kNameUserFuncs; ++t) {
        w.pod<uint64_t>(m.names[t].size());
        for (size_t i = 0; i < m.names[t].size(); ++i) w.str(m.names[t][i]);
    }
}

bool col_ok(int j, int nc) {
    return j >= 0 && j < nc;
}

// This is apart from get_qmat because the row matrices come before the column arrays in the file,
// when nc is not yet known.
void check_qmat(const QMat &q, int nc) {
    for (const auto &e : q)
        check(col_ok(e.first.first, nc) && col_ok(e.first.second, nc),
              "quadratic column out of range");
}

// Reads a model and checks that it is one the store could hold.
void get_model(BinReader &r, Model &m) {
    m.rtype = r.vec<char>(), m.rhs = r.vec<double>(), m.rng = r.vec<double>();
    const std::vector<int> flags = r.vec<int>(), indcol = r.vec<int>(), indcomp = r.vec<int>();
    // The row count comes from the row types alone, so the five other arrays must match it before
    // the loops below index them by row.
    const size_t nr = m.rtype.size();
    check(m.rhs.size() == nr && m.rng.size() == nr && flags.size() == nr &&
              indcol.size() == nr && indcomp.size() == nr,
          "row arrays of different lengths");
    // append_row adds at the end, so the row store has to start empty for file row i to become row
    // i.
    m.rflags.clear(), m.inds.clear(), m.rowq.clear(), m.rowlin.clear();
    for (size_t i = 0; i < nr; ++i) {
        // Zero means none in both arrays, so such rows get no entry, which reverses the spreading
        // done in put_model.
        if (flags[i]) m.rflags.at_mut(i) = flags[i];
        if (indcomp[i]) m.inds.at_mut(i) = Indicator{indcol[i], indcomp[i]};
    }
    // Rows go straight into the store; their columns are checked once the column count is
    // known.
    {
        std::vector<int> idx;
        std::vector<double> val;
        for (size_t i = 0; i < nr; ++i) {
            r.vec_into(idx), r.vec_into(val);
            check(idx.size() == val.size(), "row coefficients of different lengths");
            // Indices must rise strictly, which also rules out a column given twice: 1, 4, 7
            // passes and 1, 4, 4 does not. Starting at 1 lets rows with no coefficient or a single
            // one through.
            for (size_t k = 1; k < idx.size(); ++k)
                check(idx[k] > idx[k - 1], "row coefficients out of order");
            m.rowlin.append_row(idx.data(), val.data(), idx.size());
        }
    }
    // Every row's matrix has to be read to keep the reader in step, but only those with entries
    // are stored.
    for (size_t i = 0; i < nr; ++i) {
        QMat q = get_qmat(r);
        if (!q.empty()) m.rowq.at_mut(i) = std::move(q);
    }
    m.lb = r.vec<double>(), m.ub = r.vec<double>(), m.limit = r.vec<double>(),
    m.ctype = r.vec<char>();
    const int nc = int(m.lb.size());
    check(m.ub.size() == size_t(nc) && m.limit.size() == size_t(nc) && m.ctype.size() == size_t(nc),
          "column arrays of different lengths");
    // strchr also finds the terminating NUL of its string, so without the test of t a zero byte
    // would pass as a known type.
    for (char t : m.rtype) check(t && std::strchr("LGERN", t), "unknown row type");
    for (char t : m.ctype) check(t && std::strchr("CIBSRP", t), "unknown column type");
    for (size_t i = 0; i < nr; ++i) {
        for (int j : m.rowlin[i].idx) check(col_ok(j, nc), "row coefficient column out of range");
        check_qmat(m.rowq[i], nc);
        check(indcol[i] == -1 || col_ok(indcol[i], nc), "indicator column out of range");
    }
    const uint64_t nobj = r.count(8);
    // check_as_api reads objs[0] without testing for it, so a model with no objective has to stop
    // here.
    check(nobj >= 1, "no objective");
    m.objs.assign(size_t(nobj), Objective());
    for (Objective &o : m.objs) {
        o.coef = r.vec<double>();
        check(o.coef.size() == size_t(nc), "objective of the wrong length");
        o.constant = r.pod<double>(), o.priority = r.pod<int64_t>(), o.weight = r.pod<double>();
        o.abstol = r.pod<double>(), o.reltol = r.pod<double>();
    }
    m.qobj = get_qmat(r);
    check_qmat(m.qobj, nc);
    m.sense = r.pod<int32_t>();
    check(m.sense == 1 || m.sense == -1, "objective sense");
    // The smallest set takes 17 bytes: one for its type and 8 for the length of each of its two
    // arrays.
    m.sets.assign(size_t(r.count(17)), SosSet());
    for (SosSet &s : m.sets) {
        s.type = r.pod<char>(), s.cols = r.vec<int>(), s.ref = r.vec<double>();
        check(s.type == '1' || s.type == '2', "unknown set type");
        check(s.cols.size() == s.ref.size(), "set arrays of different lengths");
        for (int j : s.cols) check(col_ok(j, nc), "set column out of range");
    }
    // The smallest constraint takes 24 bytes: two 32-bit columns and two 64-bit lengths. The
    // general constraints below come to the same size.
    m.pwls.assign(size_t(r.count(24)), PwlCon());
    for (PwlCon &p : m.pwls) {
        p.col = r.pod<int32_t>(), p.resultant = r.pod<int32_t>(), p.x = r.vec<double>(),
        p.y = r.vec<double>();
        check(col_ok(p.col, nc) && col_ok(p.resultant, nc) && p.x.size() == p.y.size(),
              "piecewise-linear constraint");
    }
    m.gencons.assign(size_t(r.count(24)), GenCon());
    for (GenCon &g : m.gencons) {
        g.type = r.pod<int32_t>(), g.resultant = r.pod<int32_t>(), g.cols = r.vec<int>(),
        g.vals = r.vec<double>();
        check(col_ok(g.resultant, nc) && g.type >= 0 && g.type <= 4, "general constraint");
        for (int j : g.cols) check(col_ok(j, nc), "general constraint column out of range");
    }
    // name_count works from the model read so far, so the name tables must come after the parts
    // they name. The table of user functions is exempt from the comparison and may have any
    // length.
    for (int t = kNameRows; t <= kNameUserFuncs; ++t) {
        m.names[t].assign(size_t(r.count(8)));
        for (size_t i = 0; i < m.names[t].size(); ++i) m.names[t].set(i, r.str());
        if (t != kNameUserFuncs)
            check(int(m.names[t].size()) == m.name_count(t), "names of the wrong count");
    }
}

// Puts what a save file holds through the checks of the API calls that make the same
// things, on a scratch model: a file is hostile input, and a NaN cost or an indicator
// without its column would otherwise reach the solves.
void check_as_api(const Model &m) {
    // The scratch model exists only to run the calls and is dropped at the end; m itself is not
    // changed. The order of the calls matters, since rows, sets and the other constraints refer to
    // columns that must already be there.
    Model s;
    std::string err;
    // The model call is the argument, so it has run and filled err before this body looks at the
    // return code.
    auto must = [&](int rc) {
        if (rc) throw CorruptFile(err.c_str());
    };
    for (int t = kNameRows; t <= kNameUserFuncs; ++t)
        for (size_t i = 0; i < m.names[t].size(); ++i) {
            const std::string &name = m.names[t][i];
            check(name.size() <= ZLVO_MAXNAMELEN, "a name longer than the longest name allowed");
            check(name.find('\0') == std::string::npos, "a name holding a NUL byte");
        }
    const int nc = m.ncols(), nr = m.nrows();
    // No rows exist yet, so the columns go in with 0 coefficients and null matrix arrays. The
    // costs of objective 0 are tried here and once more with the other objectives below.
    must(s.add_cols(nc, 0, m.objs[0].coef.data(), nullptr, nullptr, nullptr, m.lb.data(),
                    m.ub.data(), true, err));
    std::vector<int> all(static_cast<size_t>(nc));
    for (int j = 0; j < nc; ++j) all[size_t(j)] = j;
    must(s.chg_coltype(nc, all.data(), m.ctype.data(), err));
    for (int j = 0; j < nc; ++j) {
        const char t = m.ctype[size_t(j)];
        const double lim = m.limit[size_t(j)];
        // A limit goes through chg_glblimit only for the types S, R and P, which chg_coltype has
        // just set. For other types the value is only tested for NaN.
        if (t == 'S' || t == 'R' || t == 'P') must(s.chg_glblimit(1, &j, &lim, err));
        else check(!std::isnan(lim), "column limit is not a number");
    }
    // The rows are flattened into one call: start[i] is where row i begins in idx and val. Rows
    // with 2, 0 and 3 coefficients give starts 0, 2, 2, and the total of 5 is passed on its own.
    std::vector<int64_t> start;
    std::vector<int> idx;
    std::vector<double> val;
    for (int i = 0; i < nr; ++i) {
        start.push_back(int64_t(idx.size()));
        const RowView v = m.rowlin[size_t(i)];
        idx.insert(idx.end(), v.idx.begin(), v.idx.end());
        val.insert(val.end(), v.val.begin(), v.val.end());
    }
    must(s.add_rows(nr, int64_t(idx.size()), m.rtype.data(), m.rhs.data(), m.rng.data(),
                    start.data(), idx.data(), val.data(), true, err));
    for (int i = 0; i < nr; ++i) {
        const Indicator &ind = m.inds[size_t(i)];
        if (ind.comp != 0 || ind.col != -1) {
            if (ind.comp == 0) throw CorruptFile("indicator column without its complement flag");
            must(s.set_indicators(1, &i, &ind.col, &ind.comp, err));
        }
        const QMat &q = m.rowq[size_t(i)];
        std::vector<int> a, b;
        std::vector<double> v;
        for (const auto &e : q) a.push_back(e.first.first), b.push_back(e.first.second),
                                v.push_back(e.second);
        if (!q.empty())
            must(s.add_qmatrix(i, int64_t(a.size()), a.data(), b.data(), v.data(), true, err));
    }
    {
        std::vector<int> a, b;
        std::vector<double> v;
        for (const auto &e : m.qobj) a.push_back(e.first.first), b.push_back(e.first.second),
                                     v.push_back(e.second);
        must(s.chg_mqobj(int64_t(a.size()), a.data(), b.data(), v.data(), true, err));
    }
    // The constant travels as one more entry, for column -1 with its sign turned. With 3 columns
    // and a constant of 5, cols is 0, 1, 2, -1 and the last coefficient is -5.
    for (size_t k = 0; k < m.objs.size(); ++k) {
        const Objective &o = m.objs[k];
        std::vector<int> cols = all;
        std::vector<double> coef(o.coef.begin(), o.coef.end());
        cols.push_back(-1), coef.push_back(-o.constant);
        check(!std::isnan(o.constant), "objective constant is not a number");
        // The file holds 64 bits but add_obj takes an int, so the range is tested before the cast;
        // otherwise 4294967297 could arrive as priority 1.
        check(o.priority >= INT_MIN && o.priority <= INT_MAX, "objective priority out of range");
        // add_obj is not given the tolerances, so they are tested here by the rule of
        // ZLVOsetobjdblcontrol: neither NaN nor negative.
        check(!std::isnan(o.abstol) && !std::isnan(o.reltol) && o.abstol >= 0 && o.reltol >= 0,
              "objective tolerance");
        must(s.add_obj(int(cols.size()), cols.data(), coef.data(), int(o.priority), o.weight,
                       true, err));
    }
    // Sets go in one at a time, so the array of starts is the single value 0. The two loops that
    // follow do the same.
    for (const SosSet &set : m.sets) {
        const int64_t zero = 0;
        must(s.add_sets(1, int64_t(set.cols.size()), &set.type, &zero, set.cols.data(),
                        set.ref.data(), true, err));
    }
    for (const PwlCon &c : m.pwls) {
        const int64_t zero = 0;
        must(s.add_pwlcons(1, int64_t(c.x.size()), &c.col, &c.resultant, &zero, c.x.data(),
                           c.y.data(), err));
    }
    for (const GenCon &g : m.gencons) {
        const int64_t zero = 0;
        must(s.add_gencons(1, int64_t(g.cols.size()), int64_t(g.vals.size()), &g.type,
                           &g.resultant, &zero, g.cols.data(), &zero, g.vals.data(), err));
    }
}

void put_cut(BinWriter &w, const Cut &c) {
    w.pod<int32_t>(c.type), w.pod<char>(c.sense), w.pod(c.rhs), w.vec(c.idx), w.vec(c.val);
}

// ncols is the column count of the model read from the same file, not of the problem being
// restored into.
Cut get_cut(BinReader &r, int ncols) {
    Cut c;
    c.type = r.pod<int32_t>(), c.sense = r.pod<char>(), c.rhs = r.pod<double>();
    c.idx = r.vec<int>(), c.val = r.vec<double>();
    // As the cut functions check what they are given.
    check(c.sense == kCutLE || c.sense == kCutGE || c.sense == kCutEQ, "cut sense");
    check(!std::isnan(c.rhs), "cut right-hand side is not a number");
    check(c.idx.size() == c.val.size(), "cut arrays of different lengths");
    for (int j : c.idx) check(col_ok(j, ncols), "cut column out of range");
    for (double v : c.val) check(std::isfinite(v), "cut coefficient is not finite");
    return c;
}

// The pool's cuts in their order (their handles are the restoring pool's own) and the
// managed cuts.
void put_pool(BinWriter &w, const CutPool &pool) {
    // The handles come from this same pool, so the result of find is used without a test.
    const std::vector<PoolCut *> handles = pool.handles();
    w.pod<uint64_t>(handles.size());
    for (PoolCut *h : handles) put_cut(w, *pool.find(h));
    w.pod<uint64_t>(pool.managed.size());
    for (const ManagedCut &m : pool.managed) w.pod<char>(m.global), put_cut(w, m.cut);
}

void get_pool(BinReader &r, CutPool &pool, int ncols) {
    // The count is read once, as the loop starts. The smallest cut takes 29 bytes (type 4, sense
    // 1, right-hand side 8, two lengths of 8), and a managed cut one more for its flag.
    for (uint64_t k = r.count(29); k > 0; --k) pool.add(get_cut(r, ncols));
    for (uint64_t k = r.count(30); k > 0; --k) {
        // The flag precedes the cut in the file but follows it in ManagedCut, so it is read into a
        // local first.
        const bool global = r.pod<char>() != 0;
        pool.managed.push_back({get_cut(r, ncols), global});
    }
}

// Each control is written with its id and type, so a reader whose table differs can still tell
// what it has and step over what it does not know.
void put_params(BinWriter &w, const ParamValues &v) {
    const auto &defs = param_defs();
    uint64_t n = 0;
    // This must count exactly the entries the loop below writes, so both go by the same control
    // flag.
    for (const ParamDef &d : defs) n += d.control;
    w.pod<uint64_t>(n);
    for (size_t k = 0; k < defs.size(); ++k) {
        const ParamDef &d = defs[k];
        if (!d.control) continue;
        w.pod<int32_t>(d.id);
        w.pod<char>(char(d.type));
        if (d.type == PType::Dbl)
            w.pod(v.dval[k]);
        else if (d.type == PType::Str)
            w.str(v.sval[k]);
        else
            w.pod(v.ival[k]);
    }
}

// Controls this build no longer knows, or whose type changed, keep their defaults.
void get_params(BinReader &r, ParamValues &v) {
    const uint64_t n = r.count(5);
    for (uint64_t q = 0; q < n; ++q) {
        const int id = r.pod<int32_t>();
        const PType t = PType(r.pod<char>());
        const int k = param_index(id);
        const ParamDef *d = k < 0 ? nullptr : &param_defs()[size_t(k)];
        // A control that is not taken still has its value read below. The type tag in the file,
        // not the definition in this build, decides which kind of value that is, so the next
        // control starts at the right byte.
        const bool take = d && d->control && d->type == t;
        if (t == PType::Dbl) {
            const double x = r.pod<double>();
            std::string why;
            // A value outside the range of its control does not make the file damaged; the control
            // just keeps the value v already holds.
            if (take && param_dbl_ok(*d, x, why)) v.dval[size_t(k)] = x;
        } else if (t == PType::Str) {
            std::string s = r.str();
            if (take) v.sval[size_t(k)] = std::move(s);
        } else {
            const int64_t x = r.pod<int64_t>();
            std::string why;
            if (take && param_int_ok(*d, x, why)) v.ival[size_t(k)] = x;
        }
    }
}

// get_results lists the same fields in the same order as pointers, so the two lists must be
// changed together.
void put_results(BinWriter &w, const Results &s) {
    for (int x : {s.lpstatus, s.mipstatus, s.solstatus, s.solvestatus, s.optimizetypeused,
                  s.stopreason, s.iissolstatus, s.nlpstatus, s.slpstate, s.solavail, s.dualavail})
        w.pod<int32_t>(x);
    for (int64_t x : {s.simplexiter, s.bariter, s.nodes}) w.pod(x);
    for (double x : {s.lpobjval, s.bestbound, s.mipobjval, s.objval, s.nlpobjval, s.time}) w.pod(x);
    // Level by level, field by field: no padding bytes reach the file.
    w.pod<uint64_t>(s.levels.size());
    // Four status values and nlpobjval of each level are not written here; put_extras writes them
    // at the end of the file.
    for (const Results::Level &l : s.levels) {
        for (int x : {l.lpstatus, l.mipstatus, l.solstatus, l.solvestatus}) w.pod<int32_t>(x);
        for (int64_t x : {l.simplexiter, l.bariter, l.nodes}) w.pod(x);
        for (double x : {l.lpobjval, l.mipobjval, l.objval, l.bestbound, l.time}) w.pod(x);
    }
    w.vec(s.x), w.vec(s.slack), w.vec(s.duals), w.vec(s.djs);
    w.vec(s.hcolbasis), w.vec(s.hrowbasis);
}

// The model must have been read already, because its row and column counts decide the sizes
// accepted below.
void get_results(BinReader &r, Results &s, const Model &m) {
    for (int *x :
         {&s.lpstatus, &s.mipstatus, &s.solstatus, &s.solvestatus, &s.optimizetypeused,
          &s.stopreason, &s.iissolstatus, &s.nlpstatus, &s.slpstate, &s.solavail, &s.dualavail})
        *x = r.pod<int32_t>();
    for (int64_t *x : {&s.simplexiter, &s.bariter, &s.nodes}) *x = r.pod<int64_t>();
    for (double *x : {&s.lpobjval, &s.bestbound, &s.mipobjval, &s.objval, &s.nlpobjval, &s.time})
        *x = r.pod<double>();
    // One level takes 80 bytes here: 4 integers of 4 bytes, 3 of 8 bytes and 5 doubles.
    s.levels.assign(size_t(r.count(4 * 4 + 3 * 8 + 5 * 8)), Results::Level());
    for (Results::Level &l : s.levels) {
        for (int *x : {&l.lpstatus, &l.mipstatus, &l.solstatus, &l.solvestatus})
            *x = r.pod<int32_t>();
        for (int64_t *x : {&l.simplexiter, &l.bariter, &l.nodes}) *x = r.pod<int64_t>();
        for (double *x : {&l.lpobjval, &l.mipobjval, &l.objval, &l.bestbound, &l.time})
            *x = r.pod<double>();
    }
    s.x = r.vec<double>(), s.slack = r.vec<double>(), s.duals = r.vec<double>(),
    s.djs = r.vec<double>();
    s.hcolbasis = r.vec<int>(), s.hrowbasis = r.vec<int>();
    const size_t nc = size_t(m.ncols()), nr = size_t(m.nrows());
    // Sizes matter only when the flag says the values exist, so the results of a problem without a
    // solution pass with empty arrays. With 3 columns and 2 rows, an available solution needs 3
    // values in x and 2 in slack.
    check(!s.solavail || (s.x.size() == nc && s.slack.size() == nr), "solution of the wrong size");
    check(!s.dualavail || (s.djs.size() == nc && s.duals.size() == nr), "duals of the wrong size");
    // A basis is either absent for both rows and columns or complete for both; half of one is
    // refused.
    check((s.hcolbasis.empty() && s.hrowbasis.empty()) ||
              (s.hcolbasis.size() == nc && s.hrowbasis.size() == nr),
          "basis of the wrong size");
}

// The last section of version 2 (see the top of this file).
void put_extras(BinWriter &w, const Model &m, const Results &s) {
    // The objective count, and below it the level count, is written a second time so that
    // get_extras can compare it with what the earlier sections gave.
    w.pod<uint64_t>(m.objs.size());
    for (const Objective &o : m.objs) {
        w.pod<uint64_t>(o.ictl.size());
        for (const auto &e : o.ictl) w.pod<int32_t>(e.first), w.pod<int64_t>(e.second);
        w.pod<uint64_t>(o.dctl.size());
        for (const auto &e : o.dctl) w.pod<int32_t>(e.first), w.pod<double>(e.second);
    }
    w.pod<uint64_t>(s.levels.size());
    for (const Results::Level &l : s.levels) {
        for (int x : {l.optimizetypeused, l.stopreason, l.nlpstatus, l.slpstate})
            w.pod<int32_t>(x);
        w.pod(l.nlpobjval);
    }
}

// A control an objective sets, as its setter would take it.
void check_objective_control(int id, PType want, int64_t iv, double dv) {
    // want selects which of iv and dv is tested; callers pass 0 for the other. ZLVO_NLPOBJSENSE is
    // refused because the sense belongs to the whole problem.
    const ParamDef *d = param_def(id);
    check(d && d->control && d->type == want && id != ZLVO_NLPOBJSENSE,
          "objective control of an unknown id");
    std::string why;
    check(want == PType::Int ? param_int_ok(*d, iv, why)
                             : !std::isnan(dv) && param_dbl_ok(*d, dv, why),
          "objective control value");
}

void get_extras(BinReader &r, Model &m, Results &s, uint32_t version) {
    // A version 1 file ends before this section, so nothing is read: the objectives keep no
    // controls of their own and the remaining level fields keep their initial values.
    if (version == kVersionWithoutExtras) return;
    // Each objective takes at least 16 bytes, the two counts of its integer and double controls.
    // An entry under either count takes 12, a 32-bit id and an 8-byte value.
    check(r.count(16) == m.objs.size(), "objective controls of the wrong count");
    for (Objective &o : m.objs) {
        for (uint64_t k = 0, n = r.count(12); k < n; ++k) {
            const int id = r.pod<int32_t>();
            const int64_t v = r.pod<int64_t>();
            check_objective_control(id, PType::Int, v, 0.0);
            o.ictl[id] = v;
        }
        for (uint64_t k = 0, n = r.count(12); k < n; ++k) {
            const int id = r.pod<int32_t>();
            const double v = r.pod<double>();
            check_objective_control(id, PType::Dbl, 0, v);
            o.dctl[id] = v;
        }
    }
    // Each level adds 24 bytes, four 32-bit integers and a double. The levels themselves were
    // created by get_results, so a different count would leave some unfilled or have nowhere to
    // go.
    check(r.count(4 * 4 + 8) == s.levels.size(), "solve levels of the wrong count");
    for (Results::Level &l : s.levels) {
        for (int *x : {&l.optimizetypeused, &l.stopreason, &l.nlpstatus, &l.slpstate})
            *x = r.pod<int32_t>();
        l.nlpobjval = r.pod<double>();
    }
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

int ZLVOsaveas(ZLVOprob prob, const char *filename) {
    ProbCall c(prob, "ZLVOsaveas", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!filename) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    zo_prob_struct &p = c.data();
    // An empty file name stands for the problem's own name, so a problem called "plan" is saved to
    // "plan.svf".
    const std::string path = with_ext(*filename ? std::string(filename) : p.name);
    std::string err;
    try {
        // The whole file is built in memory and handed over in one piece, so running out of memory
        // while a section is being built leaves the disk untouched.
        BinWriter w;
        w.raw(kMagic, sizeof kMagic);
        w.pod<uint32_t>(kVersion);
        w.str(p.name);
        put_model(w, p.model);
        put_params(w, p.params);
        w.vec(p.suppressed_msgs);
        put_results(w, p.results);
        put_pool(w, p.cutpool);
        // Without an attached nonlinear problem an empty string is still written, because the
        // reader expects a string at this place in every file.
        w.str(p.slp ? nl::write_nl_section(p.model, p.slp->nl, false) : std::string());
        put_extras(w, p.model, p.results);
        if (int rc = write_whole_file(path, w.data(), err)) return c.fail_str(rc, err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    emit_message(p, kMsgSaved, ZLVO_MSG_INFO,
                 format("Problem '%s' saved to '%s'", p.name.c_str(), path.c_str()));
    return ZLVO_OK;
}

int ZLVOrestore(ZLVOprob prob, const char *probname, const char *flags) {
    ProbCall c(prob, "ZLVOrestore", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!probname || !flags) return c.fail(ZLVO_RC_INVALID, "NULL argument");
    // 'f': accepted for compatibility (restore even when the file's version differs is
    // not offered: a file of another version is refused).
    for (const char *s = flags; *s; ++s)
        if (*s != 'f') return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\"", *s, flags);
    zo_prob_struct &p = c.data();
    const std::string path = with_ext(*probname ? std::string(probname) : p.name);
    std::string name;
    // Everything is read into locals, so any failure before install_read_model returns with the
    // model, controls and results of p as they were.
    Model m;
    ParamValues params;
    std::vector<int> suppressed;
    Results res;
    CutPool pool;
    std::string nltext;
    nl::NlStore nlstore;
    std::vector<std::string> ufnames;
    bool has_nl = false;
    try {
        std::string err, data;
        if (int rc = read_whole_file(path, data, err, std::string(kMagic, sizeof kMagic)))
            return c.fail_str(rc, err);
        BinReader r(data);
        char magic[sizeof kMagic];
        r.take(magic, sizeof magic);
        if (std::memcmp(magic, kMagic, sizeof magic) != 0)
            return c.fail(ZLVO_RC_FILE, "'%s' is not a save file", path.c_str());
        const uint32_t version = r.pod<uint32_t>();
        if (version != kVersion && version != kVersionWithoutExtras)
            return c.fail(ZLVO_RC_FILE,
                          "'%s' is a save file of version %u, this library reads %u and %u",
                          path.c_str(), version, kVersionWithoutExtras, kVersion);
        name = r.str();
        // Refused as setprobname would refuse it: a name cut short is another problem's name.
        if (name.size() > ZLVO_MAXPROBNAMELEN)
            throw CorruptFile("problem name longer than " + std::to_string(ZLVO_MAXPROBNAMELEN) +
                              " bytes");
        // The order is that of the file, and later readers lean on earlier ones: results and cuts
        // are checked against the size of m, and get_extras fills in the objectives of m and the
        // levels of res.
        get_model(r, m);
        get_params(r, params);
        suppressed = r.vec<int>();
        get_results(r, res, m);
        get_pool(r, pool, m.ncols());
        nltext = r.str();
        get_extras(r, m, res, version);
        // With untagged sections, bytes left over mean that the reader and the file disagree about
        // the layout, even if every check so far has passed.
        if (!r.at_end()) throw CorruptFile("data after the end");
        // The reader was built over data, so nothing may be read through it after this line.
        std::string().swap(data);  // read: its room goes before the checks take theirs
        check_as_api(m);
        if (!nltext.empty()) {
            std::string why;
            if (nl::read_nl_text(nltext, m, nlstore, ufnames, has_nl, why))
                throw CorruptFile(why.c_str());
            // The text can be present and still hold no nonlinear parts; has_nl tells the two
            // cases apart, and only real nonlinear parts need an attached nonlinear problem.
            if (has_nl && !p.slp)
                return c.fail(ZLVO_RC_UNSUPPORTED,
                              "'%s' has nonlinear parts and the problem has no nonlinear problem "
                              "attached",
                              path.c_str());
        }
    } catch (const CorruptFile &e) {
        return c.fail(ZLVO_RC_FILE, "save file '%s' is damaged (%s)", path.c_str(), e.what());
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    try {
        // This is the step that starts to change p. It takes m and ufnames by move, so neither may
        // be used afterwards.
        nl::install_read_model(p, std::move(m), nlstore, std::move(ufnames), has_nl);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    // These moves wait until the model is installed, so a failed install returns before the name,
    // controls, message settings, results or cuts are replaced.
    p.name = std::move(name);
    p.params = std::move(params);
    p.suppressed_msgs = std::move(suppressed);
    p.results = std::move(res);
    p.cutpool = std::move(pool);
    // The counts are taken from p.model because m has been moved from, and the name shown is the
    // one just restored.
    emit_message(p, kMsgRestored, ZLVO_MSG_INFO,
                 format("Problem '%s' restored from '%s': %d rows, %d columns", p.name.c_str(),
                        path.c_str(), p.model.nrows(), p.model.ncols()));
    return ZLVO_OK;
}

}  // extern "C"
