"""The README's way past one machine: a dask bag maps load, steps and save over files,
here on a local cluster of two workers. Meshes also travel between processes."""
import numpy as np
import pytest

import polymend

db = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")


def mend(mesh):
    mesh.manifold()
    mesh.fill_holes()
    mesh.remove_small(4)
    return mesh


def save_fixed(path, mesh):
    out = path.replace(".wrl", "-fixed.wrl")
    polymend.save(mesh, out)
    return {"file": out, **mesh.stats()}


def make_meshes(folder, count):
    paths = []
    for k in range(count):
        # A tetrahedron with one face missing (a hole of three edges) and a stray
        # triangle (a small component).
        coord = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [5, 5, 5], [6, 5, 5],
                          [5, 6, 5]], np.float32) * (k + 1)
        faces = np.array([[0, 2, 1], [0, 1, 3], [1, 2, 3], [4, 5, 6]], np.int32)
        path = str(folder / f"mesh{k}.wrl")
        polymend.Mesh(coord=coord, faces=faces).save(path)
        paths.append(path)
    return paths


def test_a_bag_of_files_on_a_local_cluster(tmp_path):
    paths = make_meshes(tmp_path, 6)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        files = db.from_sequence(paths, npartitions=3)
        meshes = files.map(polymend.load).map(mend)
        reports = db.map(save_fixed, files, meshes).compute()
    assert [r["file"] for r in reports] == [p.replace(".wrl", "-fixed.wrl") for p in paths]
    for report in reports:
        assert report["faces"] == 4 and report["connectedComponents"] == 1
        assert report["edgeClasses"]["boundary"] == 0
        assert polymend.load(report["file"]).number_of_faces == 4


def test_a_mesh_survives_a_trip_to_a_worker_process(tmp_path):
    (path,) = make_meshes(tmp_path, 1)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        mesh = client.submit(polymend.load, path).result()  # pickled back from the worker
    assert mesh.number_of_faces == 4 and np.array_equal(mesh.coord, polymend.load(path).coord)
