"""tools/gen_callbacks.py: the one kind table gives the module's trampolines and the solver
library's own lists of the kinds (its X-macro and the types and registration functions of its
public header), and a stale one is reported."""

import importlib.util
import pathlib
import runpy

ROOT = pathlib.Path(__file__).resolve().parents[1]
spec = importlib.util.spec_from_file_location("gen_callbacks", ROOT / "tools" / "gen_callbacks.py")
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


def test_the_committed_output_is_current():
    for path, text in gen.outputs().items():
        assert pathlib.Path(path).read_text(encoding="utf-8") == text, path


def test_the_library_lists_follow_the_table():
    kinds = runpy.run_path(gen.KINDS_PY)["KINDS"]
    header = gen.generate_zlvo_h(kinds, (ROOT / "libzlvo" / "include" / "zlvo.h").read_text())
    macro = gen.generate_cb_kinds(kinds)
    for k in kinds:
        w = k["word"]
        assert f"X({k['value']}, {w}, {'true' if k['node'] else 'false'})" in macro
        assert f"(*ZLVOcb_{w})(ZLVOprob, void *" in header
        assert f"ZLVO_API int ZLVOaddcb{w}(ZLVOprob prob, ZLVOcb_{w} fn," in header
    # A kind added to the table reaches both lists; the header outside its marks is kept.
    extra = dict(kinds[0], value=len(kinds), word="newevent", cargs=[("int", "count")],
                 convention="void", node=True)
    grown_header = gen.generate_zlvo_h(kinds + [extra], header)
    assert "typedef void (*ZLVOcb_newevent)(ZLVOprob, void *, int count);" in grown_header
    assert "ZLVO_API int ZLVOremovecbnewevent(ZLVOprob prob, ZLVOcb_newevent fn, void *user);" \
        in grown_header
    assert f"X({len(kinds)}, newevent, true)" in gen.generate_cb_kinds(kinds + [extra])
    outside = [x for x in header.splitlines() if "ZLVOcb_" not in x and "ZLVOaddcb" not in x
               and "ZLVOremovecb" not in x and not x.startswith(" ")]
    assert all(x in grown_header.splitlines() for x in outside)
    for text in (grown_header, macro):
        assert max(len(x) for x in text.splitlines()) <= gen.COLUMNS
