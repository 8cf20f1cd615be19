// zelvo.poolcut, zelvo.zlvoobject and zelvo.generic: native pointers carried through Python.
#include "runtime/handles.h"

namespace {

// Wraps native pointers in small Python objects and converts between float and half precision.
// Each create function allocates an object of its static type and stores the pointer, and the
// matching getter reads it back by an unchecked cast, so callers must pass an object of the right
// type. The types must have gone through PyType_Ready first, which zpy_runtime_setup does. The two
// conversions work on bit patterns alone and share no state with the handles.
struct zlvoobject_s {
    PyObject_HEAD
    ZLVOobject_s *obj;
};
struct voidstar_s {
    PyObject_HEAD
    void *ptr;
};

PyTypeObject makeHandleType(const char *name, Py_ssize_t size, const char *doc) {
    PyTypeObject t = zpy_typeTemplate(name, size);
    // Python code cannot call these types to make an instance; the create functions get round that
    // by calling tp_alloc directly.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    t.tp_doc = doc;
    return t;
}

}  // namespace

PyTypeObject zelvo_poolcutType = makeHandleType(
    "zelvo.poolcut", sizeof(poolcut_s),
    "A cut of the solver's cut pool, used by callbacks when creating cuts during branch and "
    "bound.");
PyTypeObject zelvo_zlvoobjectType =
    makeHandleType("zelvo.zlvoobject", sizeof(zlvoobject_s),
                   "Internal class for solver library objects; cannot be created by users.");
PyTypeObject zelvo_voidstarType = makeHandleType(
    "zelvo.generic", sizeof(voidstar_s), "Internal class for generic pointers; cannot be created by users.");

PyObject *poolcut_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}

int poolcut_init(poolcut_s *self, PyObject *, PyObject *) {
    self->cut = nullptr;
    return 0;
}

PyObject *poolcut_create(PoolCut *cut) {
    PyObject *o = poolcut_new(&zelvo_poolcutType, nullptr, nullptr);
    if (o) reinterpret_cast<poolcut_s *>(o)->cut = cut;
    return o;
}

PoolCut *poolcut_getcut(PyObject *obj) { return reinterpret_cast<poolcut_s *>(obj)->cut; }

PyObject *zlvoobject_create(ZLVOobject_s *obj) {
    PyObject *o = zelvo_zlvoobjectType.tp_alloc(&zelvo_zlvoobjectType, 0);
    if (o) reinterpret_cast<zlvoobject_s *>(o)->obj = obj;
    return o;
}

ZLVOobject_s *zlvoobject_getobj(PyObject *obj) {
    return reinterpret_cast<zlvoobject_s *>(obj)->obj;
}

PyObject *voidstar_create(void *ptr) {
    PyObject *o = zelvo_voidstarType.tp_alloc(&zelvo_voidstarType, 0);
    if (o) reinterpret_cast<voidstar_s *>(o)->ptr = ptr;
    return o;
}

void *voidstar_getobj(PyObject *obj) {
    // None stands for a null pointer here, and must be caught before the cast.
    if (obj == Py_None) return nullptr;
    return reinterpret_cast<voidstar_s *>(obj)->ptr;
}

float zlvo_half_to_float(unsigned short h) {
    uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t e = (h >> 10) & 0x1Fu;
    uint32_t f = h & 0x3FFu;
    uint32_t bits;
    if (e == 0 && f == 0) {
        bits = sign;
    } else if (e == 0) {
        // A half subnormal becomes a normal float: the fraction is shifted until its leading one
        // reaches bit 10, and each shift lowers the exponent. For h = 0x0001 that takes 10 shifts,
        // giving exponent 103, which is 2^-24.
        int shifts = 0;
        while ((f & 0x400u) == 0) {
            f <<= 1;
            ++shifts;
        }
        f &= 0x3FFu;
        bits = sign | (static_cast<uint32_t>(113 - shifts) << 23) | (f << 13);
    } else if (e < 31) {
        // The exponent bias moves from 15 to 127, hence 112: 0x3C00 has e = 15, which becomes 127,
        // so the result is 1.0.
        bits = sign | ((e + 112) << 23) | (f << 13);
    } else {
        // Infinity keeps its zero fraction, and a NaN keeps its fraction bits.
        bits = sign | (0xFFu << 23) | (f << 13);
    }
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

unsigned short zlvo_float_to_half(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    uint32_t sign = (bits >> 16) & 0x8000u;
    // NaN is settled before rounding, since the addition below could carry a large fraction into
    // the sign bit. The result is a quiet NaN with the sign kept and the payload dropped.
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0)
        return static_cast<unsigned short>(sign | 0x7C00u | 0x200u);
    // Adds half of the last kept bit, as 13 fraction bits are dropped; ties go away from zero. A
    // carry moves into the exponent as it should: 65520.0 is 0x477FF000, becomes 0x47800000 with E
    // = 143, and so turns into infinity.
    uint32_t r = bits + 0x1000u;
    sign = (r >> 16) & 0x8000u;
    uint32_t E = (r >> 23) & 0xFFu;
    uint32_t F = r & 0x7FFFFFu;
    if (E >= 143) return static_cast<unsigned short>(sign | 0x7C00u);
    if (E >= 113) return static_cast<unsigned short>(sign | ((E - 112) << 10) | (F >> 13));
    if (E >= 102) {
        // Adding 0x7FF000 takes back the 0x1000 from above and puts in the implicit leading one,
        // 0x800000. The shift leaves one extra bit for rounding. For 2^-24, E is 103 and the sum
        // 0x800000; shifted by 22 it is 2, and (2 + 1) >> 1 gives m = 1.
        uint32_t m = (((F + 0x7FF000u) >> (125 - E)) + 1) >> 1;
        return static_cast<unsigned short>(sign | m);
    }
    // Values below 2^-25 in size become a zero that keeps its sign.
    return static_cast<unsigned short>(sign);
}
