// Control and attribute objects and the module-wide parameter tables.
#pragma once

#include "runtime/enumtable.h"
#include "runtime/helpers.h"
#include "runtime/zelvo.h"

extern PyTypeObject zelvo_ctrlType;
extern PyTypeObject zelvo_attrType;
extern PyTypeObject zelvo_objctrlType;
extern PyTypeObject zelvo_objattrType;

PyObject *ctrl_base(problem_s *problem, int objidx);
PyObject *attr_base(problem_s *problem, int solveidx);
PyObject *objctrl_create(problem_s *problem);
PyObject *objattr_create(problem_s *problem);
PyObject *ctrl_copy(PyObject *src);
PyObject *attr_copy(PyObject *src);

// The dictionary a control object reads from (borrowed).
PyObject *zpy_ctrl_dict(PyObject *ctrl);

// The problem's member `which` (0 controls, 1 attributes, 2 objcontrols, 3 objattribs): the
// live object, a new one, None once released; null with AttributeError before initialisation.
PyObject *problem_paramObject(problem_s *p, int which);
// Detaches every live parameter object of the problem (released, or a view whose call
// ended): each lets go of the problem and answers "Problem is not initialized" from then on.
void problem_releaseParamObjects(problem_s *p);

int ctrl_attr_fill_typeobj(int report);
int to_lowercase_all(const char *name, char *buf, char **out);
int zpy_dictGetLowerCaseKey(PyObject *dict, PyObject *key, PyObject **value);
// The id and type of a control named in any case; InterfaceError `unknown` when there is none.
int findControl(PyObject *name, const char *unknown, int *id, int *type);
int parseControlId(int isControl, PyObject *item, int *id, int *type, int *byId);
// Reading a parameter: a solver failure throws (the error convention of runtime/entry.h), other
// failures return null with the error pending. Writing one returns its code with the error set:
// callers that restore earlier values on a refusal go on after it.
PyObject *problem_getInfo_single(problem_s *p, int id, int type, int isControl, int objidx);
PyObject *problem_getInfo(problem_s *p, PyObject *args, int isControl, int objidx);
int problem_setControl_single(problem_s *p, int id, int type, PyObject *value, int objidx);
int check_setCtrl(int type, PyObject *value);

PyObject *wrapInEnum(const char *className, PyObject *intObj);
PyObject *wrapControlValueInEnum(int id, PyObject *intObj);
