// Steps of polymend.Mesh: each edits the record without the GIL, its arrays handed out
// before detached first, and fails with the tool's "<step> failed" phrase.
#include "python/Steps.h"

#include "ifs/topology/IFS_IfsEdit.h"

#include <pybind11/pybind11.h>
#include <string>
#include <vector>

namespace {

// Runs `work` (true on success) on the mesh's record without the GIL.
template <class Work> void runStep(PyMesh& mesh, const char* step, Work&& work) {
    EditingGuard guard(mesh);
    mesh.checkVertexIndices();
    mesh.detachAll();
    bool ok = false;
    {
        py::gil_scoped_release nogil;
        ok = work(mesh.record());
    }
    if (!ok)
        throw MeshError{std::string(step) + " failed"};
}

py::dict statistics(PyMesh& mesh) {
    mesh.closeLastFace();
    ReadingGuard guard(mesh);
    mesh.checkVertexIndices();
    py::dict report;
    std::vector<int> index = mesh.record().getCoordIndex(); // the topology's own copy
    int counts[12] = {};
    std::vector<int> components;
    {
        py::gil_scoped_release nogil;
        IFS_Mesh topology(index, mesh.record().getNumberOfVertices());
        counts[0] = topology.isOrientedManifold();
        counts[1] = topology.getNumberOfVertices();
        counts[2] = topology.getNumberOfEdges();
        counts[3] = topology.getNumberOfFaces();
        counts[4] = topology.getNumberOfConnectedComponents();
        counts[5] = topology.getNumberOfIsolatedVertices();
        counts[6] = topology.getNumberOfRegularVertices();
        counts[7] = topology.getNumberOfSingularVertices();
        counts[8] = topology.getNumberOfIsolatedEdges();
        counts[9] = topology.getNumberOfBoundaryEdges();
        counts[10] = topology.getNumberOfRegularEdges();
        counts[11] = topology.getNumberOfSingularEdges();
    }
    report["orientedManifold"] = counts[0] != 0;
    const char* names[] = {"vertices",
                           "edges",
                           "faces",
                           "components",
                           "isolatedVertices",
                           "regularVertices",
                           "singularVertices",
                           "isolatedEdges",
                           "boundaryEdges",
                           "regularEdges",
                           "singularEdges"};
    for (int k = 0; k < 11; ++k)
        report[names[k]] = counts[k + 1];
    return report;
}

} // namespace

void defineSteps(py::class_<PyMesh>& mesh) {
    mesh.def(
        "merge",
        [](PyMesh& m, PyMesh& other) {
            // The other record's index arrays may gain a closing -1; a mesh merged with
            // itself merges a copy.
            PyMesh copy;
            PyMesh* source = &other;
            if (&other == &m) {
                copy.record() = m.record();
                source = &copy;
            }
            EditingGuard otherGuard(*source);
            source->checkVertexIndices();
            source->detachAll();
            runStep(m, "merge",
                    [&](IFS_Ifs& ifs) { return IFS_IfsEdit(ifs).merge(source->record()); });
        },
        py::arg("other"), "Appends the other mesh's vertices and faces (the tool's -merge).");
    mesh.def(
        "fill_holes",
        [](PyMesh& m) {
            runStep(m, "fill-holes", [](IFS_Ifs& ifs) { return IFS_IfsEdit(ifs).fillHoles(3); });
        },
        "Closes every boundary loop of three edges with a triangle.");
    mesh.def(
        "manifold",
        [](PyMesh& m) {
            runStep(m, "manifold", [](IFS_Ifs& ifs) {
                std::vector<int> v_stitch;
                return IFS_IfsEdit(ifs).makeManifold(v_stitch);
            });
        },
        "Splits vertices and edges so that every edge has at most two faces.");
    mesh.def(
        "oriented_manifold",
        [](PyMesh& m) {
            runStep(m, "oriented-manifold", [](IFS_Ifs& ifs) {
                std::vector<int> v_stitch;
                return IFS_IfsEdit(ifs).makeOrientedManifold(v_stitch);
            });
        },
        "Splits the mesh where faces meet with opposite orientations or more than two a side.");
    mesh.def(
        "remove_small",
        [](PyMesh& m, int minVertices) {
            runStep(m, "remove-small", [minVertices](IFS_Ifs& ifs) {
                return IFS_IfsEdit(ifs).removeSmallComponents(minVertices);
            });
        },
        py::arg("n"), "Deletes the connected components of fewer than n vertices.");
    mesh.def("stats", &statistics, "The statistics report of the mesh as a dict.");
}
