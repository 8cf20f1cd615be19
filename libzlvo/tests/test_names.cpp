// Names: default names, explicit names, fixed-slot and safe readers, lookup.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Starts each test with 12 columns and 3 rows without explicit names, enough columns for two-digit
// defaults such as "C12".
class NamesTest : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        add_cols(12);
        std::vector<char> t(3, 'L');
        std::vector<double> rhs(3, 0.0);
        ASSERT_EQ(ZLVOaddrows64(p, 3, 0, t.data(), rhs.data(), nullptr, nullptr, nullptr, nullptr),
                  0);
    }
    int index(int type, const char *name) {
        // The marker -7 differs from -1, the answer for an unknown name, so a lookup that wrote
        // nothing is noticed. An unknown name still returns 0.
        int idx = -7;
        EXPECT_EQ(ZLVOgetindex(p, type, name, &idx), 0);
        return idx;
    }
};

TEST_F(NamesTest, LookupExplicitThenDefault) {
    // Default names of rows and columns count from 1 while "OBJ0" counts from 0. The match is
    // exact: "C01" with a leading zero and "r3" in lower case find nothing.
    struct Case {
        int type;
        const char *name;
        int expect;
    } before[] = {{2, "C1", 0},  {2, "C12", 11},  {2, "C13", -1}, {2, "C01", -1},
                  {1, "R3", 2},  {1, "r3", -1},   {6, "OBJ0", 0}, {6, "OBJ1", -1},
                  {3, "S1", -1}, {8, "sqrt", 18}, {8, "nope", -1}};
    for (const auto &c : before) EXPECT_EQ(index(c.type, c.name), c.expect) << c.name;
    // Column 3 renamed "C1": explicit names win; its own default no longer matches.
    ASSERT_EQ(ZLVOaddnames(p, 2, "C1\0dup\0dup", 3, 5), 0);
    EXPECT_EQ(index(2, "C1"), 3);
    // Column 3 was "C4" by default; while it carries an explicit name, that default must not
    // resolve to it.
    EXPECT_EQ(index(2, "C4"), -1);
    EXPECT_EQ(index(2, "dup"), 4);  // lowest index
    // An empty name resets to the default.
    ASSERT_EQ(ZLVOaddnames(p, 2, "", 3, 3), 0);
    EXPECT_EQ(index(2, "C4"), 3);
    EXPECT_EQ(index(2, "C1"), 0);
    int idx;
    EXPECT_EQ(ZLVOgetindex(p, 9, "C1", &idx), 2);
    EXPECT_EQ(ZLVOgetindex(p, 0, "C1", &idx), 2);
}

TEST_F(NamesTest, AddNamesValidates) {
    std::string longname(ZLVO_MAXNAMELEN + 1, 'x');
    EXPECT_EQ(ZLVOaddnames(p, 2, longname.c_str(), 0, 0), 2);
    EXPECT_EQ(ZLVOaddnames(p, 2, "a", 12, 12), 3);
    EXPECT_EQ(ZLVOaddnames(p, 2, "a", -1, 0), 3);
    EXPECT_EQ(ZLVOaddnames(p, 0, "a", 0, 0), 2);
    EXPECT_EQ(lasterror().rfind("ZLVOaddnames: ", 0), 0u);
    // The limit itself is still allowed; one character more was refused above.
    std::string ok(ZLVO_MAXNAMELEN, 'y');
    EXPECT_EQ(ZLVOaddnames(p, 2, ok.c_str(), 0, 0), 0);
    EXPECT_EQ(iattr(ZLVO_NAMELENGTH), ZLVO_MAXNAMELEN / 8);
}

TEST_F(NamesTest, SafeReaderTruncatesAndReportsTheNeededSize) {
    ASSERT_EQ(ZLVOaddnames(p, 1, "constraint_one", 0, 0), 0);
    char buf[6];
    int needed = 0;
    ASSERT_EQ(ZLVOgetnamesafe(p, 1, 0, buf, sizeof buf, &needed), 0);
    // Six bytes hold five characters and the terminator, and truncation is no error. The needed
    // size stays that of the full name, 14 characters + 1 = 15.
    EXPECT_STREQ(buf, "const");
    EXPECT_EQ(needed, 15);
    ASSERT_EQ(ZLVOgetnamesafe(p, 1, 0, nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 15);
    ASSERT_EQ(ZLVOgetnamesafe(p, 1, 1, buf, sizeof buf, &needed), 0);
    EXPECT_STREQ(buf, "R2");
    EXPECT_EQ(ZLVOgetnamesafe(p, 1, 3, buf, sizeof buf, &needed), 3);
    EXPECT_EQ(ZLVOgetnamesafe(p, 1, 0, buf, -1, &needed), 2);
}

TEST_F(NamesTest, FixedSlotsFollowNameLength) {
    // Without explicit names the unit count is 1, which gives slots of 8 * 1 + 1 = 9 bytes.
    EXPECT_EQ(iattr(ZLVO_NAMELENGTH), 1);
    ASSERT_EQ(ZLVOaddnames(p, 2, "a_rather_long_name", 1, 1), 0);  // 18 bytes -> 3 units
    int k = iattr(ZLVO_NAMELENGTH);
    ASSERT_EQ(k, 3);
    // A slot is 8 bytes per unit plus a terminator, here 25 bytes. The longest name sets the width
    // for all columns, so names start at offsets 0, 25 and 50.
    size_t slot = size_t(8 * k + 1);
    std::vector<char> buf(slot * 3, '#');
    ASSERT_EQ(ZLVOgetnames(p, 2, buf.data(), 0, 2), 0);
    EXPECT_STREQ(buf.data(), "C1");
    EXPECT_STREQ(buf.data() + slot, "a_rather_long_name");
    EXPECT_STREQ(buf.data() + 2 * slot, "C3");
    EXPECT_EQ(ZLVOgetnames(p, 2, buf.data(), 2, 1), 0);  // reversed: nothing
    EXPECT_EQ(ZLVOgetnames(p, 2, buf.data(), 0, 12), 3);
    // Objective names: one objective, default OBJ0.
    char one[9];
    ASSERT_EQ(ZLVOgetnamesafe(p, 6, 0, one, sizeof one, nullptr), 0);
    EXPECT_STREQ(one, "OBJ0");
}

TEST_F(NamesTest, DeletionRenumbersDefaultNames) {
    ASSERT_EQ(ZLVOaddnames(p, 2, "keep", 5, 5), 0);
    const int del[] = {0, 1};
    ASSERT_EQ(ZLVOdelcols(p, 2, del), 0);
    // Explicit names move with their column: index 5 becomes 3 after two deletions in front of it.
    // Default names follow the position instead.
    EXPECT_EQ(index(2, "keep"), 3);
    EXPECT_EQ(index(2, "C1"), 0);    // old C3
    EXPECT_EQ(index(2, "C11"), -1);  // only 10 columns left
    char buf[16];
    ASSERT_EQ(ZLVOgetnamesafe(p, 2, 9, buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "C10");
}

}  // namespace
