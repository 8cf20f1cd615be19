"""Methods of zelvo.problem on the solver's cut manager: cut lists and pooled cuts as
zelvo.poolcut handles, cuts added, stored or managed, and rows marked as model cuts or
delayed rows.
"""

TABLE = "problem_cutpool"
TARGET = "problem"

# The cuts as parallel arrays: type, sense and right-hand side of each, and its coefficients
# from start[i] in colind and cutcoef (`cols` the converter of the columns).
def cut_args(cols):
    return [arg("rowtype", "cvec"), arg("rhs", "dvec"), arg("start", "lvec"),
            arg("colind", cols), arg("cutcoef", "dvec")]


ROW_FLAGS_FN = "int (*)(ZLVOprob, int, int *, int64_t)"

METHODS = [
    method("getCutList", "Handles of the active cuts of the current node of type cuttype "
           "(-1 all), selected as interp says.", body="problem_getCutList",
           args=[arg("cuttype", "int", default=0), arg("interp", "int", default=-1)],
           returns="list"),
    method("getCPCutList", "Handles of the pooled cuts of type cuttype whose violation exceeds "
           "delta, with their violations.", body="problem_getCPCutList",
           args=[arg("cuttype", "int", default=0), arg("interp", "int", default=-1),
                 arg("delta", "double", default=-1e20)], returns="tuple[list, list[float]]"),
    method("getCPCuts", "The pooled cuts of the handles given: (cuttype, rowtype, start, "
           "colind, cutcoef, rhs).", body="problem_getCPCuts", shape="kw", params=["rowind"],
           returns="tuple[list[int], list[str], list[int], list[int], list[float], "
                   "list[float]]"),
    method("addCuts", "Add cuts to the current node.", body="problem_addCuts",
           args=[arg("cuttype", "ivec")] + cut_args("colvec"), returns="None"),
    method("storeCuts", "Store cuts in the cut pool without applying them; one handle per cut "
           "(a null handle for a cut not stored as nodups asks).", body="problem_storeCuts",
           args=[arg("nodups", "int"), arg("cuttype", "ivec")] + cut_args("ivec"),
           returns="list"),
    method("addManagedCuts", "Hand cuts to the solver, which enforces them in later solves "
           "(globalvalid: valid for the whole problem, else for the current node only).",
           body="problem_addManagedCuts",
           args=[arg("globalvalid", "int")] + cut_args("anycolvec"), returns="None"),
    method("loadModelCuts", "Mark rows as model cuts.", body="problem_loadRowFlags",
           args=[arg("rowind", "rowvec")], returns="None",
           extra=[(ROW_FLAGS_FN, "ZLVOloadmodelcuts_witharraysizes"),
                  ("const char *", '"ZLVOloadmodelcuts_witharraysizes"')]),
    method("loadDelayedRows", "Mark rows as delayed rows.", body="problem_loadRowFlags",
           args=[arg("rowind", "rowvec")], returns="None",
           extra=[(ROW_FLAGS_FN, "ZLVOloaddelayedrows_witharraysizes"),
                  ("const char *", '"ZLVOloaddelayedrows_witharraysizes"')]),
]
