// What the rest of the library calls so that the nonlinear store follows the model:
// deletions of rows and columns, and models replaced by loaders, reads and copies.
#pragma once

#include <string>

struct zo_prob_struct;

namespace zlvo {
namespace nl {

// Model::del_rows / del_cols plus the renumbering of the nonlinear store. Deleting a
// column that a formula still refers to is refused (ZLVO_RC_NOTALLOWED), changing nothing.
int del_rows(zo_prob_struct &p, int n, const int *idx, std::string &err);
int del_cols(zo_prob_struct &p, int n, const int *idx, std::string &err);
// The model was replaced: the nonlinear data and the user-function registrations of the
// attached nonlinear problem go (its functions are never called again).
void model_replaced(zo_prob_struct &p);

}  // namespace nl
}  // namespace zlvo
