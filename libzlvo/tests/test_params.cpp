// Control and attribute tables, typed getters and setters, objective controls.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "fixture.h"

namespace {

// The list is three parallel arrays that end at a zero id. The flag bits sort the entries: 32
// marks a control, and below it 1 means integer, 2 means double and neither means string, which
// picks the getter to try.
TEST_F(ProbTest, MainListIsWellFormedAndEveryControlReadable) {
    const int *ids, *flags;
    const char *const *names;
    ASSERT_EQ(ZLVOgetcalist(&ids, &names, &flags), 0);
    std::set<std::string> seen;
    int n = 0;
    // The counter outlives the loop because the size check and the subset check below reuse it as
    // the number of entries.
    for (; ids[n] != 0; ++n) {
        std::string nm = names[n];
        EXPECT_TRUE(seen.insert(nm).second) << nm;
        EXPECT_EQ(nm.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
        // A real name, never an empty or "ctl<id>" stand-in.
        EXPECT_FALSE(nm.empty()) << ids[n];
        // The search starts at position 3, after the prefix: "ctl12" has only digits left and
        // fails, while "ctl1a" stops at the letter and passes.
        EXPECT_FALSE(nm.size() > 3 && nm.compare(0, 3, "ctl") == 0 &&
                     nm.find_first_not_of("0123456789", 3) == std::string::npos)
            << nm;
        // Entries without bit 32 are skipped because the control getters refuse attributes with 2,
        // as TypedAccessRefusesWrongKinds shows.
        bool control = flags[n] & 32;
        if (!control) continue;
        if (flags[n] & 1) {
            int64_t v;
            EXPECT_EQ(ZLVOgetintcontrol64(p, ids[n], &v), 0) << nm;
        } else if (flags[n] & 2) {
            double v;
            EXPECT_EQ(ZLVOgetdblcontrol(p, ids[n], &v), 0) << nm;
        } else {
            // Room for the longest string value, 1023 characters, and its terminator.
            char buf[1024];
            EXPECT_EQ(ZLVOgetstrcontrol(p, ids[n], buf), 0) << nm;
        }
    }
    EXPECT_GT(n, 50);
    // The full list holds every id of the main list and the nonlinear ones.
    const int *fids, *codes;
    const char *const *fnames;
    ASSERT_EQ(ZLVOgetcalist_d(&fids, &fnames, &codes), 0);
    std::set<int> full;
    // This list is walked until a null name, not until a zero id as the main list is.
    for (int k = 0; fnames[k]; ++k) full.insert(fids[k]);
    for (int k = 0; k < n; ++k) EXPECT_TRUE(full.count(ids[k])) << ids[k];
    EXPECT_TRUE(full.count(ZLVO_ZSLP_POSTSOLVE));
    // The priority belongs to a single objective and is reached through the objective calls, so it
    // must stay out of the problem-wide list.
    EXPECT_FALSE(full.count(ZLVO_OBJECTIVE_PRIORITY));
}

TEST_F(ProbTest, NonlinearListClassifiedByControlCode) {
    const int *ids, *flags;
    const char *const *names;
    ASSERT_EQ(ZSLPgetcalist(&ids, &names, &flags), 0);
    bool postsolve = false;
    // Entries start at index 1 and stop at an empty name, so neither the zero-id nor the null-name
    // loop used above would fit here.
    for (int k = 1; names[k][0]; ++k) {
        int id = ids[k], code = 0;
        ASSERT_EQ(ZSLPcontrolcode(&id, names[k], &code), 0) << names[k];
        EXPECT_TRUE(code & 1024);
        if (std::string(names[k]) == "zslp_postsolve") {
            postsolve = true;
            EXPECT_EQ(code, 16 | 1024 | 1);
        }
        // Passing a zero id makes the call find the control by its name and write the id back,
        // which must match the list's own.
        int byname = 0;
        ASSERT_EQ(ZSLPcontrolcode(&byname, names[k], &code), 0);
        EXPECT_EQ(byname, ids[k]);
    }
    EXPECT_TRUE(postsolve);
    // 77 is a marker: a failed lookup has to leave the caller's code as it was.
    int unknown = 0, code = 77;
    EXPECT_NE(ZSLPcontrolcode(&unknown, "nosuchcontrol", &code), 0);
    EXPECT_EQ(code, 77);
    ASSERT_EQ(ZSLPgetLScalist(&ids, &names, &flags), 0);
    // With entries counted from 1, an empty name at index 1 means that this list holds nothing.
    EXPECT_STREQ(names[1], "");
}

// One control with a value inside its domain and one just refused by it.
struct IntCase {
    int id;
    int64_t good, bad;
};

TEST_F(ProbTest, IntControlsDomainChecked) {
    // Enumerated controls take the value range of their class (DualGradient: -1..2,
    // NodeSelectionCriteria: -1..3, MultiObjOps: bit 1 only).
    const IntCase cases[] = {{ZLVO_OUTPUTDETAIL, 2, 3},   {ZLVO_PRESOLVE, 0, -1},
                             {ZLVO_DEFAULTALG, 3, 4},     {ZLVO_LPFLAGS, 15, 16},
                             {ZLVO_ZSLP_POSTSOLVE, 1, 2}, {ZLVO_THREADS, 4, -2},
                             {ZLVO_DUALGRADIENT, 2, 3},   {ZLVO_NODESELECTION, -1, 4},
                             {ZLVO_MULTIOBJOPS, 1, 2}};
    for (const auto &c : cases) {
        int64_t before = 0, after = 0;
        ASSERT_EQ(ZLVOgetintcontrol64(p, c.id, &before), 0);
        // The bad value goes first, so the comparison with the earlier reading proves that a
        // refused set leaves the stored value alone.
        EXPECT_EQ(ZLVOsetintcontrol64(p, c.id, c.bad), 2) << c.id;
        EXPECT_EQ(lasterror().rfind("ZLVOsetintcontrol64: ", 0), 0u);
        ASSERT_EQ(ZLVOgetintcontrol64(p, c.id, &after), 0);
        EXPECT_EQ(after, before);
        ASSERT_EQ(ZLVOsetintcontrol64(p, c.id, c.good), 0) << c.id;
        // -9 is none of the good values, so a 32-bit getter that succeeds without writing is
        // caught.
        int v32 = -9;
        ASSERT_EQ(ZLVOgetintcontrol(p, c.id, &v32), 0);
        EXPECT_EQ(v32, c.good);
    }
}

TEST_F(ProbTest, TypedAccessRefusesWrongKinds) {
    double d;
    int i;
    char buf[1024];
    // The calls run while the table is being initialised, in the order written, so the MIPTOL set
    // takes effect before the read in the last row. The loop afterwards only compares return
    // codes.
    struct {
        int rc;
        int expect;
    } table[] = {
        {ZLVOgetdblcontrol(p, ZLVO_PRESOLVE, &d), 2},   // int control as double
        {ZLVOgetintcontrol(p, ZLVO_FEASTOL, &i), 2},    // double control as int
        {ZLVOgetintcontrol(p, ZLVO_ROWS, &i), 2},       // attribute as control
        {ZLVOgetintattrib(p, ZLVO_PRESOLVE, &i), 2},    // control as attribute
        {ZLVOsetintcontrol(p, 424242, 1), 2},           // unknown id
        {ZLVOsetdblcontrol(p, ZLVO_FEASTOL, NAN), 2},   // NaN
        {ZLVOsetdblcontrol(p, ZLVO_FEASTOL, -1.0), 2},  // outside the domain
        {ZLVOgetstrcontrol(p, ZLVO_PRESOLVE, buf), 2}, {ZLVOsetdblcontrol(p, ZLVO_MIPTOL, 1e-5), 0},
        {ZLVOgetdblcontrol(p, ZLVO_MIPTOL, &d), 0},
    };
    for (size_t k = 0; k < sizeof table / sizeof table[0]; ++k)
        EXPECT_EQ(table[k].rc, table[k].expect) << "case " << k;
    // Holds the result of the table's last row, the one read of a double that is meant to succeed.
    EXPECT_EQ(d, 1e-5);
}

TEST_F(ProbTest, StringControlsAndAttributes) {
    const int *ids, *flags;
    const char *const *names;
    ZLVOgetcalist(&ids, &names, &flags);
    // Zero can stand for "not found" since it is the list's end marker. The loop keeps the last
    // string control it meets.
    int sid = 0;
    for (int k = 0; ids[k]; ++k)
        if ((flags[k] & 32) && !(flags[k] & 3)) sid = ids[k];
    ASSERT_NE(sid, 0);
    // 1023 characters is the longest value accepted; one more is refused with 2 and the stored
    // string survives.
    std::string v(1023, 'a');
    ASSERT_EQ(ZLVOsetstrcontrol(p, sid, v.c_str()), 0);
    EXPECT_EQ(ZLVOsetstrcontrol(p, sid, (v + "b").c_str()), 2);
    char buf[1024];
    ASSERT_EQ(ZLVOgetstrcontrol(p, sid, buf), 0);
    EXPECT_EQ(std::string(buf), v);
    char small[8];
    int len = 0;
    ASSERT_EQ(ZLVOgetstringcontrol(p, sid, small, sizeof small, &len), 0);
    // The length reported is that of the whole value, not of the part that fitted: 8 bytes take
    // seven characters and the terminator, yet len is 1023.
    EXPECT_EQ(len, 1023);
    EXPECT_EQ(std::string(small), "aaaaaaa");
    // A null buffer is accepted when its size is zero, whereas a negative size is refused even
    // with a real buffer.
    ASSERT_EQ(ZLVOgetstringcontrol(p, sid, nullptr, 0, &len), 0);
    EXPECT_EQ(ZLVOgetstringcontrol(p, sid, small, -1, &len), 2);
}

// The sense is one value seen from both handles, so each direction is tested: set through p and
// read through s, then the reverse.
TEST_F(ProbTest, SenseMirrorsNonlinearControl) {
    ZSLPprob s;
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    double v = 0;
    ASSERT_EQ(ZLVOchgobjsense(p, -1), 0);
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJSENSE, &v), 0);
    EXPECT_EQ(v, -1.0);
    ASSERT_EQ(ZSLPgetdblcontrol(s, ZLVO_NLPOBJSENSE, &v), 0);
    EXPECT_EQ(v, -1.0);
    ASSERT_EQ(ZSLPsetdblcontrol(s, ZLVO_NLPOBJSENSE, 1.0), 0);
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJSENSE, &v), 0);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(ZSLPsetdblcontrol(s, ZLVO_NLPOBJSENSE, 0.0), 2);
    char buf[512];
    int code = 0;
    // The error is read from s, the handle the failing call was made on, and its text starts with
    // that function's name.
    ZSLPgetlasterror(s, &code, buf);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(std::string(buf).rfind("ZSLPsetdblcontrol", 0), 0u);
    // Nonlinear controls set through the problem are seen through the nonlinear problem.
    ASSERT_EQ(ZLVOsetintcontrol64(p, ZLVO_ZSLP_POSTSOLVE, 1), 0);
    int i = 0;
    ASSERT_EQ(ZSLPgetintcontrol(s, ZLVO_ZSLP_POSTSOLVE, &i), 0);
    EXPECT_EQ(i, 1);
    ASSERT_EQ(ZSLPsetintcontrol(s, ZLVO_NLPCREATEOUTPUT, 0), 0);
    ASSERT_EQ(ZLVOgetintcontrol(p, ZLVO_NLPCREATEOUTPUT, &i), 0);
    EXPECT_EQ(i, 0);
    ASSERT_EQ(ZLVOchgobjsense(p, 7), 0);  // legacy: anything but 1 maximises
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJSENSE, &v), 0);
    EXPECT_EQ(v, -1.0);
    ASSERT_EQ(ZSLPdestroyprob(s), 0);
}

TEST_F(ProbTest, ObjectiveControls) {
    EXPECT_EQ(iattr(ZLVO_OBJECTIVES), 1);
    double w = 0;
    // Starts at -1 so that the expected priority of 0 has to come from the call.
    int64_t pr = -1;
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_WEIGHT, &w), 0);
    EXPECT_EQ(w, 1.0);
    ASSERT_EQ(ZLVOgetobjintcontrol64(p, 0, ZLVO_OBJECTIVE_PRIORITY, &pr), 0);
    EXPECT_EQ(pr, 0);
    // Only objective 0 exists, so index 1 gives 3. Code 2 is for a valid index with the wrong type
    // or a value outside the domain, as in the two calls after the next.
    EXPECT_EQ(ZLVOgetobjdblcontrol(p, 1, ZLVO_OBJECTIVE_WEIGHT, &w), 3);
    EXPECT_EQ(ZLVOsetobjintcontrol(p, -1, ZLVO_OBJECTIVE_PRIORITY, 2), 3);
    EXPECT_EQ(ZLVOsetobjintcontrol(p, 0, ZLVO_OBJECTIVE_WEIGHT, 2), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_RELTOL, -0.5), 2);
    ASSERT_EQ(ZLVOsetobjintcontrol64(p, 0, ZLVO_OBJECTIVE_PRIORITY, 4), 0);
    int pr32 = 0;
    ASSERT_EQ(ZLVOgetobjintcontrol(p, 0, ZLVO_OBJECTIVE_PRIORITY, &pr32), 0);
    EXPECT_EQ(pr32, 4);
    // No multi-objective solve yet: no levels.
    int64_t v;
    // Level attributes are indexed by solved objectives; with none solved, even index 0 is out of
    // range and gives 3.
    EXPECT_EQ(iattr(ZLVO_SOLVEDOBJS), 0);
    EXPECT_EQ(ZLVOgetobjintattrib64(p, 0, ZLVO_LPSTATUS, &v), 3);
    double d;
    EXPECT_EQ(ZLVOgetobjdblattrib(p, 0, ZLVO_OBJVAL, &d), 3);
}

TEST_F(ProbTest, ObjectivesSetAnyControlForTheirOwnLevel) {
    // Adds a second objective so that indices 0 and 1 are valid and 2 is the first one out of
    // range.
    ASSERT_EQ(ZLVOaddobj(p, 0, nullptr, nullptr, 0, 1.0), 0);
    double d = 0;
    int64_t v = 0;
    int v32 = 0;
    // Without an override an objective reads the problem's value.
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_FEASTOL, 2e-6), 0);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 1, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 2e-6);
    // Each objective overrides a different control, so the reads that follow would show an
    // override leaking to the other objective or to the problem.
    ASSERT_EQ(ZLVOsetobjdblcontrol(p, 1, ZLVO_FEASTOL, 1e-5), 0);
    ASSERT_EQ(ZLVOsetobjintcontrol64(p, 0, ZLVO_MAXNODE, 7), 0);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 1, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 1e-5);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 2e-6);
    ASSERT_EQ(ZLVOgetdblcontrol(p, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 2e-6);
    ASSERT_EQ(ZLVOgetobjintcontrol(p, 0, ZLVO_MAXNODE, &v32), 0);
    EXPECT_EQ(v32, 7);
    int64_t whole = 0;
    ASSERT_EQ(ZLVOgetobjintcontrol64(p, 1, ZLVO_MAXNODE, &v), 0);
    ASSERT_EQ(ZLVOgetintcontrol64(p, ZLVO_MAXNODE, &whole), 0);
    EXPECT_EQ(v, whole);
    // Guards the comparison above: had the problem's own value been 7, it could not tell a leaked
    // override from the inherited value.
    EXPECT_NE(whole, 7);
    // Refusals change nothing: wrong type, unknown id, outside the domain, NaN, the sense
    // (the problem's own), an objective out of range.
    EXPECT_EQ(ZLVOsetobjintcontrol(p, 0, ZLVO_FEASTOL, 1), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_MAXNODE, 1.0), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, 99999, 1.0), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_FEASTOL, -1.0), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_FEASTOL, NAN), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_NLPOBJSENSE, -1.0), 2);
    EXPECT_EQ(ZLVOsetobjdblcontrol(p, 2, ZLVO_FEASTOL, 1e-5), 3);
    EXPECT_EQ(ZLVOgetobjintcontrol64(p, 0, ZLVO_FEASTOL, &v), 2);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 2e-6);
    // The sense can be read through an objective although it cannot be set there; 1.0 shows that
    // the refused -1.0 left no trace.
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_NLPOBJSENSE, &d), 0);
    EXPECT_EQ(d, 1.0);
    // Deleting objective 0 takes its overrides; objective 1's move down with it.
    ASSERT_EQ(ZLVOdelobj(p, 0), 0);
    // Index 0 now names the former objective 1, so the read gives its 1e-5 and not the problem's
    // 2e-6.
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(d, 1e-5);
}

TEST_F(ProbTest, CopyControls) {
    ZLVOprob q;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_PRESOLVE, 0), 0);
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_FEASTOL, 1e-7), 0);
    // The destination comes first and the source second.
    ASSERT_EQ(ZLVOcopycontrols(q, p), 0);
    int i = 1;
    double d = 0;
    ASSERT_EQ(ZLVOgetintcontrol(q, ZLVO_PRESOLVE, &i), 0);
    ASSERT_EQ(ZLVOgetdblcontrol(q, ZLVO_FEASTOL, &d), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(d, 1e-7);
    EXPECT_EQ(ZLVOcopycontrols(q, nullptr), 10);

    ZSLPprob s, t;
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    ASSERT_EQ(ZSLPcreateprob(&t, &q), 0);
    ASSERT_EQ(ZSLPsetintcontrol(s, ZLVO_SLPITERLIMIT, 7), 0);
    // PRESOLVE is still 0 in p, so giving q a 1 makes the two differ. If the nonlinear copy also
    // carried main controls, q would read 0 afterwards.
    ASSERT_EQ(ZLVOsetintcontrol(q, ZLVO_PRESOLVE, 1), 0);
    ASSERT_EQ(ZSLPcopycontrols(t, s), 0);
    ASSERT_EQ(ZSLPgetintcontrol(t, ZLVO_SLPITERLIMIT, &i), 0);
    EXPECT_EQ(i, 7);
    ASSERT_EQ(ZLVOgetintcontrol(q, ZLVO_PRESOLVE, &i), 0);
    EXPECT_EQ(i, 1);  // main controls untouched by the nonlinear copy
    ASSERT_EQ(ZLVOdestroyprob(q), 0);
}

}  // namespace
