// The methods layer's part of module start-up.
#include "methods/methods.h"

#include <new>
#include <vector>

#include "problem/problem.h"

namespace {

// The union of every problem table, built once: the type keeps a pointer into it for the
// life of the process.
std::vector<PyMethodDef> &problemMethods() {
    static std::vector<PyMethodDef> all;
    return all;
}

}  // namespace

int zpy_methods_install() noexcept {
    std::vector<PyMethodDef> &all = problemMethods();
    if (all.empty()) {
        try {
            for (PyMethodDef *const *t = zpy_problem_method_tables; *t; ++t)
                for (PyMethodDef *m = *t; m->ml_name; ++m) all.push_back(*m);
            all.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
        } catch (const std::bad_alloc &) {
            all.clear();
            PyErr_NoMemory();
            return -1;
        }
    }
    zelvo_problemType.tp_methods = all.data();
    return 0;
}
