#!/usr/bin/env python3
"""Fails when a libzlvo source includes a file of a higher layer of the library.

The library is built in layers, from the ground up; a file may include files of its own layer
and of the layers below it, never of one above. Every folder and top-level file of src/ stands
in exactly one layer; a file this table does not place fails too, so that a new area of the
library chooses its layer when it is added. Includes are the quoted ones that name a file
under src/ (the library's include directory); system and public headers are not layered.

Some files are also kept apart from files of lower layers (APART): they may not reach them,
straight or through the headers they include.

Usage: check_src_layers.py <libzlvo/src>
"""

import os
import re
import sys

# Bottom first. An entry ending in "/" is a folder (with everything under it); any other
# entry is a top-level file, or the stem of one (every extension).
LAYERS = [
    # The parts of a problem, which know nothing of the problem: text helpers, the model
    # store, controls, cut pool, tuner methods, log file and the nonlinear store.
    ("parts", ["text_format", "grow_buffer", "store", "params", "params_table", "model", "cuts/", "tuner/",
               "logfile", "nonlinear/"]),
    # The problem record and its call guards, the environment and message declarations, and
    # what works on the record alone: the general constructs, the file formats' sections.
    ("problem", ["problem_record", "internal", "model_constructs", "file_ext", "files/"]),
    # The callback events the engines raise.
    ("callbacks", ["callbacks/"]),
    # The solve-time reformulation of the model (a model-to-model pass).
    ("reform", ["reform/"]),
    # The engines: the LP engine interface and its HiGHS implementation, the node engine,
    # the SLP solver.
    ("engine", ["engine/"]),
    # The solve orchestration over the engines.
    ("solve", ["solve/"]),
    # The analyses of a problem over the solves (infeasibility, ranging, basis, repair).
    ("analysis", ["analysis/"]),
    # The members of the problem and of the environment that reach the callbacks and the
    # engines, and the C entry points.
    ("top", ["env", "messages", "problem", "problem_model", "problem_nonlinear", "api/"]),
]

# Files kept apart from lower ones: a file of the first list may not reach one of the second,
# straight or through what it includes. Entries as in LAYERS, with a path under src/ allowed.
APART = [
    # The HiGHS session and the model in HiGHS's form know nothing of the problem they solve
    # for: the session takes a settings record and an event sink (callbacks/solve_events.h)
    # that the caller fills and implements over the problem.
    (["engine/highs/highs_session", "engine/highs/highs_model"],
     ["problem_record", "internal", "callbacks/cb_events", "callbacks/problem_events"]),
]

SOURCE_EXT = (".h", ".hpp", ".inc", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def matches(rel, entry):
    """True when the path rel (relative to src/) is the file or under the folder entry names."""
    if entry.endswith("/"):
        return rel.startswith(entry)
    return os.path.splitext(rel)[0] == entry


def layer_of(rel):
    """The layer index of a path relative to src/, or None when the table does not place it."""
    rel = rel.replace(os.sep, "/")
    best, best_len = None, -1
    for i, (_, entries) in enumerate(LAYERS):
        for e in entries:
            if matches(rel, e) and len(e) > best_len:
                best, best_len = i, len(e)
    return best


def kept_apart(includes):
    """The APART breaks: 'file: reaches kept (through a, b)' for each kept file a file reaches.

    includes maps each source (relative to src/) to the sources under src/ it includes."""
    bad = []
    for files, kept in APART:
        for start in sorted(f for f in includes if any(matches(f, e) for e in files)):
            # Breadth first, so that the path told is a shortest one.
            via = {start: None}
            todo = [start]
            while todo:
                cur = todo.pop(0)
                for inc in includes.get(cur, ()):
                    if inc in via:
                        continue
                    via[inc] = cur
                    todo.append(inc)
            for hit in sorted(f for f in via if f != start and any(matches(f, e) for e in kept)):
                chain, cur = [], via[hit]
                while cur != start:
                    chain.append(cur)
                    cur = via[cur]
                through = f" (through {', '.join(reversed(chain))})" if chain else ""
                bad.append(f"{start}: reaches {hit}{through}")
    return bad


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src = sys.argv[1]
    bad, unplaced = [], []
    includes = {}
    for root, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith(SOURCE_EXT):
                continue
            rel = os.path.relpath(os.path.join(root, f), src).replace(os.sep, "/")
            me = layer_of(rel)
            if me is None:
                unplaced.append(rel)
                continue
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                for inc in INCLUDE.findall(fh.read()):
                    if not os.path.isfile(os.path.join(src, inc)):
                        continue
                    includes.setdefault(rel, []).append(inc)
                    other = layer_of(inc)
                    if other is None:
                        continue  # reported as unplaced where it stands
                    if other > me:
                        bad.append(f"{rel} ({LAYERS[me][0]}): #include {inc} ({LAYERS[other][0]})")
    if unplaced:
        print("libzlvo sources in no layer (add them to LAYERS in "
              f"{os.path.basename(__file__)}):")
        for u in sorted(unplaced):
            print(f"  {u}")
    if bad:
        print("libzlvo includes that run up the layers (" +
              " < ".join(name for name, _ in LAYERS) + "):")
        for b in sorted(bad):
            print(f"  {b}")
    apart = kept_apart(includes)
    if apart:
        print("libzlvo sources that reach files kept apart from them (APART in "
              f"{os.path.basename(__file__)}):")
        for a in apart:
            print(f"  {a}")
    return 1 if bad or unplaced or apart else 0


if __name__ == "__main__":
    sys.exit(main())
