"""Steps release the GIL: a thread pool repairs many meshes at once, with the results a
single thread gets."""
import os
import pickle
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


BUSY = {"mesh is being edited in another thread", "mesh is being read in another thread"}


def touches(mesh, other, path):
    """Every way of using a mesh: each method and property, read and written."""
    coord, index = np.zeros((3, 3), np.float32), np.array([0, 1, 2, -1], np.int32)
    uses = {
        "repr": lambda: repr(mesh),
        "copy": mesh.copy,
        "pickle": lambda: pickle.dumps(mesh),
        "save": lambda: mesh.save(path),
        "polymend.save": lambda: polymend.save(mesh, path),
        "merge": lambda: mesh.merge(other),
        "merge into another": lambda: other.merge(mesh),
        "merge with itself": lambda: mesh.merge(mesh),
        "faces": lambda: mesh.faces,
        "faces =": lambda: setattr(mesh, "faces", index[:3].reshape(1, 3)),
    }
    for name in ["coord", "normal", "color", "texCoord"]:
        uses[name] = lambda name=name: getattr(mesh, name)
        uses[name + " ="] = lambda name=name: setattr(
            mesh, name, coord[:, :2].copy() if name == "texCoord" else coord)
        uses[name + " = None"] = lambda name=name: setattr(mesh, name, None)
    for name in ["coordIndex", "normalIndex", "colorIndex", "texCoordIndex"]:
        uses[name] = lambda name=name: getattr(mesh, name)
        uses[name + " ="] = lambda name=name: setattr(mesh, name, index)
    for name in ["ccw", "convex", "solid", "creaseAngle", "normalPerVertex", "colorPerVertex"]:
        uses[name] = lambda name=name: getattr(mesh, name)
        uses[name + " ="] = lambda name=name: setattr(mesh, name, getattr(other, name))
    for name in ["texFname", "coordBinding", "normalBinding", "colorBinding", "texCoordBinding",
                 "number_of_vertices", "number_of_faces"]:
        uses[name] = lambda name=name: getattr(mesh, name)
    uses["stats"], uses["check"] = mesh.stats, mesh.check
    uses["html"] = lambda: mesh.html(str(path) + ".html")
    uses["_repr_png_"], uses["_repr_html_"] = mesh._repr_png_, mesh._repr_html_
    for method, (option, example) in polymend.STEPS.items():
        words = example.split()
        values = []
        for word in words[words.index(option) + 1:]:
            try:
                values.append(float(word) if "." in word else int(word))
            except ValueError:
                break
        uses[method] = lambda method=method, values=values: getattr(mesh, method)(*values)
    return uses


def test_every_use_of_a_mesh_another_thread_edits_raises_error(tmp_path):
    other = polymend.Mesh(coord=np.eye(3, dtype=np.float32), faces=np.array([[0, 1, 2]], np.int32))
    for steps in (2000, 20000, 200000):  # until the edit outlasts every use
        mesh = grid(60, 1)
        uses = touches(mesh, other, tmp_path / "out.wrl")
        public = {name for name in dir(polymend.Mesh) if not name.startswith("_")}
        assert public <= {name.split()[0] for name in uses}  # a new one is tried too
        editor = threading.Thread(target=mesh.smooth, args=(steps,))
        editor.start()
        while True:  # until the edit has begun
            try:
                mesh.ccw
            except polymend.Error:
                break
        outcomes = {}
        for name, use in uses.items():
            try:
                use()
                outcomes[name] = "done"
            except polymend.Error as error:
                outcomes[name] = str(error)
        try:
            mesh.ccw
            ended = True
        except polymend.Error:
            ended = False
        editor.join()
        if not ended:  # the edit ran throughout
            break
    assert not ended, "no edit lasted long enough"
    assert {name: outcome for name, outcome in outcomes.items()
            if outcome != "mesh is being edited in another thread"} == {}
    assert len(mesh.stats()) > 0 and mesh.number_of_faces == grid(60, 1).number_of_faces


def test_saving_and_editing_on_two_threads_meet_only_in_errors(tmp_path):
    """The save closes an open last face before it reads, while the step swaps the record
    out and in: each must see the other's guard, never its half-done work."""
    coord = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], np.float32)
    saved = refused = 0
    for trial in range(300):
        mesh = polymend.Mesh(coord=coord, coordIndex=np.array([0, 1, 2, -1, 0, 2, 3], np.int32))
        started = []
        failures = []

        def edit():
            started.append(True)
            try:
                mesh.smooth(2)
            except polymend.Error as error:
                failures.append(str(error))

        editor = threading.Thread(target=edit)
        editor.start()
        while not started:  # the save starts as the step releases the GIL
            pass
        try:
            mesh.save(tmp_path / "out.wrl") if trial % 2 else mesh.stats()
            saved += 1
        except polymend.Error as error:
            assert str(error) in BUSY
            refused += 1
        editor.join()
        assert set(failures) <= BUSY
        assert mesh.coordIndex.tolist() == [0, 1, 2, -1, 0, 2, 3, -1]
    assert saved + refused == 300
