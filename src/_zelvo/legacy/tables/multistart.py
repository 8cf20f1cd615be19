"""Deprecated lower-case methods of zelvo.problem on the nonlinear layer's multistart job pool.

Their wrong arguments raise a message of their own, so they take every argument as an
optional object and test it in the body; the same message replaces the parser's refusal."""

TABLE = "legacy_multistart"
TARGET = "problem"

START = [param("ivcols"), param("ivvalues"), param("control"), param("job_object")]

METHODS = [
    legacy("msaddjob", "msAddJob", "|OOOOO", [param("description")] + START,
           body="legacy_msaddjob", argerror="Incorrect arguments in msaddjob"),
    legacy("msaddcustompreset", "msAddCustomPreset", "|OOOOOOO",
           [param("description"), param("preset"), param("count")] + START,
           body="legacy_msaddcustompreset", argerror="Incorrect arguments in msaddcustompreset"),
    legacy("msaddpreset", "msAddPreset", "|OOOO",
           [param("description"), param("preset"), param("maxjobs", old="count"),
            param("data", old="job_object")], body="legacy_msaddpreset",
           argerror="Incorrect arguments in msaddpreset"),
    legacy("msclear", "msClear", "", [], body="legacy_msclear"),
]
