// What the rest of the library calls so that the nonlinear store follows the model:
// deletions of rows and columns, and models replaced by loaders, reads and copies.
#pragma once

#include <string>
#include <vector>

struct zo_prob_struct;

namespace zlvo {
class Model;
namespace nl {

// Model::del_rows / del_cols plus the renumbering of the nonlinear store. Deleting a
// column that a formula still refers to is refused (ZLVO_RC_NOTALLOWED), changing nothing.
int del_rows(zo_prob_struct &p, int n, const int *idx, std::string &err);
int del_cols(zo_prob_struct &p, int n, const int *idx, std::string &err);
// The model was replaced: the nonlinear data and the user-function registrations of the
// attached nonlinear problem go (its functions are never called again).
void model_replaced(zo_prob_struct &p);

class NlStore;
// A model read from a file takes the problem's place, with the nonlinear store and the
// user-function names read beside it when the file had nonlinear parts (has_nl). Name reads
// answer while the slot is held, so the swap is made under their lock. May throw
// std::bad_alloc.
void install_read_model(zo_prob_struct &p, Model &&m, const NlStore &store,
                        std::vector<std::string> &&ufnames, bool has_nl);

}  // namespace nl
}  // namespace zlvo
