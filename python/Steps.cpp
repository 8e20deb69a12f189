// Steps of polymend.Mesh: each edits the record without the GIL, its arrays handed out
// before detached first, and fails with the tool's phrase. The tool's steps are bound
// from its option table: a method reads its arguments with the tool's own parser and
// calls the row's function on a run whose first record is the mesh's, so the method and
// the command-line step cannot disagree.
#include "python/Steps.h"

#include "app/CommandLine.h"
#include "app/Options.h"
#include "app/Run.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <pybind11/pybind11.h>
#include <set>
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

// The method's name for a step row: "-fill-holes" gives "fill_holes".
std::string methodName(const OptionRow& row) {
    std::string name = row.name + 1;
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    return name;
}

// The text a command line would hold for one argument: ints in decimal, floats in the
// shortest form that reads back, strings as given.
std::string argumentText(const py::handle& value) {
    if (py::isinstance<py::bool_>(value))
        throw py::type_error("a step takes numbers, not True or False");
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    if (py::hasattr(value, "__index__"))
        return py::str(py::module_::import("operator").attr("index")(value));
    if (py::hasattr(value, "__float__"))
        return py::repr(py::float_(py::reinterpret_borrow<py::object>(value)));
    throw py::type_error("a step takes numbers, not " +
                         std::string(py::str(value.get_type().attr("__name__"))));
}

// Reads the arguments as the tool reads the step's values, then runs the row's function
// on a run whose first record is the mesh's own, without the GIL.
void runTableStep(PyMesh& mesh, const OptionRow& row, const py::args& args) {
    if (args.size() > row.values.size()) {
        throw py::type_error(methodName(row) + "() takes at most " +
                             std::to_string(row.values.size()) + " arguments");
    }
    std::vector<std::string> texts{"polymend", row.name};
    for (const py::handle& value : args)
        texts.push_back(argumentText(value));
    std::vector<const char*> argv;
    for (const std::string& t : texts)
        argv.push_back(t.c_str());
    RunSettings settings;
    const ParseResult parsed =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
    if (parsed.kind == ParseResult::Error)
        throw MeshError{parsed.phrase};
    if (settings.steps.size() != 1 || settings.steps[0].row != &row)
        throw MeshError{std::string(row.name + 1) + " argument"}; // a value the row took not
    EditingGuard guard(mesh);
    mesh.checkVertexIndices();
    mesh.detachAll();
    const char* phrase = nullptr;
    {
        py::gil_scoped_release nogil;
        Run run(settings);
        run.first.swap(mesh.record()); // every field but the texture name, in O(1)
        try {
            phrase = row.function(run, settings.steps[0]);
        } catch (...) {
            run.first.swap(mesh.record());
            throw;
        }
        run.first.swap(mesh.record());
    }
    if (phrase != nullptr)
        throw MeshError{phrase};
}

// The docstring of a step method: its command-line synopsis, help and example.
std::string stepDoc(const OptionRow& row) {
    std::string doc = methodName(row) + "(";
    for (std::size_t k = 0; k < row.values.size(); ++k) {
        doc += k ? ", " : "";
        doc += row.values[k].name;
        if (row.values[k].optional)
            doc += "=...";
    }
    doc += ")\n\nThe tool's " + std::string(row.name) + " step. " + row.help;
    if (row.example)
        doc += "\n\nOn the command line: " + std::string(row.example);
    return doc;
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

void defineSteps(py::module_& module, py::class_<PyMesh>& mesh) {
    // The table's steps; the methods written out below stand in for those it lacks.
    std::set<std::string> fromTable{"stats"}; // stats() returns the report instead
    py::dict steps;
    for (const OptionRow& row : optionTable()) {
        const std::string name = methodName(row);
        if (row.kind != OptionKind::Step || fromTable.count(name))
            continue;
        fromTable.insert(name);
        const OptionRow* r = &row;
        mesh.def(
            name.c_str(), [r](PyMesh& m, const py::args& args) { runTableStep(m, *r, args); },
            stepDoc(row).c_str());
        steps[name.c_str()] = py::make_tuple(row.name, row.example ? row.example : "");
    }
    // Method name -> (option, example) for every step bound from the table.
    module.attr("STEPS") = steps;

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
    // Until the table has them, a few steps straight from the library.
    const auto fallback = [&](const char* name, auto&& function, auto&&... extra) {
        if (!fromTable.count(name))
            mesh.def(name, function, extra...);
    };
    fallback(
        "fill_holes",
        [](PyMesh& m) {
            runStep(m, "fill-holes", [](IFS_Ifs& ifs) { return IFS_IfsEdit(ifs).fillHoles(3); });
        },
        "Closes every boundary loop of three edges with a triangle.");
    fallback(
        "manifold",
        [](PyMesh& m) {
            runStep(m, "manifold", [](IFS_Ifs& ifs) {
                std::vector<int> v_stitch;
                return IFS_IfsEdit(ifs).makeManifold(v_stitch);
            });
        },
        "Splits vertices and edges so that every edge has at most two faces.");
    fallback(
        "oriented_manifold",
        [](PyMesh& m) {
            runStep(m, "oriented-manifold", [](IFS_Ifs& ifs) {
                std::vector<int> v_stitch;
                return IFS_IfsEdit(ifs).makeOrientedManifold(v_stitch);
            });
        },
        "Splits the mesh where faces meet with opposite orientations or more than two a side.");
    fallback(
        "remove_small",
        [](PyMesh& m, int minVertices) {
            runStep(m, "remove-small", [minVertices](IFS_Ifs& ifs) {
                return IFS_IfsEdit(ifs).removeSmallComponents(minVertices);
            });
        },
        py::arg("n"), "Deletes the connected components of fewer than n vertices.");
    mesh.def("stats", &statistics, "The statistics report of the mesh as a dict.");
}
