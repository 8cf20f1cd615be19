#!/usr/bin/env python3
"""Writes the entry points of zelvo.problem and of the module from their method tables.

Two families of tables, one Python data module per table:

  src/_zelvo/methods/tables/   the methods of zelvo.problem and the module functions;
  src/_zelvo/legacy/tables/    the deprecated lower-case methods of zelvo.problem.

A row names the method, its arguments with their converters and defaults, the library function
and how it is called, the outputs and how they become the result, the docstring and, for
deprecated names, the warning. From the rows this program writes

  src/_zelvo/<family>/generated_<table>.cpp  per row, under the row's own name, the parser
                                             of its arguments and its entry point (problem
                                             check, deprecation warning, parse, library call
                                             or body, result, one exception barrier); the
                                             PyMethodDef table pointing at them, and the
                                             docstrings with their text signatures;
  src/_zelvo/<family>/generated_<table>.h    the declarations of the table's hand-written
                                             bodies, included by the files defining them;
  src/_zelvo/methods/generated_index.cpp     the list of the problem type's tables;
  src/zelvo/_zelvo.pyi                       the typing stub of the module.

Methods too irregular for a row keep a hand-written body elsewhere; the row points at it
(`body=`) and the generated entry point does the rest (problem check, deprecation warning,
barrier; for legacy rows also the parsing: the body receives the converted values). `--check`
compares the committed output with what the tables give and fails when a row's body has no
definition under src/_zelvo, when a body's keyword list differs from its row's arguments, or
when a body of the table's own folder is defined in a file that does not include the table's
header. Nothing of one table is written into another's files: a row added to a table changes
its table's files and the stub only.

Usage: gen_methods.py [--check]
"""

import ast
import keyword
import os
import re
import runpy
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src", "_zelvo")
STUB = os.path.join(ROOT, "src", "zelvo", "_zelvo.pyi")
# The hand-written part of the stub: the classes without method tables.
STUB_CLASSES = os.path.join(SRC, "methods", "tables", "classes.pyi")
INDEX = os.path.join(SRC, "methods", "generated_index.cpp")
# The families: folder of the tables (below src/_zelvo) and folder of the generated files.
FAMILIES = [("methods", "methods/tables"), ("legacy", "legacy/tables")]
COLUMNS = 100  # the column limit of the project's .clang-format


class TableError(ValueError):
    """A row the generator refuses; the message names the row."""


# --- the vocabulary of the tables ----------------------------------------------------------

ARRAY_PASS = "zpy::dataOrNull({0}), static_cast<int64_t>({0}.size())"


class Converter:
    """How one kind of argument becomes a C++ value.

    kind "scalar": a scalar converter `func` (0, or -1 with an error set), its failure
    InterfaceError "Error in argument '<keyword>': ..."; "index": a row, column or pivot-order
    index from an int, a model object or a name (objects and names refused while the problem is
    presolved or a callback view), `func` the C++ trait; "vector": an iterable read by `func`,
    which reports its own errors (an absent optional vector is empty, passed as (NULL, 0));
    "entity": an array of the rows that describe entities by parallel arrays, `func` the element
    rule of zpy_PyObject_to_vector, `indices` whether the elements are indices that honour the
    indices-only flag; it remembers whether it was given, for its length group.
    "object": the argument object itself (borrowed; a body checks it), None when an optional
    one is not given; "call": `func` returns the value or throws its own error, and an optional
    argument given as None is handed to it too (only an absent one keeps the default).
    `ctype` is the C++ type of the value (of an element for "entity"), `passing` how it reaches
    the library, `pytype` the Python type of the stub."""

    def __init__(self, kind, ctype, func, pytype, passing="{}", indices=False):
        self.kind, self.ctype, self.func, self.pytype = kind, ctype, func, pytype
        self.passing, self.indices = passing, indices

    def value_type(self):
        return f"std::vector<{self.ctype}>" if self.kind == "entity" else self.ctype

    def convert(self, obj, keyword, dst, flag="indicesOnly"):
        """The C++ statement converting `obj` into `dst` (an lvalue)."""
        if self.kind == "scalar":
            return f'zpy::convertArg({self.func}, {obj}, "{keyword}", &{dst});'
        if self.kind == "index":
            return f'zpy::convertIndexArg<{self.func}>(p, {obj}, "{keyword}", {flag}, &{dst});'
        if self.kind == "vector":
            return f'{self.func}(p, {obj}, "{keyword}", &{dst});'
        if self.kind == "indices":
            only = flag if self.indices else "false"
            return (f'zpy::convertIndicesArg<{self.func}>(p, {obj}, "{keyword}", {only}, '
                    f"&{dst});")
        if self.kind == "object":
            return f"{dst} = {obj};"
        if self.kind == "call":
            return f"{dst} = {self.func}({obj});"
        flag = flag if self.indices else "false"
        return (f'if (zpy_PyObject_to_vector<{self.func}>(p, "{keyword}", {dst}, {obj}, {flag}) '
                "!= 0) zpy::raisePending();")


CONVERTERS = {
    "int": Converter("scalar", "int", "convertArgToInt", "int"),
    "double": Converter("scalar", "double", "convertArgToDouble", "float"),
    # The same values handed to a library function that takes the address of its setting.
    "iref": Converter("scalar", "int", "convertArgToInt", "int", "&{}"),
    "dref": Converter("scalar", "double", "convertArgToDouble", "float", "&{}"),
    "char": Converter("scalar", "char", "convertArgToChar", "str"),
    "string": Converter("scalar", "std::string", "convertArgToString", "str", "{}.c_str()"),
    "flag": Converter("scalar", "int", "zpy::convertArgToFlag", "bool"),
    "problem": Converter("scalar", "ZLVOprob", "convertArgToProblem", "problem"),
    "poolcut": Converter("scalar", "PoolCut *", "convertArgToPoolCut", "poolcut"),
    "row": Converter("index", "int", "constraint_s", "_RowRef"),
    "col": Converter("index", "int", "var_s", "_ColumnRef"),
    "enc": Converter("index", "int", "encoded_index", "_RowRef | _ColumnRef"),
    "dvec": Converter("vector", "std::vector<double>", "zpy::convertArrayArg<double>",
                      "Iterable[float]",
                      ARRAY_PASS),
    "ivec": Converter("vector", "std::vector<int>", "zpy::convertArrayArg<int>", "Iterable[int]",
                      ARRAY_PASS),
    # Cut-pool handles of poolcut objects, passed as (count, data, 64-bit count); the count is
    # -1 when the argument is absent (no list: every cut), the list's length otherwise.
    "cuts": Converter("vector", "zpy::CutList", "zpy::convertCutsArg", "Sequence[poolcut]",
                      "{0}.count(), zpy::dataOrNull({0}.cuts), "
                      "static_cast<int64_t>({0}.cuts.size())"),
    "lvec": Converter("vector", "std::vector<long>", "zpy::convertArrayArg<long>", "Sequence[int]",
                      ARRAY_PASS),
    "cvec": Converter("vector", "std::vector<char>", "zpy::convertArrayArg<char>", "Sequence[str]",
                      ARRAY_PASS),
    # Arrays of indices (ints, objects or names; objects and names refused while the problem
    # is presolved or a callback view, except for "anycolvec"), `func` the C++ trait.
    "colvec": Converter("indices", "std::vector<int>", "var_s", "Sequence[_ColumnRef]",
                        ARRAY_PASS, indices=True),
    "rowvec": Converter("indices", "std::vector<int>", "constraint_s", "Sequence[_RowRef]",
                        ARRAY_PASS, indices=True),
    "anycolvec": Converter("indices", "std::vector<int>", "var_s", "Sequence[_ColumnRef]",
                           ARRAY_PASS),
    "chars": Converter("entity", "char", "char", "Sequence[str]", ARRAY_PASS),
    "ints": Converter("entity", "int", "int", "Sequence[int]", ARRAY_PASS),
    "longs": Converter("entity", "long", "long", "Sequence[int]", ARRAY_PASS),
    "doubles": Converter("entity", "double", "double", "Sequence[float]", ARRAY_PASS),
    "cols": Converter("entity", "int", "var_s", "Sequence[_ColumnRef]", ARRAY_PASS,
                      indices=True),
    "rows": Converter("entity", "int", "constraint_s", "Sequence[_RowRef]", ARRAY_PASS,
                      indices=True),
    "sets": Converter("entity", "int", "sos_s", "Sequence[_SetRef]", ARRAY_PASS,
                      indices=True),
    # Any object, handed over as it is (callbacks and their data).
    "object": Converter("object", "PyObject *", None, "object"),
    # A callable object, handed over as it is; anything else is refused.
    "callable": Converter("call", "PyObject *", "zpy::callableArg", "Callable[..., object]"),
    # An int of the solver's range, None refused: the number's own error text.
    "strictint": Converter("call", "int", "zpy_longToInt", "int"),
    # A C int as the interpreter's own parser takes one (its errors, None refused).
    "cint": Converter("call", "int", "zpy::cIntArg", "int"),
    # Column indices that are objects or names in every state (solutions of the loaded problem).
    "anycols": Converter("entity", "int", "var_s", "Sequence[_ColumnRef]", ARRAY_PASS),
}


class OutputKind:
    """A value the library writes: C++ type of the local, how it becomes a Python object
    (None: never returned), the Python type of the stub, whether it is a list."""

    def __init__(self, ctype, topy, pytype, is_list=False):
        self.ctype, self.topy, self.pytype, self.is_list = ctype, topy, pytype, is_list


OUTPUTS = {
    "int": OutputKind("int", "PyLong_FromLong({})", "int"),
    "double": OutputKind("double", "PyFloat_FromDouble({})", "float"),
    "bool": OutputKind("int", "PyBool_FromLong({} != 0)", "bool"),
    # Arrays sized before the call by an integer attribute (out(..., length=id)), passed as
    # (data, 64-bit count), returned as lists.
    "ilist": OutputKind("std::vector<int>", "zpy::listOf({})", "list[int]", True),
    "dlist": OutputKind("std::vector<double>", "zpy::listOf({})", "list[float]", True),
    # The nonlinear layer's tagged value (none, an int or a double): None, int or float.
    "alltypes": OutputKind("zo_alltypes", "zpy::allTypesValue({})", "int | float | None"),
    # The capacity handed to a count-first call: 0 in the count call, the size of the arrays
    # of its count in the fill call (never returned).
    "cap": OutputKind("int", None, None),
}

# Entry-point shapes of hand-written bodies: (PyMethodDef flags, C parameters of the entry
# point, parameters of a problem body, parameters of a module body, arguments passed on).
# Module bodies keep CPython's shape (the module first); problem bodies get the problem.
SHAPES = {
    "noargs": ("METH_NOARGS", "PyObject *self, PyObject *", "problem_s *p",
               "PyObject *module, PyObject *", ""),
    "o": ("METH_O", "PyObject *self, PyObject *arg", "problem_s *p, PyObject *arg",
          "PyObject *module, PyObject *arg", "arg"),
    "varargs": ("METH_VARARGS", "PyObject *self, PyObject *args",
                "problem_s *p, PyObject *args", "PyObject *module, PyObject *args", "args"),
    "kw": ("METH_VARARGS | METH_KEYWORDS",
           "PyObject *self, PyObject *args, PyObject *kwargs",
           "problem_s *p, PyObject *args, PyObject *kwargs",
           "PyObject *module, PyObject *args, PyObject *kwargs", "args, kwargs"),
}
FASTCALL = "METH_FASTCALL | METH_KEYWORDS"
FAST_PARAMS = "PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames"
# Parameters of an entry point by its flags (the unused one unnamed), the same named, and the
# arguments an old name passes on to its method.
ENTRY_PARAMS = {
    "METH_NOARGS": ("PyObject *self, PyObject *", "PyObject *self, PyObject *unused",
                    "self, unused"),
    "METH_O": ("PyObject *self, PyObject *arg",) * 2 + ("self, arg",),
    "METH_VARARGS": ("PyObject *self, PyObject *args",) * 2 + ("self, args",),
    "METH_VARARGS | METH_KEYWORDS": ("PyObject *self, PyObject *args, PyObject *kwargs",) * 2 +
    ("self, args, kwargs",),
    FASTCALL: (FAST_PARAMS, FAST_PARAMS, "self, args, nargs, kwnames"),
}
MAX_SLOTS = 32  # arguments of one generated parser (zpy::gatherArgs takes that many)

_NO_DEFAULT = object()


def arg(name, conv, default=_NO_DEFAULT, fit=None):
    """An argument: keyword name (also the positional order), converter, optional default.

    A default may be `last_of(attribute)`: the attribute read before the arguments are parsed,
    minus one (the last row or column). An array argument with `fit=attribute` is made exactly
    as long as that attribute (read before parsing): padded with zeros or cut."""
    if conv not in CONVERTERS:
        raise TableError(f"argument {name}: unknown converter {conv!r}")
    if CONVERTERS[conv].kind == "entity" and default is not _NO_DEFAULT and default is not None:
        raise TableError(f"argument {name}: an array of a group defaults to None only")
    if fit is not None and conv != "dvec":
        raise TableError(f"argument {name}: only a vector of numbers is fitted")
    return {"name": name, "conv": conv, "default": default, "fit": fit}


def last_of(attribute):
    """The default "last index": the count attribute `attribute` (its id's name, ZLVO_ROWS)
    minus one."""
    if not isinstance(attribute, str) or not re.fullmatch(r"ZLVO_[A-Z0-9_]+", attribute):
        raise TableError(f"last_of: name the attribute by its id (ZLVO_...), not {attribute!r}")
    return {"last_of": attribute}


def star(name, level=1):
    """A body's variadic parameter: *name (level 1) or **name (level 2)."""
    return {"name": name, "star": level}


def opt(name, default="None"):
    """A body's optional parameter and the default its signature shows."""
    return {"name": name, "shown": default}


def param_name(method, name):
    """A required parameter of a body, given by its name."""
    if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z_]\w*", name):
        raise TableError(f"{method}: bad parameter {name!r}")
    return {"name": name}


def out(kind, name, enum=None, size=None, length=None, count=None, plus=0, hidden=False,
        fill_only=False):
    """A value the library writes; `enum` wraps it in a class of zelvo.enums. Kind "text" is a
    character buffer of `size` characters (plus a terminating NUL the module keeps), or, count
    first, a buffer of as many bytes as the int output `count` holds after the count call plus
    `plus` (at least one; the last byte stays NUL), passed as (data, 32-bit size).

    A list kind is an array of either as many entries as the integer attribute `length` holds
    (read before the arguments are parsed) or, count first, as many as the int output named
    `count` holds after a first call with every count-sized array absent, plus `plus` (32-bit
    arithmetic; a negative size is none); the library is then called again with the arrays.
    A `hidden` output is passed to the library but not returned; a `fill_only` one is passed
    as a null pointer in the count call of a count-first row. Kind "cap" is the capacity of
    the arrays counted by `count`, always hidden."""
    if kind != "text" and kind not in OUTPUTS:
        raise TableError(f"output {name}: unknown kind {kind!r}")
    is_list = kind != "text" and OUTPUTS[kind].is_list
    if kind == "text":
        if (size is None) == (count is None):
            raise TableError(f"output {name}: a text output has a size or a count")
    elif size is not None:
        raise TableError(f"output {name}: only a text output has a size")
    if is_list and (length is None) == (count is None):
        raise TableError(f"output {name}: a list output has a length or a count")
    if not is_list and length is not None:
        raise TableError(f"output {name}: only a list output has a length")
    if not is_list and kind not in ("text", "cap") and count is not None:
        raise TableError(f"output {name}: only lists, texts and capacities have a count")
    if kind == "cap":
        if count is None:
            raise TableError(f"output {name}: a capacity has a count")
        hidden = True
    if fill_only and (is_list or kind in ("text", "cap")):
        raise TableError(f"output {name}: only a scalar output is fill-only")
    return {"out": True, "kind": kind, "name": name, "enum": enum, "size": size,
            "length": length, "count": count, "plus": plus, "hidden": hidden,
            "fill_only": fill_only}


def is_list_out(o):
    return o["kind"] != "text" and OUTPUTS[o["kind"]].is_list


def deprecated(major, minor, text, linked_only=False):
    """A deprecated name: the warning "Deprecated in Zelvo <major>.<minor>: <text>".

    `linked_only`: a problem in the deprecated unlinked-object mode gets no warning.
    """
    return {"major": major, "minor": minor, "text": text, "linked_only": linked_only}


# Deprecated lower-case names of problem methods: the warning and its version.
OLD_NAME_MAJOR, OLD_NAME_MINOR = 9, 8


def method(name, doc, *, lib=None, args=(), call=None, handle="prob", via="gateway",
           guard=False, body=None, shape=None, check=True, params=None, returns=None,
           same_as=None, deprecate=None, extra=(), old=(), before=None, result_args=(),
           groups=(), reads=(), after_parse=None, after=None, objs=None):
    """One entry point.

    Generated rows give `lib` (the library function), `args`, and `call` (the library's
    parameters after the handle: argument names and out(...) values; default: the arguments in
    order). `via` is "gateway" (interpreter released, parked errors, busy check) or "direct"
    (the library answers at once; used where the gateway's callback hand-over must not run).
    `guard` restores SIGINT's default action around the call. Hand-written rows give `body`
    and either `args` (the body receives the converted values: `PyObject *body(problem_s *p,
    <the C++ type of each argument>..., <extra values>...)`, vectors and strings by const
    reference; parsing and conversion are generated as for `lib` rows) or its `shape`, `params` (the parameters the body parses itself: names, opt(...) and
    star(...) entries, checked against the keyword list of the body's source) and `returns`
    for the docstring and the stub. `same_as` makes the row another name of an earlier row's
    entry point. `extra` are (C type, value) pairs passed to a body after the Python
    arguments: one body serves a family of rows. `old` are deprecated names of the method: each
    warns, then runs the method unchanged. `before` is a throwing C++ call made before the
    arguments are parsed (module functions that start the library). A module function's
    library failure raises InterfaceError naming the call; with via="env" it raises the global
    environment's last error instead.

    Rows whose arrays describe entities (converters of kind "entity"): `groups` are their
    length groups (group(...)); `reads` are integer attributes read before parsing (only their
    failure matters, or a default uses them as attr<ID>); `after_parse` is a C++ statement run
    after the conversions and before the length checks (it sees `p` and the converted
    arguments as `a.<name>`); `after` a C++ statement run after a successful call; `objs` keeps
    a linked-object list in step (objects(...)).
    """
    if (lib is None) == (body is None) and same_as is None:
        raise TableError(f"{name}: give exactly one of lib= and body=")
    if body is not None and args and (shape is not None or params is not None):
        raise TableError(f"{name}: a body that receives its arguments converted has no shape "
                         "and no params")
    if body is not None and not args and shape not in SHAPES:
        raise TableError(f"{name}: body needs a shape in {sorted(SHAPES)}")
    if body is not None and params is None and shape in ("kw", "varargs", "o"):
        raise TableError(f"{name}: a body of shape {shape!r} declares its params")
    if params is not None:
        params = [p if isinstance(p, dict) else param_name(name, p) for p in params]
    return {"name": name, "doc": doc, "lib": lib, "args": list(args), "call": call,
            "handle": handle, "via": via, "guard": guard, "body": body, "shape": shape,
            "check": check, "params": params, "returns": returns, "same_as": same_as,
            "deprecate": deprecate, "extra": list(extra), "old": list(old), "before": before,
            "result_args": list(result_args), "groups": list(groups), "reads": list(reads),
            "after_parse": after_parse, "after": after, "objs": objs, "legacy": None}


def group(count, members, ctype="int"):
    """A length group: arrays describing the same entities. `count` (a name the call list may
    use, passed as `ctype`) is the length of the first given member; every later given member
    must have it, else InterfaceError names the whole group. No member given: 0."""
    return {"count": count, "members": list(members), "ctype": ctype}


def objects(action, kind, count=None, arg=None):
    """Keeping a linked-object list in step: action "add" makes `count` objects of `kind`
    ("var", "constraint", "sos") before the call and keeps them only when it succeeds; "del"
    marks and removes the objects of the indices of argument `arg` after a successful call.
    Both refuse problems holding deprecated unlinked objects, before anything else."""
    if action not in ("add", "del") or kind not in ("var", "constraint", "sos"):
        raise TableError(f"objects: bad action {action!r} or kind {kind!r}")
    return {"action": action, "kind": kind, "count": count, "arg": arg}


# Families of methods whose body is one pattern (methods/families.cpp): a member differs from
# the others only by its solver function (its name goes to the busy message) and by what its
# range runs over. Per family: the body, the C++ type of the solver function, the body's
# parameters (`{n}`: the count the default last index comes from) and the result type.
FAMILY_BODIES = {
    # One float per column or row of first..last; the body receives the converted range
    # ("range": first and last as indices of what the range runs over, last by default the
    # last one).
    "range_vector": ("zpy_family_rangeVector", "RangeVectorFn", ["range"], "list[float]"),
    # The same for one objective of several.
    "range_vector_n": ("zpy_family_rangeVectorN", "RangeVectorNFn", [arg("objidx", "int"),
                                                                     "range"], "list[float]"),
    # The same inside callbacks, None when the solver has no such vector at the moment.
    "range_vector_status": ("zpy_family_rangeVectorStatus", "RangeVectorStatusFn", ["range"],
                            "list[float] | None"),
    # Count call, then fill call: (start, indices, values) of the columns or rows first..last.
    "compressed": ("zpy_family_compressed", "CompressedFn",
                   [opt("first", "0"), opt("last", "{n}-1")],
                   "tuple[list[int], list[int], list[float]]"),
}

# What a family's range runs over: the pattern's code, the count in the signature, the index
# converter of its ends and the count attribute of its default last index.
OVER = {"columns": ("0", "COLS", "col", "ZLVO_COLS"), "rows": ("1", "ROWS", "row", "ZLVO_ROWS")}


def family(kind, name, doc, lib, over, **kw):
    """A member of a family: the row of `name` calling `lib` over columns or rows."""
    if kind not in FAMILY_BODIES:
        raise TableError(f"{name}: unknown family {kind!r}")
    if over not in OVER:
        raise TableError(f"{name}: a range runs over {sorted(OVER)}")
    body, fntype, params, returns = FAMILY_BODIES[kind]
    code, count, conv, attribute = OVER[over]
    extra = [(fntype, lib), ("const char *", f'"{lib}"'), ("int", code)]
    if any(p == "range" for p in params):
        args = []
        for p in params:
            args += ([arg("first", conv, default=0), arg("last", conv, default=last_of(attribute))]
                     if p == "range" else [p])
        return method(name, doc, body=body, args=args, returns=returns, extra=extra, **kw)
    params = [dict(p, shown=p["shown"].format(n=count)) if isinstance(p, dict) else p
              for p in params]
    return method(name, doc, body=body, shape="kw", params=params, returns=returns, extra=extra,
                  **kw)


# --- the legacy family ------------------------------------------------------------------------

# Deprecated lower-case methods of the problem warn as deprecated in this version; arguments
# passed under their old names, and the second warnings of a few methods, warn in 9.5.
LEGACY_MAJOR, LEGACY_MINOR = 9, 8
OLD_KEYWORDS_MAJOR, OLD_KEYWORDS_MINOR = 9, 5
REMOVED = "will be removed in a future release."

# Format units of the legacy parsers: the C++ type of the slot and the Python type of the stub.
UNITS = {
    "O": ("PyObject *", "Any"),
    "i": ("int", "int"),
    "l": ("long", "int"),
    "L": ("long long", "int"),
    "d": ("double", "float"),
    "s": ("const char *", "str"),
    "C": ("int", "str"),
    "p": ("int", "bool"),
}


def param(name, old=None, default=_NO_DEFAULT, out=None, array=None, index=None):
    """A parameter of a legacy row, in the order of its format: the keyword, its old keyword
    (when the name changed), the default of an optional parameter (an "O" parameter not given
    is null: None and absent are told apart only by named bodies). An "O" parameter of a
    generated call is one of: `out=outlist(...)`, an output list the method refills;
    `array=inarray(...)`, an input array; `index=` "row", "col" or "set", one index given by
    an int, a model object or a name (-1 when None)."""
    if sum(x is not None for x in (out, array, index)) > 1:
        raise TableError(f"parameter {name}: one of out=, array= and index=")
    if index is not None and index not in INDEX_KINDS:
        raise TableError(f"parameter {name}: index is one of {sorted(INDEX_KINDS)}")
    return {"name": name, "old": old, "default": default, "out": out, "array": array,
            "index": index}


# Element kinds of the legacy arrays and output lists: the C++ element type and the kind of
# the deprecated converters (problem/legacyconv.h); rows, columns and sets are indices given by
# ints, objects or names, and come back as the problem's objects.
ARRAY_KINDS = {"double": ("double", "pyobj_double"), "int": ("int", "pyobj_int"),
               "long": ("int64_t", "pyobj_int64"), "char": ("char", "pyobj_char"),
               "row": ("int", "pyobj_row"), "col": ("int", "pyobj_col"),
               "set": ("int", "pyobj_sos")}
INDEX_KINDS = {"row": "pyobj_row", "col": "pyobj_col", "set": "pyobj_sos"}
OUT_KINDS = ("int", "double", "char", "row", "col")


def outlist(kind, length):
    """An output list: `kind` "int", "double", "char" (one-character strs), "row" or "col"
    (the problem's constraints or variables at the indices the library gives) elements, as
    many as the integer attribute `length` holds, passed to the library as (data, 64-bit
    count). A list argument is fetched and refilled in place (cut or extended to that length);
    None or an absent argument is neither fetched nor refilled (the library gets (NULL, 0));
    anything else fails after the call with ModelError "Unexpected argument to
    conv_arr2obj"."""
    if kind not in OUT_KINDS:
        raise TableError(f"outlist: unknown element kind {kind!r}")
    return {"kind": kind, "length": length}


def inarray(kind, count, sized=False):
    """An input array of `kind` elements (ARRAY_KINDS). `count` is either the name of a count
    the call list may pass (arrays naming one count must have one length: the first given sets
    it, a later one of another length raises InterfaceError "Mismatched lengths in arguments:
    expected <n>, found <m>"; no array given leaves it 0), or an integer attribute (the
    array must have exactly as many items). None gives no array: the library gets NULL (with
    `sized`, (NULL, 0)); a given array is passed as its data (with `sized`, and its 64-bit
    count)."""
    if kind not in ARRAY_KINDS:
        raise TableError(f"inarray: unknown element kind {kind!r}")
    return {"kind": kind, "count": count, "sized": sized}


def renamed(names, major=OLD_KEYWORDS_MAJOR, minor=OLD_KEYWORDS_MINOR, text=None):
    """A list of keyword names of an earlier release for a row with several (`renames=`):
    `names` maps current names to their old ones (names not in it are the same in both); a
    call that parses only under this list warns "Deprecated in Zelvo <major>.<minor>: <text>"
    (by default the text of old argument names)."""
    if not isinstance(names, dict) or not names:
        raise TableError("renamed: give a dict of current names to old names")
    return {"names": dict(names), "major": int(major), "minor": int(minor), "text": text}


# `argerror=MISSING_ARGS`: a parse failure gives the missing-argument error of the row's
# required run.
MISSING_ARGS = {"missing_args": True}


def is_group_count(count):
    return isinstance(count, str) and re.fullmatch(r"[a-z_][a-z0-9_]*", count) is not None


def raw(code):
    """A C++ value passed to the library as it stands (for example "nullptr")."""
    return {"raw": code}


def legacy(name, use, fmt="", params=(), *, lib=None, call=None, via="gateway", guard=False,
           body=None, extra=(), required=(), text=None, doc=None, returns=None, warns=None,
           callback_warns=None, renames=(), argerror=None):
    """A deprecated lower-case method of the problem.

    `use` is the name of the problem method that replaces it ("use problem.<use> instead."),
    or None for a method without one ("will be removed in a future release."); `text` gives
    another warning text. The warning (9.8) comes before the arguments are looked at; a
    problem in the deprecated unlinked mode gets none. `fmt` is the parse format (units of
    UNITS, "|" before the optional ones) and `params` its parameters (param(...)); a call that
    uses the old keywords warns (9.5) once it parsed. `required` is the run of "O" parameters
    that may not be None: "Must provide argument(s) <names>" before anything else happens.
    Generated rows give `lib`, `call` (as for method(): parameter names and out(...) values,
    default: the parameters in order; an outlist parameter passes its array or a null
    pointer), `via` and `guard`; a "l" or "L" value reaching the library's 32-bit parameter is
    range-checked. `warns` is a second warning (9.5) the method gives after the entry's and
    before parsing, `callback_warns` the one it gives instead on a callback view (alone: only
    there). Irregular rows give `body` (and `returns`, the type of what it returns when that
    is not None), a hand-written
    `PyObject *body(problem_s *p, <the converted parameters>..., <extra values>...)`.
    A row whose names changed more than once gives its old lists as `renames` (renamed(...)
    each, tried in order, each with its own warning) instead of param(old=). `argerror` is
    the InterfaceError text that replaces the parser's refusal of the arguments (too many,
    too few, a keyword the method does not have or gives twice, a value its unit does not
    take), or MISSING_ARGS for the missing-argument error of the `required` run; without it
    the parser's TypeError stands."""
    units = fmt.replace("|", "")
    params = list(params)
    if any(u not in UNITS for u in units):
        raise TableError(f"{name}: unknown format unit in {fmt!r}")
    if len(units) != len(params):
        raise TableError(f"{name}: format {fmt!r} has {len(units)} units for "
                         f"{len(params)} parameters")
    first_opt = fmt.index("|") if "|" in fmt else len(units)
    if fmt.count("|") > 1:
        raise TableError(f"{name}: format {fmt!r} has more than one '|'")
    for i, (u, p) in enumerate(zip(units, params)):
        p["unit"] = u
        if i >= first_opt and p["default"] is _NO_DEFAULT and u != "O":
            raise TableError(f"{name}: optional parameter {p['name']} needs a default")
        if i < first_opt and p["default"] is not _NO_DEFAULT:
            raise TableError(f"{name}: required parameter {p['name']} has a default")
        if p["out"] is not None and u != "O":
            raise TableError(f"{name}: output list {p['name']} needs the unit 'O'")
        if (p["array"] or p["index"]) and u != "O":
            raise TableError(f"{name}: array or index {p['name']} needs the unit 'O'")
    names = [p["name"] for p in params]
    olds = [p["old"] or p["name"] for p in params]
    if any(p["old"] for p in params) and len(set(olds)) != len(olds):
        raise TableError(f"{name}: an old keyword stands twice")
    for r in required:
        if r not in names or params[names.index(r)]["unit"] != "O":
            raise TableError(f"{name}: required {r!r} is no 'O' parameter")
    renames = list(renames)
    if renames and any(p["old"] for p in params):
        raise TableError(f"{name}: old names come by param(old=) or by renames=, not both")
    old_lists = []
    for r in renames:
        unknown = sorted(set(r["names"]) - set(names))
        if unknown:
            raise TableError(f"{name}: renamed names unknown parameters {unknown}")
        olds = [r["names"].get(n, n) for n in names]
        if len(set(olds)) != len(olds):
            raise TableError(f"{name}: an old keyword stands twice")
        old_lists.append(dict(r, kwlist=olds))
    if argerror is MISSING_ARGS and not required:
        raise TableError(f"{name}: MISSING_ARGS names the required run; give required=")
    if argerror is not None and argerror is not MISSING_ARGS and not isinstance(argerror, str):
        raise TableError(f"{name}: argerror is a text or MISSING_ARGS")
    if (lib is None) == (body is None):
        raise TableError(f"{name}: give exactly one of lib= and body=")
    if body is not None and (call is not None or guard or via != "gateway"):
        raise TableError(f"{name}: a body makes its own call")
    if text is None:
        text = f"use problem.{use} instead." if use else REMOVED
    if body is not None and returns is None:
        # The deprecated bodies refill the lists they are given and return None; a row whose
        # body returns a value says what.
        returns = "None"
    purpose = f"Purpose:\n    This method is deprecated: {text}"
    m = method(name, (purpose + ("\n\n" + doc if doc else "")), lib=lib, call=call, via=via,
               guard=guard, body=body, shape="kw" if body else None, params=[],
               returns=returns,
               deprecate=deprecated(LEGACY_MAJOR, LEGACY_MINOR, text, linked_only=True),
               extra=extra)
    m["legacy"] = {"fmt": fmt, "params": params, "required": list(required), "use": use,
                   "warns": warns, "callback_warns": callback_warns, "renames": old_lists,
                   "argerror": argerror}
    return m


VOCABULARY = {"arg": arg, "out": out, "deprecated": deprecated, "method": method,
              "last_of": last_of, "family": family, "group": group, "objects": objects,
              "star": star, "opt": opt, "legacy": legacy, "param": param, "outlist": outlist,
              "raw": raw, "inarray": inarray, "renamed": renamed,
              "MISSING_ARGS": MISSING_ARGS, "REMOVED": REMOVED}


def is_array(a):
    return CONVERTERS[a["conv"]].kind == "entity"


def group_text(members):
    quoted = [f"'{x}'" for x in members]
    return f"Arguments {', '.join(quoted[:-1])} and {quoted[-1]} must have the same length"


def load_table(path, family="methods", outdir=None):
    fname = os.path.basename(path)
    try:
        ns = runpy.run_path(path, init_globals=dict(VOCABULARY))
    except TableError as e:
        raise TableError(f"{fname}: {e}") from None
    for key in ("TABLE", "TARGET", "METHODS"):
        if key not in ns:
            raise TableError(f"{fname}: missing {key}")
    if ns["TARGET"] not in ("problem", "module"):
        raise TableError(f"{fname}: TARGET must be 'problem' or 'module'")
    if family == "legacy" and (ns["TARGET"] != "problem" or
                               any(m["legacy"] is None for m in ns["METHODS"])):
        raise TableError(f"{fname}: a legacy table holds legacy(...) rows of the problem only")
    if family != "legacy" and any(m["legacy"] for m in ns["METHODS"]):
        raise TableError(f"{fname}: legacy(...) rows belong to the legacy tables")
    return {"file": fname, "family": family, "table": ns["TABLE"], "target": ns["TARGET"],
            "symbol": ns.get("SYMBOL", f"zpy_{ns['TABLE']}_methods"),
            "outdir": outdir or os.path.join(SRC, family),
            "doc": ns.get("__doc__") or "", "methods": ns["METHODS"]}


def load_tables():
    tables = []
    for family, folder in FAMILIES:
        tdir = os.path.join(SRC, folder)
        if not os.path.isdir(tdir):
            continue
        for fname in sorted(os.listdir(tdir)):
            if fname.endswith(".py") and not fname.startswith("_"):
                tables.append(load_table(os.path.join(tdir, fname), family))
    return tables


# --- C++ text ----------------------------------------------------------------------------------

def c_string(text, indent=5):
    text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    # Long docstrings are split into adjacent literals that fit the column limit.
    room = COLUMNS - indent - 4
    parts, cur = [], ""
    for word in re.split(r"(?<= )", text):
        if len(cur) + len(word) > room and cur:
            parts.append(cur)
            cur = ""
        cur += word
    parts.append(cur)
    return ("\n" + " " * indent).join(f'"{p}"' for p in parts)


def c_quote(text):
    """A C++ string literal of `text` on one line (the wrapping splits it where needed)."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def wrap(line, limit=COLUMNS, continued=False):
    """One generated line broken after commas outside literals (or, failing that, inside a
    long string literal, which becomes adjacent literals) so that every piece fits the column
    limit; a continuation is aligned after the innermost open bracket, as clang-format does, or
    indented by eight when that leaves no room."""
    if len(line) <= limit:
        return line
    indent = len(line) - len(line.lstrip())
    opens, best, split, quote = [], None, None, None
    for i, ch in enumerate(line[:limit]):
        if quote:
            if ch == quote and line[i - 1] != "\\":
                quote = None
            elif ch == " " and quote == '"' and i + 1 < limit:
                split = i
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "([{<":
            opens.append(i)
        elif ch in ")]}>" and opens:
            opens.pop()
        elif ch == "," and line[i + 1:i + 2] == " " and (opens or continued):
            best = (i, opens[-1] if opens else indent - 1)
    if best is not None:
        cut, bracket = best
        cont = bracket + 1
        rest = line[cut + 2:]
        if cont + len(rest) > limit and cont > indent + 8:
            cont = indent + 8
        return line[:cut + 1] + "\n" + wrap(" " * cont + rest, limit, True)
    if split is not None:
        start = line.rfind('"', 0, split)
        cont = start if start > indent and start + limit // 3 < limit else indent + 8
        return line[:split + 1] + '"\n' + wrap(" " * cont + '"' + line[split + 1:], limit, True)
    return line


def wrap_all(lines):
    return [wrap(x) for piece in lines for x in piece.split("\n")]


def py_default(value):
    if isinstance(value, dict) and "last_of" in value:
        # The last row or column, as the count attribute shows it: ROWS-1.
        return f"{value['last_of'][len('ZLVO_'):]}-1"
    return repr(value)


def signature(m, target):
    """The parameter list (without self) of the docstring and the stub."""
    if m["legacy"]:
        parts = []
        for p in m["legacy"]["params"]:
            parts.append(p["name"] if p["default"] is _NO_DEFAULT else
                         f"{p['name']}={py_default(p['default'])}")
            if p["unit"] == "O" and p["default"] is _NO_DEFAULT and \
                    m["legacy"]["fmt"].find("|") != -1 and \
                    m["legacy"]["params"].index(p) >= m["legacy"]["fmt"].index("|"):
                parts[-1] = f"{p['name']}=None"
        return ", ".join(parts)
    if m["params"] is not None:
        parts = []
        for p in m["params"]:
            if p.get("star"):
                parts.append("*" * p["star"] + p["name"])
            elif "shown" in p:
                parts.append(f"{p['name']}={p['shown']}")
            else:
                parts.append(p["name"])
        return ", ".join(parts)
    parts = []
    for a in m["args"]:
        if a["default"] is _NO_DEFAULT:
            parts.append(a["name"])
        else:
            parts.append(f"{a['name']}={py_default(a['default'])}")
    return ", ".join(parts)


# The Python types of parameters that a row names without a converter (those a hand-written
# body parses, and the "O" parameters of legacy bodies), by their name: what the methods take
# under it. A name not here stays untyped (any object).
NAME_TYPES = {
    "data": "object", "callback": "Callable[..., object]", "msghandler": "Callable[..., object]",
    "func": "Callable[..., object]", "priority": "int", "first": "int", "last": "int",
    "objidx": "int", "solveidx": "int", "iterlim": "int", "maxjobs": "int", "cuttype": "int",
    "interp": "int", "vartype": "int", "sense": "int", "ipar": "int | str",
    "control": "int | str", "flags": "str", "filename": "str", "probname": "str",
    "description": "str", "path": "str", "options": "str", "name": "str", "enabled": "bool",
    "flatten": "bool", "unlinked": "bool", "lb": "float", "ub": "float", "threshold": "float",
    "delta": "float", "abstol": "float", "reltol": "float", "weight": "float",
    "lepref": "float", "gepref": "float", "lbpref": "float", "ubpref": "float",
    "phase2": "str", "objective": "_ExprLike", "a": "object", "b": "object",
}
# Module functions whose argument is a model term or a number.
TERM_NAMES = {"x": "_ExprLike"}
# Element types of the legacy output lists and input arrays by their kind.
LIST_TYPES = {"double": "float", "int": "int", "long": "int", "char": "str", "row": "constraint",
              "col": "var", "set": "sos"}
REF_TYPES = {"double": "float", "int": "int", "long": "int", "char": "str", "row": "_RowRef",
             "col": "_ColumnRef", "set": "_SetRef"}


def legacy_param_type(p, optional):
    if p["unit"] != "O":
        return UNITS[p["unit"]][1]
    if p["out"]:
        t = f"list[{LIST_TYPES[p['out']['kind']]}]"
    elif p["array"]:
        t = f"Sequence[{REF_TYPES[p['array']['kind']]}]"
    elif p["index"]:
        t = REF_TYPES[p["index"]]
    else:
        t = NAME_TYPES.get(p["name"])
        if t is None:
            return None
    # An absent "O" parameter is None to the method.
    return t if not optional or t == "object" else f"{t} | None"


def stub_signature(m, target):
    """The parameter list of the stub: defaults are written `...`, as stubs do; arguments
    carry their Python type where the row knows it."""
    if m["legacy"]:
        fmt = m["legacy"]["fmt"]
        first_opt = fmt.index("|") if "|" in fmt else len(fmt)
        parts = []
        for i, p in enumerate(m["legacy"]["params"]):
            t = legacy_param_type(p, i >= first_opt)
            parts.append(p["name"] + (f": {t}" if t else "") + (" = ..." if i >= first_opt else ""))
        return ", ".join(parts)
    if m["params"] is None:
        parts = []
        for a in m["args"]:
            t, d = CONVERTERS[a["conv"]].pytype, a["default"]
            # None stands for a default computed when the method runs (the last row) too.
            if (d is None or isinstance(d, dict)) and t != "object":
                t += " | None"
            parts.append(f"{a['name']}: {t}" + ("" if d is _NO_DEFAULT else " = ..."))
        return ", ".join(parts)
    names = dict(NAME_TYPES, **(TERM_NAMES if target == "module" else {}))
    parts = []
    for p in m["params"]:
        if p.get("star"):
            parts.append("*" * p["star"] + p["name"])
            continue
        t = names.get(p["name"])
        if t and "shown" in p and sig_default(p["shown"]) == "None" and t != "object":
            t += " | None"
        parts.append(p["name"] + (f": {t}" if t else "") + (" = ..." if "shown" in p else ""))
    if m["body"] is not None and m["shape"] in ("o", "varargs") and parts and \
            not parts[-1].startswith("*"):
        parts.append("/")  # METH_O and METH_VARARGS take their arguments by position only
    return ", ".join(parts)


def result_type(m):
    if m["returns"] is not None:
        return m["returns"]
    if m["body"] is not None:
        return "Any"
    outs = [c for c in call_list(m) if isinstance(c, dict) and "raw" not in c and
            not c["hidden"]]
    types = [f"enums.{o['enum']}" if o["enum"] else
             "str" if o["kind"] == "text" else OUTPUTS[o["kind"]].pytype for o in outs]
    types += ["list[float]" for _ in m["result_args"]]
    if not types:
        return "None"
    if len(types) == 1:
        return types[0]
    return f"tuple[{', '.join(types)}]"


def sig_default(text):
    """A default of the text signature, which inspect evaluates: a literal stays, a name is
    the package's constant of that name (zelvo.infinity), and a default that is computed when
    the method runs (the last row) is shown as None, which the method takes for it."""
    try:
        ast.literal_eval(text)
        return text
    except (ValueError, SyntaxError):
        pass
    if text in PACKAGE_CONSTANTS:
        return f"zelvo.{text}"
    return "None"


# Constants of the package a shown default may name.
PACKAGE_CONSTANTS = ("infinity", "continuous", "binary", "integer")


def text_signature(m, target):
    """The first line of the docstring that inspect.signature and help() read:
    `name($self, a, b=0)` (`$module` for a module function). Hand-written bodies that take
    their arguments by position only (METH_O, METH_VARARGS without a star) mark them so."""
    parts = []
    for x in [x.strip() for x in split_params(signature(m, target)) if x.strip()]:
        name, eq, default = x.partition("=")
        if keyword.iskeyword(name.lstrip("*")):
            raise TableError(f"{m['name']}: parameter {name!r} is a Python keyword")
        parts.append(f"{name}={sig_default(default)}" if eq else name)
    if m["body"] is not None and not m["legacy"] and not m["args"] and \
            m["shape"] in ("o", "varargs") and parts and not parts[-1].startswith("*"):
        parts.append("/")
    first = "$self" if target == "problem" else "$module"
    return f"{m['name']}({', '.join([first] + parts)})\n--\n\n"


def split_params(text):
    """A parameter list split at its top-level commas (defaults may hold quoted commas)."""
    parts, cur, quote = [], "", None
    for ch in text:
        if quote:
            quote = None if ch == quote else quote
        elif ch in "'\"":
            quote = ch
        elif ch == ",":
            parts.append(cur)
            cur = ""
            continue
        cur += ch
    return parts + [cur]


def docstring(m, target):
    text = text_signature(m, target) + f"{m['name']}({signature(m, target)})"
    ret = result_type(m)
    if ret not in ("Any", "None"):
        text += f" -> {ret.replace('enums.', '')}"
    text += "\n\n" + m["doc"]
    d = m["deprecate"]
    if d and not m["legacy"]:
        text += f"\n\nDeprecated: {d['text']}{'' if d['text'].endswith('.') else '.'}"
    return text


def call_list(m):
    if m["call"] is not None:
        return m["call"]
    if m["legacy"]:
        return [p["name"] for p in m["legacy"]["params"]]
    return [a["name"] for a in m["args"]]


def prologue(table, m):
    lines = []
    if table["target"] == "problem":
        lines.append("    problem_s *p = zpy::problemOf(self);" if m["check"] else
                     "    problem_s *p = reinterpret_cast<problem_s *>(self);")
    d = m["deprecate"]
    if d:
        cond = "!zpy_hasUnlinkedMaps(p) && " if d["linked_only"] else ""
        lines.append(f"    if ({cond}warnDeprec({d['major']}, {d['minor']}, @DEP@) != 0)")
        lines.append("        return nullptr;")
    return lines


def old_names(table, m):
    """Rows of the deprecated lower-case names of `m`."""
    if m["old"] and table["target"] != "problem":
        raise TableError(f"{m['name']}: old names are for problem methods")
    rows = []
    for o in m["old"]:
        rows.append(dict(m, name=o, old=[], same_as=None, alias_of=m,
                         doc=m["doc"], deprecate=deprecated(
                             OLD_NAME_MAJOR, OLD_NAME_MINOR, f"use problem.{m['name']} instead",
                             linked_only=True)))
    return rows


def entry_head(flags):
    return f"PyObject *@ENTRY@({ENTRY_PARAMS[flags][0]}) {{"


def gen_alias(table, m, flags):
    """A deprecated name: the check and warning, then the method's own entry point."""
    fn = [entry_head(flags), "    ZPY_BEGIN"]
    fn += prologue(table, m)
    fn.append(f"    return @TARGET@({ENTRY_PARAMS[flags][2].replace('unused', 'nullptr')});")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return fn


def gen_body_call(table, m):
    flags, params, pbody, mbody, passed = SHAPES[m["shape"]]
    extra_types = [t for t, _ in m["extra"]]
    extra_slots = [f"@X{i}@" for i in range(len(m["extra"]))]
    if table["target"] == "problem":
        decl_params = [pbody] + extra_types
        call_args = ", ".join(x for x in ["p", passed] + extra_slots if x)
    else:
        decl_params = [mbody] + extra_types
        passed = "self, nullptr" if m["shape"] == "noargs" else "self, " + passed
        call_args = ", ".join(x for x in [passed] + extra_slots if x)
    decl = f"PyObject *{m['body']}({', '.join(decl_params) or 'void'});"
    fn = [entry_head(flags), "    ZPY_BEGIN"]
    fn += prologue(table, m)
    fn.append(f"    return @BODY@({call_args});")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return decl, fn, flags


def gen_converted_body(table, m, parsers):
    """A body that receives its arguments converted: the row's parser, then the body."""
    if table["target"] != "problem" or any(is_array(a) for a in m["args"]):
        raise TableError(f"{m['name']}: converted bodies are problem methods without entity "
                         "arrays")
    ctypes = []
    for a in m["args"]:
        t = CONVERTERS[a["conv"]].value_type()
        ctypes.append(f"const {t} &" if CONVERTERS[a["conv"]].kind in ("vector", "indices") or
                      t == "std::string" else t)
    decl = f"PyObject *{m['body']}({', '.join(['problem_s *p'] + ctypes + [t for t, _ in m['extra']])});"
    struct = parsers.struct(m["args"], m["name"])
    fn = [entry_head(FASTCALL), "    ZPY_BEGIN"]
    fn += prologue(table, m)
    fn.append(f"    {struct} a = parse{struct}(p, args, nargs, kwnames);")
    passed = ["p"] + [f"a.{a['name']}" for a in m["args"]] + \
        [f"@X{i}@" for i in range(len(m["extra"]))]
    fn.append(f"    return @BODY@({', '.join(passed)});")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return decl, fn, FASTCALL


def format_of(args, method):
    fmt, optional = "", False
    for a in args:
        if a["default"] is not _NO_DEFAULT and not optional:
            fmt += "|"
            optional = True
        elif a["default"] is _NO_DEFAULT and optional:
            raise TableError(f"{method}: required argument {a['name']} after optional ones")
        fmt += "O"
    if len(args) > MAX_SLOTS:
        raise TableError(f"{method}: more than {MAX_SLOTS} arguments")
    return fmt


def gather(lines, args, fmt):
    """The parse of a vectorcall into the slots o[0..]: positional calls of the right count
    are taken as they come; others go through the interpreter's parser."""
    kws = ", ".join(f'const_cast<char *>("{a["name"]}")' for a in args)
    lines.append(f"    static char *kwlist[] = {{{kws}, nullptr}};")
    lines.append(f"    PyObject *o[{len(args)}] = {{}};")
    required = fmt.index("|") if "|" in fmt else len(args)
    lines.append(f'    zpy::gatherArgs(args, nargs, kwnames, "{fmt}", kwlist, {required}, '
                 f"{len(args)}, o);")


class Parsers:
    """The parser of one row: its keywords, their converters and defaults."""

    def __init__(self, row):
        self.row = row
        self.code = []

    def claim(self, key, prefix="Args"):
        """The parser of the row's argument list: (its name, whether it must still be
        written). A row has one parser, named after it."""
        del key, prefix
        if self.code:
            return f"Args_{self.row}", False
        return f"Args_{self.row}", True

    def struct(self, args, method):
        name, new = self.claim(tuple((a["name"], a["conv"], repr(a["default"]), a["fit"])
                                     for a in args))
        if not new:
            return name
        fmt = format_of(args, method)
        lines = [f"struct {name} {{"]
        sized = []
        for a in args:
            conv = CONVERTERS[a["conv"]]
            d = a["default"]
            if conv.ctype == "PyObject *":
                init = " = nullptr" if d is _NO_DEFAULT else " = Py_None"
            elif d is _NO_DEFAULT or (d is None and conv.kind in ("vector", "indices")):
                init = "{}"
            elif isinstance(d, dict):
                init = "{}"
                sized.append((a["name"], d["last_of"]))
            else:
                init = f" = {c_literal(d, a['conv'])}"
            sep = "" if conv.value_type().endswith("*") else " "
            lines.append(f"    {conv.value_type()}{sep}{a['name']}{init};")
        lines.append("};")
        lines.append("")
        lines.append(f"inline {name} parse{name}(const problem_s *p, PyObject *const *args, "
                     "Py_ssize_t nargs, PyObject *kwnames) {")
        if not any(CONVERTERS[a["conv"]].kind in ("index", "vector", "indices") or
                   isinstance(a["default"], dict) or a["fit"] is not None for a in args):
            lines.append("    (void)p;")
        lines.append(f"    {name} a;")
        # Objects and names are refused on presolved problems and callback views; decided
        # once, before parsing.
        if any(CONVERTERS[a["conv"]].kind == "index" or
               (CONVERTERS[a["conv"]].kind == "indices" and CONVERTERS[a["conv"]].indices)
               for a in args):
            lines.append("    const bool indicesOnly = !zpy_isOriginalProb(p);")
        # Counts that give defaults or fit arrays are read before parsing.
        for argname, attribute in sized:
            lines.append(f"    a.{argname} = zpy::lastIndexOf(p, {attribute});")
        for a in args:
            if a["fit"] is not None:
                lines.append(f"    const size_t fit_{a['name']} = "
                             f"zpy::attributeLength(p, {a['fit']});")
        gather(lines, args, fmt)
        for i, a in enumerate(args):
            call = CONVERTERS[a["conv"]].convert(f"o[{i}]", a["name"], f"a.{a['name']}")
            if a["default"] is _NO_DEFAULT:
                lines.append(f"    {call}")
            elif CONVERTERS[a["conv"]].kind in ("object", "call"):
                lines.append(f"    if (o[{i}]) {call}")
            else:
                lines.append(f"    if (o[{i}] && o[{i}] != Py_None) {call}")
        for a in args:
            if a["fit"] is not None:
                lines.append(f"    a.{a['name']}.resize(fit_{a['name']});")
        lines.append("    return a;")
        lines.append("}")
        self.code.append("\n".join(lines))
        return name

    def entity_struct(self, args, method):
        """The parser of a row with entity arrays: it takes the problem and the indices-only
        flag; an array or index records whether it was given."""
        name, new = self.claim(("entities",) + tuple((a["name"], a["conv"], repr(a["default"]))
                                                     for a in args))
        if not new:
            return name
        fmt = format_of(args, method)
        lines = [f"struct {name} {{"]
        for a in args:
            conv = CONVERTERS[a["conv"]]
            if conv.kind == "entity":
                lines.append(f"    {conv.value_type()} {a['name']};")
                lines.append(f"    bool has_{a['name']} = false;")
            elif conv.kind == "index":
                lines.append(f"    int {a['name']} = 0;")
                lines.append(f"    bool has_{a['name']} = false;")
            else:
                init = "{}" if a["default"] is _NO_DEFAULT else \
                    f" = {c_literal(a['default'], a['conv'])}"
                lines.append(f"    {conv.value_type()} {a['name']}{init};")
        lines.append("};")
        lines.append("")
        lines.append(f"inline {name} parse{name}(const problem_s *p, bool indicesOnly, "
                     "PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {")
        lines.append("    (void)indicesOnly;")
        gather(lines, args, fmt)
        lines.append(f"    {name} a;")
        for i, a in enumerate(args):
            o, n = f"o[{i}]", a["name"]
            conv = CONVERTERS[a["conv"]]
            call = conv.convert(o, n, f"a.{n}")
            given = [f"a.has_{n} = true;"] if conv.kind in ("entity", "index") else []
            if a["default"] is _NO_DEFAULT:
                lines += [f"    {x}" for x in [call] + given]
            elif given:
                lines.append(f"    if ({o} && {o} != Py_None) {{")
                lines += [f"        {x}" for x in [call] + given]
                lines.append("    }")
            else:
                lines.append(f"    if ({o} && {o} != Py_None) {call}")
        lines.append("    return a;")
        lines.append("}")
        self.code.append("\n".join(lines))
        return name

    def legacy_struct(self, m):
        """The parser of a legacy row: its format and keywords (and old keywords) as given."""
        lg = m["legacy"]
        params = lg["params"]
        renames = tuple((tuple(r["kwlist"]), r["major"], r["minor"], r["text"])
                        for r in lg["renames"])
        argerror = "MISSING_ARGS" if lg["argerror"] is MISSING_ARGS else lg["argerror"]
        name, new = self.claim(("legacy", lg["fmt"], tuple(lg["required"])) +
                               tuple((p["name"], p["old"], repr(p["default"])) for p in params)
                               + (renames, argerror), "LegacyArgs")
        if not new:
            return name
        lines = [f"struct {name} {{"]
        for p in params:
            ctype = UNITS[p["unit"]][0]
            d = p["default"]
            if p["unit"] == "O" or (d is _NO_DEFAULT and p["unit"] == "s"):
                init = " = nullptr"
            elif d is _NO_DEFAULT:
                init = "{}"
            elif p["unit"] == "s":
                init = f' = "{d}"'
            else:
                init = f" = {d!r}" if p["unit"] == "d" else f" = {int(d)}"
            sep = "" if ctype.endswith("*") else " "
            lines.append(f"    {ctype}{sep}{p['name']}{init};")
        lines.append("};")
        lines.append("")
        lines.append(f"inline {name} parse{name}(PyObject *args, PyObject *kwargs) {{")
        lines.append(f"    {name} a;")
        names = [p["name"] for p in params]
        if params:
            kws = ", ".join(f'"{n}"' for n in names)
            lines.append(f"    static const char *const kwlist[] = {{{kws}, nullptr}};")
            addr = ", ".join(f"&a.{n}" for n in names)
            if lg["renames"]:
                entries = []
                for i, r in enumerate(lg["renames"]):
                    okws = ", ".join(f'"{o}"' for o in r["kwlist"])
                    lines.append(f"    static const char *const oldkwlist{i}[] = "
                                 f"{{{okws}, nullptr}};")
                    text = "kOldKeywordsText" if r["text"] is None else c_quote(r["text"])
                    entries.append(f"{{oldkwlist{i}, {r['major']}, {r['minor']}, {text}}}")
                lines.append("    static const OldKeywords old[] = {")
                lines += [f"        {e}," for e in entries]
                lines.append("    };")
                parse = (f'zo_ParseTupleAndKeywordsOld(args, kwargs, "{lg["fmt"]}", kwlist, '
                         f"old, {len(entries)}, {addr})")
            else:
                olds = "nullptr"
                if any(p["old"] for p in params):
                    okws = ", ".join(f'"{p["old"] or p["name"]}"' for p in params)
                    lines.append(f"    static const char *const oldkwlist[] = "
                                 f"{{{okws}, nullptr}};")
                    olds = "oldkwlist"
                parse = (f'zo_ParseTupleAndKeywords(args, kwargs, "{lg["fmt"]}", kwlist, '
                         f"{olds}, {addr})")
            if lg["argerror"] is None:
                lines.append(f"    if (!{parse})")
                lines.append("        zpy::raisePending();")
            else:
                # The method's own argument message replaces the parser's refusal.
                if lg["argerror"] is MISSING_ARGS:
                    own = missing_args(names, lg["required"])
                else:
                    own = f'zpy::raise(zpy_interf_exc, {c_quote(lg["argerror"])});'
                lines.append(f"    if (!{parse}) {{")
                lines.append(f"        if (zo_ClearParseError()) {own}")
                lines.append("        zpy::raisePending();")
                lines.append("    }")
        else:
            # Methods without parameters parse nothing and ignore any arguments given.
            lines.append("    (void)args;")
            lines.append("    (void)kwargs;")
        req = lg["required"]
        if req:
            cond = " || ".join(f"zpy::isNone(a.{r})" for r in req)
            lines.append(f"    if ({cond}) {{")
            lines.append(f"        {missing_args(names, req)}")
            lines.append("        zpy::raisePending();")
            lines.append("    }")
        lines.append("    return a;")
        lines.append("}")
        self.code.append("\n".join(lines))
        return name


def missing_args(names, required):
    """The statement raising the missing-argument error of a legacy row: the message names
    the whole run of required arguments."""
    at = sorted(names.index(r) for r in required)
    if at == list(range(at[0], at[0] + len(at))):
        return f"zo_PyErr_MissingArgsRange(kwlist, {at[0]}, {at[0] + len(at)});"
    quoted = ", ".join(f'"{r}"' for r in required)
    return f"zo_PyErr_MissingArgs({quoted}, nullptr);"


def gen_array_call(table, m, parsers):
    """A row with entity arrays: unlinked-object check, attribute reads, parsing with the
    indices-only flag, the length groups, the linked objects, the call, the after-call step."""
    name = m["name"]
    args = m["args"]
    byname = {a["name"]: a for a in args}
    flagged = any((is_array(a) and CONVERTERS[a["conv"]].indices) or
                  CONVERTERS[a["conv"]].kind == "index" for a in args)
    fn = [entry_head(FASTCALL), "    ZPY_BEGIN"]
    fn += prologue(table, m)
    o = m["objs"]
    lists = {"var": ("VarManager", "vars", 0), "constraint": ("ConstraintManager", "constraints", 1),
             "sos": ("SOSManager", "sos", 2)}
    if o:
        if o["action"] == "add":
            mgr, lst, _ = lists[o["kind"]]
            fn.append(f"    {mgr} objects(p, p->{lst});")
        fn.append("    if (zpy_hasUnlinkedMaps(p))")
        fn.append(f'        zpy::raiseUnlinkedObjects("{name}");')
    fn.append(f"    const bool indicesOnly = {'!zpy_isOriginalProb(p)' if flagged else 'false'};")
    for attr in m["reads"]:
        fn.append(f"    const int64_t attr{attr} = zpy::readIntAttrib(p, {attr});")
        fn.append(f"    (void)attr{attr};")
    struct = parsers.entity_struct(args, name)
    fn.append(f"    {struct} a = parse{struct}(p, indicesOnly, args, nargs, kwnames);")
    if m["after_parse"]:
        fn.append(f"    {m['after_parse']}")
    counts = {}
    for g in m["groups"]:
        for x in g["members"]:
            if x not in byname or not is_array(byname[x]):
                raise TableError(f"{name}: group member {x!r} is no entity array")
        c = g["count"]
        counts[c] = g
        fn.append(f"    int64_t {c} = -1;")
        text = f'"{group_text(g["members"])}"' if len(g["members"]) > 1 else "nullptr"
        for x in g["members"]:
            fn.append(f"    zpy::joinGroup({c}, a.has_{x}, a.{x}.size(), {text});")
        fn.append(f"    if ({c} < 0) {c} = 0;")
    passed = []
    for c in call_list(m):
        if isinstance(c, dict):
            raise TableError(f"{name}: rows with entity arrays have no outputs")
        if c in counts:
            ct = counts[c]["ctype"]
            passed.append(f"zpy::countTo<{ct}>({c})" if ct != "int64_t" else c)
        elif c in byname:
            passed.append(CONVERTERS[byname[c]["conv"]].passing.format("a." + c))
        else:
            raise TableError(f"{name}: call names unknown argument {c!r}")
    if o and o["action"] == "add":
        if o["count"] not in counts:
            raise TableError(f"{name}: objects count {o['count']!r} is no group count")
        fn.append(f"    objects.addObjs(zpy::countTo<int>({o['count']}));")
    fn.append(f"    zpy::callOrRaise(@FN@, @NAME@, p, {', '.join(passed)});")
    if o and o["action"] == "add":
        fn.append("    objects.commit();")
    if o and o["action"] == "del":
        _, lst, kind = lists[o["kind"]]
        fn.append(f"    if (zpy_delModelObjs(p->{lst}, zpy::dataOrNull(a.{o['arg']}), "
                  f"a.{o['arg']}.size(), {kind}) != 0)")
        fn.append("        zpy::raisePending();")
    if m["after"]:
        fn.append(f"    {m['after']}")
    fn.append("    Py_RETURN_NONE;")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return fn, FASTCALL


def emit_call(fn, table, m, call_args):
    """The library call of a generated row (gateway, direct, module or environment)."""
    if m["guard"]:
        fn.append("    {")
        fn.append("        SigIntGuard guard;")
        indent = "        "
    else:
        indent = "    "
    if table["target"] == "module" and m["via"] == "env":
        fn.append(f"{indent}zpy::envOrRaise(@FN@({call_args}));")
    elif table["target"] == "module":
        fn.append(f'{indent}zpy::libOrRaise(@FN@({call_args}), @NAME@);')
    elif m["via"] == "direct":
        handle = "p->prob" if m["handle"] == "prob" else "p->slpprob"
        sep = ", " if call_args else ""
        fn.append(f"{indent}zpy::checkOrRaise(p, @FN@({handle}{sep}{call_args}), @NAME@);")
    elif m["via"] == "gateway":
        sep = ", " if call_args else ""
        fn.append(f'{indent}zpy::callOrRaise(@FN@, @NAME@, p{sep}{call_args});')
    else:
        raise TableError(f"{m['name']}: via must be 'gateway' or 'direct'")
    if m["guard"]:
        fn.append("    }")
        # A Ctrl-C that the guard recorded outside the library's handling is raised here.
        fn.append("    if (PyErr_CheckSignals() != 0) zpy::raisePending();")


def declare_outputs(fn, outs):
    for o in outs:
        if o["kind"] == "text" and o["count"] is not None:
            fn.append(f"    std::vector<char> {o['name']};")
        elif o["kind"] == "text":
            fn.append(f"    char {o['name']}[{o['size'] + 1}] = {{0}};")
        elif is_list_out(o) and o["count"] is not None:
            fn.append(f"    {OUTPUTS[o['kind']].ctype} {o['name']};")
        elif is_list_out(o):
            fn.append(f"    {OUTPUTS[o['kind']].ctype} {o['name']}(n{o['length']});")
        elif o["kind"] == "alltypes":
            fn.append(f"    {OUTPUTS[o['kind']].ctype} {o['name']}{{}};")
        else:
            fn.append(f"    {OUTPUTS[o['kind']].ctype} {o['name']} = 0;")


def out_argument(c, count_call):
    """How output `c` is passed to the library."""
    if is_list_out(c) and count_call and c["count"] is not None:
        return "nullptr, int64_t{0}"
    if is_list_out(c):
        return ARRAY_PASS.format(c["name"])
    if c["kind"] == "text" and c["count"] is not None:
        return ("nullptr, 0" if count_call else
                f"{c['name']}.data(), static_cast<int>({c['name']}.size())")
    if c["kind"] == "cap":
        return "0" if count_call else c["name"]
    if c["fill_only"] and count_call:
        return "nullptr"
    return c["name"] if c["kind"] == "text" else f"&{c['name']}"


def emit_result(fn, m, outs, extra_values=()):
    shown = [o for o in outs if not o["hidden"]]
    values = []
    for o in shown:
        if o["kind"] == "text" and o["count"] is not None:
            # Whatever the fill call wrote, the text ends within the buffer.
            fn.append(f"    {o['name']}.back() = '\\0';")
            values.append(f"PyUnicode_FromString({o['name']}.data())")
            continue
        if o["kind"] == "text":
            # The library fills at most `size` characters; the last byte stays NUL.
            fn.append(f"    {o['name']}[{o['size']}] = '\\0';")
            values.append(f"PyUnicode_FromString({o['name']})")
            continue
        conv = OUTPUTS[o["kind"]].topy.format(o["name"])
        if o["enum"]:
            conv = f'zpy_enumMember("{o["enum"]}", {o["name"]})'
        values.append(conv)
    values += list(extra_values)
    if not values:
        fn.append("    Py_RETURN_NONE;")
    elif len(values) == 1:
        fn.append(f"    return {values[0]};")
    else:
        fn.append(f"    zpy::ResultTuple result({len(values)});")
        for i, v in enumerate(values):
            fn.append(f"    result.set({i}, {v});")
        fn.append("    return result.release();")


def check_counted(name, outs):
    counted = [o for o in outs if o["count"] is not None]
    for o in counted:
        if not any(c["name"] == o["count"] and c["kind"] == "int" for c in outs):
            raise TableError(f"{name}: {o['name']} is counted by no int output {o['count']!r}")
    return counted


def emit_counted(fn, counted):
    for o in counted:
        if o["kind"] == "text":
            fn.append(f"    {o['name']}.resize(zpy::textLength({o['count']}, {o['plus']}));")
        elif o["kind"] == "cap":
            fn.append(f"    {o['name']} = static_cast<int>("
                      f"zpy::countLength({o['count']}, {o['plus']}));")
        else:
            fn.append(f"    {o['name']}.resize(zpy::countLength({o['count']}, {o['plus']}));")


def gen_library_call(table, m, parsers):
    if any(is_array(a) for a in m["args"]) or m["groups"] or m["objs"]:
        return gen_array_call(table, m, parsers)
    name = m["name"]
    args = m["args"]
    flags = FASTCALL if args else "METH_NOARGS"
    fn = [entry_head(flags), "    ZPY_BEGIN"]
    if table["target"] == "module":
        fn.append("    (void)self;")
    fn += prologue(table, m)
    if m["before"]:
        fn.append(f"    {m['before']};")
    outs = [c for c in call_list(m) if isinstance(c, dict)]
    # The attributes sizing the output arrays are read before the arguments are parsed, once
    # each, in order of first use.
    lengths = []
    for o in outs:
        if o["length"] is not None and o["length"] not in lengths:
            lengths.append(o["length"])
            fn.append(f"    const size_t n{o['length']} = zpy::attributeLength(p, {o['length']});")
    if args:
        target = "p" if table["target"] == "problem" else "nullptr"
        struct = parsers.struct(args, name)
        fn.append(f"    {struct} a = parse{struct}({target}, args, nargs, kwnames);")
    declare_outputs(fn, outs)
    byname = {a["name"]: a for a in args}
    counted = check_counted(name, outs)

    def call_arguments(count_call):
        passed = []
        for c in call_list(m):
            if isinstance(c, dict):
                passed.append(out_argument(c, count_call))
            elif c in byname:
                passed.append(CONVERTERS[byname[c]["conv"]].passing.format("a." + c))
            else:
                raise TableError(f"{name}: call names unknown argument {c!r}")
        return ", ".join(passed)

    if counted:
        # Count first: the counts alone, then arrays of exactly those sizes.
        emit_call(fn, table, m, call_arguments(True))
        emit_counted(fn, counted)
    emit_call(fn, table, m, call_arguments(False))
    for r in m["result_args"]:
        if r not in byname or byname[r]["conv"] != "dvec":
            raise TableError(f"{name}: result argument {r!r} is no vector argument")
    emit_result(fn, m, outs, [f"zpy::listOf(a.{r})" for r in m["result_args"]])
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return fn, flags


def gen_legacy(table, m, parsers):
    """A legacy row: problem check and warning, the parse of its format (old keywords, required
    run), then its body with the converted values, or the library call with its output lists
    and result."""
    lg = m["legacy"]
    params = lg["params"]
    byname = {p["name"]: p for p in params}
    struct = parsers.legacy_struct(m)
    fn = [entry_head("METH_VARARGS | METH_KEYWORDS"), "    ZPY_BEGIN"]
    fn += prologue(table, m)
    warns, cb = lg["warns"], lg["callback_warns"]
    if warns or cb:
        if warns and cb:
            cond, text = "", f'p->parent ? "{cb}" : "{warns}"'
        else:
            cond, text = ("p->parent && ", f'"{cb}"') if cb else ("", f'"{warns}"')
        fn.append(f"    if ({cond}warnDeprec({OLD_KEYWORDS_MAJOR}, {OLD_KEYWORDS_MINOR}, {text}) "
                  "!= 0)")
        fn.append("        return nullptr;")
    fn.append(f"    {struct} a = parse{struct}(args, kwargs);")
    if m["body"] is not None:
        ctypes = [UNITS[p["unit"]][0] for p in params] + [t for t, _ in m["extra"]]
        decl = f"PyObject *{m['body']}({', '.join(['problem_s *p'] + ctypes)});"
        passed = ["p"] + [f"a.{p['name']}" for p in params] + \
            [f"@X{i}@" for i in range(len(m["extra"]))]
        fn.append(f"    return @BODY@({', '.join(passed)});")
        fn.append("    ZPY_END(nullptr)")
        fn.append("}")
        return decl, fn
    outs = [c for c in call_list(m) if isinstance(c, dict) and "raw" not in c]
    if any(o["count"] is not None or o["length"] is not None for o in outs):
        raise TableError(f"{m['name']}: legacy rows return lists through outlist parameters")
    lists = [p for p in params if p["out"]]
    arrays = [p for p in params if p["array"]]
    lengths = []
    for p in lists + arrays:
        length = p["out"]["length"] if p["out"] else p["array"]["count"]
        if not is_group_count(length) and length not in lengths:
            lengths.append(length)
            fn.append(f"    const size_t n{length} = zpy::attributeLength(p, {length});")
    for p in params:
        if p["index"]:
            fn.append(f"    int i_{p['name']} = -1;")
            fn.append(f"    if (!zpy::isNone(a.{p['name']}) && ObjInt2int(a.{p['name']}, p, "
                      f"&i_{p['name']}, {INDEX_KINDS[p['index']]}) != 0)")
            fn.append("        zpy::raisePending();")
    counts = []
    for p in arrays:
        count = p["array"]["count"]
        if is_group_count(count) and count not in counts:
            counts.append(count)
            fn.append(f"    int64_t {count} = -1;")
    for p in arrays:
        ctype, kind = ARRAY_KINDS[p["array"]["kind"]]
        count = p["array"]["count"]
        fn.append(f"    LegacyArray<{ctype}> v_{p['name']}({kind});")
        if not is_group_count(count):
            fn.append(f"    int64_t c_{p['name']} = static_cast<int64_t>(n{count});")
            count = f"c_{p['name']}"
        fn.append(f"    zpy::convertArray(v_{p['name']}, p, &{count}, a.{p['name']});")
    for count in counts:
        fn.append(f"    if ({count} < 0) {count} = 0;")
    for p in lists:
        ctype, kind = ARRAY_KINDS[p["out"]["kind"]]
        fn.append(f"    LegacyArray<{ctype}> v_{p['name']}({kind});")
        fn.append(f"    zpy::allocateFor(v_{p['name']}, a.{p['name']}, "
                  f"static_cast<int64_t>(n{p['out']['length']}));")
    declare_outputs(fn, outs)
    passed = []
    for c in call_list(m):
        if isinstance(c, dict) and "raw" in c:
            passed.append(c["raw"])
        elif isinstance(c, dict):
            passed.append(out_argument(c, False))
        elif c in counts:
            passed.append(f"zpy::countTo<int>({c})")
        elif c in byname:
            p = byname[c]
            if p["out"]:
                passed.append(f"v_{c}.get(), v_{c}.size()")
            elif p["array"]:
                passed.append(f"v_{c}.get(), v_{c}.size()" if p["array"]["sized"] else
                              f"v_{c}.get()")
            elif p["index"]:
                passed.append(f"i_{c}")
            elif p["unit"] == "O":
                raise TableError(f"{m['name']}: 'O' parameter {c!r} needs a body, an outlist, "
                                 "an array or an index")
            elif p["unit"] in "lL":
                passed.append(f"zpy::int32Arg(a.{c})")
            else:
                passed.append(f"a.{c}")
        else:
            raise TableError(f"{m['name']}: call names unknown parameter {c!r}")
    emit_call(fn, table, m, ", ".join(passed))
    for p in lists:
        kind = ARRAY_KINDS[p["out"]["kind"]][1]
        fn.append(f"    zpy::refill(p, a.{p['name']}, v_{p['name']}, {kind});")
    emit_result(fn, m, outs)
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return None, fn


def c_literal(value, conv):
    if conv == "string":
        return f'"{value}"'
    if conv == "char":
        return f"'{value}'"
    if conv == "double":
        return repr(float(value))
    return str(int(value))


def render(m, lines, values, fname):
    """A row's entry point spelled out under its own name: the placeholders of the row's code
    (@FN@, @NAME@, @BODY@, @TARGET@, @DEP@, @X<i>@) replaced by the row's values."""
    code = "\n".join(lines).replace("PyObject *@ENTRY@", f"PyObject *{fname}")
    for ph, value in values.items():
        code = code.replace(ph, value)
    left = re.search(r"@[A-Z0-9]+@", code)
    if left:
        raise TableError(f"{m['name']}: no value for {left.group(0)}")
    return code


def row_function(name):
    """The C++ name of a row's function: the method's own name."""
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise TableError(f"{name}: not a C++ name")
    return name + "_" if name in CXX_KEYWORDS else name


CXX_KEYWORDS = {"and", "auto", "bool", "break", "case", "catch", "char", "class", "const",
                "continue", "default", "delete", "do", "double", "else", "enum", "explicit",
                "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
                "int", "long", "namespace", "new", "not", "operator", "or", "private",
                "protected", "public", "register", "return", "short", "signed", "sizeof",
                "static", "struct", "switch", "template", "this", "throw", "true", "try",
                "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
                "volatile", "while", "xor"}


def table_where(table):
    return os.path.relpath(os.path.join(SRC, table["family"], "tables", table["file"]),
                           SRC).replace(os.sep, "/")


def header_include(table):
    return f'{table["family"]}/generated_{table["table"]}.h'


def generate_cpp(table):
    """The table's file: per row its parser and its entry point, both named after the row,
    then the PyMethodDef table; and the table's header declaring the hand-written bodies."""
    decls, pieces, rows = [], [], []
    entries = {}
    methods = []
    for m in table["methods"]:
        methods.append(m)
        methods += old_names(table, m)
    names = [m["name"] for m in methods]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise TableError(f"{table['file']}: duplicate names {sorted(dup)}")
    ns = f"zpy_{table['table']}"
    for m in methods:
        fname = row_function(m["name"])
        parsers = Parsers(fname)
        values = {}
        if m["deprecate"]:
            values["@DEP@"] = c_string(m["deprecate"]["text"], 0).replace("\n", " ")
        if m.get("alias_of") is not None:
            target_fn, flags = entries[m["alias_of"]["name"]]
            values["@TARGET@"] = target_fn
            code = render(m, gen_alias(table, m, flags), values, fname)
        elif m["same_as"] is not None:
            if m["same_as"] not in entries:
                raise TableError(f"{m['name']}: same_as names no earlier row")
            target_fn, flags = entries[m["same_as"]]
            code = None
        else:
            if m["legacy"]:
                decl, fn = gen_legacy(table, m, parsers)
                flags = "METH_VARARGS | METH_KEYWORDS"
            elif m["body"] is not None and m["args"]:
                decl, fn, flags = gen_converted_body(table, m, parsers)
            elif m["body"] is not None:
                decl, fn, flags = gen_body_call(table, m)
            else:
                decl, (fn, flags) = None, gen_library_call(table, m, parsers)
            if m["body"] is not None:
                if decl not in decls:
                    decls.append(decl)
                values["@BODY@"] = m["body"]
                for i, (_, value) in enumerate(m["extra"]):
                    values[f"@X{i}@"] = value
            else:
                values["@FN@"] = m["lib"]
                values["@NAME@"] = c_quote(m["lib"])
            code = render(m, fn, values, fname)
        if code is None:
            ref_fn = target_fn
        else:
            pieces.append("\n\n".join(parsers.code + [code]))
            ref_fn = fname
            entries[m["name"]] = (fname, flags)
        ref = f"&{ns}::{ref_fn}"
        if "KEYWORDS" in flags or "FASTCALL" in flags:
            ref = f"ZPY_METH_KW({ref})"
        rows.append(f'    {{"{m["name"]}", {ref}, {flags},\n     '
                    f'{c_string(docstring(m, table["target"]))}}},')
    where = table_where(table)
    out = [f"// Generated by tools/gen_methods.py from {where}; do not edit.",
           "//",
           "// Per row: the parser of its arguments and its entry point, both named after the row.",
           f'#include "{header_include(table)}"', ""]
    out += [f"namespace {ns} {{", ""]
    out += ["\n\n".join(pieces), "", f"}}  // namespace {ns}", ""]
    out += [f"PyMethodDef {table['symbol']}[] = {{"] + rows + \
        ["    {nullptr, nullptr, 0, nullptr}};", ""]
    head = [f"// Generated by tools/gen_methods.py from {where}; do not edit.",
            "//",
            "// The hand-written bodies of the table's irregular rows, as their rows call them. The",
            "// file defining a body includes this header, so the compiler holds it to its row.",
            "#pragma once",
            "",
            '#include "frame/rows.h"',
            ""]
    head += decls + ([""] if decls else [])
    return "\n".join(wrap_all(out)), "\n".join(wrap_all(head))


# --- stub --------------------------------------------------------------------------------

def generate_stub(tables):
    """The typing stub: the hand-written part (classes, constants, comparators) with the
    module functions and the problem's methods of the tables where its markers stand."""
    with open(STUB_CLASSES, encoding="utf-8") as fh:
        fixed = fh.read()
    functions = []
    for t in tables:
        if t["target"] != "module":
            continue
        for m in t["methods"]:
            functions.append(stub_def(m, "module", ""))
    methods = []
    for t in tables:
        if t["target"] != "problem":
            continue
        for m in [x for r in t["methods"] for x in [r] + old_names(t, r)]:
            methods.append(stub_def(m, "problem", "    "))
    head = ['"""Typing stub of zelvo._zelvo, generated by tools/gen_methods.py from the method',
            'tables and methods/tables/classes.pyi; do not edit."""', ""]
    body = fixed.splitlines()
    # The fragment's own heading (up to its first blank line) is not the stub's.
    while body and body[0].startswith("#"):
        body.pop(0)
    while body and not body[0].strip():
        body.pop(0)
    text = "\n".join(head + body) + "\n"
    for marker, lines in (("# @MODULE_FUNCTIONS@", functions),
                          ("    # @PROBLEM_METHODS@", methods)):
        if marker not in text:
            raise TableError(f"classes.pyi: no marker {marker.strip()!r}")
        text = text.replace(marker, "\n".join(lines))
    return text


def stub_def(m, target, indent):
    sig = stub_signature(m, target)
    if target == "problem":
        sig = "self" + (", " + sig if sig else "")
    line = f"{indent}def {m['name']}({sig}) -> {result_type(m)}: ..."
    return line


# --- driver ------------------------------------------------------------------------------

def generate_index(tables):
    """The list of every problem-target table: the problem type gets their union, so each
    family keeps a table file of its own."""
    syms = [t["symbol"] for t in tables if t["target"] == "problem"]
    out = ["// Generated by tools/gen_methods.py from the method tables; do not edit.",
           '#include "methods/methods.h"', ""]
    out += [f"extern PyMethodDef {s}[];" for s in syms]
    out += ["", "PyMethodDef *const zpy_problem_method_tables[] = {"]
    out += [f"    {s}," for s in syms]
    out += ["    nullptr};", ""]
    return "\n".join(out)


def outputs(tables, index_path=INDEX, stub_path=STUB):
    files = {}
    for t in tables:
        cpp, header = generate_cpp(t)
        files[os.path.join(t["outdir"], f"generated_{t['table']}.cpp")] = cpp
        files[os.path.join(t["outdir"], f"generated_{t['table']}.h")] = header
    if index_path:
        files[index_path] = generate_index(tables)
    if stub_path:
        files[stub_path] = generate_stub(tables)
    return files


def read_sources():
    sources = {}
    for dirpath, _, fnames in os.walk(SRC):
        for f in fnames:
            if f.endswith(".cpp") and not f.startswith("generated_"):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    sources[os.path.join(dirpath, f)] = fh.read()
    return sources


def body_definition(sources, body, with_path=False):
    """The text of a body's definition up to its closing brace at column 0 and the text of its
    file (and the file's path), or Nones."""
    for path, text in sources.items():
        m = re.search(r"^PyObject \*" + re.escape(body) + r"\(", text, flags=re.M)
        if m:
            end = text.find("\n}", m.end())
            found = text[m.start():end if end >= 0 else len(text)], text
            return found + (path,) if with_path else found
    return (None, None, None) if with_path else (None, None)


KWLIST = re.compile(r"kwlist\w*\[\]\s*=\s*\{([^}]*)\}")


def body_keywords(definition, text):
    """The keywords of the first keyword list a body parses with (literals, or constants
    defined as literals in the sources), or None when there is none to read."""
    m = KWLIST.search(definition)
    if not m:
        return None
    names = []
    for item in [x.strip() for x in m.group(1).split(",") if x.strip()]:
        if item == "nullptr":
            continue
        lit = re.search(r'"([^"]*)"', item)
        if lit:
            names.append(lit.group(1))
            continue
        pattern = r"\b" + re.escape(item) + r'\[\]\s*=\s*"([^"]*)"'
        const = re.search(pattern, definition) or re.search(pattern, text)
        if not const:
            return None
        names.append(const.group(1))
    return names


def check_bodies(tables, sources):
    """Rows whose body has no definition, and rows whose declared parameters differ from the
    keyword list the body parses with."""
    problems = []
    for t in tables:
        for m in t["methods"]:
            if not m["body"]:
                continue
            definition, text, path = body_definition(sources, m["body"], with_path=True)
            if definition is None:
                problems.append(f"{t['file']}: {m['name']} -> {m['body']}: no body definition")
                continue
            # A body beside its table's generated files is held to its row by the compiler:
            # its file includes the declarations of the table's header. (Bodies of lower
            # layers cannot include it and are declared by their own layer's header.)
            folder = os.path.basename(os.path.dirname(path))
            include = f'#include "{header_include(t)}"'
            if folder == t["family"] and include not in text:
                problems.append(f"{t['file']}: {m['name']} -> {m['body']}: its file does not "
                                f"{include}")
            if m["legacy"] or not m["params"] or m["extra"]:
                continue
            declared = [p["name"] for p in m["params"] if not p.get("star")]
            read = body_keywords(definition, text)
            if read is not None and read != declared:
                problems.append(f"{t['file']}: {m['name']} declares {declared} but "
                                f"{m['body']} parses {read}")
    return problems


def body_declarations(tables):
    """A body that several rows call must be called alike by all of them: each table's header
    declares it, and two different declarations would be two functions."""
    seen, problems = {}, []
    for t in tables:
        _, header = generate_cpp(t)
        for decl in re.findall(r"^PyObject \*\w+\([^;]*\);", header, flags=re.M):
            body = decl[len("PyObject *"):decl.index("(")]
            flat = " ".join(decl.split())
            if body in seen and seen[body][1] != flat:
                problems.append(f"{t['file']}: its rows call {body} otherwise than the rows "
                                f"of {seen[body][0]}")
            seen.setdefault(body, (t["file"], flat))
    return problems


def duplicate_names(tables):
    """A Python name may be defined by one row of one table only (old names included)."""
    seen, dups = {}, []
    for t in tables:
        for r in t["methods"]:
            for m in [r] + old_names(t, r):
                key = (t["target"], m["name"])
                if key in seen and seen[key] != t["file"]:
                    dups.append(f"{t['file']}: {m['name']} also in {seen[key]}")
                seen.setdefault(key, t["file"])
    return dups


def main(argv):
    check = "--check" in argv
    try:
        tables = load_tables()
        files = outputs(tables)
    except TableError as e:
        print(f"gen_methods: {e}", file=sys.stderr)
        return 1
    problems = check_bodies(tables, read_sources()) + duplicate_names(tables) + \
        body_declarations(tables)
    for p in problems:
        print(f"gen_methods: {p}", file=sys.stderr)
    stale = []
    for path, text in files.items():
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as fh:
                old = fh.read()
        if old == text:
            continue
        if check:
            stale.append(os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(text)
    for s in stale:
        print(f"gen_methods: {s} is stale; run tools/gen_methods.py", file=sys.stderr)
    return 1 if problems or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
