// Runtime internals that Python cannot reach directly: half floats, heaps, serial maps.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "runtime/handles.h"
#include "runtime/heap.h"
#include "runtime/serialmaps.h"
#include "include/var.h"

namespace {

// Checks half-float conversion in both directions, the two heap allocators, and the set and maps
// keyed by a variable's serial. The environment starts one interpreter for the whole run and then
// gives up the GIL, so a test that touches Python objects or the error state takes it with
// PyGILState_Ensure and gives it back at its end. The half-float tests and the plain heap test run
// without it. Tests share nothing but that interpreter.
class PythonEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        Py_Initialize();
        saved_ = PyEval_SaveThread();
    }
    void TearDown() override {
        // Finalizing needs the GIL, so the thread state saved in SetUp is made current first.
        PyEval_RestoreThread(saved_);
        Py_Finalize();
    }

  private:
    PyThreadState *saved_ = nullptr;
};

// Registered during static initialization, before the tests run; googletest owns and deletes the
// object.
const ::testing::Environment *const kPython = ::testing::AddGlobalTestEnvironment(new PythonEnv);

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(HalfFloat, ToFloat) {
    EXPECT_EQ(zlvo_half_to_float(0x3C00), 1.0f);
    EXPECT_EQ(zlvo_half_to_float(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(zlvo_half_to_float(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(zlvo_half_to_float(0x7BFF), 65504.0f);
    EXPECT_EQ(zlvo_half_to_float(0xFC00), -INFINITY);
    EXPECT_TRUE(std::isnan(zlvo_half_to_float(0x7E00)));
    // Compared as bits because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(bitsOf(zlvo_half_to_float(0x8000)), 0x80000000u);
}

TEST(HalfFloat, FromFloat) {
    EXPECT_EQ(zlvo_float_to_half(1.0f), 0x3C00);
    EXPECT_EQ(zlvo_float_to_half(65504.0f), 0x7BFF);
    // 65520 lies midway between 65504, the largest finite half, and 65536, and rounds to infinity.
    EXPECT_EQ(zlvo_float_to_half(65520.0f), 0x7C00);
    // 2^-25 is half the smallest subnormal and rounds up to it; 2^-26 is below the midpoint and
    // becomes zero.
    EXPECT_EQ(zlvo_float_to_half(std::ldexp(1.0f, -25)), 0x0001);
    EXPECT_EQ(zlvo_float_to_half(std::ldexp(1.0f, -26)), 0x0000);
    EXPECT_EQ(zlvo_float_to_half(-2.0f), 0xC000);
    uint16_t nan = zlvo_float_to_half(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    // A zero mantissa with this exponent would mean infinity, so some mantissa bit must survive.
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(HalfFloat, RoundTripOfEveryFiniteHalf) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // Skips 2 * 1024 patterns, leaving 63488 that must return bit for bit, both zeros
        // included.
        if ((h & 0x7C00) == 0x7C00) continue;  // infinities and NaNs
        EXPECT_EQ(zlvo_float_to_half(zlvo_half_to_float(static_cast<uint16_t>(h))), h) << h;
    }
}

TEST(Heap, ReallocToZeroAndFreeNull) {
    for (zo_MemoryAllocator_s *heap :
         {zo_MemoryAllocator_DefaultHeap, zo_MemoryAllocator_SystemHeap}) {
        void *block = nullptr;
        ASSERT_EQ(zo_MemoryAllocator_Alloc_Untyped(heap, 0, &block), 0);
        zo_MemoryAllocator_Free_Untyped(heap, &block);
        // Realloc on a null block acts as an allocation, which relies on Free having reset the
        // pointer.
        ASSERT_EQ(zo_MemoryAllocator_Realloc_Untyped(heap, &block, 16), 0);
        ASSERT_NE(block, nullptr);
        std::memset(block, 7, 16);
        ASSERT_EQ(zo_MemoryAllocator_Realloc_Untyped(heap, &block, 4096), 0);
        // Byte 15 is the last of the old block, so growth must have copied all 16.
        EXPECT_EQ(static_cast<unsigned char *>(block)[15], 7);
        EXPECT_EQ(zo_MemoryAllocator_Realloc_Untyped(heap, &block, 0), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(zo_MemoryAllocator_Realloc_Untyped(heap, &block, 0), 0);
        zo_MemoryAllocator_Free_Untyped(heap, &block);  // null: nothing happens
    }
}

TEST(Heap, DefaultHeapFailureRaisesOnlyWithTheInterpreter) {
    // A request no allocator can satisfy.
    const size_t huge = static_cast<size_t>(1) << 62;
    // This thread never acquires the GIL, so the failure can be reported only through the return
    // value and the null block.
    std::thread worker([&] {
        void *block = nullptr;
        EXPECT_EQ(zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap, huge, &block),
                  -1);
        EXPECT_EQ(block, nullptr);
    });
    worker.join();
    PyGILState_STATE st = PyGILState_Ensure();
    void *block = nullptr;
    EXPECT_EQ(zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap, huge, &block), -1);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_MemoryError));
    PyErr_Clear();
    PyGILState_Release(st);
}

TEST(SerialMaps, IndexSetBoundMapNameMap) {
    PyGILState_STATE st = PyGILState_Ensure();
    var_s a{}, b{};
    a.low = 5;
    b.low = 5;
    // The serial is (high << 32) + low, so b is 4294967301 while a is 5; a key cut to 32 bits
    // would merge them.
    b.high = 1;
    indexset *s = indexset_new();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(indexset_add(s, &a), 0);
    // Adding a member again succeeds and leaves the size unchanged.
    EXPECT_EQ(indexset_add(s, &a), 0);
    EXPECT_EQ(indexset_add(s, &b), 0);
    EXPECT_EQ(indexset_size(s), 2u);
    EXPECT_TRUE(indexset_has(s, (int64_t{1} << 32) + 5));
    indexset *c = nullptr;
    EXPECT_EQ(indexset_copy(&c, s), 0);
    EXPECT_EQ(indexset_size(c), 2u);
    indexset_free(&c);
    indexset_free(&s);
    EXPECT_EQ(s, nullptr);
    // Freeing through an already null pointer succeeds.
    EXPECT_EQ(indexset_free(&s), 0);

    boundmap *m = boundmap_new();
    boundmap_set(m, 9, 1.5);
    boundmap_set(m, 9, 2.5);
    EXPECT_EQ(boundmap_get(m, 9), 2.5);
    // Deleting an absent key is no error and leaves key 9 in place.
    EXPECT_EQ(boundmap_del(m, 10), 0);
    EXPECT_TRUE(boundmap_has(m, 9));
    boundmap_del(m, 9);
    EXPECT_FALSE(boundmap_has(m, 9));
    boundmap_free(&m);

    namemap *n = namemap_new();
    PyObject *x = PyUnicode_FromString("x"), *y = PyUnicode_FromString("y");
    Py_ssize_t rx = Py_REFCNT(x), ry = Py_REFCNT(y);
    // The map takes over the reference passed to namemap_set, so one is added for it and the test
    // keeps its own.
    Py_INCREF(x);
    namemap_set(n, 3, x);
    EXPECT_EQ(namemap_get(n, 3), x);
    Py_INCREF(y);
    namemap_set(n, 3, y);  // the replaced name's reference stays with the caller
    Py_DECREF(x);
    EXPECT_EQ(Py_REFCNT(x), rx);
    namemap_del(n, 4);
    EXPECT_EQ(Py_REFCNT(y), ry + 1);
    namemap_free(&n);  // releases the stored name once
    EXPECT_EQ(Py_REFCNT(y), ry);
    Py_DECREF(x);
    Py_DECREF(y);
    PyGILState_Release(st);
}

}  // namespace
