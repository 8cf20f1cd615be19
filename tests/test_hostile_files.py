"""Hostile and damaged files: every reader refuses them with a message naming the file (and
the line, for text) or reads them right; none crashes, hangs or returns a shortened model.
Written files read back to the same model under their own names."""
import json
import math
import os
import pathlib
import random
import re
import struct
import subprocess
import sys
import warnings

import pytest

import zelvo

DATA = pathlib.Path(__file__).parent / "data"
AFIRO = (DATA / "afiro.mps").read_text()
UNDER_SANITIZER = os.environ.get("ZELVO_UNDER_SANITIZER") == "1"


def quiet(name="kept"):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.setProbName(name)
    p.addVariable(name="keep")
    return p


def refused(p, path, reader="readProb", match=None):
    """Reads path with reader and expects a refusal that leaves the problem as it was."""
    with pytest.raises(zelvo.SolverError) as info:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", zelvo.DeprecationWarning)
            getattr(p, reader)(str(path))
    assert p.getNameList(2) == ["keep"] and p.getProbName() == "kept"
    text = str(info.value)
    if match:
        assert re.search(match, text), text
    return text


# ---- problem files ------------------------------------------------------------------------

AFIRO_COLUMNS = AFIRO.index("COLUMNS\n") + len("COLUMNS\n")
ONE_WORD_IN_COLUMNS = AFIRO[:AFIRO_COLUMNS] + "    X01\n" + AFIRO[AFIRO_COLUMNS:]
MPS_HEAD = "NAME t\nROWS\n N obj\n L c1\nCOLUMNS\n"
MPS_TAIL = "RHS\n    rhs c1 4\nENDATA\n"


def mps_with_coefficient(word):
    return MPS_HEAD + f"    x obj 1 c1 {word}\n" + MPS_TAIL


HOSTILE_MPS = [
    # HiGHS's fixed-format fallback looped for ever on this (12 bytes).
    ("loop", "COLUMNS\nh\n\nx", "line 1: COLUMNS before ROWS"),
    # ... and crashed writing its message about an unknown row in RHS.
    ("crash", MPS_HEAD + "    x\n    x obj 1\nRHS\n    rhs nosuchrow 1\nENDATA\n",
     "line 6: a COLUMNS line"),
    ("unknown row in RHS", MPS_HEAD + "    x obj 1\nRHS\n    rhs nosuchrow 1\nENDATA\n",
     "line 8: no row named 'nosuchrow'"),
    ("one word in COLUMNS", ONE_WORD_IN_COLUMNS, r"line \d+: a COLUMNS line"),
    ("cut inside COLUMNS", AFIRO[:AFIRO.index("\n", AFIRO_COLUMNS + 200) + 1],
     "ends without ENDATA"),
    ("comma", mps_with_coefficient("3,10"), '"3,10" is not a number'),
    ("letter O", mps_with_coefficient("31O"), '"31O" is not a number'),
    ("two points", mps_with_coefficient("3.1.0"), '"3.1.0" is not a number'),
    ("word", mps_with_coefficient("abc"), '"abc" is not a number'),
    ("overflow", mps_with_coefficient("1e400"), '"1e400" is not a number'),
    ("infinite coefficient", mps_with_coefficient("inf"), '"inf" is not a number'),
    ("nan bound", MPS_HEAD + "    x obj 1 c1 1\n" + MPS_TAIL.replace(
        "ENDATA", "BOUNDS\n UP bnd x nan\nENDATA"), '"nan" is not a number'),
    ("column again later", MPS_HEAD + "    x obj 1\n    y obj 1\n    x c1 1\n" + MPS_TAIL,
     "comes back"),
    ("empty", "", "ends without ENDATA"),
    ("binary junk", "\x00\x01\x02ROWS\n", "control character"),
    ("LP text", "maximize\n obj: x\nsubject to\n c: x <= 4\nend\n", "unknown section"),
    ("unsupported section", MPS_HEAD + "    x obj 1\nSOS\n S1 SOS s1\nENDATA\n",
     "section SOS is not supported"),
    # Values the API refuses where they enter: the solver's infinity in the matrix, the
    # objective or a semi-continuous threshold.
    ("coefficient 1e30", mps_with_coefficient("1e30"), "line 6: infinite coefficient 1e30"),
    ("coefficient of 20 digits", mps_with_coefficient("99999999999999999999"),
     "line 6: infinite coefficient"),
    ("cost -1e300", MPS_HEAD + "    x obj -1e300 c1 1\n" + MPS_TAIL, "line 6: infinite cost"),
    ("quadratic 1e20", MPS_HEAD + "    x obj 1 c1 1\n" + MPS_TAIL.replace(
        "ENDATA", "QUADOBJ\n    x x 1e20\nENDATA"), "line 10: infinite quadratic coefficient"),
    ("threshold 1e30", MPS_HEAD + "    x obj 1 c1 1\n" + MPS_TAIL.replace(
        "ENDATA", "BOUNDS\n LO bnd x 1e30\n SC bnd x 9\nENDATA"), "column 'x' has an infinite "
     "threshold"),
]


@pytest.mark.parametrize("case, text, match", HOSTILE_MPS, ids=[c[0] for c in HOSTILE_MPS])
@pytest.mark.parametrize("reader", ["readProb", "read"])
def test_hostile_mps_files_are_refused_naming_file_and_line(tmp_path, case, text, match, reader):
    path = tmp_path / "bad.mps"
    path.write_bytes(text.encode("latin-1"))
    message = refused(quiet(), path, reader, match)
    assert str(path) in message


LP_TAIL = "subject to\n c1: x + y <= 4\nbounds\n x <= 3\nend\n"
HOSTILE_LP = [
    ("MPS text", AFIRO, "starts with Minimize or Maximize|not a number"),
    ("prose", "this is not a problem file\n", "starts with Minimize or Maximize"),
    ("empty", "", "holds no LP problem"),
    ("comma", "maximize\n obj: 3,10 x + y\n" + LP_TAIL, '"3,10" is not a number'),
    ("letter O", "maximize\n obj: 31O x + y\n" + LP_TAIL, '"31O" is not a number'),
    ("two points", "maximize\n obj: 3.1.0 x + y\n" + LP_TAIL, '"3.1.0" is not a number'),
    ("word", "maximize\n obj: abc x + y\n" + LP_TAIL, '"x" follows a name'),
    ("overflow", "maximize\n obj: 1e400 x + y\n" + LP_TAIL, '"1e400" is not a number'),
    ("cut short", "maximize\n obj: x + y\n" + LP_TAIL[:-5], "ends without End"),
    ("after end", "maximize\n obj: x + y\n" + LP_TAIL + "x\n", "text after End"),
]


@pytest.mark.parametrize("case, text, match", HOSTILE_LP, ids=[c[0] for c in HOSTILE_LP])
def test_hostile_lp_files_are_refused(tmp_path, case, text, match):
    path = tmp_path / "bad.lp"
    path.write_text(text)
    refused(quiet(), path, match=match)


def lp_text(row="c1: 2 x + y <= 4", bound="x <= 3", objective="obj: x + y", more=""):
    return (f"Maximize\n {objective}\nSubject To\n {row}\nBounds\n {bound}\n{more}End\n")


# Damaged LP text: refused naming the line and what is wrong, never read as another model.
DAMAGED_LP = [
    ("constant on the left", lp_text(row="c1: 2 x + y + 3 <= 4"),
     r'line 4: a constant \("3"\) among the terms of a row'),
    ("sign without number, rhs", lp_text(row="c1: x + y <= +"),
     "line 4: a sign without its number"),
    ("sign without number, rhs minus", lp_text(row="c1: x + y <= -"),
     "line 4: a sign without its number"),
    ("sign without number, bound", lp_text(bound="x <= +"), "line 6: a sign without its number"),
    ("two numbers", lp_text(row="c1: 2 3 x + y <= 4"), 'line 4: two numbers in a row \\("2" "3"\\)'),
    ("term without operator", lp_text(row="c1: x 2 y <= 4"),
     'line 4: "2" follows a name without an operator'),
    ("rhs missing", lp_text(row="c1: x + y <="), "line 4: the right-hand side missing"),
    ("text after the rhs", lp_text(row="c1: x + y <= 4 5"), 'line 4: "5" after the right-hand side'),
    ("two signs", lp_text(row="c1: x + - y <= 4"), "line 4: two signs in a row"),
    ("sign without term", lp_text(objective="obj: x +"), "line 2: a sign without its term"),
    ("no relation", lp_text(row="c1: x + y"), "line 4: the row has no relation"),
    ("two relations", lp_text(row="c1: x + y <= 4 <= 5"), "line 4: a second relation"),
    ("ranged both ways", lp_text(row="c1: 1 <= x + y >= 3"), "line 4: a ranged row takes two"),
    ("ranged upside down", lp_text(row="c1: 5 <= x + y <= 3"), "line 4: the row's lower side 5"),
    ("infinite row", lp_text(row="c1: x + y >= inf"), "line 4: no value satisfies the row"),
    ("column twice", lp_text(row="c1: x + y + x <= 4"), 'line 4: column "x" appears twice'),
    ("row twice", lp_text(row="c1: x <= 4\n c1: y <= 4"), 'line 5: row "c1" given twice'),
    ("objective constant first", lp_text(objective="obj: 3 + 2 x"),
     'line 2: "3" without its column'),
    ("two constants", lp_text(objective="obj: x + 3\n + 4"), "line 2: \"3\" without its column"),
    ("relation in objective", lp_text(objective="obj: x <= 3"), "line 2: a relation"),
    ("infinite coefficient", lp_text(objective="obj: 1e30 x"), "line 2: coefficient 1e30 is infinite"),
    ("pair twice", lp_text(objective="obj: [ x * y + y * x ]"), 'line 2: the quadratic pair "x", "y"'),
    ("bracket open", lp_text(objective="obj: [ x * y"), "line 3: the bracket opened on line 2"),
    ("power 3", lp_text(objective="obj: [ x ^ 3 ]"), "line 2: only the power 2"),
    ("divided by 3", lp_text(objective="obj: [ x ^ 2 ] / 3"), 'line 2: only "/2"'),
    ("bound shape", lp_text(bound="x y"), "line 6: a bound is"),
    ("bound after bound", lp_text(bound="x <= 3 y <= 2"), 'line 6: "y" after the bound'),
    ("bound infinite", lp_text(bound="x >= inf"), "line 6: no value satisfies the bound"),
    ("bound value missing", lp_text(bound="x <=\n 3"), "line 6: the bound's value missing"),
    ("not a column", lp_text(more="General\n 3\n"), 'line 8: "3" is not a column name'),
    ("semi below zero", lp_text(bound="-1 <= x <= 3", more="Semi-Continuous\n x\n"),
     'line 8: semi-continuous column "x" has the negative lower bound'),
    ("set shape", lp_text(more="SOS\n s1: S3:: x:1 y:2\n"), "line 8: a set is"),
    ("unsupported section", lp_text(more="Lazy Constraints\n l1: x <= 2\n"),
     'line 7: section "Lazy Constraints" is not supported'),
    ("general constraints", lp_text(more="General Constraints\n g1: x = MAX ( y )\n"),
     'line 7: section "General Constraints" is not supported'),
    ("second objective", lp_text(more="Minimize\n x\n"), "line 7: a second objective"),
    ("constraints twice", lp_text(more="Subject To\n c2: x <= 1\n"),
     "line 7: the constraints section given twice"),
    ("long name", lp_text(objective="obj: x + " + "y" * 9000), "line 2: a name of 9000 bytes"),
    ("control character", lp_text(row="c1: x\x01 + y <= 4"), "line 4: control character 0x01"),
]


@pytest.mark.parametrize("case, text, match", DAMAGED_LP, ids=[c[0] for c in DAMAGED_LP])
def test_damaged_lp_text_is_refused_naming_file_line_and_reason(tmp_path, case, text, match):
    path = tmp_path / "bad.lp"
    path.write_text(text)
    message = refused(quiet(), path, match=match)
    assert f"file '{path}' is not a readable LP file: line " in message


def test_every_cut_of_a_file_is_refused(tmp_path):
    """Cut at each line end, afiro and a file with extension lines are refused but whole."""
    p = rich_model()
    p.writeProb(str(tmp_path / "rich.mps"))
    for name, text in [("afiro", AFIRO), ("rich", (tmp_path / "rich.mps").read_text())]:
        ends = [m.end() for m in re.finditer("\n", text)]
        last = text.rstrip("\n").rfind("\n") + 1  # the file's last line starts here
        for cut in [0] + ends[:-1]:
            if cut >= last:
                continue
            path = tmp_path / f"{name}-cut.mps"
            path.write_text(text[:cut])
            refused(quiet(), path, match="ENDATA|ZLVO-END|cut short")
        (tmp_path / f"{name}-whole.mps").write_text(text)
        q = quiet()
        q.readProb(str(tmp_path / f"{name}-whole.mps"))
        assert q.attributes.cols == (32 if name == "afiro" else p.attributes.cols)


def test_old_extension_lines_are_read_only_before_the_end_of_the_file(tmp_path):
    body = "maximize\n obj: x + y\nsubject to\n c1: x + y <= 4\nend\n"
    ext = "\\ ZLVO-EXTENSIONS 2\n\\ ZLVO SET s1 1 2 x 1 y 2\n"
    (tmp_path / "before.lp").write_text(ext + body)
    p = quiet()
    p.readProb(str(tmp_path / "before.lp"))
    assert p.attributes.sets == 1
    (tmp_path / "after.lp").write_text(body + ext)
    refused(quiet(), tmp_path / "after.lp", match="no ZLVO-END line")


EXTENSION_RECORDS = [
    ("PWL p x y 0", "constraint 0 has no breakpoints"),
    ("GENCON g 4 y 0 0", "exactly one column"),
    ("GENCON g 0 y 0 0", "no arguments"),
    ("GENCON g 4 y 2 x x 0", "exactly one column"),
    ("IND c1 x 4294967297", "malformed"),
    ("PWL p x y 4294967296 0 0", "malformed"),
    ("OBJ o 2147483648 1 0 0 0 0", "malformed"),
    ("SET s 1 2 x 1 y", "malformed"),
    ("SET s 1 1 x 1 trailing", "malformed"),
    ("SEU s 1 1 x 1", "unknown kind"),
    ("XCOL x nan 0 1", "malformed"),
    # A name holding a NUL would come back as two names in a name list.
    ("NAME C x a%00b", "a name holding a NUL byte"),
    ("SET s%00t 1 1 x 1", "holds a NUL byte"),
]


@pytest.mark.parametrize("record, match", EXTENSION_RECORDS)
def test_extension_records_pass_the_checks_of_the_api(tmp_path, record, match):
    path = tmp_path / "ext.mps"
    body = MPS_HEAD + "    x obj 1 c1 1\n    y obj 1 c1 1\n" + MPS_TAIL
    path.write_text(body + f"* ZLVO-EXTENSIONS 3\n* ZLVO {record}\n* ZLVO-END 2\n")
    refused(quiet(), path, match="line 12: extension line .*" + match)


# ---- writers and round trips --------------------------------------------------------------

def rich_model():
    """Every column type, an empty continuous column after integer ones, row types, a
    quadratic row, an indicator, a set, general and PWL constraints, two objectives."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.setProbName("rich")
    b = p.addVariable(name="b", vartype=zelvo.binary)
    p.addVariable(name="i", lb=-3, ub=7, vartype=zelvo.integer)
    p.addVariable(name="i01", ub=1, vartype=zelvo.integer)
    p.addVariable(name="e")
    p.addVariable(name="s", vartype=zelvo.semicontinuous, ub=5, threshold=2)
    p.addVariable(name="si", vartype=zelvo.semiinteger, ub=8, threshold=3)
    p.addVariable(name="pi", vartype=zelvo.partiallyinteger, ub=20, threshold=5)
    x = p.addVariable(name="x", lb=-1e20, ub=4.25)
    y = p.addVariable(name="y", ub=0.1)
    z = p.addVariable(name="z", ub=9)
    i = p.getVariable(1)
    p.addConstraint(b + 2 * i + p.getVariable(4) <= 10, name="cap")
    p.addConstraint(x - y >= -1.0 / 3, name="link")
    p.addConstraint(i + x == 2, name="eq")
    p.addConstraint(x * x + y * y <= 4, name="q")
    p.addConstraint(y + z >= 0.5, name="ind")
    p.addConstraint(x + z <= 1, name="free")
    p.chgRHSRange([0], [4.0])
    p.chgRowType([5], ["N"])
    p.setIndicators([4], [b], [1])
    p.addSets(["1"], [0], [y, z], [1.0, 2.0])
    p.addGenCons([0], [z], [0], [x, y], [0], [1.5])
    p.addPwlCons([x], [y], [0], [-1.0, 0.0, 2.0], [0.0, 0.0, 1.0])
    p.setObjective(b + i + 0.3 * x + 7, sense=zelvo.maximize)
    p.addObj([y], [1.0], priority=2)
    return p


def fingerprint(p):
    return dict(ct=p.getColType(), lb=p.getLB(), ub=p.getUB(), rt=p.getRowType(),
                rhs=[v for v, t in zip(p.getRHS(), p.getRowType()) if t != "N"],
                rng=p.getRHSRange(), rows=p.getRows(),
                names=(p.getNameList(1), p.getNameList(2)), ind=p.getIndicators(),
                gc=p.getGenCons(), pwl=p.getPwlCons(), q=p.getMQObj(), sets=p.attributes.sets,
                qrow=p.getQRowQMatrixTriplets(3),
                objs=[p.getObjN(k) for k in range(p.attributes.objectives)],
                sense=p.attributes.objsense)


@pytest.mark.parametrize("name, flags", [("m.mps", ""), ("m.mps", "x"), ("m.lp", "lx"),
                                         ("m.mps.gz", "x"), ("m.lp.gz", "lx"), ("m.svf", "")])
def test_every_model_kind_reads_back_the_same_under_its_own_name(tmp_path, name, flags):
    p = rich_model()
    path = str(tmp_path / name)
    q = quiet()
    if name.endswith(".svf"):
        p.saveAs(path[:-4])
        q.restore(path[:-4])
    else:
        try:
            p.writeProb(path, flags)
        except zelvo.SolverError as e:
            # zlib is optional at build time: without it compressed files are refused.
            if name.endswith(".gz") and "compressed files need zlib" in str(e):
                pytest.skip(str(e))
            raise
        q.readProb(path)
    assert fingerprint(q) == fingerprint(p)


@pytest.mark.parametrize("name, flags", [("o.mps", ""), ("o.lp", "l"), ("o.mps", "x")])
def test_infinite_objective_weights_and_tolerances_read_back(tmp_path, name, flags):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariables(2, ub=5)
    p.addConstraint(x + y <= 4)
    p.setObjective(x + y, weight=-math.inf, abstol=math.inf, reltol=math.inf)
    p.addObjective(x, weight=math.inf, abstol=math.inf, reltol=0.5)
    p.writeProb(str(tmp_path / name), flags)
    q = quiet()
    q.readProb(str(tmp_path / name))
    for k in range(2):
        assert (q.getControl(["weight", "abstol", "reltol"], objidx=k)
                == p.getControl(["weight", "abstol", "reltol"], objidx=k))


def test_an_empty_continuous_column_after_integer_ones_stays_continuous(tmp_path):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", ub=3, vartype=zelvo.integer)
    p.addVariable(name="e")
    p.addConstraint(x <= 2)
    for name, flags in [("t.mps", ""), ("t.lp", "l")]:
        p.writeProb(str(tmp_path / name), flags)
        q = quiet()
        q.readProb(str(tmp_path / name))
        assert q.getColType() == ["I", "C"] and q.getUB() == [3.0, 1e20]


def test_a_writer_never_gives_a_name_the_reader_takes_for_the_other_format(tmp_path):
    p = rich_model()
    with pytest.raises(zelvo.SolverError, match="named as an LP file: give flag 'l'"):
        p.writeProb(str(tmp_path / "model.lp"))
    with pytest.raises(zelvo.SolverError, match="named as an MPS file"):
        p.writeProb(str(tmp_path / "model.mps"), "l")
    assert not list(tmp_path.iterdir())


def test_nonlinear_rows_are_not_written_without_their_formulas(tmp_path):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", ub=2)
    p.addConstraint(zelvo.exp(x) <= 3, name="nl")
    with pytest.raises(zelvo.SolverError, match="nonlinear formulas"):
        p.writeProb(str(tmp_path / "nl.mps"))
    assert not (tmp_path / "nl.mps").exists()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        p.write(str(tmp_path / "nl.mps"))
    assert "ZLVONL" in (tmp_path / "nl.mps").read_text()


# ---- seeded edits of LP files ----------------------------------------------------------------

LP_NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
LP_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]*$")
# Words no LP statement takes where another word stood (a name in place of a name would be
# another model, as would a sign or a relation in place of a number).
LP_JUNK = ["3,10", "31O", "3.1.0", "1e400", "nan", ":", "[", "]", "*", "^2", "\x00", "\xff"]
LP_EDITS = ["truncate", "repeat-line", "split-line", "join-lines", "drop-rhs-number",
            "double-number", "lose-operator", "drop-name", "junk-word", "repeat-word",
            "split-word"]


def lp_edit(rng, text):
    """One damage of an LP text that leaves text no LP file has, or text of the same model:
    words of the LP part (not of comments) lost, doubled, cut or replaced, lines repeated,
    cut or joined, the file cut short. Edits that leave a file of another model (a digit
    changed, a line or a trailing term dropped, two names swapped) are the plain mutation
    run's, and so is a word cut over two lines ("3 <= si <= 8" cut to "3 <= s" and "i <= 8"
    is two bounds of other columns). Returns (kind, damaged text), or (kind, None) when the
    text has no place for the edit."""
    kind = rng.choice(LP_EDITS)
    lines = text.split("\n")
    if kind == "truncate":
        return kind, text[:rng.randrange(len(text))]
    if kind in ("repeat-line", "split-line", "join-lines"):
        k = rng.randrange(len(lines) - 1)
        if kind == "repeat-line":
            lines.insert(k, lines[k])
        elif kind == "split-line":  # between words: a word cut in two is "split-word"
            line = lines[k]
            at = rng.choice([i for i in range(len(line) + 1)
                             if i in (0, len(line)) or " " in line[i - 1:i + 1]])
            lines[k] = line[:at] + "\n" + line[at:]
        else:
            lines[k:k + 2] = [lines[k] + lines[k + 1]]
        return kind, "\n".join(lines)
    # Word edits: (line, index of the word in its line) of every fitting word.
    words = {k: [m for m in re.finditer(r"\S+", line)] for k, line in enumerate(lines)
             if not line.startswith("\\")}

    def fits(k, i):
        w, ws = words[k][i].group(), words[k]
        after = ws[i + 1].group() if i + 1 < len(ws) else None
        before = ws[i - 1].group() if i > 0 else None
        if kind == "drop-rhs-number":
            return before in ("<=", ">=", "=") and LP_NUMBER.match(w)
        if kind == "double-number":
            return LP_NUMBER.match(w)
        if kind == "lose-operator":
            return w[0] in "+-" and before is not None and LP_NAME.match(before)
        if kind == "drop-name":
            return LP_NAME.match(w) and after is not None
        if kind == "split-word":
            return len(w) > 1
        return True

    places = [(k, i) for k, ws in words.items() for i in range(len(ws)) if fits(k, i)]
    if not places:
        return kind, None
    k, i = rng.choice(places)
    m = words[k][i]
    w = m.group()
    if kind == "drop-rhs-number":
        new = w[0] if w[0] in "+-" else ""
    elif kind == "double-number":
        new = w + " " + (w.lstrip("+-") if rng.random() < 0.5 else w)
    elif kind == "lose-operator":
        new = w[1:]
    elif kind == "drop-name":
        new = ""
    elif kind == "junk-word":
        new = rng.choice(LP_JUNK)
    elif kind == "repeat-word":
        new = w + " " + w
    else:
        at = rng.randrange(1, len(w))
        new = w[:at] + " " + w[at:]
    lines[k] = lines[k][:m.start()] + new + lines[k][m.end():]
    return kind, "\n".join(lines)


def long_rows_model():
    """Rows and an objective long enough for the writer to continue them on further lines."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    xs = [p.addVariable(name=f"x{j}", lb=-j, ub=j + 0.5) for j in range(40)]
    p.addConstraint(zelvo.Sum((j + 1.25) * x for j, x in enumerate(xs)) <= 7, name="long")
    p.addConstraint(zelvo.constraint(body=xs[0] - 2 * xs[1], lb=-1, ub=3, name="rng"))
    p.setObjective(zelvo.Sum(0.5 * x for x in xs) - 2.5)
    return p


def same_model_text(p, path):
    p.setProbName("same")
    p.writeProb(str(path), "x")
    return path.read_text()


def test_seeded_edits_of_lp_files_are_refused_or_read_as_the_same_model(tmp_path):
    """Edits of the LP files zelvo writes that leave damaged text: each file is refused with
    the file, the line and what is wrong, or read as the model of the file before the edit."""
    rng = random.Random(20261219)
    count = 3000
    sources = []
    for p in [rich_model(), long_rows_model()]:
        for flags in ["l", "lx"]:
            p.writeProb(str(tmp_path / "w.lp"), flags)
            sources.append((tmp_path / "w.lp").read_text())
    q = quiet()
    q.readProb(str(DATA / "flugpl.mps"))
    q.writeProb(str(tmp_path / "f.lp"), "l")
    sources.append((tmp_path / "f.lp").read_text())
    models = []
    for n, text in enumerate(sources):
        (tmp_path / "src.lp").write_text(text)
        r = quiet()
        r.readProb(str(tmp_path / "src.lp"))
        models.append(same_model_text(r, tmp_path / f"src{n}.mps"))
    figures = {"refused": 0, "same": 0, "skipped": 0}
    kinds = set()
    path = tmp_path / "m.lp"
    for n in range(count):
        src = n % len(sources)
        kind, damaged = lp_edit(rng, sources[src])
        if damaged is None:
            figures["skipped"] += 1
            continue
        kinds.add(kind)
        path.write_bytes(damaged.encode("latin-1"))
        p = quiet()
        try:
            p.readProb(str(path))
        except zelvo.SolverError as e:
            figures["refused"] += 1
            assert re.search(rf"file '{re.escape(str(path))}' is not a readable LP file: "
                             r"line \d+: \S", str(e)), (kind, damaged, str(e))
            assert p.getNameList(2) == ["keep"]
            continue
        figures["same"] += 1
        assert same_model_text(p, tmp_path / "read.mps") == models[src], (kind, damaged)
    print(f"\nLP edit run: {count} edits, {len(kinds)} kinds, {figures}")
    assert kinds == set(LP_EDITS)
    assert figures["refused"] > count // 2


# ---- save, solution, basis and directive files ---------------------------------------------

def saved_with(tmp_path, patch):
    """A save file of a small model (cost 3.25, rhs 7.125) with bytes changed by patch."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", ub=10, vartype=zelvo.integer)
    b = p.addVariable(name="b", vartype=zelvo.binary)
    p.addConstraint(x <= 7.125, name="r")
    p.setIndicators([0], [b], [1])
    p.setObjective(3.25 * x, sense=zelvo.maximize)
    p.saveAs(str(tmp_path / "s"))
    data = bytearray((tmp_path / "s.svf").read_bytes())
    patch(data)
    (tmp_path / "s.svf").write_bytes(bytes(data))
    return tmp_path / "s"


def put_nan_cost(data):
    at = data.index(struct.pack("<d", 3.25))
    data[at:at + 8] = struct.pack("<d", math.nan)


def drop_indicator_column(data):
    # rhs (7.125), then the range, flag and indicator-column arrays of one row each
    at = data.index(struct.pack("<d", 7.125)) + 8 + 16 + 12 + 8
    assert struct.unpack("<i", data[at:at + 4])[0] == 1
    data[at:at + 4] = struct.pack("<i", -1)


@pytest.mark.parametrize("patch, match", [(put_nan_cost, "NaN"),
                                          (drop_indicator_column, "column -1 out of range")])
def test_restore_checks_what_it_reads_as_the_api_would(tmp_path, patch, match):
    stem = saved_with(tmp_path, patch)
    refused(quiet(), stem, "restore", "damaged.*" + match)


def saved_full(tmp_path, patch):
    """A save file of a solved MIP with pooled and managed cuts (coefficient 1.375, rhs
    11.625), a quadratic objective pair (coefficient 0.8125) and a column named "longname",
    with bytes changed by patch."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = [p.addVariable(name=n, ub=5, vartype=zelvo.integer) for n in ("longname", "y", "z")]
    p.addConstraint(zelvo.Sum(x) <= 7)
    p.setObjective(x[0] + 2 * x[1] + 3 * x[2], sense=zelvo.maximize)
    p.optimize()
    p.storeCuts(0, [0], ["L"], [9.0], [0, 2], [0, 1], [1.375, 1.0])
    p.addManagedCuts(True, ["L"], [11.625], [0, 2], [0, 1], [1.0, 1.0])
    p.chgMQObj([0], [1], [0.8125])
    p.saveAs(str(tmp_path / "s"))
    data = bytearray((tmp_path / "s.svf").read_bytes())
    patch(data)
    (tmp_path / "s.svf").write_bytes(bytes(data))
    return tmp_path / "s"


def replace_once(data, old, new):
    assert data.count(old) == 1
    at = data.index(old)
    data[at:at + len(old)] = new


NAME_FIELD = struct.pack("<Q", 8) + b"longname"
QPAIR = struct.pack("<Q", 1) + struct.pack("<iid", 0, 1, 0.8125)
SAVE_FILE_DAMAGE = {
    "pool cut coefficient NaN": (lambda d: replace_once(d, struct.pack("<d", 1.375),
                                                        struct.pack("<d", math.nan)),
                                 "cut coefficient is not finite"),
    "managed cut rhs NaN": (lambda d: replace_once(d, struct.pack("<d", 11.625),
                                                   struct.pack("<d", math.nan)),
                            "cut right-hand side is not a number"),
    "name of 100000 bytes": (lambda d: replace_once(d, NAME_FIELD, struct.pack("<Q", 100000)
                                                    + b"n" * 100000), "longer than the longest"),
    "name holding NUL": (lambda d: replace_once(d, NAME_FIELD, NAME_FIELD[:12] + b"\0" +
                                                NAME_FIELD[13:]), "a name holding a NUL byte"),
    # The problem's name is the first field after the 8-byte mark and 4-byte version.
    "problem name of 2000 bytes": (lambda d: d.__setitem__(
        slice(12, 20 + struct.unpack_from("<Q", d, 12)[0]), struct.pack("<Q", 2000) + b"p" * 2000),
        "problem name longer than 1024 bytes"),
    # (0, 1) and (1, 0): one pair of columns given twice.
    "quadratic pair twice": (lambda d: replace_once(
        d, QPAIR, struct.pack("<Q", 2) + QPAIR[8:] + struct.pack("<iid", 1, 0, 5.0)),
        "a pair of quadratic columns given twice"),
}


@pytest.mark.parametrize("case", SAVE_FILE_DAMAGE)
def test_restore_refuses_cuts_names_and_pairs_the_api_would(tmp_path, case):
    patch, match = SAVE_FILE_DAMAGE[case]
    refused(quiet(), saved_full(tmp_path, patch), "restore", "damaged.*" + match)
    # The same file undamaged restores to the same model and cuts.
    stem = saved_full(tmp_path / "..", lambda d: None)
    q = quiet()
    q.restore(str(stem))
    assert q.getNameList(2, 0, 0) == ["longname"] and q.attributes.cols == 3


def solved_small():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.setProbName("kept")
    p.addVariable(name="keep", ub=3)
    p.setObjective(p.getVariable(0), sense=zelvo.maximize)
    p.lpOptimize()
    return p


@pytest.mark.parametrize("reader, text, match", [
    ("readSlxSol", "NAME kept\n C keep 3,10\nENDATA\n", '"3,10" is not a number'),
    ("readSlxSol", "NAME kept\n C keep 1e400\nENDATA\n", '"1e400" is not a number'),
    ("readSlxSol", "NAME kept\n C keep inf\nENDATA\n", '"inf" is not a number'),
    ("readSlxSol", "NAME kept\n C keep 3\n", "without ENDATA"),
    ("readBasis", "NAME kept\n C keep 1O\nENDATA\n", "bad basis entry"),
    ("readBasis", "NAME kept\n C keep 1\n", "without ENDATA"),
    ("readDirs", "NAME kept\n C keep 2147483648 U 0 0\nENDATA\n", "bad directive"),
    ("readDirs", "NAME kept\n C keep 1 U abc 0\nENDATA\n", '"abc" is not a number'),
])
def test_solution_basis_and_directive_files_refuse_junk_and_cuts(tmp_path, reader, text, match):
    path = tmp_path / "f.txt"
    path.write_text(text)
    p = solved_small()
    with pytest.raises(zelvo.SolverError, match=match):
        getattr(p, reader)(str(path))


# Names the API takes that a file of words cannot hold as they are: one that reads as an
# entry of another column, blanks at either end or doubled, a tab, a CR, escapes of its own.
ODD_NAMES = ["x1", "x3 1\n C x1", " lead", "trail ", "two  spaces", "tab\there", "cr\rhere",
             "pct%41", "%", "plain"]


def test_odd_names_read_back_from_solution_basis_and_directive_files(tmp_path):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = [p.addVariable(name=n, ub=k + 1, vartype=zelvo.integer) for k, n in enumerate(ODD_NAMES)]
    p.addConstraint(zelvo.Sum(x) <= 100, name="odd\nrow")
    p.setObjective(zelvo.Sum(x), sense=zelvo.maximize)
    p.loadDirs(list(range(len(x))), priority=list(range(len(x))))
    p.optimize()
    assert p.getSolution() == [k + 1.0 for k in range(len(x))]
    for write, read, query in [("writeSlxSol", "readSlxSol", "getSolution"),
                               ("writeDirs", "readDirs", "getDirs")]:
        path = str(tmp_path / write)
        getattr(p, write)(path)
        q = p.copy()
        if read == "readSlxSol":
            q.setObjective(-zelvo.Sum(q.getVariable()), sense=zelvo.maximize)
            q.lpOptimize()  # another solution, which the file replaces
        else:
            q.loadDirs([0], priority=[9])
        getattr(q, read)(path)
        assert getattr(q, query)() == getattr(p, query)(), write
    lp = p.copy()
    lp.chgColType(lp.getVariable(), ["C"] * len(x))
    lp.lpOptimize()
    lp.writeBasis(str(tmp_path / "b.bss"))
    q = lp.copy()
    q.loadBasis([1], [0] * len(x))  # all at their lower bounds
    q.readBasis(str(tmp_path / "b.bss"))
    assert q.getBasis() == lp.getBasis()


# ---- huge inputs ---------------------------------------------------------------------------

# Reads a file in a child and prints how the read ended and how far it raised the child's
# peak resident memory, in MB (the peak is reset just before the read).
READ_GROWTH = r"""
import json, re, sys, warnings
warnings.simplefilter("ignore")
import zelvo
def kb(key):
    return int(re.search(key + r":\s+(\d+) kB", open("/proc/self/status").read()).group(1))
p = zelvo.problem()
p.setOutputEnabled(False)
x = p.addVariable(name="x")
p.addConstraint(x <= 1, name="c1")
try:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    print(json.dumps(["no peak reset", 0]))
    raise SystemExit
before = kb("VmRSS")
try:
    getattr(p, sys.argv[1])(sys.argv[2])
    outcome = "read"
except Exception as e:
    outcome = type(e).__name__ + ": " + str(e)
print(json.dumps([outcome, (kb("VmHWM") - before) / 1024]))
"""
MB = 1 << 20


def one_long_line(path, head, tail):
    """A file whose second line is 200 MB of one-letter words."""
    with open(path, "wb") as f:
        f.write(head)
        chunk = b" a" * (MB // 2)
        for _ in range(200):
            f.write(chunk)
        f.write(tail)


def packed_gigabytes(path):
    """2 MB of .mps.gz that unpacks to 2 GiB of empty lines (members of 16 MiB each)."""
    import gzip
    member = gzip.compress(b"\n" * (16 * MB), 9)
    with open(path, "wb") as f:
        for _ in range(128):
            f.write(member)


@pytest.mark.skipif(not os.path.exists("/proc/self/clear_refs"),
                    reason="peak memory is measured through /proc")
def test_huge_lines_and_packed_gigabytes_are_refused_in_little_memory(tmp_path):
    line, entries, bomb = tmp_path / "line.mps", tmp_path / "line.txt", tmp_path / "b.mps.gz"
    one_long_line(line, b"ROWS\n N", b"\nCOLUMNS\nENDATA\n")
    one_long_line(entries, b"NAME t\n C", b" 1\nENDATA\n")
    packed_gigabytes(bomb)
    assert bomb.stat().st_size < 4 * MB
    cases = [("readProb", line, r"line 2: the line is longer than"),
             ("readBasis", entries, r"line 2: the line is longer than"),
             ("readSlxSol", entries, r"line 2: the line is longer than"),
             ("readDirs", entries, r"line 2: the line is longer than"),
             ("readProb", bomb, r"line 2147483648: the file ends without ENDATA")]
    for reader, path, match in cases:
        proc = subprocess.run([sys.executable, "-c", READ_GROWTH, reader, str(path)],
                              capture_output=True, text=True, timeout=600)
        assert proc.returncode == 0, proc.stderr[-2000:]
        outcome, grew = json.loads(proc.stdout)
        if outcome == "no peak reset":
            pytest.skip("the peak memory of a process cannot be reset here")
        assert outcome.startswith("SolverError") and str(path) in outcome, outcome
        assert re.search(match, outcome), outcome
        if not UNDER_SANITIZER:
            assert grew < 100, (reader, path.name, grew)


def gz_variants():
    import gzip
    whole = gzip.compress(AFIRO.encode(), 9)
    half = len(AFIRO) // 2
    two = gzip.compress(AFIRO[:half].encode()) + gzip.compress(AFIRO[half:].encode())
    return {"two members": (two, None), "cut short": (whole[:len(whole) // 2], "cut short"),
            "junk after": (whole + b"junk", "damaged"), "empty": (b"", "damaged"),
            "not packed": (AFIRO.encode(), "damaged")}


@pytest.mark.parametrize("case", gz_variants())
def test_compressed_files_are_read_as_a_stream_of_members_or_refused(tmp_path, case):
    data, match = gz_variants()[case]
    path = tmp_path / "afiro.mps.gz"
    path.write_bytes(data)
    if match is None:
        p = quiet()
        p.readProb(str(path))
        assert p.attributes.cols == 32
    else:
        assert str(path) in refused(quiet(), path, match=match)


# Reads a file in a child whose address space is 2 GB.
READ_LIMITED = r"""
import resource, sys, warnings
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
warnings.simplefilter("ignore")
import zelvo
p = zelvo.problem()
p.setOutputEnabled(False)
x = p.addVariable(name="x")
p.addConstraint(x <= 1, name="c1")
p.optimize()
try:
    getattr(p, sys.argv[1])(sys.argv[2])
    print("read")
except Exception as e:
    print(type(e).__name__, p.attributes.cols, p.getNameList(2))
"""


@pytest.mark.skipif(UNDER_SANITIZER, reason="the sanitizer needs more address space")
@pytest.mark.parametrize("reader, name, head, outcome", [
    ("readBinSol", "z.sol", b"ZLVOBSOL", "MemoryError"), ("restore", "z.svf", b"ZLVOSAVE",
                                                          "MemoryError"),
    # Another kind of file is refused by its first bytes, without reading the rest.
    ("readBinSol", "z.sol", b"", "SolverError"), ("restore", "z.svf", b"", "SolverError"),
    ("readBasis", "z.bss", b"", "SolverError"), ("readSlxSol", "z.slx", b"", "SolverError"),
    ("readDirs", "z.dir", b"", "SolverError"), ("readProb", "z.mps", b"", "SolverError")])
def test_memory_running_out_while_reading_is_memory_error(tmp_path, reader, name, head, outcome):
    """A file of 3 GB, zero bytes after its head (sparse: it takes no disk), under a 2 GB
    limit: the binary formats run out of memory, the text ones refuse its first line; the
    problem stays as it was."""
    path = tmp_path / name
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(3 << 30)
    arg = str(path)[:-4] if reader == "restore" else str(path)
    proc = subprocess.run([sys.executable, "-c", READ_LIMITED, reader, arg],
                          capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stdout.split() == [outcome, "1", "['x']"], proc.stdout


# ---- seeded mutations ---------------------------------------------------------------------

JUNK = ["3,10", "31O", "3.1.0", "abc", "1e400", "inf", "nan", "-", "", "'MARKER'", "ENDATA",
        "COLUMNS", "RHS", "* ZLVO-END 1", "0x1p3", "4294967297", "\t", "\x00", "\xff"]


def mutate(rng, text):
    """One random damage of a text; returns (class, damaged text)."""
    lines = text.split("\n")
    kind = rng.choice(["truncate", "flip", "delete-byte", "insert-byte", "delete-line",
                       "repeat-line", "swap-lines", "junk-word", "split-line", "one-word"])
    if kind == "truncate":
        return kind, text[:rng.randrange(len(text))]
    if kind in ("flip", "delete-byte", "insert-byte"):
        at = rng.randrange(len(text))
        byte = chr(rng.choice([rng.randrange(32, 127), rng.randrange(256)]))
        if kind == "flip":
            return kind, text[:at] + byte + text[at + 1:]
        if kind == "delete-byte":
            return kind, text[:at] + text[at + 1:]
        return kind, text[:at] + byte + text[at:]
    k = rng.randrange(len(lines))
    if kind == "delete-line":
        del lines[k]
    elif kind == "repeat-line":
        lines.insert(k, lines[k])
    elif kind == "swap-lines":
        j = rng.randrange(len(lines))
        lines[k], lines[j] = lines[j], lines[k]
    elif kind == "junk-word":
        words = lines[k].split(" ")
        words[rng.randrange(len(words))] = rng.choice(JUNK)
        lines[k] = " ".join(words)
    elif kind == "split-line":
        at = rng.randrange(len(lines[k]) + 1)
        lines[k] = lines[k][:at] + "\n" + lines[k][at:]
    else:
        words = lines[k].split()
        lines[k] = "    " + (words[0] if words else "h")
    return kind, "\n".join(lines)


def mutation_sources(tmp_path):
    """Published instances (small enough to mutate often) and files zelvo writes."""
    dirs = [DATA] + ([pathlib.Path(os.environ["ZLVO_INSTANCE_DIR"])]
                     if os.environ.get("ZLVO_INSTANCE_DIR") else [])
    found = {}
    for d in dirs:
        for f in sorted(d.glob("*.mps")):
            if f.stat().st_size <= 40000:
                found.setdefault(f.name, f.read_text(encoding="latin-1"))
    sources = [(".mps", text) for _, text in sorted(found.items())]
    p = rich_model()
    for name, flags in [("w.mps", ""), ("w.mps", "x"), ("w.lp", "l"), ("w.lp", "lx")]:
        p.writeProb(str(tmp_path / name), flags)
        sources.append((name[1:], (tmp_path / name).read_text()))
    q = zelvo.problem()
    q.setOutputEnabled(False)
    q.readProb(str(DATA / "flugpl.mps"))
    q.writeProb(str(tmp_path / "f.lp"), "l")
    sources.append((".lp", (tmp_path / "f.lp").read_text()))
    return sources


def is_whole(original, damaged):
    """A cut that keeps every line the reader needs (it only drops trailing blanks)."""
    return damaged.rstrip() == original.rstrip()


def test_seeded_mutations_are_refused_or_read_and_never_crash(tmp_path):
    """Any damage, also one that leaves a file of another model (a digit changed, a line
    dropped): refused naming the file, or read; never a crash or a shortened model."""
    rng = random.Random(20261218)
    count = 1500 if UNDER_SANITIZER else 3000
    sources = mutation_sources(tmp_path)
    figures = {"files": 0, "refused": 0, "read": 0, "classes": set()}
    for n in range(count):
        ext, text = sources[n % len(sources)]
        kind, damaged = mutate(rng, text)
        figures["classes"].add(kind)
        figures["files"] += 1
        path = tmp_path / f"m{n}{ext}"
        path.write_bytes(damaged.encode("latin-1", "replace"))
        p = quiet()
        try:
            p.readProb(str(path))
            figures["read"] += 1
            assert kind != "truncate" or is_whole(text, damaged), path
        except zelvo.SolverError as e:
            figures["refused"] += 1
            assert str(path) in str(e)
            assert p.getNameList(2) == ["keep"]
        path.unlink()
    print(f"\nmutation run: {figures['files']} files, {len(figures['classes'])} classes, "
          f"{figures['refused']} refused, {figures['read']} read, 0 crashes")
    assert figures["refused"] > figures["files"] // 2
