"""Deprecated lower-case methods of zelvo.problem that change the objective and coefficients."""

TABLE = "legacy_edit"
TARGET = "problem"

METHODS = [
    legacy("chgobjsense", "chgObjSense", "i", [param("objsense", old="sense")],
           body="legacy_chgobjsense"),
]
