"""The record's arrays from and to numpy: exact round trips, shared memory, bad input."""
import gc
import pickle

import numpy as np
import pytest

import polymend


def test_arrays_round_trip_exactly():
    rng = np.random.default_rng(7)
    arrays = {
        "coord": rng.standard_normal((50, 3)).astype(np.float32),
        "coordIndex": np.array([0, 1, 2, -1, 3, 4, 5, 6, -1, -1, 7, 8, 9, -1], np.int32),
        "normal": rng.standard_normal((3, 3)).astype(np.float32),
        "normalIndex": np.array([0, 2, 1, 1], np.int32),
        "color": rng.random((50, 3), dtype=np.float32),
        "colorIndex": np.array([], np.int32),
        "texCoord": rng.random((4, 2), dtype=np.float32),
        "texCoordIndex": np.array([0, 1, 2, -1, 3, 3, 3, 3, -1, -1, 0, 1, 2, -1], np.int32),
    }
    mesh = polymend.Mesh(**arrays)
    for name, expected in arrays.items():
        got = getattr(mesh, name)
        assert got.dtype == expected.dtype, name
        assert got.shape == expected.shape, name
        assert np.array_equal(got, expected), name
        assert got.tobytes() == expected.tobytes(), name  # bit for bit, -0.0 included
    assert mesh.number_of_vertices == 50
    assert mesh.number_of_faces == 4
    mesh.normalPerVertex = False
    assert mesh.normalBinding == polymend.Binding.PER_FACE
    assert mesh.colorBinding == polymend.Binding.PER_VERTEX
    assert mesh.texCoordBinding == polymend.Binding.PER_CORNER


def test_views_share_memory_and_survive_the_mesh(box):
    coord = box.coord
    again = box.coord
    assert np.shares_memory(coord, again)  # no copy out
    coord[0, 0] = 5.0
    assert box.coord[0, 0] == 5.0  # writes reach the record
    faces = box.faces
    assert np.shares_memory(faces, box.coordIndex)
    assert faces.shape == (10, 3)
    del box
    gc.collect()
    assert coord[0, 0] == 5.0 and faces[0].tolist() == [0, 2, 1]  # the views keep it alive


def test_an_edit_leaves_earlier_views_valid(box):
    before = box.coordIndex
    saved = before.copy()
    box.fill_holes(3)  # no triangle hole: still an edit of the record
    box.merge(box.copy())  # grows every array
    assert np.array_equal(before, saved)  # the old storage, not freed memory
    assert box.coordIndex.size == 2 * saved.size
    before[0] = 7  # now detached: the mesh keeps its own
    assert box.coordIndex[0] == 0


def test_faces_of_a_mesh_with_other_faces_raise():
    mesh = polymend.Mesh(coord=np.zeros((4, 3), np.float32),
                         coordIndex=np.array([0, 1, 2, 3, -1], np.int32))
    with pytest.raises(ValueError, match="not triangles"):
        mesh.faces
    mesh.coordIndex = np.array([0, 1, 2], np.int32)  # unterminated: closed for the view
    assert mesh.faces.tolist() == [[0, 1, 2]]


BAD_ASSIGNMENTS = [
    ("complex coordinates", "coord", np.zeros((3, 3), np.complex64), TypeError,
     "^coord must have a float or integer dtype, not complex64$"),
    ("float indices", "coordIndex", np.array([0.0, 1, 2, -1]), TypeError,
     "^coordIndex must have an integer dtype, not float64$"),
    ("float faces", "faces", np.zeros((1, 3)), TypeError, "^faces must have an integer dtype"),
    ("boolean colours", "color", np.ones((1, 3), bool), TypeError, "^color must have a float"),
    ("int64 beyond int32", "coordIndex", np.array([0, 1, 2**31, -1]), ValueError,
     "^coordIndex holds a value outside the int32 range$"),
    ("uint32 faces beyond int32", "faces", np.array([[0, 1, 2**31]], np.uint32), ValueError,
     "^faces holds a value outside the int32 range$"),
    ("float64 beyond float32", "coord", np.array([[0, 1e39, 0]]), ValueError,
     "^coord holds a value too large for float32$"),
    ("float64 NaN", "normal", np.array([[0, np.nan, 0]]), ValueError,
     "^normal holds a value that is not finite$"),
    ("a list", "coord", [[0.0, 0.0, 0.0]], TypeError, "numpy array"),
    ("flat coordinates", "coord", np.zeros(9, np.float32), ValueError, r"shape \(n, 3\)"),
    ("texture coordinates of three", "texCoord", np.zeros((2, 3), np.float32), ValueError,
     r"shape \(n, 2\)"),
    ("non-contiguous", "coord", np.zeros((6, 3), np.float32)[::2], ValueError, "contiguous"),
    ("Fortran order", "color", np.asfortranarray(np.zeros((4, 3), np.float32)), ValueError,
     "contiguous"),
    ("NaN", "coord", np.array([[0, np.nan, 0]], np.float32), ValueError, "not finite"),
    ("infinity", "normal", np.array([[np.inf, 0, 0]], np.float32), ValueError, "not finite"),
    ("two-dimensional index", "colorIndex", np.zeros((2, 2), np.int32), ValueError,
     "one dimension"),
    ("negative face entry", "faces", np.array([[0, -1, 2]], np.int32), ValueError, "negative"),
    ("faces of four", "faces", np.zeros((1, 4), np.int32), ValueError, r"shape \(m, 3\)"),
]


@pytest.mark.parametrize("case,field,value,error,message", BAD_ASSIGNMENTS,
                         ids=[c[0] for c in BAD_ASSIGNMENTS])
def test_bad_arrays_raise_and_change_nothing(box, case, field, value, error, message):
    before = {name: getattr(box, name).copy() for name in ("coord", "coordIndex", "color")}
    with pytest.raises(error, match=message):
        setattr(box, field, value)
    for name, array in before.items():
        assert np.array_equal(getattr(box, name), array), case


def test_an_index_beyond_the_vertices_raises_in_every_operation(box, tmp_path):
    box.coordIndex = np.array([0, 1, 8, -1], np.int32)  # 8 vertices: 0..7
    for operation in (box.stats, box.fill_holes, box.manifold, lambda: box.remove_small(1),
                      lambda: box.save(tmp_path / "out.wrl"), lambda: box.merge(box)):
        with pytest.raises(polymend.Error, match="^vertex index out of range$"):
            operation()
    assert not (tmp_path / "out.wrl").exists()


def test_none_empties_an_array(box):
    box.color = np.ones((8, 3), np.float32)
    assert box.colorBinding == polymend.Binding.PER_VERTEX
    box.color = None
    assert box.color.shape == (0, 3) and box.colorBinding == polymend.Binding.NONE


def test_unknown_keyword_raises():
    with pytest.raises(TypeError, match="points"):
        polymend.Mesh(points=np.zeros((1, 3), np.float32))


def test_a_pickled_mesh_comes_back_equal(box):
    box.normal = np.array([[0, 0, 1], [1, 0, 0]], np.float32)
    box.normalIndex = np.array([0, 1, 0, 1, 0, 1, 0, 1, 0, 1], np.int32)
    box.normalPerVertex = False
    box.creaseAngle = 0.5
    again = pickle.loads(pickle.dumps(box))
    for name in ("coord", "coordIndex", "normal", "normalIndex", "color", "texCoord"):
        assert np.array_equal(getattr(again, name), getattr(box, name)), name
    assert again.normalBinding == polymend.Binding.PER_FACE and again.creaseAngle == 0.5


def test_the_module_has_the_tools_version(tool):
    assert tool("--version").stdout == f"polymend {polymend.__version__}\n"
