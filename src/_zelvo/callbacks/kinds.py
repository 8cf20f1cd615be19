"""The 86 callback kinds of zelvo.problem: the one table behind their trampolines and their
registration methods, add<Kind>Callback / remove<Kind>Callback for the 40 current kinds (KINDS)
and the deprecated addcb/setcb/removecb methods for the 46 deprecated ones (LEGACY_KINDS,
at the end).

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


def kind(value, word, stem, cargs, convention, pyargs, rule, when,
         returns="It returns None.", node=False):
    """A row; `when` (the event) and `returns` make the docstring of add<stem>Callback. `node`:
    the node engine raises the kind, so registering it sends MIP solves there."""
    args = "".join(", " + a.split(":", 1)[1] for a in pyargs)
    doc = (f"Adds a callback(problem, data{args}) called {when}. problem is a view of the problem "
           "being solved, whose attributes show the state at the event; data is the data given "
           f"here. {returns}")
    return {"value": value, "word": word, "stem": stem, "cargs": cargs,
            "convention": convention, "pyargs": pyargs, "rule": rule, "doc": doc, "node": node}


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
    kind(0, "lplog", "Lplog", [], "status", [], NONE,
         "every lplogfreq simplex iterations of an LP solve and once at its end"),
    kind(1, "miplog", "Miplog", [], "status", [], NONE,
         "at every MIP log line (node engine: every miplogfreq nodes)"),
    kind(2, "cutlog", "Cutlog", [], "value", [], must_int("cutlog"),
         "after each cut round at the root of the node engine",
         "It returns an integer; non-zero ends the cut rounds.",
         node=True),
    kind(3, "barlog", "Barlog", [], "status", [], NONE,
         "at every barrier iteration"),
    kind(4, "optnode", "Optnode", [(INTP, "infeas")], "void", [], int_into("optnode", "infeas"),
         "when a node LP of the node engine is optimal, before branching",
         "It returns 1 to drop the node as infeasible, 0 or None to keep it.",
         node=True),
    kind(5, "prenode", "Prenode", [(INTP, "nodinfeas")], "void", [],
         int_into("prenode", "nodinfeas"),
         "before each node LP of the node engine",
         "It returns 1 to drop the node, 0 or None to keep it.",
         node=True),
    kind(6, "infnode", "Infnode", [], "void", [], NONE,
         "when a node LP of the node engine is infeasible",
         node=True),
    kind(7, "nodecutoff", "Nodecutoff", [(INT, "node")], "void", ["int:node"], NONE,
         "when the node engine cuts off a node",
         node=True),
    kind(8, "intsol", "Intsol", [], "void", [], NONE,
         "at each new incumbent: problem.getCallbackSolution() gives it and "
         "problem.attributes.mipobjval its objective"),
    kind(9, "preintsol", "PreIntsol", [(INT, "soltype"), (INTP, "reject"), (DBLP, "cutoff")],
         "void", ["int:soltype", "current_double:cutoff"], ("preintsol",),
         "before the node engine accepts a candidate incumbent (soltype 0 node LP, 1 heuristic, 2"
         " MIP start; cutoff the cutoff acceptance would set)",
         "It returns None or a tuple (reject, cutoff), either None to leave it.",
         node=True),
    kind(10, "message", "Message", [(STR, "msg"), (INT, "length"), (INT, "msgtype")], "void",
         ["str:msg", "int:msgtype"], NONE,
         "for each message of the problem (msg None for a flush)"),
    kind(11, "mipthread", "MipThread", [("ZLVOprob", "thread_prob")], "void",
         ["view:thread_prob"], NONE,
         "when the node engine creates its worker problem (thread_prob, a second view)",
         node=True),
    kind(12, "destroymt", "MipThreadDestroy", [], "void", [], NONE,
         "when the node engine's worker problem is destroyed",
         node=True),
    kind(13, "bariteration", "BarIteration", [(INTP, "barrier_action")], "void", [],
         int_into("bariteration", "barrier_action"),
         "at every barrier iteration",
         "It returns 0 or None to continue, 1 to stop and cross over, 2 to stop without "
         "crossover."),
    kind(14, "presolve", "Presolve", [], "void", [], NONE,
         "once per solve, before the optimizer starts"),
    kind(15, "newnode", "Newnode", [(INT, "parentnode"), (INT, "newnode"), (INT, "branch")],
         "void", ["int:parentnode", "int:newnode", "int:branch"], NONE,
         "for each child node the node engine creates",
         node=True),
    kind(16, "chgbranchobject", "ChangeBranchObject",
         [("zo_user_branch_entity_s *", "obranch"), ("zo_user_branch_entity_s **", "newobject")],
         "void", ["branchobj:obranch"], ("branchobj",),
         "when the node engine selects a branching object (branchobj, None when there is none)",
         "It returns None or the branching object to branch on.",
         node=True),
    kind(17, "gapnotify", "GapNotify",
         [(DBLP, "relgapnotifytarget"), (DBLP, "absgapnotifytarget"),
          (DBLP, "absgapnotifyobjtarget"), (DBLP, "absgapnotifyboundtarget")],
         "void", [], ("gapnotify",),
         "when the gap, the incumbent or the bound reaches its target (controls relgapnotify, "
         "absgapnotify, absgapnotifyobj, absgapnotifybound)",
         "It returns None or a tuple of 4 new targets, each None to keep it."),
    kind(18, "usersolnotify", "UserSolNotify", [(STR, "solname"), (INT, "status")], "void",
         ["str:solname", "int:status"], NONE,
         "once per MIP start at the start of a MIP solve (status 1 accepted, 2 accepted for "
         "completion, 3 rejected as infeasible, 4 not taken, 0 dropped unprocessed)"),
    kind(19, "nodelpsolved", "NodeLPSolved", [], "void", [], NONE,
         "after each node LP of the node engine is solved",
         node=True),
    kind(20, "computerestart", "ComputeRestart", [], "void", [], NONE,
         "when the node engine restarts its search",
         node=True),
    kind(21, "beforeobjective", "BeforeObjective", [], "void", [], NONE,
         "before each objective level of a multi-objective solve"),
    kind(22, "afterobjective", "AfterObjective", [], "void", [], NONE,
         "after each objective level of a multi-objective solve"),
    kind(23, "checktime", "CheckTime", [], "status", [], NONE,
         "at the interrupt polls of a solve (at most every 0.1 s)"),
    kind(24, "cutround", "CutRound", [(INT, "ifzelvocuts"), (INTP, "action")], "void",
         ["int:ifzelvocuts"], int_into("cutround", "action"),
         "after each cut round at a node of the node engine (ifzelvocuts 1 when the library added"
         " cuts)",
         "It returns non-zero to end the node's cut rounds, 0 or None to go on.",
         node=True),
    kind(25, "slpcascadeend", "SlpCascadeEnd", [], "zero", [], NONE,
         "at the end of cascading in an SLP iteration"),
    kind(26, "slpcascadestart", "SlpCascadeStart", [], "value", [], must_int("slpcascadestart"),
         "at the start of cascading in an SLP iteration",
         "It returns an integer; non-zero skips the cascading."),
    kind(27, "slpcascadevar", "SlpCascadeVar", [(INT, "colindex")], "value", ["int:colindex"],
         must_int("slpcascadevar"),
         "after each variable is cascaded",
         "It returns an integer."),
    kind(28, "slpcascadevarfail", "SlpCascadeVarFail", [(INT, "colindex")], "value",
         ["int:colindex"], must_int("slpcascadevarfail"),
         "when cascading a variable fails",
         "It returns an integer."),
    kind(29, "slpconstruct", "SlpConstruct", [], "value", [], must_int("slpconstruct"),
         "once the SLP linearization is constructed",
         "It returns an integer; non-zero aborts the solve."),
    kind(30, "slpintsol", "SlpIntSol", [], "zero", [], NONE,
         "at each new integer solution of a nonlinear MIP"),
    kind(31, "slpiterend", "SlpIterEnd", [], "status", [], NONE,
         "at the end of each SLP iteration"),
    kind(32, "slpiterstart", "SlpIterStart", [], "status", [], NONE,
         "at the start of each SLP iteration"),
    kind(33, "slpitervar", "SlpIterVar", [(INT, "colindex")], "value", ["int:colindex"],
         must_int("slpitervar"),
         "for each SLP variable at the end of an iteration",
         "It returns an integer: 0 the solver decides, positive converged, negative not "
         "converged."),
    kind(34, "slpdrcol", "SlpDrCol",
         [(INT, "colindex"), (INT, "drcolindex"), ("double", "drcolvalue"), (DBLP, "newvalue"),
          ("double", "vlb"), ("double", "vub")], "value",
         ["int:colindex", "int:drcolindex", "double:drcolvalue", "double:vlb", "double:vub"],
         ("slpdrcol",),
         "when a variable with a determining column is updated",
         "It returns a tuple (result, newvalue): a non-zero result takes newvalue (None: the "
         "solver's value)."),
    kind(35, "msjobstart", "MsJobStart", [("void *", "jobdata"), (STR, "description"),
                                          (INTP, "status")], "status",
         ["object:jobdata", "str:description"], int_into("msjobstart", "status"),
         "before each multistart job",
         "It returns non-zero to skip the job, 0 or None to run it."),
    kind(36, "msjobend", "MsJobEnd", [("void *", "jobdata"), (STR, "description"),
                                      (INTP, "status")], "status",
         ["object:jobdata", "str:description"], int_into("msjobend", "status"),
         "after each multistart job",
         "It returns non-zero to discard the job's result, 0 or None to keep it."),
    kind(37, "mswinner", "MsWinner", [("void *", "jobdata"), (STR, "description")], "value",
         ["object:jobdata", "str:description"], must_int("mswinner"),
         "when a multistart job becomes the best so far",
         "It returns an integer."),
    kind(38, "nlpcoefevalerror", "NlpCoefEvalError", [(INT, "rowindex"), (INT, "colindex")],
         "value", ["int:rowindex", "int:colindex"], must_int("nlpcoefevalerror"),
         "when a formula or user function fails to evaluate (colindex -1000 for a row formula)",
         "It returns an integer; non-zero aborts the solve."),
    kind(39, "slppreupdatelinearization", "SlpPreUpdateLinearization", [(INTP, "ifrepeat")],
         "status", ["current_int:ifrepeat"],
         ("int_into_zero", "ifrepeat",
          "Problem in slppreupdatelinearization callback: must return an integer or None"),
         "before each update of the linearization (ifrepeat, the current request)",
         "It returns non-zero to repeat the iteration, 0 or None not to."),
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


# ---- the deprecated kinds (40-85) --------------------------------------------------------
#
# Registered by the deprecated addcb<kind>/setcb<kind> methods and withdrawn by removecb<kind>
# (solver kinds only): 40-63 on the solver handle with ZLVOaddcb<word> (the same registration
# functions as the current kinds, another trampoline), 64-85 on the nonlinear handle with
# ZSLPsetcb<lib>, never withdrawn before the problem goes. Their results are read leniently.
#
# Each row: number, word (names the trampoline wrapper_legacy_<word> and the where text
# "<text> callback"), layer ("solver"/"slp"), library word (ZLVOaddcb<lib> / ZSLPsetcb<lib>),
# the solver's arguments, the C return type, the Python arguments after (view, data), the
# result rule, the slot (None, "local" or the out-parameter it stands for), the return values
# on success and failure (C expressions over the slot `value`), the method name and warning.
#
# Rules: ("slot", type) an integer into the slot (None: 0, another object: -1), and after a
# failure type 2 puts 1 there; ("ignore",) the result is not read; ("int_or_none", exc,
# message) an integer into the slot, None leaves it; ("truth",) the truth value into the
# slot; ("int", exc, message) an integer into the slot; ("number", exc, message) a number
# into the solver's `newval` (slot 1), None gives 0; ("gapnotify", message),
# ("preintsol", message), ("branchobj", message, freed) the tuple and object rules.


def legacy_kind(value, word, layer, lib, cargs, returns, pyargs, rule, slot=None, ok="value",
                fail="value", method=None, use=None, text=None):
    return {"value": value, "word": word, "layer": layer, "lib": lib, "cargs": cargs,
            "returns": returns, "pyargs": pyargs, "rule": rule, "slot": slot, "ok": ok,
            "fail": fail, "method": method, "use": use, "text": text or word}


def _solver(value, word, pyargs, rule, use, returns="void", slot=None, ok="value", fail="value"):
    cargs = next(k["cargs"] for k in KINDS if k["word"] == word)
    return legacy_kind(value, word, "solver", word, cargs, returns, pyargs, rule, slot, ok,
                       fail, "addcb" + word, use)


def _slp(value, word, cargs, pyargs, rule, use, slot="local", ok="value", fail="value",
         lib=None, returns="int", text=None):
    lib = lib or word
    return legacy_kind(value, word, "slp", lib, cargs, returns, pyargs, rule, slot, ok, fail,
                       "setcb" + lib, use, text)


SLOT0, SLOT1, SLOT2, SLOT3 = ("slot", 0), ("slot", 1), ("slot", 2), ("slot", 3)
IGNORE = ("ignore",)
INTERFACE, SOLVER = "zpy_interf_exc", "zpy_solver_exc"

LEGACY_KINDS = [
    _solver(40, "bariteration", [], SLOT0, "BarIteration", slot="barrier_action"),
    _solver(41, "barlog", [], SLOT2, "Barlog", returns="int", slot="local"),
    _solver(42, "chgbranchobject", ["branchobj:obranch"],
            ("branchobj", BRANCHOBJ,
             "Problem in chgbranchobject callback: the returned branching object was already "
             "freed"), "ChangeBranchObject"),
    _solver(43, "cutlog", [], SLOT2, "Cutlog", returns="int", slot="local"),
    _solver(44, "cutround", ["int:ifzelvocuts"],
            ("int_or_none", INTERFACE,
             "Problem in cutround callback: must return an integer or None"), "CutRound",
            slot="action"),
    _solver(45, "destroymt", [], IGNORE, "MipThreadDestroy"),
    _solver(46, "gapnotify", [],
            ("gapnotify", "Problem in gapnotify callback: must return tuple of four elements, "
                          "each being a number or None"), "GapNotify"),
    _solver(47, "miplog", [], SLOT2, "Miplog", returns="int", slot="local"),
    _solver(48, "infnode", [], IGNORE, "Infnode"),
    _solver(49, "intsol", [], IGNORE, "Intsol"),
    _solver(50, "lplog", [], SLOT0, "Lplog", returns="int", slot="local"),
    _solver(51, "message", ["str:msg", "int:msgtype"], IGNORE, "Message"),
    _solver(52, "mipthread", ["view:thread_prob"], IGNORE, "MipThread"),
    _solver(53, "newnode", ["int:parentnode", "int:newnode", "int:branch"], IGNORE, "Newnode"),
    _solver(54, "nodecutoff", ["int:node"], IGNORE, "Nodecutoff"),
    _solver(55, "nodelpsolved", [], IGNORE, "NodeLPSolved"),
    _solver(56, "optnode", [], SLOT0, "Optnode", slot="infeas"),
    _solver(57, "preintsol", ["int:soltype", "current_double:cutoff"],
            ("preintsol", "Problem in preintsol callback: must return tuple of two elements, "
                          "both being a number or None"), "PreIntsol"),
    _solver(58, "prenode", [], SLOT0, "Prenode", slot="nodinfeas"),
    _solver(59, "usersolnotify", ["str:solname", "int:status"], IGNORE, "UserSolNotify"),
    _solver(60, "checktime", [], SLOT2, "CheckTime", returns="int", slot="local"),
    _solver(61, "beforeobjective", [], IGNORE, "BeforeObjective"),
    _solver(62, "afterobjective", [], IGNORE, "AfterObjective"),
    _solver(63, "presolve", [], IGNORE, "Presolve"),
    _slp(64, "cascadeend", [], [], SLOT3, "SlpCascadeEnd"),
    _slp(65, "cascadestart", [], [], SLOT1, "SlpCascadeStart"),
    _slp(66, "cascadevar", [(INT, "col")], ["int:col"], ("truth",), "SlpCascadeVar",
         fail="-1"),
    _slp(67, "cascadevarfail", [(INT, "col")], ["int:col"], ("truth",), "SlpCascadeVarFail",
         fail="-1"),
    _slp(68, "coefevalerror", [(INT, "row"), (INT, "col")], ["int:row", "int:col"], ("truth",),
         "NlpCoefEvalError", fail="-1"),
    _slp(69, "construct", [], [], SLOT1, "SlpConstruct"),
    _slp(70, "destroy", [], [], SLOT3, None),
    _slp(71, "drcol",
         [(INT, "col"), (INT, "detcol"), ("double", "detval"), (DBLP, "newval"),
          ("double", "lb"), ("double", "ub")],
         ["int:detcol", "double:detval", "double:lb", "double:ub"],
         ("number", SOLVER, "drcol callback must return a number or None"), "SlpDrCol",
         fail="-1"),
    _slp(72, "iterend", [], [], SLOT2, "SlpIterEnd"),
    _slp(73, "iterstart", [], [], SLOT2, "SlpIterStart"),
    _slp(74, "itervar", [(INT, "col")], ["int:col"],
         ("int", SOLVER, "itervar callback did not return an integer"), "SlpIterVar",
         fail="0"),
    _slp(75, "msjobend", [("void *", "job"), (STR, "desc"), (INTP, "status")],
         ["object:job", "str:desc"],
         ("int_or_none", SOLVER, "msjobend callback must return an integer or None"),
         "MsJobEnd", slot="status", ok="0", fail="-1"),
    _slp(76, "msjobstart", [("void *", "job"), (STR, "desc"), (INTP, "status")],
         ["object:job", "str:desc"],
         ("int_or_none", SOLVER, "msjobstart callback must return an integer or None"),
         "MsJobStart", slot="status", ok="0", fail="-1"),
    _slp(77, "mswinner", [("void *", "job"), (STR, "desc")], ["object:job", "str:desc"], IGNORE,
         "MsWinner", ok="0", fail="-1"),
    _slp(78, "preupdatelinearization", [(INTP, "ifrepeat")], ["current_int:ifrepeat"],
         ("truth",), "SlpPreUpdateLinearization", slot="ifrepeat", ok="0", fail="-1"),
    _slp(79, "slpend", [], [], SLOT1, None),
    _slp(80, "slpnode", [(INTP, "nodeaction")], [], SLOT1, None),
    _slp(81, "slpstart", [], [], SLOT1, None),
    _slp(82, "dup_message", [(STR, "msg"), (INT, "length"), (INT, "msgtype")],
         ["str:msg", "int:msgtype"], IGNORE, None, slot=None, lib="message", returns="void",
         text="message"),
    _slp(83, "dup_intsol", [], [], SLOT3, "SlpIntSol", lib="intsol", text="slpintsol"),
    _slp(84, "dup_optnode", [(INTP, "infeas")], [], SLOT1, None, slot="infeas", lib="optnode",
         text="optnode"),
    _slp(85, "dup_prenode", [(INTP, "infeas")], [], SLOT1, None, slot="infeas", lib="prenode",
         text="prenode"),
]

ALL_KINDS = KINDS + LEGACY_KINDS
