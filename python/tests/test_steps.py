"""Each method gives the record the tool's step gives on the same fixture."""
import os

import numpy as np
import pytest

import polymend


def test_merge_writes_what_the_tools_merge_writes(tool, data, examples, tmp_path):
    first = os.path.join(examples, "tetrahedron.wrl")
    second = os.path.join(data, "edit", "non-manifold.wrl")
    run = tool("-merge", first, second, tmp_path / "tool.wrl")
    assert run.returncode == 0, run.stderr
    mesh = polymend.load(first)
    mesh.merge(polymend.load(second))
    mesh.save(tmp_path / "module.wrl")
    assert (tmp_path / "module.wrl").read_bytes() == (tmp_path / "tool.wrl").read_bytes()


def test_merge_with_itself_doubles_the_mesh(box):
    faces = box.faces.copy()
    box.merge(box)
    assert np.array_equal(box.faces, np.vstack([faces, faces + 8]))


def test_steps_change_the_record(box):
    box.merge(polymend.Mesh(coord=np.eye(3, dtype=np.float32),
                            faces=np.array([[0, 1, 2]], np.int32)))
    assert box.stats()["components"] == 2
    box.remove_small(4)
    assert box.stats()["components"] == 1 and box.number_of_vertices == 8
    box.manifold()
    box.oriented_manifold()
    box.fill_holes()  # the open box's hole has four edges: it stays
    report = box.stats()
    assert report["faces"] == 10 and report["boundaryEdges"] == 4
