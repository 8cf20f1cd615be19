// The converters of the deprecated lower-case interface, its keyword parser and the sparse
// vector and name-list helpers, run inside an embedded interpreter against a small solver
// problem (three columns, two rows, named) and stand-in problem records that hold the linked
// model objects.
#include <gtest/gtest.h>
#include <nanobind/nanobind.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/handles.h"
#include "runtime/helpers.h"
#include "runtime/kwparse.h"
#include "runtime/sparsevec.h"

namespace {

// Drives the legacy converters, the keyword parser and the vector and name helpers from C++ and
// compares results and Python errors with literal expectations. The environment starts the
// interpreter, error classes, types and solver library once, before any test runs. The fixture
// then builds a fresh solver problem and a Python namespace per test. Most cases are Python
// source: a test evaluates it, passes the object to the function under test, and turns the pending
// exception into a class and text. Tests outside the fixture build their own objects and hold the
// interpreter lock explicitly.
class PythonEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        Py_Initialize();
        // The class created here gets the part after the dot as its type name, so the tables below
        // compare with plain InterfaceError and ModelError.
        zpy_interf_exc = PyErr_NewException("zelvo.InterfaceError", nullptr, nullptr);
        zpy_model_exc = PyErr_NewException("zelvo.ModelError", nullptr, nullptr);
        zpy_deprec_warn = Py_NewRef(PyExc_DeprecationWarning);
        // The types must be ready before the fixture creates objects of them; it even calls
        // tp_alloc of the variable type directly, a slot that PyType_Ready fills by inheritance.
        for (PyTypeObject *t : {&zelvo_varType, &zelvo_constraintType, &zelvo_sosType,
                                &zelvo_poolcutType, &zelvo_zlvoobjectType})
            ASSERT_EQ(PyType_Ready(t), 0);
        ASSERT_EQ(ZLVOinit(nullptr), 0);
    }
    void TearDown() override {
        // Shut down in the reverse order of SetUp: the library goes while the interpreter still
        // exists.
        ZLVOfree();
        Py_Finalize();
    }
};

// The initializer runs before main, which registers the environment before the tests start. The
// framework takes ownership of the object, so it is not deleted here.
const ::testing::Environment *const kPython = ::testing::AddGlobalTestEnvironment(new PythonEnv);

// What a call left behind: its code, and the class and text of its error ("" when none).
struct Outcome {
    int rc = 0;
    std::string cls, text;
};

// The converter call is the argument, so it has finished and left its error pending when the body
// starts. Fetching the error also clears it, so one failing case cannot disturb the next.
Outcome outcome(int rc) {
    Outcome o;
    o.rc = rc;
    // The code is passed on even without an error, so a function that fails silently shows up as a
    // nonzero code with empty class and text.
    if (!PyErr_Occurred()) return o;
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    // A fetched value may still be a bare string or null; normalizing makes it a real exception
    // instance, whose str() is the message.
    PyErr_NormalizeException(&type, &value, &tb);
    o.cls = reinterpret_cast<PyTypeObject *>(type)->tp_name;
    PyObject *s = PyObject_Str(value);
    // The UTF-8 buffer belongs to s, so the text is copied into the string before s is released.
    o.text = s ? PyUnicode_AsUTF8(s) : "?";
    Py_XDECREF(s);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return o;
}

// Holds three problem records: own has the solver handle and the object lists, view shares that
// handle and names own as its parent, and other stays zeroed and serves as the different problem
// that foreign objects are linked to.
class LegacyConv : public ::testing::Test {
  protected:
    void SetUp() override {
        // The solver problem: columns x, y, z; rows r0, r1; set s0 over x and y.
        ASSERT_EQ(ZLVOcreateprob(&solver), 0);
        const char rowtype[] = {'L', 'L'};
        const double rhs[] = {1, 1}, obj[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1};
        // One coefficient per column: column j has the entry at position j, so x and z appear in
        // r0 and y in r1. The fourth start closes the last column.
        const int start[] = {0, 1, 2, 3}, rowind[] = {0, 1, 0};
        const double coef[] = {1, 1, 1};
        ASSERT_EQ(ZLVOloadlp(solver, "t", 3, 2, rowtype, rhs, nullptr, obj, start, nullptr,
                             rowind, coef, lb, ub),
                  0);
        const char settype[] = {'1'};
        const int64_t setstart[] = {0};
        const int setind[] = {0, 1};
        const double refval[] = {1, 2};
        ASSERT_EQ(ZLVOaddsets64(solver, 1, 2, settype, setstart, setind, refval), 0);
        // Names are packed one after another with a NUL behind each; the literal's own terminator
        // ends the last one. The final two arguments are the first and last index, both included.
        ASSERT_EQ(ZLVOaddnames(solver, 2, "x\0y\0z", 0, 2), 0);
        ASSERT_EQ(ZLVOaddnames(solver, 1, "r0\0r1", 0, 1), 0);
        ASSERT_EQ(ZLVOaddnames(solver, 3, "s0", 0, 0), 0);
        own.prob = solver;
        view.prob = solver;
        view.parent = &own;
        own.vars = PyList_New(0);
        own.constraints = PyList_New(0);
        own.sos = PyList_New(0);
        g = PyDict_New();
        PyDict_SetItemString(g, "__builtins__", PyEval_GetBuiltins());
        // Objects are appended in index order, so the list position equals the solver index; the
        // pivot numbering test relies on this when it looks up its expected objects.
        for (int j = 0; j < 3; ++j) add(own.vars, zpy_newLinkedVar(&own, j), "x", j);
        for (int i = 0; i < 2; ++i) add(own.constraints, zpy_newLinkedConstraint(&own, i), "c", i);
        add(own.sos, zpy_newLinkedSos(&own, 0), "s", 0);
        // These are linked like the objects above but to another record, and have index 0, which
        // is also valid in own. Only the owner check can tell them apart.
        bind("foreign", zpy_newLinkedVar(&other, 0));
        bind("fcon", zpy_newLinkedConstraint(&other, 0));
        bind("fsos", zpy_newLinkedSos(&other, 0));
        // Linked to own at a valid index first and marked deleted afterwards, so the refusal must
        // come from the mark and not from the index or the owner.
        PyObject *gone = zpy_newLinkedVar(&own, 1);
        zpy_markObjDeleted(gone, 0);
        bind("gone", gone);
        bind("unset", zelvo_varType.tp_alloc(&zelvo_varType, 0));  // unlinked, serial 0
        // Shrink and Grow change the list they were given while being converted to a number:
        // __float__ serves the double kind, __index__ the integer kinds. Seq has a length and item
        // access but no __iter__, so it tests the plain sequence protocol.
        run("class Shrink:\n"
            "    def __init__(self, l): self.l = l\n"
            "    def __float__(self): del self.l[:]; return 1.0\n"
            "    def __index__(self): del self.l[:]; return 1\n"
            "class Grow:\n"
            "    def __init__(self, l): self.l = l\n"
            "    def __float__(self): self.l.append(9.0); return 1.0\n"
            "class Seq:\n"
            "    def __len__(self): return 2\n"
            "    def __getitem__(self, i):\n"
            "        if i < 2: return i + 10\n"
            "        raise IndexError\n");
    }
    // This also runs after a fatal failure in SetUp, when some pointers may still be null, hence
    // the null-tolerant releases. Clearing the error keeps a failed test from passing it on to the
    // next.
    void TearDown() override {
        Py_XDECREF(g);
        for (PyObject *l : {own.vars, own.constraints, own.sos}) Py_XDECREF(l);
        PyErr_Clear();
        ZLVOdestroyprob(solver);
    }
    // Takes over the caller's reference. The list and the namespace each take one of their own,
    // and bind drops the original. A failed assertion leaves this helper only, not SetUp.
    void add(PyObject *list, PyObject *obj, const char *stem, int i) {
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(PyList_Append(list, obj), 0);
        bind((std::string(stem) + std::to_string(i)).c_str(), obj);
    }
    // Consumes the reference to obj: once stored, the object lives as long as the namespace holds
    // it.
    void bind(const char *name, PyObject *obj) {
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(PyDict_SetItemString(g, name, obj), 0);
        Py_DECREF(obj);
    }
    // Runs statements with one dictionary as both globals and locals, so classes and variables
    // defined here are visible to later eval calls.
    void run(const char *source) {
        PyObject *r = PyRun_String(source, Py_file_input, g, g);
        ASSERT_NE(r, nullptr) << source;
        Py_DECREF(r);
    }
    // A new reference to the value of a Python expression over the test's objects.
    PyObject *eval(const char *source) {
        // Accepts a single expression. On failure the error is printed, which also clears it, and
        // null is returned, so callers have to check.
        PyObject *r = PyRun_String(source, Py_eval_input, g, g);
        EXPECT_NE(r, nullptr) << source;
        if (!r) PyErr_Print();
        return r;
    }

    ZLVOprob solver = nullptr;
    problem_s own{}, other{}, view{};
    PyObject *g = nullptr;
};

// One ObjInt2int case: the source of the object, the kind, and the index or the error.
struct IndexCase {
    const char *source;
    type_pyobj kind;
    int index;
    const char *cls;  // "" on success
    const char *text;
};

// Each case goes through eval, ObjInt2int and outcome. The integer cases sit on the 32-bit limits:
// 2147483647 is accepted and 2147483648 is out of range, while 2**64 already fails to fit a C long
// and so raises OverflowError. The texts assume a 64-bit long.
TEST_F(LegacyConv, ObjInt2intTakesIndicesNamesAndObjectsOfTheProblem) {
    const IndexCase cases[] = {
        {"2", pyobj_col, 2, "", ""},
        {"-1", pyobj_row, -1, "", ""},  // the objective row of several library functions
        {"True", pyobj_sos, 1, "", ""},
        {"2**31 - 1", pyobj_col, 2147483647, "", ""},
        {"2**31", pyobj_col, 0, "InterfaceError", "Index out of range: 2147483648"},
        {"-2**31 - 1", pyobj_row, 0, "InterfaceError", "Index out of range: -2147483649"},
        {"2**64", pyobj_col, 0, "OverflowError", "Python int too large to convert to C long"},
        {"'z'", pyobj_col, 2, "", ""},
        {"b'r1'", pyobj_row, 1, "", ""},
        {"'s0'", pyobj_sos, 0, "", ""},
        {"'nosuch'", pyobj_row, 0, "InterfaceError", "Unknown row name nosuch"},
        {"'r0'", pyobj_col, 0, "InterfaceError", "Unknown column name r0"},
        {"'x'", pyobj_sos, 0, "InterfaceError", "Unknown set name x"},
        {"x2", pyobj_col, 2, "", ""},
        {"c1", pyobj_row, 1, "", ""},
        {"s0", pyobj_sos, 0, "", ""},
        {"foreign", pyobj_col, 0, "ModelError", "Variable is from a different problem"},
        {"fcon", pyobj_row, 0, "ModelError", "Constraint is from a different problem"},
        {"fsos", pyobj_sos, 0, "ModelError", "SOS is from a different problem"},
        {"gone", pyobj_col, 0, "ModelError", "Variable has been deleted from the problem"},
        {"unset", pyobj_col, 0, "ModelError", "Variable is not initialized"},
        {"(1, 2)", pyobj_row, 0, "ModelError", "Invalid constraint object (1, 2)"},
        {"1.5", pyobj_sos, 0, "ModelError", "Invalid SOS object 1.5"},
    };
    for (const IndexCase &c : cases) {
        PyObject *obj = eval(c.source);
        ASSERT_NE(obj, nullptr);
        // No case expects -7, so a conversion that reports success without writing its result is
        // noticed.
        int out = -7;
        Outcome o = outcome(ObjInt2int(obj, &own, &out, c.kind));
        Py_DECREF(obj);
        EXPECT_EQ(o.cls, c.cls) << c.source;
        EXPECT_EQ(o.text, c.text) << c.source;
        EXPECT_EQ(o.rc, *c.cls ? -1 : 0) << c.source;
        // The result is compared on success only; the index column of the failing cases is a
        // filler.
        if (!*c.cls) {
            EXPECT_EQ(out, c.index) << c.source;
        }
    }
    // The objects of the user's problem are its own inside a callback view of it.
    PyObject *x1 = eval("x1");
    // x1 is linked to own but converted against view, so this succeeds only if the parent of the
    // view is taken into account.
    int out = -7;
    EXPECT_EQ(ObjInt2int(x1, &view, &out, pyobj_col), 0);
    EXPECT_EQ(out, 1);
    Py_DECREF(x1);
}

// One conv_obj2arr case: source, kind, the expected count going in, then the result.
struct ArrayCase {
    const char *source;
    type_pyobj kind;
    int64_t countIn;
    int64_t countOut;
    std::vector<double> values;  // the elements read back as doubles
    const char *cls;
    const char *text;
};

// Reading all kinds as double lets one vector type hold every expectation. The values used, such
// as 2**40, are exactly representable.
double elementAt(const void *a, type_pyobj kind, int64_t i) {
    switch (kind) {
        case pyobj_int64:
            return static_cast<double>(static_cast<const int64_t *>(a)[i]);
        case pyobj_double:
            return static_cast<const double *>(a)[i];
        case pyobj_char:
        case pyobj_charint:
            // Read as signed, so that -128 comes back negative whatever the sign of plain char on
            // the platform.
            return static_cast<const signed char *>(a)[i];
        // The kinds for columns, rows and sets produce plain int indices, as does pyobj_int.
        default:
            return static_cast<const int *>(a)[i];
    }
}

TEST_F(LegacyConv, ConvObj2arrConvertsEachContainerAndRefusesBadElements) {
    const ArrayCase cases[] = {
        {"[x2, 'y', 0, -1]", pyobj_col, -1, 4, {2, 1, 0, -1}, "", ""},
        {"(c1, 'r0')", pyobj_row, 2, 2, {1, 0}, "", ""},
        {"iter([s0, 0])", pyobj_sos, -1, 2, {0, 0}, "", ""},
        {"[x0, foreign]", pyobj_col, -1, 2, {}, "ModelError",
         "Variable is from a different problem"},
        {"[x0, 'nosuch']", pyobj_col, -1, 2, {}, "InterfaceError", "Unknown column name nosuch"},
        {"[1, 2, 3]", pyobj_int, 2, 2, {}, "InterfaceError",
         "Mismatched lengths in arguments: expected 2, found 3"},
        {"(i for i in range(3))", pyobj_int, 4, 4, {}, "InterfaceError",
         "Mismatched lengths in arguments: expected 4, found 3"},
        {"[True, -2**31]", pyobj_int, -1, 2, {1, -2147483648.0}, "", ""},
        {"[2**32 + 5]", pyobj_int, -1, 1, {}, "InterfaceError", "Index out of range: 4294967301"},
        {"[2**64]", pyobj_int64, -1, 1, {}, "OverflowError", "int too big to convert"},
        {"[1.5]", pyobj_int, -1, 1, {}, "InterfaceError", "Value is not an integer"},
        {"[2**40, -3]", pyobj_int64, -1, 2, {1099511627776.0, -3}, "", ""},
        {"[1, 2.5, True]", pyobj_double, -1, 3, {1, 2.5, 1}, "", ""},
        {"['a']", pyobj_double, -1, 1, {}, "TypeError", "must be real number, not str"},
        {"'abc'", pyobj_char, -1, 3, {'a', 'b', 'c'}, "", ""},
        {"['\\u00e9']", pyobj_char, -1, 1, {}, "InterfaceError", "Value is not a single character"},
        {"['']", pyobj_char, -1, 1, {}, "InterfaceError", "Value is not a single character"},
        {"[-128, 127]", pyobj_charint, -1, 2, {-128, 127}, "", ""},
        {"[128]", pyobj_charint, -1, 1, {}, "InterfaceError", "Index out of range: 128"},
        {"[None]", pyobj_cut, -1, 1, {}, "InterfaceError", "Value is not a poolcut object"},
        {"[None]", pyobj_object, -1, 1, {}, "InterfaceError", "Value is not a zlvoobject object"},
        {"[1]", pyobj_rowcol, -1, -1, {}, "InterfaceError", "Invalid sequence of objects"},
        {"{1: 2}", pyobj_int, -1, -1, {}, "InterfaceError", "Invalid sequence of objects"},
        {"{1, 2}", pyobj_int, -1, -1, {}, "InterfaceError", "Invalid sequence of objects"},
        {"5", pyobj_int, -1, -1, {}, "InterfaceError", "Invalid sequence of objects"},
        {"Seq()", pyobj_int, -1, 2, {10, 11}, "", ""},
        {"[]", pyobj_double, -1, 0, {}, "", ""},
        {"iter([])", pyobj_double, 0, 0, {}, "", ""},
    };
    for (const ArrayCase &c : cases) {
        PyObject *obj = eval(c.source);
        ASSERT_NE(obj, nullptr);
        int64_t count = c.countIn;
        // Starts as a non-null dummy, so the null check for failing cases proves that the
        // converter resets the pointer itself. The dummy is never read.
        void *array = reinterpret_cast<void *>(1);
        Outcome o = outcome(conv_obj2arr(&own, &count, obj, &array, c.kind));
        Py_DECREF(obj);
        EXPECT_EQ(o.cls, c.cls) << c.source;
        EXPECT_EQ(o.text, c.text) << c.source;
        EXPECT_EQ(count, c.countOut) << c.source;
        if (*c.cls) {
            EXPECT_EQ(o.rc, -1) << c.source;
            EXPECT_EQ(array, nullptr) << c.source;
            // The array is null here, so there is nothing to read or free.
            continue;
        }
        EXPECT_EQ(o.rc, 0) << c.source;
        std::vector<double> got;
        for (int64_t i = 0; i < count; ++i) got.push_back(elementAt(array, c.kind, i));
        EXPECT_EQ(got, c.values) << c.source;
        // The block is released with the count and kind it was made with, after its values were
        // copied out.
        conv_freeArray(&array, count, c.kind);
    }
}

// An absent argument, None or a null pointer, succeeds without an array. The count of 5 is neither
// compared with a length nor reset, although for a real container it would be a requirement.
TEST_F(LegacyConv, NoneGivesNoArrayAndKeepsTheCount) {
    int64_t count = 5;
    int *array = reinterpret_cast<int *>(8);
    EXPECT_EQ(conv_obj2arr(&own, &count, Py_None, &array, pyobj_int), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(conv_obj2arr(&own, &count, nullptr, &array, pyobj_int), 0);
    EXPECT_EQ(count, 5);
}

TEST_F(LegacyConv, ElementsThatChangeTheirListFailTheConversion) {
    // Each conversion of the first element empties (or grows) the very list being converted.
    for (const char *source : {"[Shrink(l), 1.0, 2.0]", "[Grow(l), 1.0]"}) {
        // A new list object for each source. The element's constructor keeps a reference to l, so
        // the list must afterwards be changed in place and never rebound.
        run("l = []");
        PyObject *l = eval("l");
        PyObject *items = eval(source);
        // Inserting into l itself makes the first element a member of the list it will change.
        // Passing items instead would leave the converted list untouched.
        ASSERT_EQ(PyList_SetSlice(l, 0, 0, items), 0);
        Py_DECREF(items);
        for (type_pyobj kind : {pyobj_double, pyobj_charint}) {
            // Grow defines __float__ but not __index__, so an integer kind would fail with a
            // different error.
            if (std::strstr(source, "Grow") && kind == pyobj_charint) continue;
            // The previous kind has already emptied or extended the list, so it is cleared in
            // place and refilled with fresh elements.
            run("l[:] = []");
            items = eval(source);
            ASSERT_EQ(PyList_SetSlice(l, 0, 0, items), 0);
            Py_DECREF(items);
            int64_t count = -1;
            void *array = nullptr;
            // With Shrink the list has three entries when its length is taken and none after the
            // first element; with Grow it goes from two to three. Both have to be noticed before
            // the next item is read.
            Outcome o = outcome(conv_obj2arr(&own, &count, l, &array, kind));
            EXPECT_EQ(o.cls, "InterfaceError") << source;
            EXPECT_EQ(o.text, "Sequence changed size during conversion") << source;
            EXPECT_EQ(array, nullptr);
        }
        Py_DECREF(l);
    }
}

// A generator has no length to size the block from, so 300 values force it to grow; the first and
// last values show that the contents survive.
TEST_F(LegacyConv, IteratorsGrowTheirBlockAndTexts) {
    int64_t count = -1;
    PyObject *gen = eval("(float(i) for i in range(300))");
    LegacyArray<double> a(pyobj_double);
    ASSERT_EQ(a.convert(&own, &count, gen), 0);
    Py_DECREF(gen);
    ASSERT_EQ(count, 300);
    EXPECT_EQ(a.get()[0], 0.0);
    EXPECT_EQ(a.get()[299], 299.0);
    // Texts are copies the array owns; a NUL inside a text is refused, not cut.
    PyObject *names = eval("['ab', b'cd']");
    count = -1;
    LegacyArray<char *> texts(pyobj_string);
    ASSERT_EQ(texts.convert(&own, &count, names), 0);
    // The source strings are released before the texts are read, which is valid only because the
    // array has its own copies.
    Py_DECREF(names);
    EXPECT_STREQ(texts.get()[0], "ab");
    EXPECT_STREQ(texts.get()[1], "cd");
    PyObject *bad = eval("iter(['ok', 'a\\0b'])");
    count = -1;
    // Converts into the same holder again. The first text is fine and the second is refused, and
    // afterwards the holder must be empty instead of keeping the old or the partial result.
    Outcome o = outcome(texts.convert(&own, &count, bad));
    Py_DECREF(bad);
    EXPECT_EQ(o.text, "Value contains a NUL character");
    EXPECT_EQ(texts.get(), nullptr);
}

// One conv_arr2obj case: the list before, the kind and the values, then the list after.
struct RefillCase {
    const char *before;
    type_pyobj kind;
    std::vector<int> values;
    const char *after;  // repr of the list, or the error text
    const char *cls;
};

TEST_F(LegacyConv, ConvArr2objRefillsTheCallersList) {
    // Out-of-range indices differ by kind: a row index of 5 stays a number, a column index of 3
    // raises IndexError, and negative ones become None. For pyobj_rowcol the two rows come first,
    // so 1 is c1, 2 is x0 and 4 is x2, while -5 gives -1.
    const RefillCase cases[] = {
        {"[7, 8, 9]", pyobj_int, {1, 2}, "[1, 2]", ""},
        {"[]", pyobj_int, {1, 2}, "[1, 2]", ""},
        {"[7]", pyobj_int, {}, "[]", ""},
        {"[0]", pyobj_row, {-1, 1, 5}, "[None, c1, 5]", ""},
        {"[]", pyobj_col, {2, -1}, "[x2, None]", ""},
        {"[]", pyobj_col, {3}, "list index out of range", "IndexError"},
        {"[]", pyobj_rowcol, {-5, 1, 2, 4}, "[-1, c1, x0, x2]", ""},
        {"[]", pyobj_charint, {1, -3}, "['1', '-3']", ""},
        {"[]", pyobj_char, {'L'}, "['L']", ""},
        {"[]", pyobj_char, {200}, "character argument not in range(0x110000)", "OverflowError"},
        {"[]", pyobj_sos, {0}, "Wrong item returned from API call, type 2", "InterfaceError"},
        {"()", pyobj_int, {1}, "Unexpected argument to conv_arr2obj", "ModelError"},
    };
    run("import builtins");
    for (const RefillCase &c : cases) {
        PyObject *list = eval(c.before);
        ASSERT_NE(list, nullptr);
        // The character kinds are read as bytes, so the values are narrowed here. 200 becomes -56,
        // which is no valid character code and gives the OverflowError in the table.
        std::vector<signed char> bytes(c.values.begin(), c.values.end());
        const void *data = c.kind == pyobj_char || c.kind == pyobj_charint
                               ? static_cast<const void *>(bytes.data())
                               : static_cast<const void *>(c.values.data());
        int dummy = 0;
        // An empty vector may return a null pointer, and null means that there is no array. The
        // dummy address keeps the case a real array of length zero, which must turn [7] into [].
        if (c.values.empty()) data = &dummy;
        Outcome o = outcome(
            conv_arr2obj(&own, static_cast<int64_t>(c.values.size()), data, list, c.kind));
        EXPECT_EQ(o.cls, c.cls) << c.before;
        if (*c.cls) {
            EXPECT_EQ(o.text, c.after) << c.before;
        } else {
            // Model objects print as their names: compare against the same list built in
            // Python.
            PyObject *want = eval(c.after);
            // The comparison returns -1 on error, so the test asks for exactly 1. Items that are
            // the same object count as equal, which is how model objects match here.
            EXPECT_EQ(PyObject_RichCompareBool(list, want, Py_EQ), 1) << c.before;
            PyErr_Clear();
            Py_XDECREF(want);
        }
        Py_DECREF(list);
    }
    // Nothing to refill: no array, or no list.
    int v = 1;
    EXPECT_EQ(conv_arr2obj(&own, 1, nullptr, Py_None, pyobj_int), 0);
    EXPECT_EQ(conv_arr2obj(&own, 1, &v, Py_None, pyobj_int), 0);
}

// With two rows, indices 0 and 1 are the rows and column j has index 2 + j: index 4 is the third
// column, and 5 is past the end and raises IndexError.
TEST_F(LegacyConv, PivotNumberingPutsColumnsAfterRowsAndSpareRows) {
    for (int index : {0, 1, 2, 4}) {
        PyObject *o = convSeqToRowCol(&own, index);
        ASSERT_NE(o, nullptr);
        PyObject *want = index < 2 ? PyList_GET_ITEM(own.constraints, index)
                                   : PyList_GET_ITEM(own.vars, index - 2);
        // Compares identity, not value: the function has to return the linked object itself. It
        // returns a new reference, while the one from the list is borrowed.
        EXPECT_EQ(o, want) << index;
        Py_DECREF(o);
    }
    Outcome o = outcome(convSeqToRowCol(&own, 5) ? 0 : -1);
    EXPECT_EQ(o.cls, "IndexError");
}

struct NamesCase {
    const char *source;
    int64_t count;
    std::string bytes;  // the buffer, or the error text
    const char *cls;
};

TEST_F(LegacyConv, ConvNames2arrPacksNamesForTheSolver) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs that a plain literal would be cut at. A list longer
    // than the count is packed whole, three names for a count of 2, whereas an iterator is read
    // only up to the count.
    const NamesCase cases[] = {
        {"('x', 'y')", 2, "x\0y\0"s, ""},
        {"['x', 'y', 'z']", 2, "x\0y\0z\0"s, ""},
        {"iter(['x', 'y', 'z'])", 2, "x\0y\0"s, ""},
        {"None", 0, "", ""},
        {"['x']", 2, "Expected 2 strings but found 1", "InterfaceError"},
        {"iter(['x'])", 2, "Expected 2 strings but found 1", "InterfaceError"},
        {"None", 1, "Invalid sequence of strings", "InterfaceError"},
        {"5", 1, "Invalid sequence of strings", "InterfaceError"},
        {"['x']", -1, "Invalid number of strings: -1", "InterfaceError"},
        {"['x', 3]", 2, "bad argument type for built-in operation", "TypeError"},
        {"['x\\0y']", 1, "Value contains a NUL character", "InterfaceError"},
    };
    for (const NamesCase &c : cases) {
        PyObject *obj = eval(c.source);
        // Starts with a stray byte, so the case of None with count 0 passes only if the buffer is
        // emptied.
        std::vector<char> buffer{'?'};
        Outcome o = outcome(conv_names2arr(&own, obj, c.count, buffer));
        Py_XDECREF(obj);
        EXPECT_EQ(o.cls, c.cls) << c.source;
        if (*c.cls)
            EXPECT_EQ(o.text, c.bytes) << c.source;
        else
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes) << c.source;
    }
}

TEST_F(LegacyConv, LongArgumentsForThirtyTwoBitsAreRangeChecked) {
    int out = 0;
    EXPECT_EQ(conv_longToInt(-2147483648L, &out), 0);
    // Written as a difference because 2147483648 does not fit an int, so the negated literal would
    // have a wider type.
    EXPECT_EQ(out, -2147483647 - 1);
    // 4294967296 is 2**32, whose low 32 bits are all zero; a plain narrowing would silently give
    // 0.
    Outcome o = outcome(conv_longToInt(4294967296L, &out));
    EXPECT_EQ(o.text, "Index out of range: 4294967296");
}

// The keyword parser: format "|OO" over ("first", "second"), old names ("first", "zweite").
struct ParseCase {
    const char *call;  // the arguments as Python source: "(args, kwargs)"
    int ok;
    bool warned;
    const char *error;
};

TEST(KeywordParsing, OldNamesWorkWithAWarningAndNewNamesDecideTheError) {
    static const char *kw[] = {"first", "second", nullptr};
    static const char *old[] = {"first", "zweite", nullptr};
    // Old names are accepted with one warning. When neither list of names fits, as with 'zweite'
    // next to 'bogus', the message is the one for the new names, and no warning is issued.
    const ParseCase cases[] = {
        {"((1,), {'second': 2})", 1, false, ""},
        {"((1, 2), None)", 1, false, ""},
        {"((), {'first': 1, 'zweite': 2})", 1, true, ""},
        {"((1,), {'zweite': 2})", 1, true, ""},
        {"((), {'zweite': 2, 'bogus': 3})", 0, false,
         "'zweite' is an invalid keyword argument for this function"},
        {"((), {'second': 2, 'zweite': 3})", 0, false,
         "'zweite' is an invalid keyword argument for this function"},
        {"(('a', 2, 3), None)", 0, false, "function takes at most 2 arguments (3 given)"},
    };
    PyGILState_STATE gs = PyGILState_Ensure();
    PyObject *g = PyDict_New();
    PyDict_SetItemString(g, "__builtins__", PyEval_GetBuiltins());
    PyObject *warnings = PyImport_ImportModule("warnings");
    ASSERT_NE(warnings, nullptr);
    for (const ParseCase &c : cases) {
        PyObject *call = PyRun_String(c.call, Py_eval_input, g, g);
        ASSERT_NE(call, nullptr);
        // Borrowed from the call tuple, as are the parsed objects later, so the tuple is released
        // only after the last check.
        PyObject *kwargs = PyTuple_GET_ITEM(call, 1);
        PyObject *catcher = PyObject_CallMethod(warnings, "catch_warnings", nullptr);
        PyObject *record = Py_BuildValue("{s:O}", "record", Py_True);
        Py_DECREF(catcher);
        PyObject *cls = PyObject_GetAttrString(warnings, "catch_warnings");
        catcher = PyObject_Call(cls, PyTuple_New(0), record);
        Py_DECREF(cls);
        Py_DECREF(record);
        // With record set, entering returns a list to which warnings are appended instead of being
        // printed; its length is the number of warnings.
        PyObject *caught = PyObject_CallMethod(catcher, "__enter__", nullptr);
        // Without this filter a warning repeated from the same place could be suppressed, and a
        // later case would count none. It is set after entering, so that leaving restores the
        // previous filters.
        Py_XDECREF(PyObject_CallMethod(warnings, "simplefilter", "s", "always"));
        PyObject *first = Py_None, *second = Py_None;
        Outcome o = outcome(zo_ParseTupleAndKeywords(PyTuple_GET_ITEM(call, 0),
                                                     kwargs == Py_None ? nullptr : kwargs,
                                                     "|OO", kw, old, &first, &second));
        EXPECT_EQ(PyList_GET_SIZE(caught), c.warned ? 1 : 0) << c.call;
        // Runs after outcome has taken the error, since Python code must not be called with an
        // exception pending.
        Py_XDECREF(PyObject_CallMethod(catcher, "__exit__", "OOO", Py_None, Py_None, Py_None));
        Py_DECREF(caught);
        Py_DECREF(catcher);
        // The parser returns nonzero for success, unlike the converters above, so only truth
        // values are compared.
        EXPECT_EQ(o.rc != 0, c.ok != 0) << c.call;
        EXPECT_EQ(o.text, c.error) << c.call;
        if (c.ok) {
            EXPECT_EQ(PyLong_AsLong(second), 2) << c.call;
        }
        Py_DECREF(call);
    }
    // A warning turned into an error fails the call with it.
    PyObject *filters = PyObject_CallMethod(warnings, "simplefilter", "s", "error");
    Py_XDECREF(filters);
    PyObject *call = PyRun_String("((), {'first': 1, 'zweite': 2})", Py_eval_input, g, g);
    PyObject *first = nullptr, *second = nullptr;
    Outcome o = outcome(zo_ParseTupleAndKeywords(PyTuple_GET_ITEM(call, 0),
                                                 PyTuple_GET_ITEM(call, 1), "|OO", kw, old,
                                                 &first, &second));
    // The arguments themselves are acceptable, but the warning raised as an exception has to turn
    // the call into a failure.
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.cls, "DeprecationWarning");
    EXPECT_EQ(o.text,
              "Deprecated in Zelvo 9.5: function called with old argument names: check the "
              "documentation for the new argument names");
    PyObject *reset = PyObject_CallMethod(warnings, "resetwarnings", nullptr);
    Py_XDECREF(reset);
    Py_DECREF(call);
    Py_DECREF(warnings);
    Py_DECREF(g);
    PyGILState_Release(gs);
}

// Options that are not passed keep the values their variables had, so defaults are set before the
// call: sense stays 7 without keywords and becomes -1 when given.
TEST(KeywordParsing, KeywordOnlyOptionsAndMissingArguments) {
    PyGILState_STATE gs = PyGILState_Ensure();
    static const char *kw[] = {"name", "sense", nullptr};
    int sense = 7;
    const char *name = "keep";
    EXPECT_EQ(parseKeywordArgs(nullptr, "|$si", kw, &name, &sense), 1);
    EXPECT_EQ(sense, 7);
    PyObject *kwargs = Py_BuildValue("{s:i}", "sense", -1);
    EXPECT_NE(parseKeywordArgs(kwargs, "|$si", kw, &name, &sense), 0);
    EXPECT_EQ(sense, -1);
    Py_DECREF(kwargs);

    static const char *req[] = {"rowmap", "colmap", "other", nullptr};
    const std::string longName(300, 'n');
    struct {
        std::string text;
    } got[5];
    // The range is half open: 0 to 2 names rowmap and colmap, 2 to 3 names just other. The wording
    // changes to the singular for one name.
    zo_PyErr_MissingArgsRange(req, 0, 2);
    // Used here only to fetch and clear the pending error; the -1 has no meaning.
    got[0].text = outcome(-1).text;
    zo_PyErr_MissingArgsRange(req, 2, 3);
    got[1].text = outcome(-1).text;
    // The null pointer ends the variable argument list and must not be left out.
    zo_PyErr_MissingArgs("duals", "solution", nullptr);
    got[2].text = outcome(-1).text;
    zo_PyErr_MissingArgs("solution", nullptr);
    got[3].text = outcome(-1).text;
    zo_PyErr_MissingArgs("a", longName.c_str(), nullptr);
    got[4].text = outcome(-1).text;
    EXPECT_EQ(got[0].text, "Must provide arguments rowmap, colmap");
    EXPECT_EQ(got[1].text, "Must provide argument other");
    EXPECT_EQ(got[2].text, "Must provide arguments duals, solution");
    EXPECT_EQ(got[3].text, "Must provide argument solution");
    // The message is cut to 255 characters. The fixed text with "a, " takes 26 of them, so the
    // first 28 end in two letters of the long name.
    EXPECT_EQ(got[4].text.size(), 255u);
    EXPECT_EQ(got[4].text.substr(0, 28), "Must provide arguments a, nn");
    PyGILState_Release(gs);
}

TEST(SparseVectors, ExpandAndCompressInAnyOrderOfPositions) {
    PyGILState_STATE gs = PyGILState_Ensure();
    std::vector<int> index{3, 0};
    // The length of values is the dense length and the last argument the number of packed entries.
    // 5.0 goes to position 3 and 7.0 to position 0; the stale 9.0 entries must become zero.
    std::vector<double> values{5.0, 7.0, 9.0, 9.0};  // stale values beyond the packed part
    zpy_expandSparseVector(index, values, 2);
    EXPECT_EQ(values, (std::vector<double>{7.0, 0.0, 0.0, 5.0}));
    // Descending positions: a gather in place would read an overwritten entry.
    std::vector<int> dense{4, 1};
    std::vector<double> vals{0.0, 10.0, 0.0, 0.0, 40.0};
    // Gathers in the order of the positions: the entry at 4 first, then the one at 1, giving 40
    // and 10, and the vector shrinks to the two packed values.
    zpy_compressSparseVector(dense, vals, 2);
    EXPECT_EQ(vals, (std::vector<double>{40.0, 10.0}));
    EXPECT_EQ(dense, (std::vector<int>{4, 1}));
    // Refusals leave both vectors as they were.
    for (std::vector<int> bad : {std::vector<int>{4, 0}, std::vector<int>{-1, 0},
                                 std::vector<int>{1, 1}}) {
        // For four values, position 4 is one past the end and -1 lies before the start; the third
        // case names position 1 twice. The unchanged vector shows that positions are checked
        // before anything is written.
        std::vector<double> v{1.0, 2.0, 3.0, 4.0};
        try {
            zpy_expandSparseVector(bad, v, 2);
            ADD_FAILURE() << bad[0];
        } catch (nanobind::python_error &e) {
            // Hands the caught error back to the interpreter, where it can be cleared or inspected
            // by the usual calls.
            e.restore();
            PyErr_Clear();
        }
        EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    }
    PyGILState_Release(gs);
}

TEST(NameLists, StringListPacksNamesCutAtNul) {
    PyGILState_STATE gs = PyGILState_Ensure();
    std::vector<char> buffer;
    size_t count = 9;
    // The N format takes over the new string's reference, so only the tuple is released. The
    // explicit length of 3 keeps the NUL inside the second name, which is packed as y alone;
    // conv_names2arr refuses such a name.
    PyObject *names = Py_BuildValue("(sN)", "x", PyUnicode_FromStringAndSize("y\0z", 3));
    ASSERT_NE(names, nullptr);
    zpy_StringList_to_vector(buffer, names, &count);
    Py_DECREF(names);
    // The length of 4 is given because the constructor would otherwise stop at the first NUL.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("x\0y\0", 4));
    EXPECT_EQ(count, 2u);
    PyObject *bad = Py_BuildValue("[i]", 1);
    try {
        zpy_StringList_to_vector(buffer, bad, &count);
        ADD_FAILURE();
    } catch (nanobind::python_error &e) {
        e.restore();
        // Relies on restore having made the error pending again, since outcome reads it from the
        // interpreter.
        EXPECT_EQ(outcome(-1).text, "Value is not a string");
    }
    Py_DECREF(bad);
    PyGILState_Release(gs);
}

}  // namespace
