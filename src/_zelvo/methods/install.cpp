// The methods layer's part of module start-up.
#include "methods/methods.h"

#include "problem/problem.h"

void zpy_methods_install() {
    zelvo_problemType.tp_methods = zpy_problem_methods;
}
