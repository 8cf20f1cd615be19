// Control settings of a multistart job or preset: a dictionary from control name to number,
// split into the integer and double control arrays the solver's multistart functions take.
#include "frame/args.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

// Value types of the control table's rows (item 1 of (id, type, source)).
constexpr long kTableInt = ZPY_PAR_INT, kTableDouble = ZPY_PAR_DBL;

bool isFloatObject(PyObject *o) {
    PyTypeObject *t = Py_TYPE(o);
    return PyFloat_Check(o) ||
           (t != nullptr && (t == zpy_np.halfType || t == zpy_np.floatType || t == zpy_np.doubleType));
}

int convert(PyObject *controls, const char *method, std::vector<int> &intIds,
            std::vector<int> &intValues, std::vector<int> &dblIds,
            std::vector<double> &dblValues) {
    if (!PyDict_Check(controls)) {
        PyErr_Format(zpy_interf_exc, "Incorrect argument 'control' in %s: must be a dictionary",
                     method);
        return -1;
    }
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(controls, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(zpy_interf_exc,
                         "Incorrect key in parameter 'control' (all keys must be strings) of %s",
                         method);
            return -1;
        }
        // Looked up exactly as given: the table holds the lower-case spelling only.
        PyObject *row = PyDict_GetItemWithError(zpr_py_env.controlTable, key);
        if (!row) {
            if (PyErr_Occurred()) return -1;
            PyErr_Format(zpy_interf_exc, "Unknown control %S in %s", key, method);
            return -1;
        }
        if (!PyTuple_Check(row) || PyTuple_GET_SIZE(row) < 2) {
            PyErr_Format(zpy_interf_exc, "Unknown control %S in %s", key, method);
            return -1;
        }
        const long id = PyLong_AsLong(PyTuple_GET_ITEM(row, 0));
        const long type = PyLong_AsLong(PyTuple_GET_ITEM(row, 1));
        if (PyErr_Occurred()) return -1;
        if (type == kTableInt) {
            if (!zpy_isIntegerObject(value)) {
                PyErr_Format(zpy_interf_exc, "Value for control %S must be an integer", key);
                return -1;
            }
            const long long v = PyLong_AsLongLong(value);
            if (v == -1 && PyErr_Occurred()) return -1;
            if (v < -2147483648LL || v > 2147483647LL) {
                PyErr_Format(zpy_interf_exc, "Value %S for control %S is out of range", value, key);
                return -1;
            }
            intIds.push_back(static_cast<int>(id));
            intValues.push_back(static_cast<int>(v));
        } else if (type == kTableDouble) {
            if (!isFloatObject(value) && !zpy_isIntegerObject(value)) {
                PyErr_Format(zpy_interf_exc, "Value for control %S must be a number", key);
                return -1;
            }
            const double v = PyFloat_AsDouble(value);
            if (v == -1.0 && PyErr_Occurred()) return -1;
            dblIds.push_back(static_cast<int>(id));
            dblValues.push_back(v);
        } else {
            PyErr_Format(zpy_interf_exc, "Only integer and double controls allowed in %s", method);
            return -1;
        }
    }
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace

int zpy_convertMultistartControls(PyObject *controls, const char *method, std::vector<int> &intIds,
                                  std::vector<int> &intValues, std::vector<int> &dblIds,
                                  std::vector<double> &dblValues) {
    try {
        return convert(controls, method, intIds, intValues, dblIds, dblValues);
    } catch (...) {
        zpy_translateCurrentException();
        return -1;
    }
}
