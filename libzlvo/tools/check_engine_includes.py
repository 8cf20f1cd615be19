#!/usr/bin/env python3
"""Fails when a libzlvo source outside the HiGHS engine folder includes a HiGHS header.

Only src/engine/highs/ talks to HiGHS; everything else reaches it through the LP engine
interface (src/engine/lp_engine.h). The HiGHS headers are recognised by the entries of
HiGHS's include directories (files by name, folders as a path prefix).

Usage: check_engine_includes.py <libzlvo/src> <stamp file> <HiGHS include dir>...
"""

import os
import re
import sys

ENGINE_DIR = os.path.join("engine", "highs")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def highs_names(include_dirs):
    names = set()
    for d in include_dirs:
        if not os.path.isdir(d):
            continue
        for entry in os.listdir(d):
            full = os.path.join(d, entry)
            names.add(entry + "/" if os.path.isdir(full) else entry)
    return names


def is_highs(path, names):
    return any(path.startswith(n) if n.endswith("/") else path == n for n in names)


def main():
    src, stamp, include_dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = highs_names(include_dirs)
    bad = []
    for root, _, files in os.walk(src):
        rel_root = os.path.relpath(root, src)
        if rel_root == ENGINE_DIR or rel_root.startswith(ENGINE_DIR + os.sep):
            continue
        for f in files:
            rel = os.path.normpath(os.path.join(rel_root, f))
            if not f.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                continue
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                for inc in INCLUDE.findall(fh.read()):
                    if is_highs(inc, names):
                        bad.append(f"{rel}: #include {inc}")
    if bad:
        bad.sort()
        sys.stderr.write(
            "libzlvo: HiGHS headers may only be included under src/engine/highs/ "
            "(use the LP engine interface, src/engine/lp_engine.h):\n  "
            + "\n  ".join(bad) + "\n")
        return 1
    with open(stamp, "w", encoding="utf-8") as fh:
        fh.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
