"""The minimal tuner: it tries each control setting of its method, keeps the fastest one
that reaches the same optimum and leaves the problem's controls at it; method files round
trip and bad ones are refused."""
import pathlib

import pytest

import zelvo

DATA = pathlib.Path(__file__).parent / "data"
AFIRO = -464.75314286


def afiro():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.readProb(str(DATA / "afiro.mps"))
    return p


def write(path, text):
    path.write_text(text)
    return str(path)


DEFAULT_METHOD = ["-", "defaultalg=0", "defaultalg=1", "defaultalg=2", "presolve=0"]


def test_tune_keeps_the_optimum_and_a_setting_of_its_method(tmp_path):
    p = afiro()
    log = tmp_path / "tune.log"
    p.setLogFile(str(log))
    p.tune()
    assert p.attributes.lpobjval == pytest.approx(AFIRO, rel=1e-9)
    text = log.read_text()
    for k, setting in enumerate(DEFAULT_METHOD, 1):
        assert f"Tuner: setting {k} ({setting})" in text
    best = text.split("Tuner: best setting ")[1].split("(")[1].split(")")[0]
    assert best in DEFAULT_METHOD
    expect = {"defaultalg": -1, "presolve": 1}
    if best != "-":
        name, value = best.split("=")
        expect[name] = int(value)
    assert p.controls.defaultalg == expect["defaultalg"]
    assert p.controls.presolve == expect["presolve"]


def test_a_loaded_method_is_the_one_tried(tmp_path):
    p = afiro()
    p.tunerReadMethod(write(tmp_path / "m.txt", "# one setting\npresolve=0 feastol=1e-7\n"))
    p.tune("l")
    assert p.controls.presolve == 0 and p.controls.feastol == 1e-7
    assert p.attributes.lpobjval == pytest.approx(AFIRO, rel=1e-9)
    p.tunerWriteMethod(str(tmp_path / "back.txt"))
    assert (tmp_path / "back.txt").read_text().splitlines()[1:] == ["presolve=0 feastol=1e-07"]


def test_method_files_round_trip(tmp_path):
    p = afiro()
    first = tmp_path / "first.txt"
    p.tunerWriteMethod(str(first))
    assert first.read_text().splitlines()[1:] == DEFAULT_METHOD
    q = afiro()
    q.tunerReadMethod(str(first))
    q.tunerWriteMethod(str(tmp_path / "second.txt"))
    assert (tmp_path / "second.txt").read_text() == first.read_text()
    log = tmp_path / "out.log"
    q.setLogFile(str(log))
    q.tunerWriteMethod("stdout")
    assert log.read_text().splitlines() == DEFAULT_METHOD


@pytest.mark.parametrize("text, match", [
    ("", "no setting"), ("nosuch=1\n", "line 1: \"nosuch\" is no integer or double control"),
    ("-\nfeastol=abc\n", "line 2: \"abc\" is not a number"), ("feastol=5\n", "outside"),
    ("presolve\n", "is not name=value"), ("objval=1\n", "no integer or double control"),
    ("mpsobjname=x\n", "no integer or double control"), ("presolve=0.5\n", "out of range"),
])
def test_bad_method_files_are_refused_and_keep_the_method(tmp_path, text, match):
    p = afiro()
    with pytest.raises(zelvo.SolverError, match=match):
        p.tunerReadMethod(write(tmp_path / "bad.txt", text))
    p.tunerWriteMethod(str(tmp_path / "kept.txt"))
    assert (tmp_path / "kept.txt").read_text().splitlines()[1:] == DEFAULT_METHOD


def test_tuning_a_problem_set(tmp_path):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    setfile = write(tmp_path / "set.txt",
                    f"# two LPs\n{DATA / 'afiro.mps'}\n{DATA / 'adlittle.mps'}\n")
    p.tunerReadMethod(write(tmp_path / "m.txt", "defaultalg=1\n"))
    log = tmp_path / "set.log"
    p.setLogFile(str(log))
    p.tuneProbSetFile(setfile, 0, 0)
    assert p.controls.defaultalg == 1
    assert "over 2 problems" in log.read_text()
    # Relative names are read from the set file's folder.
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "afiro.mps").write_bytes((DATA / "afiro.mps").read_bytes())
    p.tuneProbSetFile(write(tmp_path / "sub" / "rel.txt", "afiro.mps\n"), -1, 1)
    with pytest.raises(zelvo.SolverError, match="cannot open"):
        p.tuneProbSetFile(write(tmp_path / "missing.txt", "nosuch.mps\n"))
    with pytest.raises(zelvo.SolverError, match="ifmip 2"):
        p.tuneProbSetFile(setfile, 2)
