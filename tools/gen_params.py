#!/usr/bin/env python3
"""Writes the code that comes from the control and attribute table libzlvo/params/params.tsv.

Outputs (committed, so that readers see the ids in the header):
  libzlvo/include/zlvo_ids.h        the id macros of the C API and the id layout
  libzlvo/src/params_table.inc      libzlvo's parameter rows (ParamDef initialisers)
  src/_zelvo/runtime/enumtable.inc  the module's id -> enumeration class map
  src/_zelvo/problem/paramdocs.inc  docstrings of the controls and attributes objects

listing() gives the same name-and-description lines to the method tables (the docstrings of
getControlInfo and getAttribInfo).

The domain of an enumerated int control is the value set of its class in
src/zelvo/enums.py (min..max of the members; 0..all bits for a bit set), so the library's
range check and the Python classes cannot drift apart; the classes the table names must exist
there.

Usage: gen_params.py [--check] [--root DIR]
  without --check: rewrite the outputs whose content changed;
  --check: write nothing, exit 1 listing every stale output or table fault.
Standard library only: CMake runs it at configure time and CI runs --check.
"""

import argparse
import ast
import math
import os
import re
import sys

TABLE = "libzlvo/params/params.tsv"
ENUMS = "src/zelvo/enums.py"
OUT_HEADER = "libzlvo/include/zlvo_ids.h"
OUT_PARAMS = "libzlvo/src/params_table.inc"
OUT_ENUMS = "src/_zelvo/runtime/enumtable.inc"
OUT_DOCS = "src/_zelvo/problem/paramdocs.inc"

# kind -> (ParamDef type tag, control?, heading in the header)
KINDS = {
    "int_attr": ("Int", False, "Integer attributes"),
    "dbl_attr": ("Dbl", False, "Double attributes"),
    "str_attr": ("Str", False, "String attributes"),
    "ptr_attr": ("Ptr", False, "Pointer attributes"),
    "str_ctl": ("Str", True, "String controls"),
    "dbl_ctl": ("Dbl", True, "Double controls"),
    "int_ctl": ("Int", True, "Integer controls"),
    "obj_int_ctl": ("Int", True, "Objective controls (per objective)"),
    "obj_dbl_ctl": ("Dbl", True, "Objective controls (per objective)"),
}

# The id space of the library: (macro stem, first, last, kinds allowed, list).
LAYOUT = [
    ("INTATTR", 1000, 1499, {"int_attr"}, "main"),
    ("DBLATTR", 2000, 2999, {"dbl_attr"}, "main"),
    ("STRATTR", 3000, 3999, {"str_attr"}, "main"),
    ("STRCTL", 6000, 6999, {"str_ctl"}, "main"),
    ("DBLCTL", 7000, 7999, {"dbl_ctl"}, "main"),
    ("INTCTL", 8000, 8999, {"int_ctl"}, "main"),
    ("NLP", 11999, 12999, {"int_attr", "dbl_attr", "str_attr", "int_ctl", "dbl_ctl", "str_ctl",
                           "ptr_attr"}, "slp"),
    ("LOCALSOLVER", 13000, 13099, {"int_ctl", "dbl_ctl", "str_ctl"}, "slp_ls"),
    ("OBJCTL", 20001, 20005, {"obj_int_ctl", "obj_dbl_ctl"}, "none"),
]

INT32_MAX = 2**31 - 1
NAME_RE = re.compile(r"^[a-z][a-z0-9_]{0,127}$")
PLACEHOLDER_RE = re.compile(r"^ctl[0-9]+$")


class TableError(Exception):
    pass


def read_enums(path):
    """Class name -> (is bit set, sorted member values), from the source of zelvo.enums."""
    tree = ast.parse(open(path, encoding="utf-8").read(), path)
    classes = {}
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        bases = {b.id if isinstance(b, ast.Name) else getattr(b, "attr", "") for b in node.bases}
        values = []
        for stmt in node.body:
            if (isinstance(stmt, ast.Assign) and len(stmt.targets) == 1
                    and isinstance(stmt.targets[0], ast.Name)
                    and stmt.targets[0].id.isupper()):
                v = ast.literal_eval(stmt.value)
                if isinstance(v, int):
                    values.append(v)
        if values:
            bits = bool(bases & {"_BitSet", "IntFlag", "Flag"})
            classes[node.name] = (bits, sorted(values))
    return classes


def parse_number(text, kind, what, row):
    if text in ("inf", "-inf"):
        if kind != "dbl_ctl":
            raise TableError(f"line {row}: {what} {text} only for double controls")
        return float(text)
    if text == "int32max":
        return INT32_MAX
    try:
        return int(text) if kind == "int_ctl" else float(text)
    except ValueError:
        raise TableError(f"line {row}: {what} {text!r} is not a number") from None


def read_table(path, enums):
    rows = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) != 10:
                raise TableError(f"line {lineno}: {len(cells)} columns, want 10")
            cells = [None if c == "-" else c for c in cells]
            ident, name, kind, lst, lo, hi, default, enum, macro, doc = cells
            if kind not in KINDS:
                raise TableError(f"line {lineno}: unknown kind {kind!r}")
            r = {"id": int(ident), "name": name, "kind": kind, "list": lst, "enum": enum,
                 "doc": doc, "line": lineno}
            if (doc is None) != (name is None):
                raise TableError(f"line {lineno}: a named id needs its one-line doc, and only "
                                 "a named id has one")
            if name is not None:
                if not NAME_RE.match(name):
                    raise TableError(f"line {lineno}: name {name!r} is not [a-z0-9_]")
                if PLACEHOLDER_RE.match(name):
                    raise TableError(f"line {lineno}: {name!r} is a placeholder, not a name")
                r["macro"] = macro or "ZLVO_" + name.upper()
            else:
                if lst != "none":
                    raise TableError(f"line {lineno}: a listed id needs a name")
                r["macro"] = macro
            if enum is not None and enum not in enums:
                raise TableError(f"line {lineno}: class {enum} is not in {ENUMS}")
            control = KINDS[kind][1]
            if kind in ("int_ctl", "dbl_ctl"):
                if enum is not None:
                    if kind != "int_ctl" or lo is not None or hi is not None:
                        raise TableError(f"line {lineno}: an enumerated control takes the "
                                         "domain of its class: leave min and max empty")
                    bits, values = enums[enum]
                    if bits:
                        lo_v, hi_v = 0, 0
                        for v in values:
                            hi_v |= v
                    else:
                        lo_v, hi_v = values[0], values[-1]
                else:
                    if lo is None or hi is None:
                        raise TableError(f"line {lineno}: control without a domain")
                    lo_v = parse_number(lo, kind, "min", lineno)
                    hi_v = parse_number(hi, kind, "max", lineno)
                if default is None:
                    raise TableError(f"line {lineno}: control without a default")
                def_v = parse_number(default, kind, "default", lineno)
                if not lo_v <= def_v <= hi_v:
                    raise TableError(f"line {lineno}: default {default} outside {lo_v}..{hi_v}")
                if enum is not None and not enums[enum][0] and def_v not in enums[enum][1]:
                    raise TableError(f"line {lineno}: default {default} is no value of {enum}")
                r.update(min=lo_v, max=hi_v, default=def_v)
            elif kind == "str_ctl":
                r.update(default=default or "")
            elif any(c is not None for c in (lo, hi, default)) and not control:
                raise TableError(f"line {lineno}: an attribute has no domain or default")
            r["control"] = control
            rows.append(r)
    check_rows(rows)
    return sorted(rows, key=lambda r: r["id"])


def check_rows(rows):
    seen_ids, seen_names, seen_macros = {}, {}, {}
    for r in rows:
        for key, seen in (("id", seen_ids), ("name", seen_names), ("macro", seen_macros)):
            v = r[key]
            if v is None:
                continue
            if v in seen:
                raise TableError(f"line {r['line']}: {key} {v} also on line {seen[v]}")
            seen[v] = r["line"]
        for _, first, last, kinds, lst in LAYOUT:
            if first <= r["id"] <= last:
                if r["kind"] not in kinds:
                    raise TableError(f"line {r['line']}: a {r['kind']} cannot have id {r['id']}")
                if r["list"] not in (lst, "none"):
                    raise TableError(f"line {r['line']}: id {r['id']} belongs to list {lst}")
                break
        else:
            raise TableError(f"line {r['line']}: id {r['id']} lies in no id range")


def c_double(v):
    if math.isinf(v):
        return "HUGE_VAL" if v > 0 else "-HUGE_VAL"
    return repr(float(v))


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


GENERATED = "Generated by tools/gen_params.py from libzlvo/params/params.tsv: do not edit."


def gen_header(rows):
    out = [
        "/*",
        " * zlvo_ids.h - identifiers of libzlvo's controls and attributes (included by zlvo.h).",
        " * " + GENERATED,
        " */",
        "#ifndef ZLVO_IDS_H",
        "#define ZLVO_IDS_H",
        "",
        "/* ---- Id layout: first and last id of each range */",
    ]
    for stem, first, last, _, _ in LAYOUT:
        out.append(f"#define ZLVO_IDS_{stem}_FIRST {first}")
        out.append(f"#define ZLVO_IDS_{stem}_LAST {last}")
    heading = None
    for r in rows:
        if r["macro"] is None:
            continue
        h = KINDS[r["kind"]][2]
        if r["list"] == "slp":
            h = "Nonlinear-layer attributes and controls"
        if h != heading:
            out += ["", f"/* ---- {h} */"]
            heading = h
        note = f" /* {r['enum']} */" if r["enum"] else ""
        out.append(f"#define {r['macro']} {r['id']}{note}")
    out += ["", "#endif /* ZLVO_IDS_H */", ""]
    return "\n".join(out)


def gen_params(rows):
    out = [
        "// libzlvo's control and attribute rows, sorted by id (included by params.cpp).",
        "// " + GENERATED,
        "// {id, name, type, control, list, imin, imax, idef, dmin, dmax, ddef, sdef}",
    ]
    lists = {"main": "Main", "slp": "Slp", "none": "None"}
    for r in rows:
        if r["kind"].startswith("obj_"):
            continue  # objective controls live with each objective
        ident = r["macro"] or str(r["id"])
        name = c_string(r["name"] or "")
        ptype = "PType::" + KINDS[r["kind"]][0]
        control = "true" if r["control"] else "false"
        plist = "PList::" + lists[r["list"]]
        ivals = dvals = ("0", "0", "0")
        sdef = "nullptr"
        if r["kind"] == "int_ctl":
            ivals = tuple(str(int(r[k])) for k in ("min", "max", "default"))
        elif r["kind"] == "dbl_ctl":
            dvals = tuple(c_double(r[k]) for k in ("min", "max", "default"))
        elif r["kind"] == "str_ctl":
            sdef = c_string(r["default"])
        note = f"  // {r['enum']}" if r["enum"] else ""
        out.append(f"{{{ident}, {name}, {ptype}, {control}, {plist}, {', '.join(ivals)}, "
                   f"{', '.join(dvals)}, {sdef}}},{note}")
    out.append("")
    return "\n".join(out)


def gen_enummap(rows):
    out = [
        "// Id -> name of the zelvo.enums class of its values (switch cases; included by",
        "// enumtable.cpp). " + GENERATED,
    ]
    for r in rows:
        if r["enum"]:
            ident = r["macro"] or str(r["id"])
            out.append(f"case {ident}: return {c_string(r['enum'])};")
    out.append("")
    return "\n".join(out)


PY_TYPES = {"Int": "int", "Dbl": "float", "Str": "str"}

# The sections of the listing: (heading, kinds); controls first, then attributes.
DOC_SECTIONS = {
    "controls": ("Controls of a problem, read and set as attributes "
                 "(problem.controls.feastol = 1e-7):", ("int_ctl", "dbl_ctl", "str_ctl")),
    "attributes": ("Attributes of a problem, read as attributes "
                   "(problem.attributes.objval):", ("int_attr", "dbl_attr", "str_attr")),
    "objcontrols": ("Controls of each objective, read and set as attributes of "
                    "problem.objcontrols[i]:", ("obj_int_ctl", "obj_dbl_ctl")),
}


def doc_lines(rows, section):
    """Lines "name (type): description" of a section, sorted by name."""
    _, kinds = DOC_SECTIONS[section]
    named = sorted((r for r in rows if r["name"] and r["kind"] in kinds and
                    (r["list"] != "none" or section == "objcontrols")), key=lambda r: r["name"])
    return [f"{r['name']} ({PY_TYPES[KINDS[r['kind']][0]]}): {r['doc']}" for r in named]


def listing(section, root=None):
    """The name-and-description lines of a section, for docstrings written elsewhere."""
    root = os.path.abspath(root or os.path.join(os.path.dirname(__file__), ".."))
    rows = read_table(os.path.join(root, TABLE), read_enums(os.path.join(root, ENUMS)))
    return "\n".join(doc_lines(rows, section))


def gen_docs(rows):
    out = [
        "// Docstrings of the controls, attributes and objective controls objects: each name",
        "// with its type and one line on it (included by controls.cpp).",
        "// " + GENERATED,
    ]
    for section, (heading, _) in DOC_SECTIONS.items():
        text = heading + "\n\n" + "\n".join(doc_lines(rows, section))
        out.append(f"static const char zpy_{section}_doc[] =")
        lines = text.split("\n")
        for i, line in enumerate(lines):
            piece = c_string(line)
            if i + 1 < len(lines):
                piece = piece[:-1] + '\\n"'
            out.append(f"    {piece}" + (";" if i + 1 == len(lines) else ""))
    out.append("")
    return "\n".join(out)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="fail when an output is stale")
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    args = ap.parse_args(argv)
    root = os.path.abspath(args.root)
    try:
        enums = read_enums(os.path.join(root, ENUMS))
        rows = read_table(os.path.join(root, TABLE), enums)
    except TableError as e:
        print(f"gen_params.py: {TABLE}: {e}", file=sys.stderr)
        return 1
    outputs = {OUT_HEADER: gen_header(rows), OUT_PARAMS: gen_params(rows),
               OUT_ENUMS: gen_enummap(rows), OUT_DOCS: gen_docs(rows)}
    stale = []
    for rel, text in outputs.items():
        path = os.path.join(root, rel)
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        stale.append(rel)
        if not args.check:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if args.check and stale:
        print("gen_params.py: stale generated files (run python3 tools/gen_params.py): "
              + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
