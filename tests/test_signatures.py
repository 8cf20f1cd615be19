"""Every public callable of the package shows its parameters to inspect, help() and IDEs: the
generated methods and module functions (deprecated names included) and the hand-written
methods of the other classes."""

import inspect

import pytest

import zelvo
import zelvo._zelvo


def public_callables():
    seen = set()
    for module in (zelvo, zelvo._zelvo):
        for name in dir(module):
            obj = getattr(module, name)
            if name.startswith("_") or inspect.ismodule(obj):
                continue
            if not isinstance(obj, type):
                if callable(obj):
                    yield f"{module.__name__}.{name}", obj
                continue
            if obj in seen:
                continue
            seen.add(obj)
            for attr in dir(obj):
                # What a class inherits from the interpreter's own types is theirs to describe.
                if attr.startswith("_") or any(attr in vars(base) for base in obj.__mro__
                                               if base.__module__ == "builtins"):
                    continue
                value = getattr(obj, attr, None)
                if callable(value) and not isinstance(value, type):
                    yield f"{obj.__name__}.{attr}", value


def test_every_public_callable_has_a_signature():
    failed, count = [], 0
    for name, obj in public_callables():
        count += 1
        try:
            inspect.signature(obj)
        except (TypeError, ValueError) as e:
            failed.append(f"{name}: {e}")
    assert count > 700
    assert failed == []


@pytest.mark.parametrize("get, shown", [
    (lambda: zelvo.problem.chgObjSense, "(self, /, objsense)"),
    (lambda: zelvo.problem().chgObjSense, "(objsense)"),
    # A default the method computes when it runs (the last column) is shown as None.
    (lambda: zelvo.problem().getLB, "(first=0, last=None)"),
    (lambda: zelvo.problem().addVariable,
     "(name=None, lb=0, ub=1e+20, threshold=1, vartype=0)"),
    # Deprecated names, generated and hand-written, show theirs too.
    (lambda: zelvo.problem().chgobjsense, "(objsense)"),
    (lambda: zelvo.branchobj.addbounds, "(self, /, branch, bndtype, colind, bndval)"),
    (lambda: zelvo.var.getSolution, "(self, /)"),
    (lambda: zelvo.problem().getDuals, "(*items)"),
])
def test_signatures_read_as_the_methods_take_their_arguments(get, shown):
    assert str(inspect.signature(get())) == shown


def test_the_stub_declares_every_public_class_and_name_of_the_core():
    import ast
    import pathlib

    stub = pathlib.Path(__file__).resolve().parents[1] / "src" / "zelvo" / "_zelvo.pyi"
    tree = ast.parse(stub.read_text())
    declared = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    declared |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    core = {n for n in dir(zelvo._zelvo) if not n.startswith("__")}
    assert core - declared == set()
