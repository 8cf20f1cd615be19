"""The 40 callback kinds of zelvo.problem: the one table behind their trampolines and their
add<Kind>Callback / remove<Kind>Callback methods.

Each row: the kind's number and word (the solver's ZLVOaddcb<word>), the stem of its Python
methods, the solver's own callback arguments (C type, name), the return convention, the
Python arguments after (view, data), and the result rule with its message texts.

Python arguments: "int:x", "double:x", "str:x" (UTF-8, None for NULL), "current_int:x" and
"current_double:x" (the value behind a pointer the solver reads back), "view:x" (a second
callback view on a problem handle), "branchobj:x" (a branching entity as zelvo.branchobj),
"object:x" (the Python object whose address the solver hands back).

Return conventions: "void", "status" (0 ok, 1 failure), "value" (the returned int, 0 on
failure), "zero" (always 0).

Result rules: ("none",) a value other than None warns; ("int", message) an integer is the
return value; ("int_into", target, message) an integer or None into *target; ("int_into_zero",
target, message) the same with None meaning 0; ("preintsol",), ("gapnotify",), ("slpdrcol",),
("branchobj",) the tuple rules with their messages below.
"""


def kind(value, word, stem, cargs, convention, pyargs, rule):
    return {"value": value, "word": word, "stem": stem, "cargs": cargs,
            "convention": convention, "pyargs": pyargs, "rule": rule}


NONE = ("none",)


def must_int(word):
    return ("int", f"Problem in '{word}' callback: must return an integer")


def int_into(word, target):
    return ("int_into", target, f"Problem in {word} callback: must return an integer or None")


INT = "int"
INTP = "int *"
DBLP = "double *"
STR = "const char *"

KINDS = [
    kind(0, "lplog", "Lplog", [], "status", [], NONE),
    kind(1, "miplog", "Miplog", [], "status", [], NONE),
    kind(2, "cutlog", "Cutlog", [], "value", [], must_int("cutlog")),
    kind(3, "barlog", "Barlog", [], "status", [], NONE),
    kind(4, "optnode", "Optnode", [(INTP, "infeas")], "void", [], int_into("optnode", "infeas")),
    kind(5, "prenode", "Prenode", [(INTP, "nodinfeas")], "void", [],
         int_into("prenode", "nodinfeas")),
    kind(6, "infnode", "Infnode", [], "void", [], NONE),
    kind(7, "nodecutoff", "Nodecutoff", [(INT, "node")], "void", ["int:node"], NONE),
    kind(8, "intsol", "Intsol", [], "void", [], NONE),
    kind(9, "preintsol", "PreIntsol", [(INT, "soltype"), (INTP, "reject"), (DBLP, "cutoff")],
         "void", ["int:soltype", "current_double:cutoff"], ("preintsol",)),
    kind(10, "message", "Message", [(STR, "msg"), (INT, "length"), (INT, "msgtype")], "void",
         ["str:msg", "int:msgtype"], NONE),
    kind(11, "mipthread", "MipThread", [("ZLVOprob", "thread_prob")], "void",
         ["view:thread_prob"], NONE),
    kind(12, "destroymt", "MipThreadDestroy", [], "void", [], NONE),
    kind(13, "bariteration", "BarIteration", [(INTP, "barrier_action")], "void", [],
         int_into("bariteration", "barrier_action")),
    kind(14, "presolve", "Presolve", [], "void", [], NONE),
    kind(15, "newnode", "Newnode", [(INT, "parentnode"), (INT, "newnode"), (INT, "branch")],
         "void", ["int:parentnode", "int:newnode", "int:branch"], NONE),
    kind(16, "chgbranchobject", "ChangeBranchObject",
         [("zo_user_branch_entity_s *", "obranch"), ("zo_user_branch_entity_s **", "newobject")],
         "void", ["branchobj:obranch"], ("branchobj",)),
    kind(17, "gapnotify", "GapNotify",
         [(DBLP, "relgapnotifytarget"), (DBLP, "absgapnotifytarget"),
          (DBLP, "absgapnotifyobjtarget"), (DBLP, "absgapnotifyboundtarget")],
         "void", [], ("gapnotify",)),
    kind(18, "usersolnotify", "UserSolNotify", [(STR, "solname"), (INT, "status")], "void",
         ["str:solname", "int:status"], NONE),
    kind(19, "nodelpsolved", "NodeLPSolved", [], "void", [], NONE),
    kind(20, "computerestart", "ComputeRestart", [], "void", [], NONE),
    kind(21, "beforeobjective", "BeforeObjective", [], "void", [], NONE),
    kind(22, "afterobjective", "AfterObjective", [], "void", [], NONE),
    kind(23, "checktime", "CheckTime", [], "status", [], NONE),
    kind(24, "cutround", "CutRound", [(INT, "ifzelvocuts"), (INTP, "action")], "void",
         ["int:ifzelvocuts"], int_into("cutround", "action")),
    kind(25, "slpcascadeend", "SlpCascadeEnd", [], "zero", [], NONE),
    kind(26, "slpcascadestart", "SlpCascadeStart", [], "value", [], must_int("slpcascadestart")),
    kind(27, "slpcascadevar", "SlpCascadeVar", [(INT, "colindex")], "value", ["int:colindex"],
         must_int("slpcascadevar")),
    kind(28, "slpcascadevarfail", "SlpCascadeVarFail", [(INT, "colindex")], "value",
         ["int:colindex"], must_int("slpcascadevarfail")),
    kind(29, "slpconstruct", "SlpConstruct", [], "value", [], must_int("slpconstruct")),
    kind(30, "slpintsol", "SlpIntSol", [], "zero", [], NONE),
    kind(31, "slpiterend", "SlpIterEnd", [], "status", [], NONE),
    kind(32, "slpiterstart", "SlpIterStart", [], "status", [], NONE),
    kind(33, "slpitervar", "SlpIterVar", [(INT, "colindex")], "value", ["int:colindex"],
         must_int("slpitervar")),
    kind(34, "slpdrcol", "SlpDrCol",
         [(INT, "colindex"), (INT, "drcolindex"), ("double", "drcolvalue"), (DBLP, "newvalue"),
          ("double", "vlb"), ("double", "vub")], "value",
         ["int:colindex", "int:drcolindex", "double:drcolvalue", "double:vlb", "double:vub"],
         ("slpdrcol",)),
    kind(35, "msjobstart", "MsJobStart", [("void *", "jobdata"), (STR, "description"),
                                          (INTP, "status")], "status",
         ["object:jobdata", "str:description"], int_into("msjobstart", "status")),
    kind(36, "msjobend", "MsJobEnd", [("void *", "jobdata"), (STR, "description"),
                                      (INTP, "status")], "status",
         ["object:jobdata", "str:description"], int_into("msjobend", "status")),
    kind(37, "mswinner", "MsWinner", [("void *", "jobdata"), (STR, "description")], "value",
         ["object:jobdata", "str:description"], must_int("mswinner")),
    kind(38, "nlpcoefevalerror", "NlpCoefEvalError", [(INT, "rowindex"), (INT, "colindex")],
         "value", ["int:rowindex", "int:colindex"], must_int("nlpcoefevalerror")),
    kind(39, "slppreupdatelinearization", "SlpPreUpdateLinearization", [(INTP, "ifrepeat")],
         "status", ["current_int:ifrepeat"],
         ("int_into_zero", "ifrepeat",
          "Problem in slppreupdatelinearization callback: must return an integer or None")),
]

# Messages of the tuple rules.
PREINTSOL = {"tuple": "Callback 'preintsol' must return a tuple of 2 values",
             "reject": "Problem in preintsol callback: return value 'reject' must be an integer",
             "cutoff": "Problem in preintsol callback: return value 'cutoff' must be a number"}
GAPNOTIFY = {"tuple": "Callback 'gapnotify' must return a tuple of 4 values",
             "item": "Problem in gapnotify callback: return value '{}' must be a number"}
SLPDRCOL = {"tuple": "Callback 'slpdrcol' must return a tuple of 2 values",
            "result": "Problem in 'slpdrcol' callback: return value 'result' must be an integer",
            "value": "Problem in slpdrcol callback: return value 'value' must be a number"}
BRANCHOBJ = "Problem in chgbranchobject callback: must return a branching object or None"
NONE_WARNING = "Callback '{}' returned a value when None was expected"
