// The row conversion against its two seams: columns of the target's own variables are read
// inline, every other variable goes to the resolver once; a fixed sink refuses to overflow and
// a heap sink grows. The executable links the model, sort and runtime layers alone, so the
// modelling layer cannot call into the problem layer without this build failing.
#include <gtest/gtest.h>

#include "model/model.h"
#include "model/rowsink.h"

namespace {

class PythonEnv : public ::testing::Environment {
  public:
    void SetUp() override { Py_Initialize(); }
    void TearDown() override { Py_Finalize(); }
};

const ::testing::Environment *const kPython = ::testing::AddGlobalTestEnvironment(new PythonEnv);

// Stand-ins for two problems: the conversion only compares owner pointers.
int ownerTag, otherTag;
problem_s *const kOwner = reinterpret_cast<problem_s *>(&ownerTag);
problem_s *const kOther = reinterpret_cast<problem_s *>(&otherTag);

int resolverCalls = 0;
int resolveElsewhere(const zpy_ColumnResolver *, const var_s *v, const char *, int *column) {
    ++resolverCalls;
    *column = 100 + static_cast<int>(v->low);
    return 0;
}

struct Row {
    std::vector<int> cols = std::vector<int>(8);
    std::vector<double> coefs = std::vector<double>(8);
    std::vector<int> starts = std::vector<int>(2);
    zpy_RowSink sink;
    explicit Row(uint64_t linear) {
        sink.linCols = cols.data();
        sink.linCoefs = coefs.data();
        sink.formulaStarts = starts.data();
        sink.capacity[ZPY_ROW_LINEAR] = linear;
    }
};

class RowConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(PyType_Ready(&zelvo_varType), 0);
        ASSERT_EQ(PyType_Ready(&zelvo_expressionType), 0);
        a = zpy_var_newLinked(kOwner, 5);
        b = zpy_var_newLinked(kOwner, 2);
        c = zpy_var_newLinked(kOther, 7);
        e = expression_base();
        ASSERT_TRUE(a && b && c && e);
        e->constant = 3.0;
        ASSERT_EQ(expression_setLinTerm(e, a, 1.5), 0);
        ASSERT_EQ(expression_setLinTerm(e, b, -2.0), 0);
        resolverCalls = 0;
    }
    void TearDown() override {
        Py_XDECREF(reinterpret_cast<PyObject *>(e));
        for (var_s *v : {a, b, c}) Py_XDECREF(reinterpret_cast<PyObject *>(v));
        PyErr_Clear();
    }
    PyObject *expr() { return reinterpret_cast<PyObject *>(e); }
    var_s *a = nullptr, *b = nullptr, *c = nullptr;
    expression_s *e = nullptr;
    const zpy_ColumnResolver cols{kOwner, nullptr, resolveElsewhere};
};

TEST_F(RowConversion, OwnVariablesNeedNoResolverCall) {
    zpy_RowCounts n;
    ASSERT_EQ(zpy_countRow(expr(), &n), 0);
    EXPECT_EQ(n.linear, 2u);
    Row row(n.linear);
    ASSERT_EQ(zpy_convertRow(cols, expr(), false, &row.sink), 0);
    EXPECT_EQ(resolverCalls, 0);
    EXPECT_EQ(row.sink.constant, 3.0);
    ASSERT_EQ(row.sink.nLin, 2u);
    EXPECT_EQ(row.cols[0], 2);
    EXPECT_EQ(row.coefs[0], -2.0);
    EXPECT_EQ(row.cols[1], 5);
    EXPECT_EQ(row.coefs[1], 1.5);
}

TEST_F(RowConversion, OtherVariablesGoToTheResolverOnce) {
    ASSERT_EQ(linmap_set(e->linear, c, 4.0), 0);
    Row row(3);
    ASSERT_EQ(zpy_convertRow(cols, expr(), false, &row.sink), 0);
    EXPECT_EQ(resolverCalls, 1);
    ASSERT_EQ(row.sink.nLin, 3u);
    EXPECT_EQ(row.cols[2], 107);
    EXPECT_EQ(row.coefs[2], 4.0);
}

TEST_F(RowConversion, FixedSinkRefusesToOverflow) {
    Row row(1);
    EXPECT_EQ(zpy_convertRow(cols, expr(), false, &row.sink), -1);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_RuntimeError));
}

TEST_F(RowConversion, HeapSinkGrows) {
    zpy_HeapRowSink sink;
    ASSERT_EQ(zpy_convertRow(cols, expr(), true, &sink), 0);
    ASSERT_EQ(sink.nLin, 2u);
    EXPECT_GE(sink.capacity[ZPY_ROW_LINEAR], 2u);
    EXPECT_EQ(sink.linCols[0], 2);
    EXPECT_EQ(sink.linCols[1], 5);
}

}  // namespace
