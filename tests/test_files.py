"""Problem files, save files, solution and log files through the problem's file methods."""
import os
import pathlib

import pytest

import zelvo

from instances import instance_path

DATA = pathlib.Path(__file__).parent / "data"

# Published optima (netlib LP, MIPLIB 3); e226's includes the constant of its objective row.
KNOWN = [("afiro", -464.75314286, False), ("adlittle", 225494.96316, False),
         ("e226", -11.638929066, False), ("stair", -251.26695119, False),
         ("p0548", 8691, True), ("lseu", 1120, True)]


instance = instance_path


def quiet():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    return p


def solve(p, mip):
    (p.mipOptimize if mip else p.lpOptimize)()
    return p.attributes.mipobjval if mip else p.attributes.lpobjval


@pytest.mark.parametrize("name, optimum, mip", KNOWN)
def test_instances_reach_the_published_optimum(name, optimum, mip):
    p = quiet()
    p.readProb(instance(name))
    assert p.getProbName() == name
    assert len(p.getVariable()) == p.attributes.cols
    assert len(p.getConstraint()) == p.attributes.rows
    assert solve(p, mip) == pytest.approx(optimum, rel=1e-4 if mip else 1e-6)


@pytest.mark.parametrize("name, mip", [("afiro", False), ("p0548", True)])
@pytest.mark.parametrize("flags, ext", [("", ".mps"), ("l", ".lp"), ("x", ".mps"), ("", ".dat")])
def test_written_problems_read_back_to_the_same_optimum(tmp_path, name, mip, flags, ext):
    p = quiet()
    p.readProb(instance(name))
    first = solve(p, mip)
    path = str(tmp_path / f"copy{ext}")
    p.writeProb(path, flags)
    q = quiet()
    q.readProb(path, "l" if "l" in flags else "m")
    assert (q.attributes.rows, q.attributes.cols) == (p.attributes.rows, p.attributes.cols)
    assert q.getNameList(2) == p.getNameList(2)
    assert solve(q, mip) == pytest.approx(first, rel=1e-9)


def test_read_replaces_the_objects_and_a_failed_read_keeps_them(tmp_path):
    p = quiet()
    x = p.addVariable(name="x")
    with pytest.raises(zelvo.SolverError, match="cannot open"):
        p.readProb(str(tmp_path / "missing.mps"))
    assert p.getVariable(0) is x and x.name == "x"
    bad = tmp_path / "bad.mps"
    bad.write_text("this is not a problem file\n")
    with pytest.raises(zelvo.SolverError):
        p.readProb(str(bad))
    assert p.getVariable(0) is x and p.attributes.cols == 1
    p.readProb(instance("afiro"))
    with pytest.raises(zelvo.ModelError, match="deleted"):
        x.lb
    cols = p.getVariable()
    assert [v.index for v in cols] == list(range(32))
    assert cols[0].name == p.getNameList(2, 0, 0)[0]


@pytest.mark.parametrize("length", [600, 8192, 9000])
@pytest.mark.parametrize("form", ["mps", "lp", "mps.gz"])
def test_long_names_in_files_are_read_whole_or_refused(tmp_path, length, form):
    import gzip
    col, row = "c" * length, "r" * (length // 2)
    text = {"mps": f"NAME t\nROWS\n N obj\n L {row}\nCOLUMNS\n {col} obj 1 {row} 1\n"
                   f"RHS\n rhs {row} 4\nENDATA\n",
            "lp": f"maximize\n obj: {col}\nsubject to\n {row}: {col} <= 4\nend\n"}
    data = text[form.split(".")[0]].encode()
    path = tmp_path / f"long.{form}"
    path.write_bytes(gzip.compress(data) if form.endswith(".gz") else data)
    p = small_model()
    if length > 8192:
        with pytest.raises(zelvo.SolverError, match="at most 8192"):
            p.readProb(str(path))
        assert p.getNameList(2) == ["x", "y"] and p.getProbName() == "small"
        return
    p.readProb(str(path))
    assert p.getNameList(2) == [col] and p.getNameList(1) == [row]
    assert p.getVariable(0).name == col


@pytest.mark.parametrize("char", ["a", "é", "€", "😀"])
@pytest.mark.parametrize("shift", [0, 1, 2, 3])
def test_long_error_texts_are_cut_whole_characters_at_511_bytes(tmp_path, char, shift):
    p = small_model()
    path = str(tmp_path / ("x" * shift + char * (600 // len(char.encode())))) + ".mps"
    with pytest.raises(zelvo.SolverError) as info:
        p.readProb(path)
    text = str(info.value)
    assert text.startswith("ZLVOreadprob: cannot open file '")
    assert 511 - 3 <= len(text.encode()) <= 511 and text.endswith(char)


def small_model(name="small"):
    p = quiet()
    p.setProbName(name)
    x = p.addVariable(name="x", ub=3)
    y = p.addVariable(name="y", ub=2, vartype=zelvo.integer)
    p.addConstraint(2 * x + y <= 5, name="cap")
    p.addConstraint(x - y >= -1, name="link")
    p.setObjective(x + 2 * y, sense=zelvo.maximize)
    return p


@pytest.mark.parametrize("save", ["saveAs", "save"])
def test_save_and_restore_keep_model_names_controls_and_solution(tmp_path, save):
    p = small_model()
    p.controls.feastol = 1e-7
    p.mipOptimize()
    stem = str(tmp_path / "state")
    getattr(p, save)(stem)
    assert (tmp_path / "state.svf").exists()
    q = quiet()
    old = q.addVariable(name="gone")
    q.restore(stem)
    with pytest.raises(zelvo.ModelError, match="deleted"):
        old.lb
    assert q.getProbName() == "small"
    assert q.getNameList(2) == ["x", "y"] and q.getNameList(1) == ["cap", "link"]
    assert [v.name for v in q.getVariable()] == ["x", "y"]
    assert q.controls.feastol == 1e-7
    assert q.attributes.objsense == -1.0
    assert q.getColType() == ["C", "I"] and q.getRowType() == ["L", "G"]
    # The solution comes back exactly, and a new solve finds the same optimum.
    assert q.getSolution() == p.getSolution()
    assert q.attributes.mipobjval == p.attributes.mipobjval
    q.mipOptimize()
    assert q.attributes.mipobjval == pytest.approx(p.attributes.mipobjval)


def test_restore_of_an_lp_keeps_its_basis(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    p = quiet()
    p.readProb(instance("afiro"))
    p.lpOptimize()
    p.saveAs()  # the problem's name in the current directory
    assert (tmp_path / "afiro.svf").exists()
    q = quiet()
    q.restore("afiro")
    q.lpOptimize()
    assert q.attributes.simplexiter == 0
    assert q.attributes.lpobjval == pytest.approx(-464.75314286, rel=1e-9)


@pytest.mark.parametrize("content, match", [
    (b"", "not a save file|damaged"),
    (b"ZLVOSAVE\x03\x00\x00\x00", "version 3"),
    (b"ZLVOSAVE\x01\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\x7f", "damaged"),
])
def test_damaged_save_files_are_refused_and_leave_the_problem(tmp_path, content, match):
    (tmp_path / "bad.svf").write_bytes(content)
    p = small_model()
    x = p.getVariable(0)
    with pytest.raises(zelvo.SolverError, match=match):
        p.restore(str(tmp_path / "bad"))
    assert p.getVariable(0) is x and p.getProbName() == "small"


def test_solution_files_round_trip(tmp_path):
    p = small_model()
    p.mipOptimize()
    sol = p.getSolution()
    stems = {k: str(tmp_path / k) for k in ("bin", "slx", "csv", "prt")}
    p.writeBinSol(stems["bin"] + ".sol")
    p.writeSlxSol(stems["slx"] + ".slx")
    p.writeSol(stems["csv"])
    p.writePrtSol(stems["prt"] + ".prt")
    assert (tmp_path / "csv.hdr").read_text().startswith('"small",2,2,')
    rows = [line.split(",") for line in (tmp_path / "csv.asc").read_text().splitlines()]
    assert [(r[0], r[2]) for r in rows] == [('"R"', '"cap"'), ('"R"', '"link"'),
                                            ('"C"', '"x"'), ('"C"', '"y"')]
    assert [float(r[4]) for r in rows if r[0] == '"C"'] == sol
    assert "cap" in (tmp_path / "prt.prt").read_text()
    for reader, path in [("readBinSol", stems["bin"] + ".sol"),
                         ("readSlxSol", stems["slx"] + ".slx")]:
        q = small_model()
        getattr(q, reader)(path)
        assert q.getSolution() == pytest.approx(sol, abs=1e-12)
        # Slacks follow the values read.
        assert q.getSlacks() == pytest.approx(p.getSlacks(), abs=1e-9)


def test_ascii_solution_as_a_mip_start(tmp_path):
    p = small_model()
    p.mipOptimize()
    p.writeSlxSol(str(tmp_path / "start.slx"))
    q = small_model()
    q.readSlxSol(str(tmp_path / "start.slx"), "m")
    q.mipOptimize()
    assert q.attributes.mipobjval == pytest.approx(p.attributes.mipobjval)


def test_solution_files_need_a_solution_and_a_matching_problem(tmp_path):
    p = small_model()
    with pytest.raises(zelvo.SolverError, match="no solution"):
        p.writeBinSol(str(tmp_path / "none.sol"))
    p.mipOptimize()
    p.writeBinSol(str(tmp_path / "s.sol"))
    p.writeSlxSol(str(tmp_path / "s.slx"))
    other = quiet()
    other.addVariable(name="z")
    with pytest.raises(zelvo.SolverError, match="2 columns"):
        other.readBinSol(str(tmp_path / "s.sol"))
    with pytest.raises(zelvo.SolverError, match="no column named 'x'"):
        other.readSlxSol(str(tmp_path / "s.slx"))


def test_basis_and_directive_files_round_trip(tmp_path):
    p = quiet()
    p.readProb(instance("afiro"))
    p.lpOptimize()
    p.writeBasis(str(tmp_path / "b.bss"))
    q = quiet()
    q.readProb(instance("afiro"))
    q.readBasis(str(tmp_path / "b.bss"))
    q.lpOptimize()
    assert q.attributes.simplexiter == 0


def test_directive_files_round_trip(tmp_path):
    p = small_model()
    p.loadDirs(["y", 0], [3, 1], ["U", "D"], [1.5, 0.0], [0.25, 2.0])
    p.writeDirs(str(tmp_path / "d.dir"))
    q = small_model()
    q.readDirs(str(tmp_path / "d.dir"))
    assert q.getDirs() == p.getDirs()
    assert sorted(zip(*q.getDirs())) == [(0, 1, "D", 0.0, 2.0), (1, 3, "U", 1.5, 0.25)]
    # Without a name the file is the problem's name with .dir, in the current directory.
    p.setProbName(str(tmp_path / "named"))
    p.writeDirs()
    assert (tmp_path / "named.dir").exists()


def test_log_file_collects_the_messages_until_stopped(tmp_path):
    p = small_model()
    log = tmp_path / "run.log"
    p.setLogFile(str(log))
    p.mipOptimize()
    p.setLogFile("")
    size = log.stat().st_size
    assert size > 0
    p.mipOptimize()
    assert log.stat().st_size == size
    with pytest.raises(zelvo.SolverError, match="cannot open log file"):
        p.setLogFile(str(tmp_path / "no" / "such" / "dir.log"))


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.setLogFile(None), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.setLogFile(), TypeError, None),
    (lambda p: p.writeProb(3), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.writeProb("x.mps", 5), zelvo.InterfaceError,
     "Error in argument 'flags': Value is not a string"),
    (lambda p: p.writeProb("x\0y.mps"), zelvo.InterfaceError,
     "Error in argument 'filename': Value contains a NUL character"),
    (lambda p: p.readProb(), TypeError, None),
    (lambda p: p.readProb(None), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.readBasis(flags=1), zelvo.InterfaceError,
     "Error in argument 'flags': Value is not a string"),
    (lambda p: p.readDirs(5), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.saveAs(b"x"), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.save(filename=1.5), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.restore(3), zelvo.InterfaceError,
     "Error in argument 'probname': Value is not a string"),
    (lambda p: p.restore("x", ["f"]), zelvo.InterfaceError,
     "Error in argument 'flags': Value is not a string"),
    (lambda p: p.tunerReadMethod(None), zelvo.InterfaceError,
     "Error in argument 'methodfile': Value is not a string"),
    (lambda p: p.tunerWriteMethod(methodfile=2), zelvo.InterfaceError,
     "Error in argument 'methodfile': Value is not a string"),
    (lambda p: p.tuneProbSetFile(None), zelvo.InterfaceError,
     "Error in argument 'setfile': Value is not a string"),
    (lambda p: p.tuneProbSetFile("set", "a"), zelvo.InterfaceError,
     "Error in argument 'ifmip': Value is not an integer"),
    (lambda p: p.tuneProbSetFile("set", 0, 1.0), zelvo.InterfaceError,
     "Error in argument 'sense': Value is not an integer"),
    (lambda p: p.writeSol(filename="a", flags="a", other=1), TypeError, None),
    (lambda p: p.setProbName(None), zelvo.InterfaceError,
     "Error in argument 'probname': Value is not a string"),
    (lambda p: p.setProbName(), TypeError, None),
    (lambda p: p.writeDirs(filename=2), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.getProbName(1), TypeError, None),
    (lambda p: p.tune(5), zelvo.InterfaceError, "Error in argument 'flags': Value is not a string"),
] + [
    # The solution and basis file methods: each argument by position and by keyword.
    (lambda p, m=method, a=args: getattr(p, m)(*a), zelvo.InterfaceError,
     f"Error in argument '{name}': Value is not a string")
    for method in ["readSlxSol", "readBasis", "readBinSol", "writeBasis", "writeSol",
                   "writeBinSol", "writePrtSol", "writeSlxSol", "writeProb"]
    for args, name in [((1,), "filename"), (("f", 1), "flags")]
])
def test_file_method_argument_errors(call, exc, text):
    p = small_model()
    with pytest.raises(exc) as info:
        call(p)
    if text:
        assert str(info.value) == text
    assert p.getNameList(2) == ["x", "y"] and p.getProbName() == "small"


def test_problem_names_up_to_the_library_size(tmp_path, monkeypatch):
    p = small_model()
    p.setProbName("n" * 1024)
    assert p.getProbName() == "n" * 1024
    with pytest.raises(zelvo.SolverError, match="longer than 1024"):
        p.setProbName("n" * 1025)
    assert p.getProbName() == "n" * 1024
    # The name is the stem of the files written without a name.
    monkeypatch.chdir(tmp_path)
    p.setProbName("stem")
    p.writeProb()
    p.writeProb(flags="l")
    assert (tmp_path / "stem.mps").exists() and (tmp_path / "stem.lp").exists()
    q = quiet()
    q.readProb("stem.lp")
    assert q.getProbName() == "stem" and q.getNameList(1) == ["cap", "link"]


# Hand-written LP files: keywords in any case, comments, implicit coefficients, the
# constant side on the left, ranged rows, relations written either way, statements over
# several lines, infinite values, column types, sets and quadratic objectives.
HAND_WRITTEN_LP = [
    ("ranged and turned rows", """\\ a file written by hand
MAXIMIZE
 profit: 3 x + 2 y - z + 0.5
Subject To
 c1: 1 <= x + y <= 4
 c2: x - y =< 2
 c3: 6 >= 2 x + z
 c4: x + y
     + z => 1   \\ a row over two lines
 c5: -3 < z
 c6: x + y > -infinity
 c7: 2 x - 2 y = 0
 c8: 4 >= x >= -1
BOUNDS
 -inf <= x <= INF
 y <= 3
 -5 <= z
END
""", 13.5, dict(rt=["R", "L", "L", "G", "G", "N", "E", "R"],
                rhs=[4.0, 2.0, 6.0, 1.0, -3.0, 0.0, 4.0], rng=[3.0, 5.0],
                lb=[-1e20, 0.0, -5.0], ub=[1e20, 3.0, 1e20])),
    ("column types and a set", """maximize
 obj: x + 2 y + 3 b + s
such that
 cap: x + y + b + s <= 10.5
bounds
 x <= 2.5
 y <= 3
 2 <= s <= 6
general
 y
binaries
 b
semi-continuous
 s
SOS
 s1: S1:: x:1 y:2
end
""", 15.0, dict(ct=["C", "I", "B", "S"], lb=[0.0, 0.0, 0.0, 0.0], ub=[2.5, 3.0, 1.0, 6.0])),
    ("quadratic objective", """min
 obj: - 2 x - 3 y + [ 2 x ^ 2 + 2 y^2 ] / 2
st
 c1: x + y <= 1
end
""", -2.125, dict(q={(0, 0): 2.0, (1, 1): 2.0})),
    ("quadratic cross term", """min
 obj: - x - y + [ x ^ 2 + x * y + y ^ 2 ]
s.t.
 c1: x + y <= 10
end
""", -1.0 / 3, dict(q={(0, 0): 2.0, (0, 1): 1.0, (1, 1): 2.0})),
]


@pytest.mark.parametrize("case, text, optimum, expect", HAND_WRITTEN_LP,
                         ids=[c[0] for c in HAND_WRITTEN_LP])
def test_hand_written_lp_files_are_read_as_written(tmp_path, case, text, optimum, expect):
    path = tmp_path / "hand.lp"
    path.write_bytes(text.replace("\n", "\r\n").encode())  # as written on Windows
    p = quiet()
    p.readProb(str(path))
    got = dict(rt=p.getRowType(), rhs=[v for v, t in zip(p.getRHS(), p.getRowType()) if t != "N"],
               rng=[v for v, t in zip(p.getRHSRange(), p.getRowType()) if t == "R"], lb=p.getLB(), ub=p.getUB(), ct=p.getColType())
    if "q" in expect:
        start, cols, vals = p.getMQObj()
        got["q"] = {(j, c.index if hasattr(c, "index") else c): v
                    for j in range(len(start) - 1)
                    for c, v in zip(cols[start[j]:start[j + 1]], vals[start[j]:start[j + 1]])}
        got["q"] = {(min(a, b), max(a, b)): v for (a, b), v in got["q"].items()}
    for key, value in expect.items():
        assert got[key] == value, key
    mip = p.attributes.mipents > 0 or p.attributes.sets > 0
    assert solve(p, mip) == pytest.approx(optimum, rel=1e-6)


def all_instances():
    """The instances of tests/data (by hand, ZLVO_INSTANCE_DIR adds those of another folder)."""
    extra = os.environ.get("ZLVO_INSTANCE_DIR")
    dirs = [DATA] + ([pathlib.Path(extra)] if extra else [])
    found = {path.name: path for d in dirs for pattern in ("*.mps", "*.mps.gz")
             for path in sorted(d.glob(pattern))}
    return [found[name] for name in sorted(found)]


@pytest.mark.parametrize("path", all_instances(), ids=lambda path: path.stem)
def test_instances_written_as_lp_read_back_as_the_same_model(tmp_path, path):
    p = quiet()
    p.readProb(str(path))
    p.writeProb(str(tmp_path / "copy.lp"), "lx")
    q = quiet()
    q.readProb(str(tmp_path / "copy.lp"))
    texts = []
    for r, name in [(p, "a.mps"), (q, "b.mps")]:
        r.setProbName("same")
        r.writeProb(str(tmp_path / name), "x")
        texts.append((tmp_path / name).read_text())
    assert texts[0] == texts[1]
