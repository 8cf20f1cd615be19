"""The control and attribute table as the package sees it, the generator that writes it into
the library and the module, and the one version of package, module and library."""

import enum
import importlib.metadata
import pathlib
import re
import shutil
import subprocess
import sys
import warnings

import pytest

import zelvo
from zelvo import enums

ROOT = pathlib.Path(__file__).resolve().parents[1]
TABLE = ROOT / "libzlvo" / "params" / "params.tsv"
GENERATOR = ROOT / "tools" / "gen_params.py"
PLACEHOLDER = re.compile(r"^ctl[0-9]+$")


def table_rows():
    rows = []
    for line in TABLE.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        ident, name, kind, lst, _lo, _hi, _default, enum, _macro, doc = line.split("\t")
        rows.append({"id": int(ident), "name": None if name == "-" else name, "kind": kind,
                     "list": lst, "enum": None if enum == "-" else enum, "doc": doc})
    return rows


LISTED_CONTROLS = [r for r in table_rows() if r["list"] != "none" and r["kind"].endswith("_ctl")]
ENUM_CONTROLS = [r for r in LISTED_CONTROLS if r["enum"]]


def test_listed_controls_are_the_named_rows_of_the_table(prob):
    names = set(prob.getControl())
    assert not [n for n in names if PLACEHOLDER.match(n) or not re.match(r"^[a-z0-9_]+$", n)]
    assert names == {r["name"] for r in LISTED_CONTROLS}
    # Ids the table keeps without a name are nowhere to be found.
    with pytest.raises(zelvo.InterfaceError, match="Unknown control ID 8044"):
        prob.getControl(8044)


@pytest.mark.parametrize("row", LISTED_CONTROLS, ids=lambda r: r["name"])
def test_every_control_round_trips_by_name_and_id(prob, row):
    name, ident = row["name"], row["id"]
    value = prob.getControl(name)
    prob.setControl(name, value)
    prob.setControl({name.upper(): value})
    assert prob.getControl(name) == value
    assert prob.getControl(name.upper()) == value
    assert prob.getControl(ident) == value
    assert getattr(prob.controls, name) == value
    assert prob.getControl([name, ident]) == {name: value, ident: value}


@pytest.mark.parametrize("row", ENUM_CONTROLS, ids=lambda r: r["name"])
def test_enumerated_controls_take_exactly_the_values_of_their_class(prob, row):
    cls = getattr(enums, row["enum"])
    name = row["name"]
    assert isinstance(prob.getControl(name), cls)
    if issubclass(cls, enum.IntFlag):
        mask = 0
        for m in cls:
            mask |= m.value
        good, bad = [0, mask] + [m.value for m in cls], [-1, mask + 1]
    else:
        values = [m.value for m in cls]
        good, bad = values, [min(values) - 1, max(values) + 1]
    for v in good:
        prob.setControl(name, v)
        got = prob.getControl(name)
        assert got == v and isinstance(got, cls)
    before = prob.getControl(name)
    for v in bad:
        with pytest.raises(zelvo.SolverError):
            prob.setControl(name, v)
        assert prob.getControl(name) == before


def test_package_module_and_library_report_one_version(prob):
    text = (ROOT / "pyproject.toml").read_text()
    want = re.search(r'^version = "([0-9.]+)"$', text, re.M).group(1)
    assert zelvo.__version__ == zelvo.getVersion() == want
    assert importlib.metadata.version("zelvo") == want
    assert zelvo.getVersionNumbers() == tuple(int(part) for part in want.split("."))
    assert prob.getAttrib("version") == want
    assert want in zelvo.getBanner()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        assert zelvo.getversion() == want


# ----------------------------------------------------------------- the generator

def test_every_name_is_described_where_users_look(prob):
    """help() of the controls and attributes objects and the docstrings of getControlInfo and
    getAttribInfo name every control and attribute with its line of the table."""
    rows = {r["name"]: r for r in table_rows() if r["name"]}
    assert all(r["doc"] not in ("", "-") for r in rows.values())
    places = [
        (set(prob.getControl()), type(prob.controls).__doc__, prob.getControlInfo.__doc__),
        ({r["name"] for r in rows.values() if r["kind"].endswith("_attr") and
          r["kind"] != "ptr_attr" and r["list"] != "none"},
         type(prob.attributes).__doc__, prob.getAttribInfo.__doc__),
    ]
    for names, *docs in places:
        assert names
        for doc in docs:
            for name in names:
                assert f"\n{name} (" in doc and rows[name]["doc"] in doc, name
    for name in ("priority", "weight", "abstol", "reltol", "rhs"):
        assert f"\n{name} (" in type(prob.objcontrols).__doc__
        assert rows[name]["doc"] in prob.getControlInfo.__doc__
    assert "feastol (float): " in pydoc_text(prob.controls)
    assert "right-hand side minus" in prob.getSlacks.__doc__


def pydoc_text(obj):
    import pydoc
    return pydoc.render_doc(obj, renderer=pydoc.plaintext)


OUTPUTS = ["libzlvo/include/zlvo_ids.h", "libzlvo/src/params_table.inc",
           "src/_zelvo/runtime/enumtable.inc", "src/_zelvo/problem/paramdocs.inc"]


def run_generator(root, *args):
    return subprocess.run([sys.executable, str(GENERATOR), "--root", str(root), *args],
                          capture_output=True, text=True, timeout=60)


@pytest.fixture
def tree(tmp_path):
    """A copy of the generator's inputs and committed outputs."""
    for rel in ["libzlvo/params/params.tsv", "src/zelvo/enums.py"] + OUTPUTS:
        (tmp_path / rel).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / rel, tmp_path / rel)
    return tmp_path


def edit_table(root, old, new):
    path = root / "libzlvo" / "params" / "params.tsv"
    text = path.read_text()
    assert old in text
    path.write_text(text.replace(old, new, 1))


def test_committed_outputs_are_current():
    r = run_generator(ROOT, "--check")
    assert r.returncode == 0, r.stderr


def test_check_names_stale_outputs_and_generation_updates_them(tree):
    edit_table(tree, "8002\tlplogfreq\tint_ctl\tmain\t1\tint32max\t100",
               "8002\tlplogfreq\tint_ctl\tmain\t1\tint32max\t50")
    r = run_generator(tree, "--check")
    assert r.returncode == 1
    assert "libzlvo/src/params_table.inc" in r.stderr and "zlvo_ids.h" not in r.stderr
    assert run_generator(tree).returncode == 0
    assert run_generator(tree, "--check").returncode == 0
    assert '"lplogfreq", PType::Int, true, PList::Main, 1, 2147483647, 50,' in (
        tree / "libzlvo/src/params_table.inc").read_text()
    # The domain of an enumerated control follows its class in zelvo.enums.
    enums_py = tree / "src/zelvo/enums.py"
    enums_py.write_text(enums_py.read_text().replace("    BARRIER = 2\n    NETWORK = 3\n",
                                                     "    BARRIER = 2\n"))
    assert run_generator(tree, "--check").returncode == 1
    assert run_generator(tree).returncode == 0
    assert '"defaultalg", PType::Int, true, PList::Main, -1, 2, -1,' in (
        tree / "libzlvo/src/params_table.inc").read_text()


@pytest.mark.parametrize("old, new, message", [
    ("8011\tpresolve\t", "8011\tctl8011\t", "placeholder"),
    ("8011\tpresolve\tint_ctl\tmain\t-\t-", "8011\tpresolve\tint_ctl\tmain\t0\t1", "its class"),
    ("8011\tpresolve\tint_ctl\tmain\t-\t-\t1\t", "8011\tpresolve\tint_ctl\tmain\t-\t-\t5\t",
     "outside"),
    ("\tPresolve\t", "\tNoSuchClass\t", "NoSuchClass"),
    ("8013\tpricing\t", "8013\tpresolve\t", "also on line"),
    ("8044\t-\tint_ctl\tnone", "8044\t-\tint_ctl\tmain", "needs a name"),
    ("7001\tfeastol\tdbl_ctl", "9001\tfeastol\tdbl_ctl", "no id range"),
    ("1001\trows\tint_attr", "1001\trows\tdbl_attr", "cannot have id"),
    ("\t-\tRows of the problem.", "\t-\t-", "one-line doc"),
])
def test_table_faults_are_refused_and_nothing_written(tree, old, new, message):
    before = {rel: (tree / rel).read_text() for rel in OUTPUTS}
    edit_table(tree, old, new)
    r = run_generator(tree)
    assert r.returncode == 1
    assert message in r.stderr
    assert {rel: (tree / rel).read_text() for rel in OUTPUTS} == before
