"""Deprecated lower-case methods of zelvo.problem on the cut pool (cuts stored, loaded into and
deleted from the node LP, listed, read back and mapped to rows) and strong branching with a
Python function called after each branch."""

TABLE = "legacy_cutpool"
TARGET = "problem"

CUT_ROWS = [param("cuttype", old="mtype"), param("rowtype", old="rtype"), param("rhs"),
            param("start", old="mstart")]
CUT_COEFS = [param("colind", old="mcols"), param("cutcoef", old="dmatval")]

METHODS = [
    legacy("storecuts", "storeCuts", "lOOOOOOO",
           [param("nodups", old="nodupl")] + CUT_ROWS + [param("cutind", old="mindex")]
           + CUT_COEFS, body="legacy_storecuts"),
    legacy("addcuts", "addCuts", "OOOOOO", CUT_ROWS + CUT_COEFS, body="legacy_addcuts"),
    # Its type keyword had two earlier names; a call under either warns as of 9.6.
    legacy("loadcuts", "loadCuts", "llO",
           [param("cuttype"), param("interp"), param("cutind")],
           renames=[renamed({"cuttype": "coltype"}, 9, 6), renamed({"cuttype": "itype"}, 9, 6)],
           body="legacy_loadcuts"),
    legacy("delcuts", "delCuts", "llldO",
           [param("basis", old="ibasis"), param("cuttype", old="itype"), param("interp"),
            param("delta"), param("cutind")], body="legacy_delcuts"),
    legacy("delcpcuts", "delCPCuts", "llO",
           [param("cuttype", old="itype"), param("interp"), param("cutind")],
           body="legacy_delcpcuts"),
    legacy("getcutlist", "getCutList", "lllO",
           [param("cuttype", old="itype"), param("interp"), param("maxcuts", old="size"),
            param("cutind")], body="legacy_getcutlist", returns="int"),
    legacy("getcpcutlist", "getCPCutList", "lldlOO",
           [param("cuttype", old="itype"), param("interp"), param("delta"),
            param("maxcuts", old="size"), param("cutind"), param("viol")],
           body="legacy_getcpcutlist", returns="int"),
    legacy("getcpcuts", "getCPCuts", "OlOOOOOO",
           [param("rowind", old="index"), param("maxcoefs", old="size"),
            param("cuttype", old="type"), param("rowtype", old="rtype"),
            param("start", old="mstart"), param("colind", old="mcols"),
            param("cutcoef", old="dmatval"), param("rhs", old="drhs")],
           body="legacy_getcpcuts"),
    legacy("getcutmap", "getCutMap", "OO", [param("cutind", old="cuts"), param("cutmap")],
           body="legacy_getcutmap"),
    legacy("getcutslack", "getCutSlack", "O", [param("cutind", old="cut")],
           body="legacy_getcutslack", returns="float"),
    legacy("strongbranchcb", "strongBranchCB", "OOOlOOOO",
           [param("colind", old="bndind"), param("bndtype"), param("bndval"),
            param("iterlim", old="itrlimit"), param("objval"), param("status"),
            param("callback", old="sbsolvecb"), param("data", old="vContext")],
           body="legacy_strongbranchcb"),
]
