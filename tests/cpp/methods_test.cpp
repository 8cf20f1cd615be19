// Helpers of the methods layer that no method of this build reaches yet, run inside an embedded
// interpreter: the control settings of multistart jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/args.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

class PythonEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        Py_Initialize();
        // The module's exception class for interface errors, and a control table as the
        // library start fills it: lower-case name -> (id, value type, source).
        zpy_interf_exc = PyErr_NewException("zelvo.InterfaceError", nullptr, nullptr);
        zpr_py_env.controlTable = Py_BuildValue("{s:(iii),s:(iii),s:(iii)}", "threads", 8001,
                                                ZPY_PAR_INT, 0, "miprelstop", 7011, ZPY_PAR_DBL,
                                                0, "logfile", 9000, ZPY_PAR_STR, 0);
        ASSERT_NE(zpr_py_env.controlTable, nullptr);
        saved_ = PyEval_SaveThread();
    }
    void TearDown() override {
        PyEval_RestoreThread(saved_);
        Py_Finalize();
    }

  private:
    PyThreadState *saved_ = nullptr;
};

const ::testing::Environment *const kPython = ::testing::AddGlobalTestEnvironment(new PythonEnv);

struct Split {
    std::vector<int> intIds, intValues, dblIds;
    std::vector<double> dblValues;
    std::string error;  // the error text, empty on success
};

// Converts the dict given as Python source text.
Split convert(const char *source) {
    PyGILState_STATE g = PyGILState_Ensure();
    Split s;
    PyObject *globals = PyDict_New();
    PyObject *controls = PyRun_String(source, Py_eval_input, globals, globals);
    EXPECT_NE(controls, nullptr) << source;
    if (controls &&
        zpy_convertMultistartControls(controls, "msAddJob", s.intIds, s.intValues, s.dblIds,
                                      s.dblValues) != 0) {
        EXPECT_TRUE(PyErr_ExceptionMatches(zpy_interf_exc) ||
                    PyErr_ExceptionMatches(PyExc_OverflowError));
        s.error = zpy_PyErr_ToString();
    }
    PyErr_Clear();
    Py_XDECREF(controls);
    Py_DECREF(globals);
    PyGILState_Release(g);
    return s;
}

TEST(MultistartControls, SplitsIntegerAndDoubleControlsInDictionaryOrder) {
    Split s = convert("{'miprelstop': 0.5, 'threads': True}");
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.intIds, std::vector<int>{8001});
    EXPECT_EQ(s.intValues, std::vector<int>{1});
    EXPECT_EQ(s.dblIds, std::vector<int>{7011});
    EXPECT_EQ(s.dblValues, std::vector<double>{0.5});
    Split empty = convert("{}");
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.intIds.empty() && empty.dblIds.empty());
    // An int for a double control is its value; the 32-bit ends of an integer control pass.
    Split ends = convert("{'threads': -2147483648, 'miprelstop': 10}");
    EXPECT_EQ(ends.intValues, std::vector<int>{-2147483647 - 1});
    EXPECT_EQ(ends.dblValues, std::vector<double>{10.0});
}

TEST(MultistartControls, RefusalsNameTheMethodAndTheControl) {
    const std::pair<const char *, const char *> cases[] = {
        {"[('threads', 1)]", "Incorrect argument 'control' in msAddJob: must be a dictionary"},
        {"{1: 2}", "Incorrect key in parameter 'control' (all keys must be strings) of msAddJob"},
        {"{'THREADS': 2}", "Unknown control THREADS in msAddJob"},
        {"{'threads': 2147483648}", "Value 2147483648 for control threads is out of range"},
        {"{'threads': 10.0}", "Value for control threads must be an integer"},
        {"{'miprelstop': '0.1'}", "Value for control miprelstop must be a number"},
        {"{'logfile': 'x.log'}", "Only integer and double controls allowed in msAddJob"},
        // An int beyond 64 bits: the interpreter's own OverflowError.
        {"{'threads': 2**70}", "int too big to convert"},
    };
    for (const auto &c : cases) EXPECT_EQ(convert(c.first).error, c.second) << c.first;
}

}  // namespace
