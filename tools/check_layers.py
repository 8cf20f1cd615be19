#!/usr/bin/env python3
"""Fails when a source of the extension module includes a header of a layer above its own.

The module's folders form layers that point one way:

    include (shared records) <- runtime <- sort <- model <- problem <- frame (the entry-point
        frame of the method families) <- methods, callbacks, arrays, legacy
        <- module.cpp (start-up, the top)

A file may include headers of its own folder and of any layer below it; the folders of one
layer (methods, callbacks, arrays, legacy) do not include each other. Every quoted include
names its folder ("model/model.h") and must exist. Usage: check_layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

RANKS = {
    "include": 0,
    "runtime": 1,
    "sort": 2,
    "model": 3,
    "problem": 4,
    "frame": 5,
    "methods": 6,
    "callbacks": 6,
    "arrays": 6,
    "legacy": 6,
}
TOP_RANK = 7  # files directly in the module's folder
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(rel):
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else ""


def check(root):
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            here = layer_of(rel)
            if here and here not in RANKS:
                problems.append(f"{rel}: folder {here!r} is not a known layer")
                continue
            rank = RANKS.get(here, TOP_RANK)
            with open(path, encoding="utf-8") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    where = f"{rel}:{lineno}: includes {target!r}"
                    there = layer_of(target)
                    if there not in RANKS:
                        problems.append(f"{where}: name the header by its layer folder")
                    elif not os.path.isfile(os.path.join(root, target)):
                        problems.append(f"{where}: no such header")
                    elif there != here and RANKS[there] >= rank:
                        problems.append(
                            f"{where}: layer {here or 'module'!r} may not depend on {there!r}")
    return problems


def main(argv):
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "_zelvo")
    root = os.path.normpath(argv[1] if len(argv) > 1 else default)
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer direction",
              file=sys.stderr)
        return 1
    print("check_layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
