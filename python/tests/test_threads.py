"""Steps release the GIL: a thread pool repairs many meshes at once, with the results a
single thread gets."""
import os
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import polymend


def grid(n, seed):
    """An n x n grid of triangles with a few faces removed: holes and small pieces."""
    rng = np.random.default_rng(seed)
    xs, ys = np.meshgrid(np.arange(n + 1), np.arange(n + 1))
    coord = np.stack([xs.ravel(), ys.ravel(), rng.random((n + 1) ** 2)], 1).astype(np.float32)
    v = (np.arange(n)[:, None] * (n + 1) + np.arange(n)[None, :]).ravel()
    faces = np.concatenate([np.stack([v, v + 1, v + n + 2], 1),
                            np.stack([v, v + n + 2, v + n + 1], 1)])
    keep = rng.random(len(faces)) > 0.05
    return polymend.Mesh(coord=coord, faces=faces[keep].astype(np.int32))


def repair(mesh):
    mesh.manifold()
    mesh.fill_holes()
    mesh.remove_small(10)
    return mesh.stats(), mesh.coordIndex.copy()


def test_a_thread_pool_gives_the_serial_results():
    meshes = [grid(40, seed) for seed in range(8)]
    serial = [repair(mesh.copy()) for mesh in meshes]
    with ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(repair, meshes))
    for (report, index), (report2, index2) in zip(serial, parallel):
        assert report == report2
        assert np.array_equal(index, index2)


def test_a_mesh_being_saved_by_another_thread_refuses_edits(tmp_path, box):
    fifo = tmp_path / "pipe.wrl"
    os.mkfifo(fifo)
    saver = threading.Thread(target=box.save, args=(fifo,))
    saver.start()  # blocks in the writer until the pipe has a reader, the GIL released
    deadline = time.monotonic() + 10
    refused = None
    while refused is None and time.monotonic() < deadline:
        try:
            box.ccw = True
            time.sleep(0.01)
        except polymend.Error as error:
            refused = str(error)
    assert box.coord.shape == (8, 3)  # reading alongside the save is fine
    with open(fifo) as reader:
        text = reader.read()
    saver.join()
    assert refused == "mesh is being read in another thread"
    assert text.startswith("#VRML V2.0 utf8")
