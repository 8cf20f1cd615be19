"""Methods of zelvo.problem on the solver's cut manager: cut lists and pooled cuts as
zelvo.poolcut handles, cuts added, stored or managed, and rows marked as model cuts or
delayed rows.
"""

TABLE = "problem_cutpool"
TARGET = "problem"

CUTS_ARGS = ["cuttype", "rowtype", "rhs", "start", "colind", "cutcoef"]

METHODS = [
    method("getCutList", "Handles of the active cuts of the current node of type cuttype "
           "(-1 all), selected as interp says.", body="problem_getCutList", shape="kw",
           params=[opt("cuttype", "0"), opt("interp", "-1")], returns="list"),
    method("getCPCutList", "Handles of the pooled cuts of type cuttype whose violation exceeds "
           "delta, with their violations.", body="problem_getCPCutList", shape="kw",
           params=[opt("cuttype", "0"), opt("interp", "-1"),
                   opt("delta", "-1e20")], returns="tuple[list, list[float]]"),
    method("getCPCuts", "The pooled cuts of the handles given: (cuttype, rowtype, start, "
           "colind, cutcoef, rhs).", body="problem_getCPCuts", shape="kw", params=["rowind"],
           returns="tuple[list[int], list[str], list[int], list[int], list[float], "
                   "list[float]]"),
    method("addCuts", "Add cuts to the current node.", body="problem_addCuts", shape="kw",
           params=CUTS_ARGS, returns="None"),
    method("storeCuts", "Store cuts in the cut pool without applying them; one handle per cut "
           "(a null handle for a cut not stored as nodups asks).", body="problem_storeCuts",
           shape="kw", params=["nodups"] + CUTS_ARGS, returns="list"),
    method("addManagedCuts", "Hand cuts to the solver, which enforces them in later solves "
           "(globalvalid: valid for the whole problem, else for the current node only).",
           body="problem_addManagedCuts", shape="kw",
           params=["globalvalid", "rowtype", "rhs", "start", "colind", "cutcoef"], returns="None"),
    method("loadModelCuts", "Mark rows as model cuts.", body="problem_loadRowFlags",
           shape="kw", params=["rowind"], returns="None",
           extra=[("int (*)(ZLVOprob, int, int *, int64_t)", "ZLVOloadmodelcuts_witharraysizes"),
                  ("const char *", '"ZLVOloadmodelcuts_witharraysizes"')]),
    method("loadDelayedRows", "Mark rows as delayed rows.", body="problem_loadRowFlags",
           shape="kw", params=["rowind"], returns="None",
           extra=[("int (*)(ZLVOprob, int, int *, int64_t)",
                   "ZLVOloaddelayedrows_witharraysizes"),
                  ("const char *", '"ZLVOloaddelayedrows_witharraysizes"')]),
]
