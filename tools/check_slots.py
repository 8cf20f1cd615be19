#!/usr/bin/env python3
"""Fails when a type slot of the extension module is filled without the slot barrier.

Python calls a type's slots (tp_repr, tp_getattro, number and mapping operators, getters and
setters...) directly; a C++ exception leaving one ends the interpreter. Every slot is
therefore given as ZPY_SLOT(fn) (runtime/zelvo.h), which turns whatever fn throws into the
pending Python error. This check reads the module's sources and fails on any slot that is
filled in another way:

- an assignment to a function slot of a type (`t.tp_repr = ...`) or of a number, mapping or
  sequence table (`n.nb_add = ...`);
- an item of a brace-initialised number, mapping or sequence table;
- a getter or setter of a PyGetSetDef table, where the getset adapters zpy_getter/zpy_setter
  (themselves defined through ZPY_SLOT, which is checked too) also count;
- a PyType_Slot table (the module builds its types statically; such a table would escape the
  checks above).

Usage: check_slots.py [src/_zelvo]
"""

import os
import re
import sys

# Fields of a type object that hold data, not functions.
DATA_FIELDS = {
    "flags", "doc", "basicsize", "itemsize", "members", "methods", "getset", "weaklistoffset",
    "dictoffset", "base", "as_number", "as_mapping", "as_sequence", "as_buffer", "name",
    "as_async", "dict", "bases", "mro", "vectorcall_offset",
}
GETSET_ADAPTERS = ("zpy_getter<", "zpy_setter<")
ASSIGN = re.compile(r"\b[\w\]\[.>-]+\.(tp|nb|mp|sq)_(\w+)\s*=\s*([^;]+);")
TABLE = re.compile(r"\bPy(Number|Mapping|Sequence)Methods\s+\w+\s*=\s*\{(.*?)\};", re.S)
GETSET = re.compile(r"\bPyGetSetDef\s+\w+\s*\[\s*\]\s*=\s*\{(.*?)\};", re.S)


def split_top(text):
    """Items of an initializer list, split at commas outside brackets and strings."""
    items, depth, cur, i = [], 0, [], 0
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "({<[":
            depth += 1
        elif c in ")}>]":
            depth -= 1
        if c == "," and depth == 0:
            items.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
        i += 1
    if "".join(cur).strip():
        items.append("".join(cur).strip())
    return items


def guarded(value, adapters=()):
    value = value.strip()
    return (value in ("nullptr", "0", "NULL") or value.startswith("ZPY_SLOT(")
            or value.startswith(adapters))


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def check_file(path, text, problems):
    code = strip_comments(text)
    for m in ASSIGN.finditer(code):
        kind, field, value = m.group(1), m.group(2), m.group(3)
        if kind == "tp" and field in DATA_FIELDS:
            continue
        if not guarded(value):
            problems.append(f"{path}: {kind}_{field} = {value.strip()} is not behind ZPY_SLOT")
    for m in TABLE.finditer(code):
        for item in split_top(m.group(2)):
            value = item.split("=", 1)[1] if item.startswith(".") else item
            if not guarded(value):
                problems.append(f"{path}: Py{m.group(1)}Methods item {item} is not behind "
                                "ZPY_SLOT")
    for m in GETSET.finditer(code):
        for entry in re.findall(r"\{([^{}]*)\}", m.group(1)):
            items = split_top(entry)
            for value in items[1:3]:
                if not guarded(value, GETSET_ADAPTERS):
                    problems.append(f"{path}: getset entry {items[0]} has {value}, not behind "
                                    "ZPY_SLOT")
    if "PyType_Slot" in code:
        problems.append(f"{path}: PyType_Slot table (slots must be filled as ZPY_SLOT(fn))")
    if re.search(r"constexpr\s+(getter|setter)\s+zpy_(getter|setter)\b", code):
        for adapter in ("getter", "setter"):
            definition = re.search(
                rf"constexpr\s+{adapter}\s+zpy_{adapter}\s*=\s*([^;]+);", code)
            if not definition or not guarded(definition.group(1)):
                problems.append(f"{path}: zpy_{adapter} is not defined through ZPY_SLOT")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "_zelvo")
    problems, seen_adapters = [], False
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            seen_adapters = seen_adapters or "constexpr getter zpy_getter" in text
            check_file(os.path.relpath(path, root), text, problems)
    if not seen_adapters:
        problems.append("the getset adapters zpy_getter/zpy_setter were not found")
    for p in problems:
        print(p)
    if problems:
        print(f"check_slots: {len(problems)} slot(s) without the barrier", file=sys.stderr)
        return 1
    print("check_slots: every type slot is behind ZPY_SLOT")
    return 0


if __name__ == "__main__":
    sys.exit(main())
