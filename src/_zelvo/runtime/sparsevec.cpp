// Sparse vectors and name buffers.
#include "runtime/sparsevec.h"

#include <nanobind/nanobind.h>

#include <algorithm>
#include <cstring>

#include "runtime/entry.h"
#include "runtime/env.h"

namespace nb = nanobind;

namespace {

// Every one of the first n positions lies in the dense vector of `dense` entries; with
// `distinct`, none is named twice.
void checkPositions(const std::vector<int> &index, size_t n, size_t dense, bool distinct) {
    if (n > index.size()) zpy::raise(zpy_interf_exc, "Sparse vector count exceeds its positions");
    std::vector<char> seen(distinct ? dense : 0, 0);
    for (size_t i = 0; i < n; ++i) {
        const int pos = index[i];
        if (pos < 0 || static_cast<size_t>(pos) >= dense) {
            PyErr_Format(PyExc_IndexError, "Sparse vector position %d is outside 0..%zd", pos,
                         static_cast<Py_ssize_t>(dense) - 1);
            throw nb::python_error();
        }
        if (!distinct) continue;
        if (seen[static_cast<size_t>(pos)]) {
            PyErr_Format(zpy_interf_exc, "Sparse vector position %d is given twice", pos);
            throw nb::python_error();
        }
        seen[static_cast<size_t>(pos)] = 1;
    }
}

}  // namespace

void zpy_expandSparseVector(const std::vector<int> &index, std::vector<double> &values, size_t n) {
    if (n > values.size()) zpy::raise(zpy_interf_exc, "Sparse vector count exceeds its values");
    checkPositions(index, n, values.size(), true);
    // The packed values are read from a copy and the dense vector starts from zeros, so that
    // neither an earlier store nor a value left in the dense part can leak into the result.
    const std::vector<double> packed(values.begin(), values.begin() + static_cast<long>(n));
    std::fill(values.begin(), values.end(), 0.0);
    for (size_t i = 0; i < n; ++i) values[static_cast<size_t>(index[i])] = packed[i];
}

void zpy_compressSparseVector(std::vector<int> &index, std::vector<double> &values, size_t n) {
    checkPositions(index, n, values.size(), false);
    // Gathering from a copy makes the result independent of the order of the positions.
    const std::vector<double> dense(values);
    values.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) values[i] = dense[static_cast<size_t>(index[i])];
    index.resize(n);
}

void zpy_StringList_to_vector(std::vector<char> &buffer, PyObject *names, size_t *count) {
    buffer.clear();
    nb::object it = nb::steal(PyObject_GetIter(names));
    if (!it.is_valid()) throw nb::python_error();
    size_t n = 0;
    while (PyObject *raw = PyIter_Next(it.ptr())) {
        nb::object item = nb::steal(raw);
        if (!PyUnicode_Check(raw)) zpy::raise(zpy_interf_exc, "Value is not a string");
        Py_ssize_t len = 0;
        const char *text = PyUnicode_AsUTF8AndSize(raw, &len);
        if (!text) throw nb::python_error();
        buffer.insert(buffer.end(), text, text + std::strlen(text));
        buffer.push_back('\0');
        ++n;
    }
    if (PyErr_Occurred()) throw nb::python_error();
    if (count) *count = n;
}
