#!/usr/bin/env python3
"""Writes the trampolines of the 86 callback kinds and their registration table.

The kinds are one table, src/_zelvo/callbacks/kinds.py (number, word, method stem, the
solver's callback arguments, return convention, Python arguments, result rule and message
texts). From it this program writes src/_zelvo/callbacks/generated_trampolines.cpp: one
trampoline per kind on the frame of callbacks/frame.h, and the table through which the
registry adds and withdraws a kind with the solver. The deprecated kinds 40-85 (LEGACY_KINDS
of the same table) get trampolines wrapper_legacy_<word> on the same frame with their own
lenient result rules; their addcb/setcb/removecb methods are rows of
src/_zelvo/legacy/tables/callbacks.py. The add<Kind>Callback and
remove<Kind>Callback methods are rows built from the same table
(src/_zelvo/methods/tables/problem_callbacks.py, written out by tools/gen_methods.py).

The solver library's own lists of the 40 current kinds come from the same rows:
libzlvo/src/callbacks/cb_kinds.h (the X-macro of number, word and node-engine flag behind the
registration functions and the engine choice) and, between marks in libzlvo/include/zlvo.h
(which stays a header that stands alone), the callback types ZLVOcb_<word> and the
declarations of ZLVOaddcb<word> / ZLVOremovecb<word>.

Usage: gen_callbacks.py [--check]
"""

import os
import runpy
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS_PY = os.path.join(ROOT, "src", "_zelvo", "callbacks", "kinds.py")
OUT = os.path.join(ROOT, "src", "_zelvo", "callbacks", "generated_trampolines.cpp")
CB_KINDS_H = os.path.join(ROOT, "libzlvo", "src", "callbacks", "cb_kinds.h")
ZLVO_H = os.path.join(ROOT, "libzlvo", "include", "zlvo.h")
COLUMNS = 100  # the column limit of the project's .clang-format
# The sections of zlvo.h written here: (name, what the section holds).
SECTIONS = {"types": "the callback type of each current kind",
            "registration": "the registration functions of each current kind"}


def begin_mark(section):
    return f"/* BEGIN {section}: written by tools/gen_callbacks.py from the kind table */"


def end_mark(section):
    return f"/* END {section} */"


def c_str(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


RETURN_TYPE = {"void": "void", "status": "int", "value": "int", "zero": "int"}


def py_arg(spec, cargs):
    how, name = spec.split(":")
    assert name in [n for _, n in cargs], (spec, cargs)
    return {
        "int": f"PyLong_FromLong({name})",
        "double": f"PyFloat_FromDouble({name})",
        "str": f"zpy::cb::fromText({name})",
        "current_int": f"PyLong_FromLong(*{name})",
        "current_double": f"PyFloat_FromDouble(*{name})",
        "view": f"f.secondView({name})",
        "branchobj": f"f.branchObject({name})",
        "object": f"zpy::cb::fromObject({name})",
    }[how]


def rule_call(k, ns):
    rule = k["rule"]
    word = k["word"]
    names = [n for _, n in k["cargs"]]
    if rule[0] == "none":
        return f"zpy::cb::ruleNone(res, {c_str(ns['NONE_WARNING'].format(word))})"
    if rule[0] == "int":
        return f"zpy::cb::ruleInt(res, {c_str(rule[1])}, &value)"
    if rule[0] == "int_into":
        return f"zpy::cb::ruleIntInto(res, {c_str(rule[2])}, {rule[1]}, false)"
    if rule[0] == "int_into_zero":
        return f"zpy::cb::ruleIntInto(res, {c_str(rule[2])}, {rule[1]}, true)"
    if rule[0] == "preintsol":
        m = ns["PREINTSOL"]
        return (f"zpy::cb::rulePair(res, {c_str(m['tuple'])}, reject, {c_str(m['reject'])}, "
                f"cutoff, {c_str(m['cutoff'])}, false)")
    if rule[0] == "slpdrcol":
        m = ns["SLPDRCOL"]
        return (f"zpy::cb::rulePair(res, {c_str(m['tuple'])}, &value, {c_str(m['result'])}, "
                f"newvalue, {c_str(m['value'])}, true)")
    if rule[0] == "gapnotify":
        m = ns["GAPNOTIFY"]
        targets = ", ".join(names)
        msgs = ", ".join(c_str(m["item"].format(n)) for n in names)
        return (f"zpy::cb::ruleNumbers(res, {c_str(m['tuple'])}, {{{targets}}}, "
                f"{{{msgs}}})")
    if rule[0] == "branchobj":
        return f"f.takeBranchObject(res, {c_str(ns['BRANCHOBJ'])}, newobject)"
    raise ValueError(f"{word}: unknown rule {rule!r}")


def trampoline(k, ns):
    word, conv = k["word"], k["convention"]
    params = "".join(f", {t}{'' if t.endswith('*') else ' '}{n}" for t, n in k["cargs"])
    args = ", ".join(py_arg(a, k["cargs"]) for a in k["pyargs"])
    lines = [f"{RETURN_TYPE[conv]} wrapper_{word}(ZLVOprob prob, void *entry{params}) {{"]
    # mipthread stops the main search, not the worker's problem.
    lines.append(f'    zpy::cb::Frame f(prob, entry, "{word} callback");')
    if conv == "value" or k["rule"][0] == "slpdrcol":
        lines.append("    int value = 0;")
    lines.append("    if (f.begin()) {")
    lines.append(f"        PyObject *res = f.call({{{args}}});")
    lines.append(f"        if (!res || {rule_call(k, ns)} != 0) f.fail();")
    lines.append("        Py_XDECREF(res);")
    lines.append("    }")
    if conv == "void":
        lines.append("    f.end();")
    elif conv == "status":
        lines.append("    return f.end() ? 0 : 1;")
    elif conv == "value":
        lines.append("    return f.end() ? value : 0;")
    else:
        lines.append("    f.end();")
        lines.append("    return 0;")
    lines.append("}")
    return "\n".join(lines)


def legacy_rule(k):
    rule = k["rule"]
    names = [n for _, n in k["cargs"]]
    if rule[0] == "slot":
        return "zpy::cb::legacySlot(res, &value)"
    if rule[0] == "ignore":
        return "0"
    if rule[0] == "truth":
        return "zpy::cb::legacyTruth(res, &value)"
    if rule[0] in ("int", "int_or_none"):
        fn = "legacyInt" if rule[0] == "int" else "legacyIntOrNone"
        return f"zpy::cb::{fn}(res, &value, {rule[1]}, {c_str(rule[2])})"
    if rule[0] == "number":
        return f"zpy::cb::legacyNumber(res, &value, newval, {rule[1]}, {c_str(rule[2])})"
    if rule[0] == "gapnotify":
        return f"zpy::cb::legacyNumbers(res, {c_str(rule[1])}, {{{', '.join(names)}}})"
    if rule[0] == "preintsol":
        return f"zpy::cb::legacyPair(res, {c_str(rule[1])}, reject, cutoff)"
    if rule[0] == "branchobj":
        return f"f.takeBranchObject(res, {c_str(rule[1])}, {c_str(rule[2])}, newobject)"
    raise ValueError(f"{k['word']}: unknown rule {rule!r}")


def legacy_trampoline(k):
    word, slot = k["word"], k["slot"]
    handle = "ZSLPprob slp" if k["layer"] == "slp" else "ZLVOprob prob"
    params = "".join(f", {t}{'' if t.endswith('*') else ' '}{n}" for t, n in k["cargs"])
    args = ", ".join(py_arg(a, k["cargs"]) for a in k["pyargs"])
    ret = "int" if k["returns"] == "int" else "void"
    lines = [f"{ret} wrapper_legacy_{word}({handle}, void *entry{params}) {{"]
    lines.append(f'    zpy::cb::Frame f({handle.split()[1]}, entry, "{k["text"]} callback");')
    if slot == "local" or slot is None:
        lines.append("    int value = 0;")
    else:
        lines.append(f"    int value = {slot} ? *{slot} : 0;")
    if k["rule"][0] == "preintsol":
        lines.append("    const double cutoffOnEntry = *cutoff;")
    lines.append("    if (f.begin()) {")
    lines.append(f"        PyObject *res = f.call({{{args}}});")
    lines.append(f"        if (!res || {legacy_rule(k)} != 0) f.fail();")
    lines.append("        Py_XDECREF(res);")
    lines.append("    }")
    fail = "1" if k["rule"] == ("slot", 2) else k["fail"]
    lines.append("    const bool ok = f.end();")
    if k["rule"][0] == "preintsol":
        lines.append("    if (!ok) *reject = 1, *cutoff = cutoffOnEntry;")
    elif fail != "value" and k["ok"] == "value":
        lines.append(f"    if (!ok) value = {fail};")
    if slot not in (None, "local"):
        lines.append(f"    if ({slot}) *{slot} = value;")
    if ret == "void":
        lines.append("    (void)value, (void)ok;")
    elif k["ok"] == "value":
        lines.append("    return value;")
    else:
        lines.append(f"    return ok ? {k['ok']} : {fail};")
    lines.append("}")
    return "\n".join(lines)


def legacy_registration(k):
    """Through the gateway, as the current kinds: a problem under solve refuses with the busy
    error, never with a code and no exception."""
    w, lib = k["word"], k["lib"]
    out = [f"int add_legacy_{w}(const problem_s *p, PyObject *entry, int priority) {{"]
    if k["layer"] == "slp":
        out.append("    if (!p->slpprob) return zpy::cb::noNonlinearHandle();")
        out.append(f'    return zlvoapi::CallLib(ZSLPsetcb{lib}, "ZSLPsetcb{lib}", p, '
                   f"wrapper_legacy_{w},")
    else:
        out.append(f'    return zlvoapi::CallLib(ZLVOaddcb{lib}, "ZLVOaddcb{lib}", p, '
                   f"wrapper_legacy_{w},")
    out.append("                            static_cast<void *>(entry), priority);")
    out.append("}")
    if k["layer"] == "solver":
        out.append(f"int remove_legacy_{w}(const problem_s *p, PyObject *entry) {{")
        out.append(f'    return zlvoapi::CallLib(ZLVOremovecb{lib}, "ZLVOremovecb{lib}", p, '
                   f"wrapper_legacy_{w},")
        out.append("                            static_cast<void *>(entry));")
        out.append("}")
    return out


def generate():
    ns = runpy.run_path(KINDS_PY)
    kinds = ns["KINDS"]
    legacy = ns["LEGACY_KINDS"]
    assert [k["value"] for k in kinds + legacy] == list(range(len(kinds) + len(legacy)))
    out = [
        "// Generated by tools/gen_callbacks.py from callbacks/kinds.py: do not edit.",
        "#include \"callbacks/frame.h\"",
        "#include \"callbacks/registry.h\"",
        "#include \"problem/gateway.h\"",
        "#include \"runtime/env.h\"",
        "",
        "namespace {",
        "",
    ]
    for k in kinds:
        out.append(trampoline(k, ns))
        out.append("")
    for k in kinds:
        w = k["word"]
        out.append(f"int add_{w}(const problem_s *p, PyObject *entry, int priority) {{")
        out.append(f'    return zlvoapi::CallLib(ZLVOaddcb{w}, "ZLVOaddcb{w}", p, wrapper_{w},')
        out.append("                            static_cast<void *>(entry), priority);")
        out.append("}")
        out.append(f"int remove_{w}(const problem_s *p, PyObject *entry) {{")
        out.append(f'    return zlvoapi::CallLib(ZLVOremovecb{w}, "ZLVOremovecb{w}", p, '
                   f"wrapper_{w},")
        out.append("                            static_cast<void *>(entry));")
        out.append("}")
    for k in legacy:
        out.append(legacy_trampoline(k))
        out.append("")
        out.extend(legacy_registration(k))
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"const zpy::cb::KindInfo zpy_cbKinds[zpy::cb::kNumKinds] = {{")
    for k in kinds:
        w = k["word"]
        out.append(f'    {{"{w}", add_{w}, remove_{w}, false}},')
    for k in legacy:
        w = k["word"]
        remove = f"remove_legacy_{w}" if k["layer"] == "solver" else "nullptr"
        slp = "true" if k["layer"] == "slp" else "false"
        out.append(f'    {{"{k["text"]}", add_legacy_{w}, {remove}, {slp}}},')
    out.append("};")
    out.append("")
    return "\n".join(out)


def c_params(cargs):
    return "".join(f", {t}{'' if t.endswith('*') else ' '}{n}" for t, n in cargs)


def wrap_c(line, limit=COLUMNS, align=None):
    """A declaration broken after its last comma that leaves the head within the limit, the
    rest aligned after the opening parenthesis of the parameters (as clang-format does)."""
    if len(line) <= limit:
        return [line]
    if align is None:
        align = line.index("(", line.index("(") + 1) + 1 if line.startswith("typedef") else \
            line.index("(") + 1
    cut = line.rfind(", ", 0, limit)
    if cut < align:
        return [line]
    return [line[:cut + 1]] + wrap_c(" " * align + line[cut + 2:], limit, align)


def align_comments(lines, limit=COLUMNS):
    """Trailing comments of consecutive lines start in one column (as clang-format aligns
    them), where that column keeps every line of the run within the limit."""
    out, run = [], []

    def flush():
        if run:
            width = max(len(code) for code, _ in run)
            fits = all(width + 1 + len(c) <= limit for _, c in run)
            out.extend(code.ljust(width) + " " + c if fits else code + " " + c
                       for code, c in run)
            run.clear()

    for line in lines:
        if line.endswith("*/") and " /* " in line:
            code, _, comment = line.rpartition(" /* ")
            run.append((code, "/* " + comment))
        else:
            flush()
            out.append(line)
    flush()
    return out


def c_type(t):
    # The header is C: the branching entity is named by its struct tag.
    return "struct " + t if t.startswith("zo_user_branch_entity_s") else t


def kind_types(kinds):
    out = []
    for k in kinds:
        ret = "void" if k["convention"] == "void" else "int"
        cargs = [(c_type(t), n) for t, n in k["cargs"]]
        decl = (f"typedef {ret} (*ZLVOcb_{k['word']})(ZLVOprob, void *{c_params(cargs)});"
                f" /* kind {k['value']} */")
        out += wrap_c(decl)
    return align_comments(out)


def kind_registrations(kinds):
    out = []
    for k in kinds:
        w = k["word"]
        out += wrap_c(f"ZLVO_API int ZLVOaddcb{w}(ZLVOprob prob, ZLVOcb_{w} fn, void *user, "
                      "int priority);")
        out += wrap_c(f"ZLVO_API int ZLVOremovecb{w}(ZLVOprob prob, ZLVOcb_{w} fn, void *user);")
    return out


def generate_cb_kinds(kinds):
    width = max(len(f"    X({k['value']}, {k['word']}, false)") for k in kinds) + 1
    rows = [f"    X({k['value']}, {k['word']}, {'true' if k['node'] else 'false'})"
            for k in kinds]
    rows = [r.ljust(width) + "\\" for r in rows[:-1]] + [rows[-1]]
    head = "#define ZLVO_CB_KINDS(X)"
    return "\n".join([
        "// Generated by tools/gen_callbacks.py from src/_zelvo/callbacks/kinds.py; do not edit.",
        "//",
        f"// The {len(kinds)} per-problem callback kinds: number, name (as in ZLVOaddcb<name>) and "
        "whether",
        "// the kind is raised by the node engine (its registration sends MIP solves there).",
        "//",
        "// One table drives the registration functions (api_callbacks.cpp) and the engine choice",
        "// (callbacks/cb_events.cpp); the number is the index into zo_prob_struct::cbs.",
        "#pragma once",
        "",
        "// X(number, name, node_level)",
        head.ljust(width) + "\\",
    ] + rows + [
        "",
        "namespace zlvo {",
        "",
        "enum CbKind : int {",
        "#define ZLVO_CB_ENUM(n, name, node) kCb_##name = n,",
        "    ZLVO_CB_KINDS(ZLVO_CB_ENUM)",
        "#undef ZLVO_CB_ENUM",
        "};",
        "",
        "}  // namespace zlvo",
        "",
    ])


def replace_section(text, section, lines):
    begin, end = begin_mark(section), end_mark(section)
    if text.count(begin) != 1 or text.count(end) != 1:
        raise ValueError(f"zlvo.h: the marks of section {section!r} must stand once each")
    i = text.index(begin) + len(begin)
    j = text.index(end)
    return text[:i] + "\n" + "\n".join(lines) + "\n" + text[j:]


def generate_zlvo_h(kinds, text):
    text = replace_section(text, "types", kind_types(kinds))
    return replace_section(text, "registration", kind_registrations(kinds))


def outputs():
    ns = runpy.run_path(KINDS_PY)
    with open(ZLVO_H, encoding="utf-8") as f:
        header = f.read()
    return {OUT: generate(), CB_KINDS_H: generate_cb_kinds(ns["KINDS"]),
            ZLVO_H: generate_zlvo_h(ns["KINDS"], header)}


def main():
    stale = []
    for path, text in outputs().items():
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if "--check" in sys.argv[1:]:
            stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for path in stale:
        print(f"{os.path.relpath(path, ROOT)} is out of date: run tools/gen_callbacks.py")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
