// Steps of the method frame shared by the generated entry points whose arrays describe
// entities: the refusal of problems holding deprecated unlinked objects, the attribute reads
// before parsing, length groups and counts handed to the library.
// Every helper throws (the entry point's barrier turns it into the pending Python error).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "problem/problem.h"
#include "runtime/entry.h"

namespace zpy {

// InterfaceError "Cannot call problem.<method> on problems with unlinked objects".
[[noreturn]] void raiseUnlinkedObjects(const char *method);

// InterfaceError with `text`.
[[noreturn]] void raiseInterfaceError(const char *text);

// Reads integer attribute `id` through the gateway's steps; a failure raises the solver's
// error. Several methods read sizes whose values they do not use: then the read matters
// through its failure only.
int64_t readIntAttrib(const problem_s *p, int id);

// The distinct indices of a delete list, ascending: each row, column or set is deleted once,
// and the object lists lose exactly one object per deleted entity.
void distinctIndices(std::vector<int> &v);

// ModelError "Quadratic and nonlinear objectives are not supported in multi-objective
// problems" when the objective of `p` is a nonlinear expression.
void refuseNonlinearObjective(const problem_s *p);

// One member of a length group: the first given member fixes the count (-1 before); a later
// one of another length raises InterfaceError `text`, which names the whole group.
inline void joinGroup(int64_t &count, bool given, size_t size, const char *text) {
    if (!given) return;
    if (count < 0)
        count = static_cast<int64_t>(size);
    else if (text && count != static_cast<int64_t>(size))
        raiseInterfaceError(text);
}

// A count of elements as the library's count type; a count beyond it raises OverflowError
// rather than reaching the library truncated.
[[noreturn]] void raiseCountOverflow(int64_t count);
template <typename T>
inline T countTo(int64_t count) {
    if (count > static_cast<int64_t>(std::numeric_limits<T>::max())) raiseCountOverflow(count);
    return static_cast<T>(count);
}

}  // namespace zpy
