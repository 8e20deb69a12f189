"""Shared fixtures of the module's tests: the built tool, the fixture folders, meshes."""
import os
import subprocess

import numpy as np
import pytest

import polymend


@pytest.fixture
def tool():
    """Runs the built command-line tool; returns the completed process."""
    binary = os.environ["POLYMEND_BINARY"]

    def run(*args):
        return subprocess.run([binary, *map(str, args)], capture_output=True, text=True)

    return run


@pytest.fixture
def data():
    return os.environ["POLYMEND_TEST_DATA"]


@pytest.fixture
def examples():
    return os.environ["POLYMEND_EXAMPLES"]


def open_box():
    """A unit cube's six quadrilaterals as twelve triangles with the top two missing:
    one boundary loop of four edges."""
    coord = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1)],
                     dtype=np.float32)
    faces = np.array([[0, 2, 1], [1, 2, 3], [0, 1, 5], [0, 5, 4], [1, 3, 7], [1, 7, 5],
                      [3, 2, 6], [3, 6, 7], [2, 0, 4], [2, 4, 6]], dtype=np.int32)
    return polymend.Mesh(coord=coord, faces=faces)


@pytest.fixture
def box():
    return open_box()
