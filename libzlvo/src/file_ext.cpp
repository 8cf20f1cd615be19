// Extension sections of problem files: the constructs HiGHS's MPS and LP files
// cannot carry (sets, indicators, quadratic rows, PWL and general constraints,
// objectives after the first, column types HiGHS lacks), written as comment lines
// that other readers skip:
//
//   * ZLVO SET <name> <type> <n> (<col> <ref>)*
//   * ZLVO IND <row> <col> <complement>
//   * ZLVO QROW <row> <n> (<col> <col> <value>)*          row form (x'Qx)
//   * ZLVO PWL <name> <col> <resultant> <n> (<x> <y>)*
//   * ZLVO GENCON <name> <type> <resultant> <ncols> <col>* <nvals> <value>*
//   * ZLVO OBJ <name> <priority> <weight> <abstol> <reltol> <constant> <n> (<col> <c>)*
//   * ZLVO OBJ0 <name> <priority> <weight> <abstol> <reltol>
//   * ZLVO COL <col> <type> <limit> <lb> <ub>
//   * ZLVO XCOL <col> <obj> <lb> <ub>                    with flag 'x' only: the
//   * ZLVO XROW <row> <rhs> <range> <n> (<col> <a>)*      numbers of the HiGHS part,
//   * ZLVO XOBJ <constant> <n> (<col> <col> <q>)*        exact (hexadecimal)
//
// ("\" instead of "*" in LP files.) Rows and columns are referred to by name, as LP
// readers may order columns differently; names are %-escaped (space, %, control bytes).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "solve.h"

namespace zlvo {
namespace {

std::string escape(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out.empty() ? std::string("%") : out;  // "%" alone = empty name
}

std::string unescape(const std::string &s) {
    if (s == "%") return std::string();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Writer {
    std::string prefix;
    bool hex;
    std::ostringstream out;
    void num(double v) {
        char buf[64];
        snprintf(buf, sizeof buf, hex ? " %a" : " %.17g", v);
        out << buf;
    }
    void name(const std::string &s) { out << ' ' << escape(s); }
    void begin(const char *kind) { out << prefix << " ZLVO " << kind; }
    void end() { out << '\n'; }
};

}  // namespace

bool has_extensions(const Model &m) {
    if (m.nsets() || m.npwl() || m.ngencons() || m.nobjs() > 1) return true;
    const Objective &o = m.objs[0];
    if (o.priority != 0 || o.weight != 1.0 || o.abstol != 0.0 || o.reltol != 0.0) return true;
    if (!m.names[kNameObjs][0].empty()) return true;
    for (int r = 0; r < m.nrows(); ++r)
        if (m.ind_comp[size_t(r)] != 0 || !m.rowq[size_t(r)].empty()) return true;
    for (char t : m.ctype)
        if (t == 'P' || t == 'S' || t == 'R') return true;
    return false;
}

std::string write_extensions(const Model &m, bool lp, bool hex) {
    Writer w{lp ? "\\" : "*", hex, {}};
    auto col = [&](int j) { w.name(m.name_of(kNameCols, j)); };
    auto row = [&](int i) { w.name(m.name_of(kNameRows, i)); };
    w.out << w.prefix << " ZLVO-EXTENSIONS 1\n";
    if (hex) {  // HiGHS writes 15 significant digits: repeat its numbers exactly
        for (int j = 0; j < m.ncols(); ++j) {
            w.begin("XCOL");
            col(j);
            w.num(m.objs[0].coef[size_t(j)]), w.num(m.lb[size_t(j)]), w.num(m.ub[size_t(j)]);
            w.end();
        }
        for (int i = 0; i < m.nrows(); ++i) {
            const SparseVec &v = m.rowlin[size_t(i)];
            w.begin("XROW");
            row(i);
            w.num(m.rhs[size_t(i)]), w.num(m.rng[size_t(i)]);
            w.out << ' ' << v.idx.size();
            for (size_t k = 0; k < v.idx.size(); ++k) col(v.idx[k]), w.num(v.val[k]);
            w.end();
        }
        w.begin("XOBJ");
        w.num(m.objs[0].constant);
        w.out << ' ' << m.qobj.size();
        for (const auto &e : m.qobj) col(e.first.first), col(e.first.second), w.num(e.second);
        w.end();
    }
    for (int s = 0; s < m.nsets(); ++s) {
        const SosSet &set = m.sets[size_t(s)];
        w.begin("SET");
        w.name(m.names[kNameSets][size_t(s)]);
        w.out << ' ' << set.type << ' ' << set.cols.size();
        for (size_t k = 0; k < set.cols.size(); ++k) col(set.cols[k]), w.num(set.ref[k]);
        w.end();
    }
    for (int r = 0; r < m.nrows(); ++r) {
        if (m.ind_comp[size_t(r)] != 0) {
            w.begin("IND");
            row(r), col(m.ind_col[size_t(r)]);
            w.out << ' ' << m.ind_comp[size_t(r)];
            w.end();
        }
        const QMat &q = m.rowq[size_t(r)];
        if (!q.empty()) {
            w.begin("QROW");
            row(r);
            w.out << ' ' << q.size();
            for (const auto &e : q) col(e.first.first), col(e.first.second), w.num(e.second);
            w.end();
        }
    }
    for (int k = 0; k < m.npwl(); ++k) {
        const PwlCon &c = m.pwls[size_t(k)];
        w.begin("PWL");
        w.name(m.names[kNamePwl][size_t(k)]);
        col(c.col), col(c.resultant);
        w.out << ' ' << c.x.size();
        for (size_t i = 0; i < c.x.size(); ++i) w.num(c.x[i]), w.num(c.y[i]);
        w.end();
    }
    for (int k = 0; k < m.ngencons(); ++k) {
        const GenCon &g = m.gencons[size_t(k)];
        w.begin("GENCON");
        w.name(m.names[kNameGenCons][size_t(k)]);
        w.out << ' ' << g.type;
        col(g.resultant);
        w.out << ' ' << g.cols.size();
        for (int c : g.cols) col(c);
        w.out << ' ' << g.vals.size();
        for (double v : g.vals) w.num(v);
        w.end();
    }
    for (int k = 0; k < m.nobjs(); ++k) {
        const Objective &o = m.objs[size_t(k)];
        w.begin(k == 0 ? "OBJ0" : "OBJ");
        w.name(m.names[kNameObjs][size_t(k)]);
        w.out << ' ' << o.priority;
        w.num(o.weight), w.num(o.abstol), w.num(o.reltol);
        if (k > 0) {
            w.num(o.constant);
            int n = 0;
            for (double c : o.coef) n += c != 0.0;
            w.out << ' ' << n;
            for (int j = 0; j < m.ncols(); ++j)
                if (o.coef[size_t(j)] != 0.0) col(j), w.num(o.coef[size_t(j)]);
        }
        w.end();
    }
    for (int j = 0; j < m.ncols(); ++j) {
        char t = m.ctype[size_t(j)];
        if (t != 'P' && t != 'S' && t != 'R') continue;
        w.begin("COL");
        col(j);
        w.out << ' ' << t;
        w.num(m.limit[size_t(j)]), w.num(m.lb[size_t(j)]), w.num(m.ub[size_t(j)]);
        w.end();
    }
    return w.out.str();
}

namespace {

struct Reader {
    std::istringstream in;
    Model &m;
    bool ok = true;
    std::string word() {
        std::string s;
        if (!(in >> s)) ok = false;
        return s;
    }
    double num() {
        std::string s = word();
        char *end = nullptr;
        double v = strtod(s.c_str(), &end);
        if (s.empty() || *end) ok = false;
        return v;
    }
    long integer() {
        std::string s = word();
        char *end = nullptr;
        long v = strtol(s.c_str(), &end, 10);
        if (s.empty() || *end) ok = false;
        return v;
    }
    int index(int type) {
        int i = m.find_name(type, unescape(word()));
        if (i < 0) ok = false;
        return i;
    }
    size_t count() {
        long n = integer();
        if (n < 0 || n > 100000000) ok = false, n = 0;
        return size_t(n);
    }
};

int apply_line(Model &m, const std::string &kind, Reader &rd, std::string &err) {
    if (kind == "SET") {
        std::string name = unescape(rd.word());
        std::string type = rd.word();
        size_t n = rd.count();
        std::vector<int> cols;
        std::vector<double> ref;
        for (size_t k = 0; k < n && rd.ok; ++k)
            cols.push_back(rd.index(kNameCols)), ref.push_back(rd.num());
        if (!rd.ok || type.size() != 1) return 7;
        int64_t start = 0;
        if (int rc = m.add_sets(1, int64_t(cols.size()), type.c_str(), &start, cols.data(),
                                ref.data(), true, err))
            return rc;
        return m.set_names(kNameSets, m.nsets() - 1, m.nsets() - 1, {name}, err);
    }
    if (kind == "IND") {
        int r = rd.index(kNameRows), c = rd.index(kNameCols);
        int comp = int(rd.integer());
        if (!rd.ok) return 7;
        return m.set_indicators(1, &r, &c, &comp, err);
    }
    if (kind == "QROW") {
        int r = rd.index(kNameRows);
        size_t n = rd.count();
        std::vector<int> a, b;
        std::vector<double> v;
        for (size_t k = 0; k < n && rd.ok; ++k)
            a.push_back(rd.index(kNameCols)), b.push_back(rd.index(kNameCols)),
                v.push_back(rd.num());
        if (!rd.ok) return 7;
        return m.add_qmatrix(r, int64_t(n), a.data(), b.data(), v.data(), true, err);
    }
    if (kind == "PWL") {
        PwlCon c;
        std::string name = unescape(rd.word());
        c.col = rd.index(kNameCols);
        c.resultant = rd.index(kNameCols);
        size_t n = rd.count();
        for (size_t k = 0; k < n && rd.ok; ++k) c.x.push_back(rd.num()), c.y.push_back(rd.num());
        if (!rd.ok) return 7;
        m.pwls.push_back(std::move(c));
        m.names[kNamePwl].push_back(std::string());
        return m.set_names(kNamePwl, m.npwl() - 1, m.npwl() - 1, {name}, err);
    }
    if (kind == "GENCON") {
        GenCon g;
        std::string name = unescape(rd.word());
        g.type = int(rd.integer());
        g.resultant = rd.index(kNameCols);
        size_t nc = rd.count();
        for (size_t k = 0; k < nc && rd.ok; ++k) g.cols.push_back(rd.index(kNameCols));
        size_t nv = rd.count();
        for (size_t k = 0; k < nv && rd.ok; ++k) g.vals.push_back(rd.num());
        if (!rd.ok || g.type < 0 || g.type > 4) return 7;
        m.gencons.push_back(std::move(g));
        m.names[kNameGenCons].push_back(std::string());
        return m.set_names(kNameGenCons, m.ngencons() - 1, m.ngencons() - 1, {name}, err);
    }
    if (kind == "OBJ" || kind == "OBJ0") {
        std::string name = unescape(rd.word());
        long prio = rd.integer();
        double w = rd.num(), at = rd.num(), rt = rd.num();
        if (!rd.ok) return 7;
        if (kind == "OBJ") {
            double k = rd.num();
            size_t n = rd.count();
            std::vector<int> cols;
            std::vector<double> vals;
            for (size_t i = 0; i < n && rd.ok; ++i)
                cols.push_back(rd.index(kNameCols)), vals.push_back(rd.num());
            if (!rd.ok) return 7;
            cols.push_back(-1), vals.push_back(-k);
            if (int rc =
                    m.add_obj(int(cols.size()), cols.data(), vals.data(), int(prio), w, true, err))
                return rc;
        }
        Objective &o = kind == "OBJ" ? m.objs.back() : m.objs[0];
        o.priority = prio, o.weight = w, o.abstol = at, o.reltol = rt;
        int k = kind == "OBJ" ? m.nobjs() - 1 : 0;
        return m.set_names(kNameObjs, k, k, {name}, err);
    }
    if (kind == "XCOL") {
        int j = rd.index(kNameCols);
        double c = rd.num(), lb = rd.num(), ub = rd.num();
        if (!rd.ok) return 7;
        m.objs[0].coef[size_t(j)] = c, m.lb[size_t(j)] = lb, m.ub[size_t(j)] = ub;
        return 0;
    }
    if (kind == "XROW") {
        int r = m.find_name(kNameRows, unescape(rd.word()));
        if (r < 0) return 0;  // LP files may leave free rows out
        double rhs = rd.num(), rng = rd.num();
        size_t n = rd.count();
        SparseVec v;
        for (size_t k = 0; k < n && rd.ok; ++k)
            v.idx.push_back(rd.index(kNameCols)), v.val.push_back(rd.num());
        if (!rd.ok || v.idx.size() != m.rowlin[size_t(r)].idx.size()) return 7;
        m.rhs[size_t(r)] = rhs, m.rng[size_t(r)] = rng;
        // Same pattern as the row HiGHS read; only the values are exact now.
        std::vector<std::pair<int, double>> e;
        for (size_t k = 0; k < n; ++k) e.emplace_back(v.idx[k], v.val[k]);
        std::sort(e.begin(), e.end());
        SparseVec &row = m.rowlin[size_t(r)];
        for (size_t k = 0; k < n; ++k) {
            if (row.idx[k] != e[k].first) return 7;
            row.val[k] = e[k].second;
        }
        return 0;
    }
    if (kind == "XOBJ") {
        double k = rd.num();
        size_t n = rd.count();
        QMat q;
        for (size_t i = 0; i < n && rd.ok; ++i) {
            int a = rd.index(kNameCols), b = rd.index(kNameCols);
            double v = rd.num();
            if (rd.ok) q[{std::min(a, b), std::max(a, b)}] = v;
        }
        if (!rd.ok) return 7;
        m.objs[0].constant = k;
        m.qobj = std::move(q);
        return 0;
    }
    if (kind == "COL") {
        int j = rd.index(kNameCols);
        std::string t = rd.word();
        double lim = rd.num(), lb = rd.num(), ub = rd.num();
        if (!rd.ok || t.size() != 1) return 7;
        if (int rc = m.chg_coltype(1, &j, t.c_str(), err)) return rc;
        if (int rc = m.chg_glblimit(1, &j, &lim, err)) return rc;
        char both[2] = {'L', 'U'};
        int cols[2] = {j, j};
        double vals[2] = {lb, ub};
        return m.chg_bounds(2, cols, both, vals, true, err);
    }
    return 0;  // unknown kinds of later versions are skipped
}

}  // namespace

int read_extensions(const std::string &path, bool lp, Model &m, std::string &err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return 0;
    const std::string tag = std::string(lp ? "\\" : "*") + " ZLVO ";
    std::string line;
    long lineno = 0;
    while (std::getline(f, line)) {
        ++lineno;
        if (line.compare(0, tag.size(), tag) != 0) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Reader rd{std::istringstream(line.substr(tag.size())), m};
        std::string kind = rd.word();
        std::string why;
        int rc = apply_line(m, kind, rd, why);
        if (rc) {
            err = format("extension line %ld (%s): %s", lineno, kind.c_str(),
                         why.empty() ? "malformed" : why.c_str());
            return 7;
        }
    }
    return 0;
}

}  // namespace zlvo
