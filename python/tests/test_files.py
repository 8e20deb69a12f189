"""Loading and saving through the library's format dispatch, and the tool's phrases."""
import gzip
import os

import numpy as np
import pytest

import polymend

FORMATS = ["wrl/two-sets.wrl", "iv/textured.iv", "iv/triangle-strips.iv", "stl/two-solids.stl",
           "edit/non-manifold.wrl"]


@pytest.mark.parametrize("fixture", FORMATS)
def test_load_then_save_writes_what_the_tool_writes(tool, data, tmp_path, fixture):
    # The identity run of the tool: a translation by zero loads, changes no coordinate
    # that is not -0 and saves.
    source = os.path.join(data, fixture)
    for extension in ("wrl", "iv"):
        by_tool = tmp_path / f"tool.{extension}"
        by_module = tmp_path / f"module.{extension}"
        run = tool("-translate", 0, 0, 0, source, by_tool)
        if run.returncode != 0:  # the same phrase from the load or the save
            with pytest.raises(polymend.Error) as caught:
                polymend.load(source).save(by_module)
            assert run.stderr == f"error : {caught.value}\n"
            continue
        polymend.load(source).save(by_module)
        assert by_module.read_bytes() == by_tool.read_bytes(), extension


def test_a_saved_mesh_loads_back_equal(box, tmp_path):
    box.color = np.linspace(0, 1, 24, dtype=np.float32).reshape(8, 3)
    box.save(tmp_path / "box.wrl")
    again = polymend.load(str(tmp_path / "box.wrl"))  # str, bytes or os.PathLike
    assert np.array_equal(polymend.load(os.fsencode(tmp_path / "box.wrl")).coord, again.coord)
    assert np.array_equal(again.coordIndex, box.coordIndex)
    assert np.allclose(again.coord, box.coord, atol=5e-5)  # "%8.4f"
    assert np.allclose(again.color, box.color, atol=5e-5)


def write(path, text):
    path.write_text(text)
    return path


def test_failures_raise_the_tools_phrases(tool, tmp_path, box):
    out_of_range = write(tmp_path / "far.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {"
                         " coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }"
                         " coordIndex [ 0 1 7 -1 ] } }\n")
    unknown = "xyz"
    while unknown in polymend.FORMATS:
        unknown += "z"
    cases = [
        ("missing file", lambda: polymend.load(tmp_path / "missing.wrl"), "reading input file"),
        ("unknown extension",
         lambda: polymend.load(write(tmp_path / ("a." + unknown), "v 0 0 0\n")),
         "reading input file"),
        ("not VRML", lambda: polymend.load(write(tmp_path / "b.wrl", "hello\n")),
         "reading input file"),
        ("a folder", lambda: polymend.load(tmp_path), "reading input file"),
        ("vertex out of range", lambda: polymend.load(out_of_range), "vertex index out of range"),
        ("missing folder", lambda: box.save(tmp_path / "no" / "x.wrl"), "saving output file"),
        ("unknown output format", lambda: box.save(tmp_path / ("x." + unknown)),
         "saving output file"),
    ]
    for name, call, phrase in cases:
        with pytest.raises(polymend.Error) as caught:
            call()
        assert str(caught.value) == phrase, name
    assert tool("-translate", 0, 0, 0, out_of_range, tmp_path / "o.wrl").stderr == \
        "error : vertex index out of range\n"
    assert issubclass(polymend.Error, Exception)


def test_a_failed_save_leaves_the_old_file(tmp_path):
    quad = polymend.Mesh(coord=np.eye(4, 3, dtype=np.float32),
                         coordIndex=np.array([0, 1, 2, 3, -1], np.int32))
    target = tmp_path / "keep.iv"
    target.write_text("old")
    with pytest.raises(polymend.Error, match="^saving output file$"):
        quad.save(target)  # the Inventor writer takes triangles only
    assert target.read_text() == "old"


def test_precision_reaches_the_writer(box, tmp_path):
    box.coord = box.coord / np.float32(3)
    box.save(tmp_path / "four.wrl", ascii=True)
    polymend.save(box, tmp_path / "two.wrl", precision=2)
    polymend.save(box, tmp_path / "short.wrl", precision="shortest")
    assert "0.33 " in (tmp_path / "two.wrl").read_text()
    assert "0.3333 " in (tmp_path / "four.wrl").read_text()
    assert np.array_equal(polymend.load(tmp_path / "short.wrl").coord, box.coord)
    for bad, error in ((10, ValueError), (-2, ValueError), (2.5, TypeError), ("six", TypeError)):
        with pytest.raises(error, match="precision"):
            polymend.save(box, tmp_path / "bad.wrl", precision=bad)
    assert not (tmp_path / "bad.wrl").exists()


def test_compressed_files_hold_what_the_plain_ones_do(box, tmp_path):
    for extension in (ext for ext, (read, written) in polymend.FORMATS.items()
                      if read and written and ext != "wrz"):
        plain, packed = tmp_path / f"box.{extension}", tmp_path / f"box.{extension}.gz"
        box.save(plain)
        box.save(packed)
        assert gzip.decompress(packed.read_bytes()) == plain.read_bytes(), extension
        assert np.array_equal(polymend.load(packed).coord, polymend.load(plain).coord), extension
