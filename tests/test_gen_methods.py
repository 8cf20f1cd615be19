"""tools/gen_methods.py itself: a small table in, the C++ and the stub out; rows it must
refuse are refused with a message naming the row."""

import difflib
import importlib.util
import pathlib
import re
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
spec = importlib.util.spec_from_file_location("gen_methods", ROOT / "tools" / "gen_methods.py")
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


def table(tmp_path, name, rows, family="methods"):
    path = tmp_path / f"{name}.py"
    path.write_text(f'TABLE = "{name}"\nTARGET = "problem"\nMETHODS = [\n'
                    + textwrap.indent(textwrap.dedent(rows).strip(), "    ") + "\n]\n")
    return gen.load_table(str(path), family, outdir=str(tmp_path))


def flat(text):
    """Text with its line breaks and indentation as single blanks: pieces of generated code
    are found whatever the wrapping."""
    return " ".join(text.split())


def generate(tmp_path, *tables):
    files = gen.outputs(list(tables), index_path=None, stub_path=str(tmp_path / "stub.pyi"))
    return {pathlib.Path(k).name: v for k, v in files.items()}


def test_a_small_table_gives_each_row_its_parser_and_entry_under_its_name(tmp_path):
    current = table(tmp_path, "tiny", """
        method("chgSense", "Set the sense.", lib="ZLVOchgobjsense",
               args=[arg("objsense", "int")]),
        method("getName", "The name.", body="problem_getProbName", shape="noargs",
               returns="str"),
    """)
    old = table(tmp_path, "old", """
        legacy("chgsense", "chgSense", "i", [param("objsense", old="sense")],
               lib="ZLVOchgobjsense"),
        legacy("getbasis", "getBasis", "OO",
               [param("rowstat", out=outlist("int", "ZLVO_ROWS")),
                param("colstat", old="cstatus", out=outlist("int", "ZLVO_COLS"))],
               lib="ZLVOgetbasis_witharraysizes", via="direct"),
    """, family="legacy")
    out = generate(tmp_path, current, old)
    cpp, header = flat(out["generated_tiny.cpp"]), out["generated_tiny.h"]
    # The body is declared in the table's header, which its own file includes as well.
    assert '#include "methods/generated_tiny.h"' in cpp
    assert '#include "frame/rows.h"' in header
    assert "PyObject *problem_getProbName(problem_s *p);" in header
    for piece in [
        "struct Args_chgSense { int objsense{}; };",
        "inline Args_chgSense parseArgs_chgSense(const problem_s *p, PyObject *const *args, "
        "Py_ssize_t nargs, PyObject *kwnames) {",
        "PyObject *chgSense(PyObject *self, PyObject *const *args, Py_ssize_t nargs, "
        "PyObject *kwnames) { ZPY_BEGIN problem_s *p = zpy::problemOf(self); "
        "Args_chgSense a = parseArgs_chgSense(p, args, nargs, kwnames); "
        'zpy::callOrRaise(ZLVOchgobjsense, "ZLVOchgobjsense", p, a.objsense); '
        "Py_RETURN_NONE; ZPY_END(nullptr) }",
        "PyObject *getName(PyObject *self, PyObject *) { ZPY_BEGIN "
        "problem_s *p = zpy::problemOf(self); return problem_getProbName(p); ZPY_END(nullptr) }",
        '{"chgSense", ZPY_METH_KW(&zpy_tiny::chgSense), METH_FASTCALL | METH_KEYWORDS,',
        '{"getName", &zpy_tiny::getName, METH_NOARGS,',
    ]:
        assert flat(piece) in cpp, piece
    legacy_cpp = flat(out["generated_old.cpp"])
    for piece in [
        # One parser with the current and old keywords; the warning before the parse.
        'static const char *const oldkwlist[] = {"sense", nullptr};',
        'if (!zo_ParseTupleAndKeywords(args, kwargs, "i", kwlist, oldkwlist, &a.objsense))',
        'if (!zpy_hasUnlinkedMaps(p) && warnDeprec(9, 8, "use problem.chgSense instead.") != 0) '
        "return nullptr; Args_chgsense a = parseArgs_chgsense(args, kwargs);",
        # Output lists: fetched only when given, passed with their sizes, refilled in place.
        "LegacyArray<int> v_rowstat(pyobj_int); "
        "zpy::allocateFor(v_rowstat, a.rowstat, static_cast<int64_t>(nZLVO_ROWS));",
        "zpy::checkOrRaise(p, ZLVOgetbasis_witharraysizes(p->prob, v_rowstat.get(), "
        "v_rowstat.size(), v_colstat.get(), v_colstat.size()), \"ZLVOgetbasis_witharraysizes\");",
        "zpy::refill(p, a.colstat, v_colstat, pyobj_int);",
    ]:
        assert flat(piece) in legacy_cpp, piece
    # The rows' methods close the stub's problem class, typed by their converters and kinds.
    assert out["stub.pyi"].splitlines()[-4:] == [
        "    def chgSense(self, objsense: int) -> None: ...",
        "    def getName(self) -> str: ...",
        "    def chgsense(self, objsense: int) -> None: ...",
        "    def getbasis(self, rowstat: list[int], colstat: list[int]) -> None: ...",
    ]
    for text in out.values():
        assert max(len(line) for line in text.splitlines()) <= gen.COLUMNS
        assert not re.search(r"\b(entry|Args|LegacyArgs)\d+\b", text)


def test_a_row_added_to_a_table_changes_that_table_and_the_stub_only(tmp_path):
    """The committed tables, generated into a scratch folder, then again with one row added
    at the head of one table (where it would move everything after it if rows were numbered):
    only that table's files and the stub change, and no other row of it."""
    tables = gen.load_tables()
    for t in tables:
        t["outdir"] = str(tmp_path)
    before = gen.outputs(tables, index_path=str(tmp_path / "index.cpp"),
                         stub_path=str(tmp_path / "stub.pyi"))
    grown = dict(next(t for t in tables if t["table"] == "problem_scalar"))
    extra = gen.method("chgNewThing", "Set a new thing.", lib="ZLVOchgnewthing",
                       args=[gen.arg("value", "double")])
    grown["methods"] = [extra] + grown["methods"]
    after = gen.outputs([grown if t["table"] == "problem_scalar" else t for t in tables],
                        index_path=str(tmp_path / "index.cpp"),
                        stub_path=str(tmp_path / "stub.pyi"))
    changed = sorted(pathlib.Path(k).name for k in before if before[k] != after[k])
    assert changed == ["generated_problem_scalar.cpp", "stub.pyi"]
    # The new row's parser and entry, and its PyMethodDef line, are inserted; no old line
    # changes.
    old = before[str(tmp_path / "generated_problem_scalar.cpp")].splitlines()
    new = after[str(tmp_path / "generated_problem_scalar.cpp")].splitlines()
    ops = [op for op in difflib.SequenceMatcher(None, old, new, autojunk=False).get_opcodes()
           if op[0] != "equal"]
    assert [op[0] for op in ops] == ["insert", "insert"]
    assert all(any("NewThing" in x for x in new[j1:j2]) for _, _, _, j1, j2 in ops)


BAD_ROWS = [
    ('legacy("a", "A", "ii", [param("x")], lib="f")', "a: format 'ii' has 2 units for 1"),
    ('legacy("a", "A", "q", [param("x")], lib="f")', "a: unknown format unit"),
    ('legacy("a", "A", "|i", [param("x")], lib="f")', "optional parameter x needs a default"),
    ('legacy("a", "A", "O", [param("x")], required=["y"], lib="f")', "required 'y'"),
    ('legacy("a", "A", "i", [param("x", out=outlist("int", 1))], lib="f")',
     "output list x needs the unit 'O'"),
    ('legacy("a", "A", "ii", [param("x", old="z"), param("z")], lib="f")',
     "an old keyword stands twice"),
    ('legacy("a", "A", lib="f", body="g")', "give exactly one of lib= and body="),
    ('method("a", "doc", body="g", shape="kw")', "a: a body of shape 'kw' declares its params"),
    ('method("a", "doc", body="g", shape="kw", params=["x", "*"])', "a: bad parameter '*'"),
    ('method("a", "doc", lib="f", args=[arg("x", "nosuch")])', "unknown converter 'nosuch'"),
]


@pytest.mark.parametrize("row, message", BAD_ROWS)
def test_a_bad_row_is_refused_with_a_message_naming_it(tmp_path, row, message):
    family = "legacy" if row.startswith("legacy") else "methods"
    with pytest.raises(gen.TableError, match=re.escape(message)):
        table(tmp_path, "bad", row + ",", family=family)


def test_rows_a_generated_call_cannot_make_are_refused(tmp_path):
    t = table(tmp_path, "bad", 'legacy("a", "A", "O", [param("x")], lib="f"),', "legacy")
    with pytest.raises(gen.TableError, match="a: 'O' parameter 'x' needs a body, an outlist"):
        generate(tmp_path, t)
    with pytest.raises(gen.TableError, match="legacy tables"):
        table(tmp_path, "mixed", 'legacy("a", "A", lib="f"),', "methods")


def test_a_body_whose_keywords_drift_from_its_row_is_reported(tmp_path):
    t = table(tmp_path, "drift", """
        method("f", "doc", body="body_f", shape="kw", params=["a", opt("b", "0")]),
    """)
    source = ('PyObject *body_f(problem_s *p, PyObject *args, PyObject *kwargs) {\n'
              '    static char *kwlist[] = {const_cast<char *>("a"), '
              'const_cast<char *>("c"), nullptr};\n}\n')
    problems = gen.check_bodies([t], {"f.cpp": source})
    assert problems == ["drift.py: f declares ['a', 'b'] but body_f parses ['a', 'c']"]
    assert gen.check_bodies([t], {"f.cpp": source.replace('"c"', '"b"')}) == []
    assert gen.check_bodies([t], {}) == ["drift.py: f -> body_f: no body definition"]


def test_the_committed_output_is_current():
    assert gen.main(["--check"]) == 0


def test_input_arrays_indices_and_long_values_of_generated_legacy_calls(tmp_path):
    t = table(tmp_path, "arrays", """
        legacy("chgx", "chgX", "OOOl|O",
               [param("colind", old="mindex", array=inarray("col", "n")),
                param("val", array=inarray("double", "n", sized=True)),
                param("row", index="row"), param("big"),
                param("sol", default=None, array=inarray("double", "ZLVO_COLS"))],
               required=["colind", "val"], lib="F",
               call=["n", "colind", "val", "row", "big", "sol"]),
    """, family="legacy")
    entries = flat(generate(tmp_path, t)["generated_arrays.cpp"])
    for piece in [
        "if (zpy::isNone(a.colind) || zpy::isNone(a.val)) {\n"
        "        zo_PyErr_MissingArgsRange(kwlist, 0, 2);\n        zpy::raisePending();",
        "int i_row = -1;",
        "if (!zpy::isNone(a.row) && ObjInt2int(a.row, p, &i_row, pyobj_row) != 0)",
        "int64_t n = -1;",
        "LegacyArray<int> v_colind(pyobj_col);\n"
        "    zpy::convertArray(v_colind, p, &n, a.colind);",
        "zpy::convertArray(v_val, p, &n, a.val);",
        "int64_t c_sol = static_cast<int64_t>(nZLVO_COLS);\n"
        "    zpy::convertArray(v_sol, p, &c_sol, a.sol);",
        "if (n < 0) n = 0;",
        "zpy::countTo<int>(n), v_colind.get(), v_val.get(), v_val.size(), i_row, "
        "zpy::int32Arg(a.big), v_sol.get()",
    ]:
        assert flat(piece) in entries, piece


def test_a_body_can_receive_its_arguments_converted(tmp_path):
    t = table(tmp_path, "conv", """
        method("getData", "doc", body="body_getData",
               args=[arg("iis", "int"), arg("name", "string", default="")],
               extra=[("int", "3")], returns="tuple"),
    """)
    out = generate(tmp_path, t)
    assert ("PyObject *body_getData(problem_s *p, int, const std::string &, int);"
            in out["generated_conv.h"])
    assert "return body_getData(p, a.iis, a.name, 3);" in out["generated_conv.cpp"]
    assert "def getData(self, iis: int, name: str = ...) -> tuple: ..." in out["stub.pyi"]
    with pytest.raises(gen.TableError, match="has no shape and no params"):
        table(tmp_path, "bad", 'method("f", "d", body="b", shape="kw", params=[], '
                               'args=[arg("x", "int")]),')


def test_an_old_name_warns_then_enters_its_method(tmp_path):
    t = table(tmp_path, "alias", """
        method("setName", "doc", lib="ZLVOsetprobname", args=[arg("probname", "string")],
               old=["setname"]),
    """)
    out = generate(tmp_path, t)
    cpp = flat(out["generated_alias.cpp"])
    assert flat("PyObject *setname(PyObject *self, PyObject *const *args, Py_ssize_t nargs, "
                "PyObject *kwnames) { ZPY_BEGIN problem_s *p = zpy::problemOf(self); "
                'if (!zpy_hasUnlinkedMaps(p) && warnDeprec(9, 8, "use problem.setName instead") '
                "!= 0) return nullptr; return setName(self, args, nargs, kwnames); "
                "ZPY_END(nullptr) }") in cpp


def test_several_old_name_lists_and_an_own_argument_message(tmp_path):
    t = table(tmp_path, "kw", """
        legacy("loadx", "loadX", "lO", [param("kind"), param("items")],
               renames=[renamed({"kind": "ktype"}, 9, 6),
                        renamed({"kind": "itype"}, 9, 7, text="say kind")],
               argerror="Wrong arguments in loadx", body="legacy_loadx"),
        legacy("addx", "addX", "|OO", [param("rowtype", old="qrtype"), param("rhs")],
               required=["rowtype", "rhs"], argerror=MISSING_ARGS, body="legacy_addx"),
    """, family="legacy")
    entries = flat(generate(tmp_path, t)["generated_kw.cpp"])
    # Each old list with its own version and text, tried in order after the current names.
    for piece in [
        'static const char *const kwlist[] = {"kind", "items", nullptr};',
        'static const char *const oldkwlist0[] = {"ktype", "items", nullptr};',
        'static const char *const oldkwlist1[] = {"itype", "items", nullptr};',
        "static const OldKeywords old[] = { {oldkwlist0, 9, 6, kOldKeywordsText}, "
        '{oldkwlist1, 9, 7, "say kind"}, };',
        'if (!zo_ParseTupleAndKeywordsOld(args, kwargs, "lO", kwlist, old, 2, &a.kind, '
        "&a.items)) {",
        'if (zo_ClearParseError()) zpy::raise(zpy_interf_exc, "Wrong arguments in loadx"); '
        "zpy::raisePending(); }",
        # The missing-argument error of the required run replaces the parser's refusal too.
        "kwlist, oldkwlist, &a.rowtype, &a.rhs)) { if (zo_ClearParseError()) "
        "zo_PyErr_MissingArgsRange(kwlist, 0, 2); zpy::raisePending(); }",
    ]:
        assert flat(piece) in entries, piece


@pytest.mark.parametrize("row, message", [
    ('legacy("a", "A", "i", [param("x", old="y")], renames=[renamed({"x": "z"})], body="b")',
     "a: old names come by param(old=) or by renames=, not both"),
    ('legacy("a", "A", "i", [param("x")], renames=[renamed({"w": "z"})], body="b")',
     "a: renamed names unknown parameters ['w']"),
    ('legacy("a", "A", "ii", [param("x"), param("y")], renames=[renamed({"x": "y"})], '
     'body="b")', "a: an old keyword stands twice"),
    ('legacy("a", "A", "O", [param("x")], argerror=MISSING_ARGS, body="b")',
     "a: MISSING_ARGS names the required run"),
])
def test_bad_old_name_lists_and_argument_messages_are_refused(tmp_path, row, message):
    with pytest.raises(gen.TableError, match=re.escape(message)):
        table(tmp_path, "bad", row + ",", family="legacy")


def test_bodies_receive_objects_callables_ints_and_index_arrays_converted(tmp_path):
    t = table(tmp_path, "objs", """
        method("watch", "doc", body="body_watch",
               args=[arg("callback", "callable"), arg("cols", "colvec"),
                     arg("data", "object", default=None), arg("first", "cint", default=-1),
                     arg("any", "anycolvec", default=None)], returns="None"),
    """)
    out = generate(tmp_path, t)
    assert ("PyObject *body_watch(problem_s *p, PyObject *, const std::vector<int> &, PyObject *, "
            "int, const std::vector<int> &);" in flat(out["generated_objs.h"]))
    cpp = flat(out["generated_objs.cpp"])
    for piece in [
        "PyObject *callback = nullptr; std::vector<int> cols{}; PyObject *data = Py_None; "
        "int first = -1;",
        # Objects and names of columns are refused on presolved problems, decided once.
        "const bool indicesOnly = !zpy_isOriginalProb(p);",
        "a.callback = zpy::callableArg(o[0]);",
        'zpy::convertIndicesArg<var_s>(p, o[1], "cols", indicesOnly, &a.cols);',
        # An optional object keeps None as given; an int of the interpreter's parser gets None
        # too (and refuses it), only an absent one keeps the default.
        "if (o[2]) a.data = o[2];",
        "if (o[3]) a.first = zpy::cIntArg(o[3]);",
        'if (o[4] && o[4] != Py_None) zpy::convertIndicesArg<var_s>(p, o[4], "any", false, '
        "&a.any);",
        "return body_watch(p, a.callback, a.cols, a.data, a.first, a.any);",
    ]:
        assert flat(piece) in cpp, piece
    assert ("def watch(self, callback: Callable[..., object], cols: Sequence[_ColumnRef], "
            "data: object = ..., first: int = ..., any: Sequence[_ColumnRef] | None = ...) "
            "-> None: ..." in out["stub.pyi"])


def test_a_body_two_tables_call_differently_is_reported(tmp_path):
    one = table(tmp_path, "one", 'method("f", "doc", body="shared", args=[arg("x", "int")]),')
    two = table(tmp_path, "two", 'method("g", "doc", body="shared", args=[arg("x", "double")]),')
    assert gen.body_declarations([one, two]) == [
        "two.py: its rows call shared otherwise than the rows of one.py"]
    assert gen.body_declarations([one, one]) == []
