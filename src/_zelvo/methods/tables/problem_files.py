"""Methods of zelvo.problem that name the problem's log and have the solver read and write
its files: problem, basis, solution, directive, save and tuner files.

File names and option letters go to the solver unchanged; an absent name is the solver's
default (the problem name with the kind's extension).
"""

TABLE = "problem_files"
TARGET = "problem"

FILENAME = arg("filename", "string", default="")
FLAGS = arg("flags", "string", default="")

# Directive files pass a null name, not an empty one, when none is given.
DIRS_FN = "int (*)(ZLVOprob, const char *)"


def file_method(name, doc, lib):
    return method(name, doc, lib=lib, args=[FILENAME, FLAGS])


def dirs_method(name, doc, lib):
    return method(name, doc, body="problem_dirsFile", shape="kw", params=[opt("filename")],
                  returns="None", extra=[(DIRS_FN, lib), ("const char *", f'"{lib}"')])


METHODS = [
    method("setLogFile", "Append this problem's solver messages to a file as well; an empty "
           "name stops the log.", lib="ZLVOsetlogfile", args=[arg("filename", "string")]),
    dirs_method("readDirs", "Read a directives file (branching priorities, directions, pseudo "
                "costs); without a name, the problem name with the extension .dir.",
                "ZLVOreaddirs"),
    dirs_method("writeDirs", "Write the branching directives to a file; without a name, the "
                "problem name with the extension .dir.", "ZLVOwritedirs"),
    file_method("readSlxSol", "Read an ASCII solution file (.slx) as the current solution; flag "
                "'m' loads it as a MIP start instead.", "ZLVOreadslxsol"),
    file_method("readBasis", "Read a basis file (.bss) written by writeBasis.", "ZLVOreadbasis"),
    file_method("readBinSol", "Read a binary solution file (.sol) written by writeBinSol.",
                "ZLVOreadbinsol"),
    file_method("writeBasis", "Write the current basis to a file (.bss).", "ZLVOwritebasis"),
    file_method("writeSol", "Write the solution as CSV (.asc, with the header file .hdr).",
                "ZLVOwritesol"),
    file_method("writeBinSol", "Write the solution to a binary file (.sol), exactly.",
                "ZLVOwritebinsol"),
    file_method("writePrtSol", "Write the solution in a fixed-width printable format (.prt).",
                "ZLVOwriteprtsol"),
    file_method("writeSlxSol", "Write the solution to an ASCII solution file (.slx).",
                "ZLVOwriteslxsol"),
    file_method("writeProb", "Write the problem in MPS (default) or LP format (flag 'l'); flag "
                "'x' writes numbers exactly.", "ZLVOwriteprob"),
    method("readProb", "Read a problem in MPS or LP format, replacing this one and renaming it "
           "after the file; the problem's variables, constraints and sets are made anew.",
           body="problem_readProb", shape="kw", params=["filename",
                                                        opt("flags", "''")], returns="None"),
    method("saveAs", "Save the problem's complete state (model, names, controls, solution, "
           "basis) to a file (.svf).", lib="ZLVOsaveas", args=[FILENAME]),
    method("save", "Same as saveAs.", same_as="saveAs", args=[FILENAME], returns="None"),
    method("restore", "Restore the state saved by saveAs from probname (.svf); the problem's "
           "variables, constraints and sets are made anew.", body="problem_restore",
           shape="kw", params=[opt("probname", "''"), opt("flags", "''")], returns="None"),
    method("tunerWriteMethod", "Write the tuner's current method to a file (printed for the "
           "name 'stdout').", lib="ZLVOtunerwritemethod", args=[arg("methodfile", "string")]),
    method("tunerReadMethod", "Load a tuner method from a file.", lib="ZLVOtunerreadmethod",
           args=[arg("methodfile", "string")]),
    method("tuneProbSetFile", "Tune the set of problems listed in a file. ifmip: -1 decide per "
           "problem, 0 as LP, 1 as MIP; sense: 0 keep, 1 minimize, -1 maximize.",
           lib="ZLVOtuneprobsetfile",
           args=[arg("setfile", "string"), arg("ifmip", "int", default=-1),
                 arg("sense", "int", default=0)], guard=True),
]
