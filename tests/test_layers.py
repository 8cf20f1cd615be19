"""The layer check of the module's includes: the tree passes, and each kind of upward or
unnamed include fails it."""
import os
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..")
TOOL = os.path.join(ROOT, "tools", "check_layers.py")


def run(tree):
    return subprocess.run([sys.executable, TOOL, str(tree)], capture_output=True, text=True)


def test_module_sources_point_down():
    r = run(os.path.join(ROOT, "src", "_zelvo"))
    assert r.returncode == 0, r.stderr


def make_tree(tmp_path, files):
    for rel, text in files.items():
        path = tmp_path / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return tmp_path


BASE = {
    "include/var.h": "",
    "runtime/env.h": '#include "include/var.h"\n',
    "model/model.h": '#include "runtime/env.h"\n',
    "problem/problem.h": '#include "model/model.h"\n',
    "arrays/arrays.h": '#include "problem/problem.h"\n',
    "methods/solve.cpp": '#include "problem/problem.h"\n',
    "module.cpp": '#include "arrays/arrays.h"\n#include "methods/solve.cpp"\n',
}


def test_downward_tree_passes(tmp_path):
    assert run(make_tree(tmp_path, BASE)).returncode == 0


@pytest.mark.parametrize(
    "rel, text, message",
    [
        ("runtime/bad.cpp", '#include "model/model.h"\n', "'runtime' may not depend on 'model'"),
        ("runtime/bad.cpp", '#include "problem/problem.h"\n', "'runtime' may not depend on 'problem'"),
        ("model/bad.cpp", '#include "problem/problem.h"\n', "'model' may not depend on 'problem'"),
        ("include/bad.h", '#include "runtime/env.h"\n', "'include' may not depend on 'runtime'"),
        ("problem/bad.cpp", '#  include "arrays/arrays.h"\n', "'problem' may not depend on 'arrays'"),
        ("arrays/bad.cpp", '#include "methods/solve.cpp"\n', "'arrays' may not depend on 'methods'"),
        ("model/bad.cpp", '#include "env.h"\n', "name the header by its layer folder"),
        ("model/bad.cpp", '#include "runtime/missing.h"\n', "no such header"),
        ("extra/bad.cpp", "", "not a known layer"),
    ],
)
def test_upward_or_unnamed_include_fails(tmp_path, rel, text, message):
    r = run(make_tree(tmp_path, {**BASE, rel: text}))
    assert r.returncode == 1
    assert message in r.stderr
