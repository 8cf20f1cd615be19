"""Information queries: indices by name, control and attribute identifiers, name lists, row
and column types, MIP entities and directives, checked against what was loaded."""
import pytest

import zelvo


@pytest.fixture
def model():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.setProbName("info")
    x = p.addVariable(name="x", vartype=zelvo.binary)
    y = p.addVariable(name="y", vartype=zelvo.semicontinuous, lb=2, ub=5, threshold=2)
    z = p.addVariable(vartype=zelvo.integer, ub=9)
    w = p.addVariable(name="w")
    p.addConstraint(x + y <= 4, name="c1")
    p.addConstraint(y - z == 1)
    p.addConstraint(z + w >= 0, name="c3")
    p.setObjective(x + y + z + w)
    return p


@pytest.mark.parametrize("type, name, index", [
    (2, "x", 0), (2, "w", 3), (2, "C3", 2), (1, "c3", 2), (1, "R2", 1), (2, "nosuch", -1),
    (1, "x", -1), (6, "OBJ0", 0)])
def test_getIndex_by_name(model, type, name, index):
    assert model.getIndex(type, name) == index
    assert model.getIndex(type=type, name=name) == index


def test_getIndex_of_an_object_is_its_index_with_a_warning(model):
    z = model.getVariable(2)
    with pytest.warns(zelvo.DeprecationWarning, match="use var.index instead"):
        assert model.getIndex(z) == 2
    c = model.getConstraint(1)
    with pytest.warns(zelvo.DeprecationWarning, match="use constraint.index instead"):
        assert model.getIndex(c) == 1


@pytest.mark.parametrize("name, kind, id, ptype", [
    ("feastol", "control", 7001, zelvo.enums.ParameterType.DOUBLE),
    ("ZLVO_FEASTOL", "control", 7001, zelvo.enums.ParameterType.DOUBLE),
    ("OutputDetail", "control", 8035, zelvo.enums.ParameterType.INT),
    ("objval", "attrib", 2010, zelvo.enums.ParameterType.DOUBLE),
    ("rows", "attrib", 1001, zelvo.enums.ParameterType.INT),
    ("objval", "control", 0, zelvo.enums.ParameterType.NOTDEFINED),
    ("feastol", "attrib", 0, zelvo.enums.ParameterType.NOTDEFINED),
    # A name the solver does not know at all answers as one of the other kind does.
    ("no such thing", "control", 0, zelvo.enums.ParameterType.NOTDEFINED),
    ("no such thing", "attrib", 0, zelvo.enums.ParameterType.NOTDEFINED),
    ("nonexistent", "control", 0, zelvo.enums.ParameterType.NOTDEFINED),
])
def test_control_and_attribute_info(model, name, kind, id, ptype):
    info = (model.getControlInfo if kind == "control" else model.getAttribInfo)(name)
    assert info == (id, ptype)
    assert isinstance(info[1], zelvo.enums.ParameterType)


@pytest.mark.parametrize("args, names", [
    ((2,), ["x", "y", "C3", "w"]), ((1,), ["c1", "R2", "c3"]), ((2, 1, 2), ["y", "C3"]),
    ((1, 2), ["c3"]), ((2, 3, 2), []), ((6,), ["OBJ0"]), ((3,), []), ((4,), []), ((5,), []),
    ((7,), [])])
def test_getNameList(model, args, names):
    assert model.getNameList(*args) == names


def test_getNameList_follows_renames(model):
    model.setProbName("renamed")
    assert model.getProbName() == "renamed"
    assert model.getNameList(type=2, first=0, last=0) == ["x"]


@pytest.mark.parametrize("method, args, codes", [
    ("getColType", (), ["B", "S", "I", "C"]),
    ("getColType", (1, 2), ["S", "I"]),
    ("getColType", ("y", "w"), ["S", "I", "C"]),
    ("getColType", (None, 1), ["B", "S"]),
    ("getRowType", (), ["L", "E", "G"]),
    ("getRowType", ("R2",), ["E", "G"]),
    ("getRowType", (2, 1), []),
])
def test_types_over_ranges(model, method, args, codes):
    assert getattr(model, method)(*args) == codes


def test_types_accept_the_model_objects(model):
    v = model.getVariable()
    c = model.getConstraint()
    assert model.getColType(v[1], v[2]) == ["S", "I"]
    assert model.getRowType(first=c[0], last=c[1]) == ["L", "E"]


def test_types_of_an_empty_problem():
    p = zelvo.problem()
    assert p.getColType() == [] and p.getRowType() == []


def test_getMIPEntities_lists_the_entities_in_column_order(model):
    coltype, colind, limit, settype, start, setcols, refval = model.getMIPEntities()
    assert coltype == ["B", "S", "I"]
    assert colind == [0, 1, 2]
    assert limit == [0.0, 2.0, 0.0]
    assert (settype, start, setcols, refval) == ([], [0], [], [])


def test_getDirs_without_directives(model):
    assert model.getDirs() == ([], [], [], [], [])


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.getIndex(p.getVariable(0), None), zelvo.InterfaceError,
     "Unexpected argument: None"),
    (lambda p: p.getIndex(p.getVariable(0), "x"), zelvo.InterfaceError,
     "Unexpected argument: x"),
    (lambda p: p.getIndex(1), zelvo.InterfaceError, "Missing argument 'name'"),
    (lambda p: p.getIndex(1, None), zelvo.InterfaceError, "Missing argument 'name'"),
    (lambda p: p.getIndex("a", "x"), zelvo.InterfaceError,
     "Error in argument 'type': Value is not an integer"),
    (lambda p: p.getIndex(2, 5), zelvo.InterfaceError,
     "Error in argument 'name': Value is not a string"),
    (lambda p: p.getIndex(9, "x"), zelvo.SolverError, None),
    (lambda p: p.getIndex(), TypeError, None),
    (lambda p: p.getControlInfo(None), zelvo.InterfaceError,
     "Error in argument 'name': Value is not a string"),
    (lambda p: p.getAttribInfo(7), zelvo.InterfaceError,
     "Error in argument 'name': Value is not a string"),
    (lambda p: p.getNameList(0), zelvo.InterfaceError, "Unexpected value for argument 'type': 0"),
    (lambda p: p.getNameList(8), zelvo.InterfaceError, "Unexpected value for argument 'type': 8"),
    (lambda p: p.getNameList(0, 0, 1), zelvo.SolverError, None),
    (lambda p: p.getNameList("2"), zelvo.InterfaceError,
     "Error in argument 'type': Value is not an integer"),
    (lambda p: p.getNameList(2, 1.0), zelvo.InterfaceError,
     "Error in argument 'first': Value is not an integer"),
    (lambda p: p.getNameList(2, 0, "x"), zelvo.InterfaceError,
     "Error in argument 'last': Value is not an integer"),
    (lambda p: p.getNameList(2, 0, 9), zelvo.SolverError, None),
    (lambda p: p.getColType(0, 9), zelvo.SolverError, None),
    (lambda p: p.getColType("nosuch"), zelvo.InterfaceError, "Error in argument 'first': "),
    (lambda p: p.getRowType(last=1.5), zelvo.InterfaceError, "Error in argument 'last': "),
    (lambda p: p.getMIPEntities(1), TypeError, None),
    (lambda p: p.getDirs(1), TypeError, None),
])
def test_query_argument_errors(model, call, exc, text):
    with pytest.raises(exc) as info:
        call(model)
    if text:
        assert str(info.value).startswith(text)
    assert model.getNameList(2) == ["x", "y", "C3", "w"]
