#!/usr/bin/env python3
"""Writes the entry points of zelvo.problem and of the module from their method tables.

Every Python-visible method of the problem type and every module function is one row of a
table under src/_zelvo/methods/tables/ (one Python data module per family). A row names the
method, its arguments with their converters and defaults, the library function and how it is
called, the outputs and how they become the result, the docstring and, for deprecated names,
the warning. From the rows this program writes

  src/_zelvo/methods/generated_<table>.cpp   one parser per argument list (converters,
                                             defaults), one entry-point template per shape
                                             of row (problem check, deprecation warning,
                                             library call or body, result, one exception
                                             barrier), the PyMethodDef table instantiating
                                             them per row, and the docstrings;
  src/zelvo/_zelvo.pyi                       the typing stub of the module.

Methods too irregular for a row keep a hand-written body elsewhere; the row points at it
(`body=`) and the generated entry point does the rest (problem check, deprecation warning,
barrier). `--check` compares the committed output with what the tables give and fails when
a row's body has no definition under src/_zelvo.

Usage: gen_methods.py [--check]
"""

import os
import re
import runpy
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src", "_zelvo")
TABLES = os.path.join(SRC, "methods", "tables")
STUB = os.path.join(ROOT, "src", "zelvo", "_zelvo.pyi")

# --- the vocabulary of the tables ----------------------------------------------------------

# Argument converters: C++ type of the converted value, converter, how the value is passed to
# the library, the Python type of the stub.
CONVERTERS = {
    "int": ("int", "convertArgToInt", "{}", "int"),
    "double": ("double", "convertArgToDouble", "{}", "float"),
    # The same values handed to a library function that takes the address of its setting.
    "iref": ("int", "convertArgToInt", "&{}", "int"),
    "dref": ("double", "convertArgToDouble", "&{}", "float"),
    "char": ("char", "convertArgToChar", "{}", "str"),
    "string": ("std::string", "convertArgToString", "{}.c_str()", "str"),
    "flag": ("int", "zpy::convertArgToFlag", "{}", "bool"),
    "problem": ("ZLVOprob", "convertArgToProblem", "{}", "problem"),
    "poolcut": ("PoolCut *", "convertArgToPoolCut", "{}", "Any"),
}

# Array converters: an iterable into a vector, passed as (data, 64-bit count); an absent
# optional array is empty and passed as (NULL, 0). They report their own errors ("Argument
# '<keyword>' must be iterable", "Error in element <i> of argument '<keyword>': ..."). C++ type
# of the converted value, converter, how it is passed, the Python type of the stub.
ARRAY_PASS = "zpy::dataOrNull({0}), static_cast<int64_t>({0}.size())"
ARRAY_CONVERTERS = {
    "dvec": ("std::vector<double>", "zpy::convertArrayArg<double>", ARRAY_PASS, "Any"),
    "ivec": ("std::vector<int>", "zpy::convertArrayArg<int>", ARRAY_PASS, "Any"),
    # Cut-pool handles of poolcut objects, passed as (count, data, 64-bit count); the count is
    # -1 when the argument is absent (no list: every cut), the list's length otherwise.
    "cuts": ("zpy::CutList", "zpy::convertCutsArg",
             "{0}.count(), zpy::dataOrNull({0}.cuts), static_cast<int64_t>({0}.cuts.size())",
             "Any"),
}

# Arrays of the rows that describe entities by parallel arrays (loaders, editing, guidance):
# element type of the vector, element rule (zpy_PyObject_to_vector), whether the elements are
# indices that honour the indices-only flag, the Python type of the stub. Such an array
# remembers whether it was given, for its length group; it reaches the library as its data
# (NULL when empty or absent) and its 64-bit element count.
ARRAYS = {
    "chars": ("char", "char", False, "Any"),
    "ints": ("int", "int", False, "list[int]"),
    "longs": ("long", "long", False, "list[int]"),
    "doubles": ("double", "double", False, "list[float]"),
    "cols": ("int", "var_s", True, "list[Any]"),
    "rows": ("int", "constraint_s", True, "list[Any]"),
    "sets": ("int", "sos_s", True, "list[Any]"),
    # Column indices that are objects or names in every state (solutions of the loaded problem).
    "anycols": ("int", "var_s", False, "list[Any]"),
}

# Index converters: a row, column or pivot-order index from an int, a model object of the
# problem or a name (objects and names refused while the problem is presolved or a callback
# view). The C++ trait of each, and the Python type of the stub (the stub types the model
# classes loosely).
INDEX_CONVERTERS = {
    "row": ("constraint_s", "Any"),
    "col": ("var_s", "Any"),
    "enc": ("encoded_index", "Any"),
}

# Output kinds: C++ type of the local the library writes, how it becomes a Python object,
# the Python type of the stub.
OUTPUTS = {
    "int": ("int", "PyLong_FromLong({})", "int"),
    "double": ("double", "PyFloat_FromDouble({})", "float"),
    "bool": ("int", "PyBool_FromLong({} != 0)", "bool"),
    # Arrays sized before the call by an integer attribute (out(..., length=id)), passed as
    # (data, 64-bit count), returned as lists.
    "ilist": ("std::vector<int>", "zpy::listOf({})", "list[int]"),
    "dlist": ("std::vector<double>", "zpy::listOf({})", "list[float]"),
    # The nonlinear layer's tagged value (none, an int or a double): None, int or float.
    "alltypes": ("zo_alltypes", "zpy::allTypesValue({})", "int | float | None"),
    # The capacity handed to a count-first call: 0 in the count call, the size of the arrays
    # of its count in the fill call (never returned).
    "cap": ("int", None, None),
}
LIST_OUTPUTS = ("ilist", "dlist")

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

_NO_DEFAULT = object()


def arg(name, conv, default=_NO_DEFAULT, fit=None):
    """An argument: keyword name (also the positional order), converter, optional default.

    A default may be `last_of(attribute)`: the attribute read before the arguments are parsed,
    minus one (the last row or column). An array argument with `fit=attribute` is made exactly
    as long as that attribute (read before parsing): padded with zeros or cut."""
    if conv in ARRAYS and default is not _NO_DEFAULT and default is not None:
        raise ValueError(f"argument {name}: an array of a group defaults to None only")
    if conv not in CONVERTERS and conv not in INDEX_CONVERTERS and conv not in ARRAY_CONVERTERS \
            and conv not in ARRAYS:
        raise ValueError(f"argument {name}: unknown converter {conv!r}")
    if fit is not None and conv != "dvec":
        raise ValueError(f"argument {name}: only a vector of numbers is fitted")
    return {"name": name, "conv": conv, "default": default, "fit": fit}


def last_of(attribute):
    """The default "last index": the count attribute `attribute` minus one."""
    return {"last_of": int(attribute)}


def conv_ctype(conv):
    if conv in ARRAY_CONVERTERS:
        return ARRAY_CONVERTERS[conv][0]
    return "int" if conv in INDEX_CONVERTERS else CONVERTERS[conv][0]


def conv_pass(conv):
    if conv in ARRAY_CONVERTERS:
        return ARRAY_CONVERTERS[conv][2]
    return "{}" if conv in INDEX_CONVERTERS else CONVERTERS[conv][2]


def conv_pytype(conv):
    if conv in ARRAYS:
        return ARRAYS[conv][3]
    if conv in ARRAY_CONVERTERS:
        return ARRAY_CONVERTERS[conv][3]
    return INDEX_CONVERTERS[conv][1] if conv in INDEX_CONVERTERS else CONVERTERS[conv][3]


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
        raise ValueError(f"output {name}: unknown kind {kind!r}")
    if kind == "text":
        if (size is None) == (count is None):
            raise ValueError(f"output {name}: a text output has a size or a count")
    elif size is not None:
        raise ValueError(f"output {name}: only a text output has a size")
    if kind in LIST_OUTPUTS and (length is None) == (count is None):
        raise ValueError(f"output {name}: a list output has a length or a count")
    if kind not in LIST_OUTPUTS and length is not None:
        raise ValueError(f"output {name}: only a list output has a length")
    if kind not in LIST_OUTPUTS + ("text", "cap") and count is not None:
        raise ValueError(f"output {name}: only lists, texts and capacities have a count")
    if kind == "cap":
        if count is None:
            raise ValueError(f"output {name}: a capacity has a count")
        hidden = True
    if fill_only and (kind in LIST_OUTPUTS or kind in ("text", "cap")):
        raise ValueError(f"output {name}: only a scalar output is fill-only")
    return {"out": True, "kind": kind, "name": name, "enum": enum, "size": size,
            "length": length, "count": count, "plus": plus, "hidden": hidden,
            "fill_only": fill_only}


def deprecated(major, minor, text, linked_only=False):
    """A deprecated name: the warning "Deprecated in Zelvo <major>.<minor>: <text>".

    `linked_only`: a problem in the deprecated unlinked-object mode gets no warning.
    """
    return {"major": major, "minor": minor, "text": text, "linked_only": linked_only}


# Deprecated lower-case names of problem methods: the warning and its version.
OLD_NAME_MAJOR, OLD_NAME_MINOR = 9, 8


def method(name, doc, *, lib=None, args=(), call=None, handle="prob", via="gateway",
           guard=False, body=None, shape=None, check=True, sig=None, returns=None,
           same_as=None, deprecate=None, extra=(), old=(), before=None, result_args=(),
           groups=(), reads=(), after_parse=None, after=None, objs=None):
    """One entry point.

    Generated rows give `lib` (the library function), `args`, and `call` (the library's
    parameters after the handle: argument names and out(...) values; default: the arguments in
    order). `via` is "gateway" (interpreter released, parked errors, busy check) or "direct"
    (the library answers at once; used where the gateway's callback hand-over must not run).
    `guard` restores SIGINT's default action around the call. Hand-written rows give `body`
    and its `shape`, plus `sig` and `returns` for the docstring and the stub. `same_as` makes
    the row another name of an earlier row's entry point. `extra` are (C type, value) pairs
    passed to a body after the Python arguments: one body serves a family of rows. `old` are
    deprecated names of the method: each warns, then runs the method unchanged. `before` is a
    throwing C++ call made before the arguments are parsed (module functions that start the
    library). A module function's library failure raises InterfaceError naming the call; with
    via="env" it raises the global environment's last error instead.

    Rows whose arrays describe entities (converters of ARRAYS): `groups` are their length
    groups (group(...)); `reads` are integer attributes read before parsing (only their
    failure matters, or a default uses them as attr<ID>); `after_parse` is a C++ statement run
    after the conversions and before the length checks (it sees `p` and the converted
    arguments as `a.<name>`); `after` a C++ statement run after a successful call; `objs` keeps
    a linked-object list in step (objects(...)).
    """
    if (lib is None) == (body is None) and same_as is None:
        raise ValueError(f"{name}: give exactly one of lib= and body=")
    if body is not None and shape not in SHAPES:
        raise ValueError(f"{name}: body needs a shape in {sorted(SHAPES)}")
    return {"name": name, "doc": doc, "lib": lib, "args": list(args), "call": call,
            "handle": handle, "via": via, "guard": guard, "body": body, "shape": shape,
            "check": check, "sig": sig, "returns": returns, "same_as": same_as,
            "deprecate": deprecate, "extra": list(extra), "old": list(old), "before": before,
            "result_args": list(result_args), "groups": list(groups), "reads": list(reads),
            "after_parse": after_parse, "after": after, "objs": objs}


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
        raise ValueError(f"objects: bad action {action!r} or kind {kind!r}")
    return {"action": action, "kind": kind, "count": count, "arg": arg}


# Families of methods whose body is one pattern (methods/families.cpp): a member differs from
# the others only by its solver function (its name goes to the busy message) and by what its
# range runs over. Per family: the body, the C++ type of the solver function, the Python
# signature (`{n}`: the count the default last index comes from) and the result type.
FAMILIES = {
    # One float per column or row of first..last.
    "range_vector": ("zpy_family_rangeVector", "RangeVectorFn", "first=0, last={n}-1",
                     "list[float]"),
    # The same for one objective of several.
    "range_vector_n": ("zpy_family_rangeVectorN", "RangeVectorNFn", "objidx, first=0, last={n}-1",
                       "list[float]"),
    # The same inside callbacks, None when the solver has no such vector at the moment.
    "range_vector_status": ("zpy_family_rangeVectorStatus", "RangeVectorStatusFn",
                            "first=0, last={n}-1", "list[float] | None"),
    # Count call, then fill call: (start, indices, values) of the columns or rows first..last.
    "compressed": ("zpy_family_compressed", "CompressedFn", "first=0, last={n}-1",
                   "tuple[list[int], list[int], list[float]]"),
}

# What a family's range runs over: the pattern's code and the count in the signature.
OVER = {"columns": ("0", "COLS"), "rows": ("1", "ROWS")}


def family(kind, name, doc, lib, over, **kw):
    """A member of a family: the row of `name` calling `lib` over columns or rows."""
    if kind not in FAMILIES:
        raise ValueError(f"{name}: unknown family {kind!r}")
    if over not in OVER:
        raise ValueError(f"{name}: a range runs over {sorted(OVER)}")
    body, fntype, sig, returns = FAMILIES[kind]
    code, count = OVER[over]
    return method(name, doc, body=body, shape="kw", sig=sig.format(n=count), returns=returns,
                  extra=[(fntype, lib), ("const char *", f'"{lib}"'), ("int", code)], **kw)


VOCABULARY = {"arg": arg, "out": out, "deprecated": deprecated, "method": method,
              "last_of": last_of, "family": family, "group": group, "objects": objects}


def is_array(a):
    return a["conv"] in ARRAYS


def group_text(members):
    quoted = [f"'{x}'" for x in members]
    return f"Arguments {', '.join(quoted[:-1])} and {quoted[-1]} must have the same length"


def load_tables():
    tables = []
    for fname in sorted(os.listdir(TABLES)):
        if not fname.endswith(".py") or fname.startswith("_"):
            continue
        ns = runpy.run_path(os.path.join(TABLES, fname), init_globals=dict(VOCABULARY))
        for key in ("TABLE", "TARGET", "METHODS"):
            if key not in ns:
                raise ValueError(f"{fname}: missing {key}")
        if ns["TARGET"] not in ("problem", "module"):
            raise ValueError(f"{fname}: TARGET must be 'problem' or 'module'")
        tables.append({"file": fname, "table": ns["TABLE"], "target": ns["TARGET"],
                       "symbol": ns.get("SYMBOL", f"zpy_{ns['TABLE']}_methods"),
                       "doc": ns.get("__doc__") or "", "methods": ns["METHODS"]})
    return tables


# --- C++ ---------------------------------------------------------------------------------

def c_string(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    # Long docstrings are split into adjacent literals of readable length.
    parts, cur = [], ""
    for word in re.split(r"(?<= )", text):
        if len(cur) + len(word) > 88 and cur:
            parts.append(cur)
            cur = ""
        cur += word
    parts.append(cur)
    return "\n     ".join(f'"{p}"' for p in parts)


def py_default(value):
    if isinstance(value, dict) and "last_of" in value:
        return "last"
    return repr(value)


def signature(m, target):
    """The parameter list (without self) of the docstring and the stub."""
    if m["sig"] is not None:
        return m["sig"]
    parts = []
    for a in m["args"]:
        if a["default"] is _NO_DEFAULT:
            parts.append(a["name"])
        else:
            parts.append(f"{a['name']}={py_default(a['default'])}")
    return ", ".join(parts)


def stub_signature(m, target):
    """The parameter list of the stub: defaults are written `...`, as stubs do; converted
    arguments carry their Python type."""
    if m["sig"] is None:
        return ", ".join(
            f"{a['name']}: {conv_pytype(a['conv'])}" +
            ("" if a["default"] is _NO_DEFAULT else " = ...") for a in m["args"])
    parts = [x.strip() for x in signature(m, target).split(",") if x.strip()]
    return ", ".join(x.split("=")[0] + "=..." if "=" in x else x for x in parts)


def result_type(m):
    if m["returns"] is not None:
        return m["returns"]
    if m["body"] is not None:
        return "Any"
    outs = [c for c in call_list(m) if isinstance(c, dict) and not c["hidden"]]
    types = [f"enums.{o['enum']}" if o["enum"] else
             "str" if o["kind"] == "text" else OUTPUTS[o["kind"]][2] for o in outs]
    types += ["list[float]" for _ in m["result_args"]]
    if not types:
        return "None"
    if len(types) == 1:
        return types[0]
    return f"tuple[{', '.join(types)}]"


def docstring(m, target):
    text = f"{m['name']}({signature(m, target)})"
    ret = result_type(m)
    if ret not in ("Any", "None"):
        text += f" -> {ret.replace('enums.', '')}"
    text += "\n\n" + m["doc"]
    if m["deprecate"]:
        text += f"\n\nDeprecated: {m['deprecate']['text']}."
    return text


def call_list(m):
    if m["call"] is not None:
        return m["call"]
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
        raise ValueError(f"{m['name']}: old names are for problem methods")
    rows = []
    for o in m["old"]:
        rows.append(dict(m, name=o, old=[], same_as=None, alias_of=m,
                         doc=m["doc"], deprecate=deprecated(
                             OLD_NAME_MAJOR, OLD_NAME_MINOR, f"use problem.{m['name']} instead",
                             linked_only=True)))
    return rows


def gen_alias(table, m, flags):
    """A deprecated name: the check and warning, then the method's own entry point."""
    params = {"METH_NOARGS": "PyObject *self, PyObject *unused",
              "METH_O": "PyObject *self, PyObject *arg",
              "METH_VARARGS": "PyObject *self, PyObject *args"}.get(
        flags, "PyObject *self, PyObject *args, PyObject *kwargs")
    passed = {"METH_NOARGS": "self, unused", "METH_O": "self, arg",
              "METH_VARARGS": "self, args"}.get(flags, "self, args, kwargs")
    fn = [f"PyObject *@ENTRY@({params}) {{", "    ZPY_BEGIN"]
    fn += prologue(table, m)
    fn.append(f"    return @TARGET@({passed});")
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
    fn = [f"PyObject *@ENTRY@({params}) {{", "    ZPY_BEGIN"]
    fn += prologue(table, m)
    fn.append(f"    return @BODY@({call_args});")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    return decl, fn, flags


class Parsers:
    """One parser per distinct argument list: the keywords, their converters and defaults."""

    def __init__(self):
        self.names = {}
        self.code = []

    def struct(self, args, method):
        key = tuple((a["name"], a["conv"], repr(a["default"]), a["fit"]) for a in args)
        if key in self.names:
            return self.names[key]
        name = f"Args{len(self.names)}"
        self.names[key] = name
        fmt, optional = "", False
        for a in args:
            if a["default"] is not _NO_DEFAULT and not optional:
                fmt += "|"
                optional = True
            elif a["default"] is _NO_DEFAULT and optional:
                raise ValueError(f"{method}: required argument {a['name']} after optional ones")
            fmt += "O"
        lines = [f"struct {name} {{"]
        sized = []
        for a in args:
            ctype = conv_ctype(a["conv"])
            d = a["default"]
            if d is _NO_DEFAULT or (d is None and a["conv"] in ARRAY_CONVERTERS):
                init = "{}"
            elif isinstance(d, dict):
                init = "{}"
                sized.append((a["name"], d["last_of"]))
            else:
                init = f" = {c_literal(d, a['conv'])}"
            lines.append(f"    {ctype} {a['name']}{init};")
        lines.append("};")
        lines.append("")
        lines.append(f"{name} parse{name}(const problem_s *p, PyObject *args, PyObject *kwargs) {{")
        if not any(a["conv"] in INDEX_CONVERTERS or a["conv"] in ARRAY_CONVERTERS or
                   isinstance(a["default"], dict) or a["fit"] is not None for a in args):
            lines.append("    (void)p;")
        lines.append(f"    {name} a;")
        # Objects and names are refused on presolved problems and callback views; decided
        # once, before parsing.
        if any(a["conv"] in INDEX_CONVERTERS for a in args):
            lines.append("    const bool indicesOnly = !zpy_isOriginalProb(p);")
        # Counts that give defaults or fit arrays are read before parsing.
        for argname, attribute in sized:
            lines.append(f"    a.{argname} = zpy::lastIndexOf(p, {attribute});")
        for a in args:
            if a["fit"] is not None:
                lines.append(f"    const size_t fit_{a['name']} = "
                             f"zpy::attributeLength(p, {a['fit']});")
        kws = ", ".join(f'const_cast<char *>("{a["name"]}")' for a in args)
        lines.append(f"    static char *kwlist[] = {{{kws}, nullptr}};")
        objs = ", ".join(f"*o_{a['name']} = nullptr" for a in args)
        lines.append(f"    PyObject {objs};")
        addr = ", ".join(f"&o_{a['name']}" for a in args)
        lines.append(f'    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "{fmt}", kwlist, {addr}))')
        lines.append("        zpy::raisePending();")
        for a in args:
            o = f"o_{a['name']}"
            if a["conv"] in ARRAY_CONVERTERS:
                conv = ARRAY_CONVERTERS[a["conv"]][1]
                call = f'{conv}(p, {o}, "{a["name"]}", &a.{a["name"]});'
            elif a["conv"] in INDEX_CONVERTERS:
                trait = INDEX_CONVERTERS[a["conv"]][0]
                call = (f'zpy::convertIndexArg<{trait}>(p, {o}, "{a["name"]}", indicesOnly, '
                        f'&a.{a["name"]});')
            else:
                conv = CONVERTERS[a["conv"]][1]
                call = f'zpy::convertArg({conv}, {o}, "{a["name"]}", &a.{a["name"]});'
            if a["default"] is _NO_DEFAULT:
                lines.append(f"    {call}")
            else:
                lines.append(f"    if ({o} && {o} != Py_None) {call}")
        for a in args:
            if a["fit"] is not None:
                lines.append(f"    a.{a['name']}.resize(fit_{a['name']});")
        lines.append("    return a;")
        lines.append("}")
        self.code.append("\n".join(lines))
        return name


def array_struct(parsers, args, method):
    """The parser of a row with entity arrays: it takes the problem and the indices-only flag;
    an array or index records whether it was given."""
    key = ("entities",) + tuple((a["name"], a["conv"], repr(a["default"])) for a in args)
    if key in parsers.names:
        return parsers.names[key]
    name = f"Args{len(parsers.names)}"
    parsers.names[key] = name
    fmt, optional = "", False
    for a in args:
        if a["default"] is not _NO_DEFAULT and not optional:
            fmt += "|"
            optional = True
        elif a["default"] is _NO_DEFAULT and optional:
            raise ValueError(f"{method}: required argument {a['name']} after optional ones")
        fmt += "O"
    lines = [f"struct {name} {{"]
    for a in args:
        if is_array(a):
            lines.append(f"    std::vector<{ARRAYS[a['conv']][0]}> {a['name']};")
            lines.append(f"    bool has_{a['name']} = false;")
        elif a["conv"] in INDEX_CONVERTERS:
            lines.append(f"    int {a['name']} = 0;")
            lines.append(f"    bool has_{a['name']} = false;")
        else:
            init = "{}" if a["default"] is _NO_DEFAULT else \
                f" = {c_literal(a['default'], a['conv'])}"
            lines.append(f"    {conv_ctype(a['conv'])} {a['name']}{init};")
    lines.append("};")
    lines.append("")
    lines.append(f"{name} parse{name}(const problem_s *p, bool indicesOnly, PyObject *args, "
                 "PyObject *kwargs) {")
    lines.append("    (void)indicesOnly;")
    kws = ", ".join(f'const_cast<char *>("{a["name"]}")' for a in args)
    lines.append(f"    static char *kwlist[] = {{{kws}, nullptr}};")
    objs = ", ".join(f"*o_{a['name']} = nullptr" for a in args)
    lines.append(f"    PyObject {objs};")
    addr = ", ".join(f"&o_{a['name']}" for a in args)
    lines.append(f'    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "{fmt}", kwlist, {addr}))')
    lines.append("        zpy::raisePending();")
    lines.append(f"    {name} a;")
    for a in args:
        o, n = f"o_{a['name']}", a["name"]
        given = []
        if is_array(a):
            _, tag, flagged, _ = ARRAYS[a["conv"]]
            flag = "indicesOnly" if flagged else "false"
            call = (f'if (zpy_PyObject_to_vector<{tag}>(p, "{n}", a.{n}, {o}, {flag}) != 0) '
                    "zpy::raisePending();")
            given = [f"a.has_{n} = true;"]
        elif a["conv"] in INDEX_CONVERTERS:
            trait = INDEX_CONVERTERS[a["conv"]][0]
            call = f'zpy::convertIndexArg<{trait}>(p, {o}, "{n}", indicesOnly, &a.{n});'
            given = [f"a.has_{n} = true;"]
        else:
            call = f'zpy::convertArg({CONVERTERS[a["conv"]][1]}, {o}, "{n}", &a.{n});'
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
    parsers.code.append("\n".join(lines))
    return name


def gen_array_call(table, m, parsers):
    """A row with entity arrays: unlinked-object check, attribute reads, parsing with the
    indices-only flag, the length groups, the linked objects, the call, the after-call step."""
    name = m["name"]
    args = m["args"]
    byname = {a["name"]: a for a in args}
    flagged = any((is_array(a) and ARRAYS[a["conv"]][2]) or a["conv"] in INDEX_CONVERTERS
                  for a in args)
    fn = ["PyObject *@ENTRY@(PyObject *self, PyObject *args, PyObject *kwargs) {",
          "    ZPY_BEGIN"]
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
    struct = array_struct(parsers, args, name)
    fn.append(f"    {struct} a = parse{struct}(p, indicesOnly, args, kwargs);")
    if m["after_parse"]:
        fn.append(f"    {m['after_parse']}")
    counts = {}
    for g in m["groups"]:
        for x in g["members"]:
            if x not in byname or not is_array(byname[x]):
                raise ValueError(f"{name}: group member {x!r} is no entity array")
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
            raise ValueError(f"{name}: rows with entity arrays have no outputs")
        if c in counts:
            ct = counts[c]["ctype"]
            passed.append(f"zpy::countTo<{ct}>({c})" if ct != "int64_t" else c)
        elif c in byname:
            a = byname[c]
            passed.append(ARRAY_PASS.format("a." + c) if is_array(a) else
                          conv_pass(a["conv"]).format("a." + c))
        else:
            raise ValueError(f"{name}: call names unknown argument {c!r}")
    if o and o["action"] == "add":
        if o["count"] not in counts:
            raise ValueError(f"{name}: objects count {o['count']!r} is no group count")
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
    return fn, "METH_VARARGS | METH_KEYWORDS"


def gen_library_call(table, m, parsers):
    if any(is_array(a) for a in m["args"]) or m["groups"] or m["objs"]:
        return gen_array_call(table, m, parsers)
    name = m["name"]
    args = m["args"]
    params = "PyObject *self, PyObject *args, PyObject *kwargs" if args else \
        "PyObject *self, PyObject *"
    if table["target"] == "module":
        params = params.replace("PyObject *self", "PyObject *")
    fn = [f"PyObject *@ENTRY@({params}) {{", "    ZPY_BEGIN"]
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
        fn.append(f"    {parsers.struct(args, name)} a = "
                  f"{parsers.struct(args, name).replace('Args', 'parseArgs')}({target}, args, kwargs);")
    for o in outs:
        if o["kind"] == "text" and o["count"] is not None:
            fn.append(f"    std::vector<char> {o['name']};")
        elif o["kind"] == "text":
            fn.append(f"    char {o['name']}[{o['size'] + 1}] = {{0}};")
        elif o["kind"] in LIST_OUTPUTS and o["count"] is not None:
            fn.append(f"    {OUTPUTS[o['kind']][0]} {o['name']};")
        elif o["kind"] in LIST_OUTPUTS:
            fn.append(f"    {OUTPUTS[o['kind']][0]} {o['name']}(n{o['length']});")
        elif o["kind"] == "alltypes":
            fn.append(f"    {OUTPUTS[o['kind']][0]} {o['name']}{{}};")
        else:
            fn.append(f"    {OUTPUTS[o['kind']][0]} {o['name']} = 0;")
    byname = {a["name"]: a for a in args}
    counted = [o for o in outs if o["count"] is not None]
    for o in counted:
        if not any(c["name"] == o["count"] and c["kind"] == "int" for c in outs):
            raise ValueError(f"{name}: {o['name']} is counted by no int output {o['count']!r}")

    def call_arguments(count_call):
        passed = []
        for c in call_list(m):
            if isinstance(c, dict):
                if c["kind"] in LIST_OUTPUTS and count_call and c["count"] is not None:
                    passed.append("nullptr, int64_t{0}")
                elif c["kind"] in LIST_OUTPUTS:
                    passed.append(ARRAY_PASS.format(c["name"]))
                elif c["kind"] == "text" and c["count"] is not None:
                    passed.append("nullptr, 0" if count_call else
                                  f"{c['name']}.data(), static_cast<int>({c['name']}.size())")
                elif c["kind"] == "cap":
                    passed.append("0" if count_call else c["name"])
                elif c["fill_only"] and count_call:
                    passed.append("nullptr")
                else:
                    passed.append(c["name"] if c["kind"] == "text" else f"&{c['name']}")
            elif c in byname:
                passed.append(conv_pass(byname[c]["conv"]).format("a." + c))
            else:
                raise ValueError(f"{name}: call names unknown argument {c!r}")
        return ", ".join(passed)

    lib = "@FN@"

    def emit_call(call_args):
        if m["guard"]:
            fn.append("    {")
            fn.append("        SigIntGuard guard;")
            indent = "        "
        else:
            indent = "    "
        if table["target"] == "module" and m["via"] == "env":
            fn.append(f"{indent}zpy::envOrRaise({lib}({call_args}));")
        elif table["target"] == "module":
            fn.append(f'{indent}zpy::libOrRaise({lib}({call_args}), @NAME@);')
        elif m["via"] == "direct":
            handle = "p->prob" if m["handle"] == "prob" else "p->slpprob"
            sep = ", " if call_args else ""
            fn.append(f"{indent}zpy::checkOrRaise(p, {lib}({handle}{sep}{call_args}));")
        else:
            sep = ", " if call_args else ""
            fn.append(f'{indent}zpy::callOrRaise({lib}, @NAME@, p{sep}{call_args});')
        if m["guard"]:
            fn.append("    }")
            # A Ctrl-C that the guard recorded outside the library's handling is raised here.
            fn.append("    if (PyErr_CheckSignals() != 0) zpy::raisePending();")

    if counted:
        # Count first: the counts alone, then arrays of exactly those sizes.
        emit_call(call_arguments(True))
        for o in counted:
            if o["kind"] == "text":
                fn.append(f"    {o['name']}.resize(zpy::textLength({o['count']}, {o['plus']}));")
            elif o["kind"] == "cap":
                fn.append(f"    {o['name']} = static_cast<int>("
                          f"zpy::countLength({o['count']}, {o['plus']}));")
            else:
                fn.append(f"    {o['name']}.resize(zpy::countLength({o['count']}, {o['plus']}));")
    emit_call(call_arguments(False))
    shown = [o for o in outs if not o["hidden"]]
    for r in m["result_args"]:
        if r not in byname or byname[r]["conv"] != "dvec":
            raise ValueError(f"{name}: result argument {r!r} is no vector argument")
    if not shown and not m["result_args"]:
        fn.append("    Py_RETURN_NONE;")
    else:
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
            conv = OUTPUTS[o["kind"]][1].format(o["name"])
            if o["enum"]:
                conv = f'zpy_enumMember("{o["enum"]}", {o["name"]})'
            values.append(conv)
        values += [f"zpy::listOf(a.{r})" for r in m["result_args"]]
        if len(values) == 1:
            fn.append(f"    return {values[0]};")
        else:
            fn.append(f"    zpy::ResultTuple result({len(values)});")
            for i, v in enumerate(values):
                fn.append(f"    result.set({i}, {v});")
            fn.append("    return result.release();")
    fn.append("    ZPY_END(nullptr)")
    fn.append("}")
    flags = "METH_VARARGS | METH_KEYWORDS" if args else "METH_NOARGS"
    return fn, flags


def c_literal(value, conv):
    if conv == "string":
        return f'"{value}"'
    if conv == "char":
        return f"'{value}'"
    if conv == "double":
        return repr(float(value))
    return str(int(value))


# Template parameters of the placeholders a row's code may hold: (placeholder, declaration).
PLACEHOLDERS = [("@FN@", "auto Fn"), ("@NAME@", "const char *Name"), ("@BODY@", "auto Body"),
                ("@TARGET@", "auto Target"), ("@DEP@", "const char *Dep")]


class Emitter:
    """Rows whose code is the same but for their library function, body, texts and extra
    values share one function template; each row is an instantiation of it."""

    def __init__(self, table):
        self.table = table
        self.templates = {}  # code with placeholders -> template name
        self.order = []      # template texts in order of first use
        self.constants = []  # static character arrays the instantiations point at

    def text_constant(self, row, what, literal):
        name = f"k{what}_{re.sub(r'[^0-9A-Za-z]', '_', row)}"
        self.constants.append(f"constexpr char {name}[] = {literal};")
        return name

    def instantiate(self, m, lines, values):
        """`values`: placeholder -> (C++ value, is it a string literal)."""
        code = "\n".join(lines)
        params, args = [], []
        for ph, decl in PLACEHOLDERS + [(f"@X{i}@", None) for i in range(len(m["extra"]))]:
            if ph not in code:
                continue
            value, is_text = values[ph]
            pname = decl.split()[-1].lstrip("*") if decl else f"X{ph[2:-1]}"
            if is_text:
                value = self.text_constant(m["name"], pname, value)
            params.append(decl if decl else (f"const char *{pname}" if is_text else
                                             f"auto {pname}"))
            args.append(value)
            code = code.replace(ph, pname)
        key = (tuple(params), code)
        if key not in self.templates:
            name = f"{self.table['target']}Entry{len(self.templates)}"
            self.templates[key] = name
            head = f"template <{', '.join(params)}>\n" if params else ""
            self.order.append(head + code.replace("@ENTRY@", name))
        name = self.templates[key]
        return f"{name}<{', '.join(args)}>" if params else name


def generate_cpp(table):
    decls, rows = [], []
    emit = Emitter(table)
    parsers = Parsers()
    entries = {}
    methods = []
    for m in table["methods"]:
        methods.append(m)
        methods += old_names(table, m)
    for m in methods:
        values = {}
        if m["deprecate"]:
            values["@DEP@"] = (c_string(m["deprecate"]["text"]), True)
        if m.get("alias_of") is not None:
            target_fn, flags = entries[m["alias_of"]["name"]]
            values["@TARGET@"] = (target_fn, False)
            fn_name = emit.instantiate(m, gen_alias(table, m, flags), values)
        elif m["same_as"] is not None:
            if m["same_as"] not in entries:
                raise ValueError(f"{m['name']}: same_as names no earlier row")
            fn_name, flags = entries[m["same_as"]]
        elif m["body"] is not None:
            decl, fn, flags = gen_body_call(table, m)
            if decl not in decls:
                decls.append(decl)
            values["@BODY@"] = (m["body"], False)
            for i, (ctype, value) in enumerate(m["extra"]):
                values[f"@X{i}@"] = (value, ctype == "const char *")
            fn_name = emit.instantiate(m, fn, values)
        else:
            fn, flags = gen_library_call(table, m, parsers)
            values["@FN@"] = (m["lib"], False)
            values["@NAME@"] = (f'"{m["lib"]}"', True)
            fn_name = emit.instantiate(m, fn, values)
        entries[m["name"]] = (fn_name, flags)
        cast = f"&{fn_name}" if "KEYWORDS" not in flags else f"ZPY_METH_KW((&{fn_name}))"
        rows.append(f'    {{"{m["name"]}", {cast}, {flags},\n     '
                    f'{c_string(docstring(m, table["target"]))}}},')
    names = [m["name"] for m in methods]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise ValueError(f"{table['file']}: duplicate names {sorted(dup)}")
    head = [
        f"// Generated by tools/gen_methods.py from methods/tables/{table['file']}; do not edit.",
        "#include <string>",
        "",
        '#include "methods/args.h"',
        '#include "methods/array_frame.h"',
        '#include "methods/methods.h"',
        '#include "problem/controls.h"',
        '#include "problem/convert.h"',
        '#include "problem/gateway.h"',
        '#include "problem/problem.h"',
        '#include "runtime/entry.h"',
        '#include "runtime/env.h"',
        '#include "runtime/errors.h"',
        '#include "runtime/helpers.h"',
        "",
        "// Hand-written bodies of the irregular rows.",
    ]
    out = head + decls + ["", "namespace {", ""]
    out += emit.constants + [""]
    if parsers.code:
        out.append("// One parser per argument list.")
        out.append("\n\n".join(parsers.code))
        out.append("")
    out.append("// One entry-point template per shape of row; the table instantiates them.")
    out.append("\n\n".join(emit.order))
    out += ["", "}  // namespace", "",
            f"PyMethodDef {table['symbol']}[] = {{"] + rows + \
        ["    {nullptr, nullptr, 0, nullptr}};", ""]
    return "\n".join(out)


# --- stub --------------------------------------------------------------------------------

def generate_stub(tables):
    lines = ['"""Typing stub of zelvo._zelvo, generated by tools/gen_methods.py; do not edit."""',
             "", "from typing import Any", "", "from . import enums", ""]
    for t in tables:
        if t["target"] != "module":
            continue
        for m in t["methods"]:
            lines.append(f"def {m['name']}({stub_signature(m, 'module')}) -> {result_type(m)}: ...")
    # The classes and constants without rows are typed loosely until they have tables.
    lines += ["", "", "def __getattr__(name: str) -> Any: ...", "", "", "class problem:"]
    for t in tables:
        if t["target"] != "problem":
            continue
        for m in [x for r in t["methods"] for x in [r] + old_names(t, r)]:
            sig = stub_signature(m, "problem")
            params = "self" + (", " + sig if sig else "")
            lines.append(f"    def {m['name']}({params}) -> {result_type(m)}: ...")
    lines += ["    def __getattr__(self, name: str) -> Any: ...", ""]
    return "\n".join(lines)


# --- driver ------------------------------------------------------------------------------

def generate_index(tables):
    """The list of every problem-target table: the problem type gets their union, so each
    family keeps a table file of its own."""
    syms = [t["symbol"] for t in tables if t["target"] == "problem"]
    out = ["// Generated by tools/gen_methods.py from methods/tables/; do not edit.",
           '#include "methods/methods.h"', ""]
    out += [f"extern PyMethodDef {s}[];" for s in syms]
    out += ["", "PyMethodDef *const zpy_problem_method_tables[] = {"]
    out += [f"    {s}," for s in syms]
    out += ["    nullptr};", ""]
    return "\n".join(out)


def outputs(tables):
    files = {}
    for t in tables:
        files[os.path.join(SRC, "methods", f"generated_{t['table']}.cpp")] = generate_cpp(t)
    files[os.path.join(SRC, "methods", "generated_index.cpp")] = generate_index(tables)
    files[STUB] = generate_stub(tables)
    return files


def missing_bodies(tables):
    sources = []
    for dirpath, _, fnames in os.walk(SRC):
        for f in fnames:
            if f.endswith(".cpp") and not f.startswith("generated_"):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    sources.append(fh.read())
    text = "\n".join(sources)
    missing = []
    for t in tables:
        for m in t["methods"]:
            if m["body"] and not re.search(r"^PyObject \*" + re.escape(m["body"]) + r"\(",
                                           text, flags=re.M):
                missing.append(f"{t['file']}: {m['name']} -> {m['body']}")
    return missing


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
    tables = load_tables()
    problems = missing_bodies(tables) + duplicate_names(tables)
    for p in problems:
        print(f"gen_methods: row without a body definition: {p}", file=sys.stderr)
    stale = []
    for path, text in outputs(tables).items():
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
