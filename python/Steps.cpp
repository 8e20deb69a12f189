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

#include <cstdio>
#include <cstdlib>
#include <new>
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

// The invocation of `row` with the arguments, read by the tool's own parser from the
// text a command line would hold; MeshError with the tool's phrase for a bad value.
RunSettings parseArguments(const OptionRow& row, const py::args& args) {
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
        throw MeshError{std::string(row.name + 1) + " argument"};
    return settings;
}

// What a row's function left: its phrase (empty on success) and its reports.
struct RowResult {
    std::string phrase;
    std::string reports; // JSON, one object per line
};

// Runs the row's function on a run whose first record is the mesh's own (swapped in
// and out, every field but the texture name, in O(1)), without the GIL. Reports are
// JSON and collected in memory.
RowResult runRow(PyMesh& mesh, const RunSettings& settings) {
    RowResult result;
    py::gil_scoped_release nogil;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* reports = open_memstream(&buffer, &size);
    if (reports == nullptr)
        throw std::bad_alloc();
    {
        Run run(settings);
        run.json = true;
        run.reports = reports;
        run.first.swap(mesh.record());
        const char* phrase = nullptr;
        try {
            phrase = settings.steps[0].row->function(run, settings.steps[0]);
        } catch (...) {
            run.first.swap(mesh.record());
            std::fclose(reports);
            std::free(buffer);
            throw;
        }
        run.first.swap(mesh.record());
        if (phrase != nullptr)
            result.phrase = phrase; // the run keeps it only while it lives
    }
    std::fclose(reports);
    result.reports.assign(buffer, size);
    std::free(buffer);
    return result;
}

// The last report line as a Python object, or None when there is none.
py::object lastReport(const std::string& reports) {
    std::size_t end = reports.find_last_not_of('\n');
    if (end == std::string::npos)
        return py::none();
    const std::size_t start = reports.rfind('\n', end);
    const std::string line =
        reports.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
    return py::module_::import("json").attr("loads")(line);
}

// A step: reads the arguments as the tool reads the step's values, then changes the
// mesh with the row's function, its arrays handed out before detached first.
void runTableStep(PyMesh& mesh, const OptionRow& row, const py::args& args) {
    const RunSettings settings = parseArguments(row, args);
    EditingGuard guard(mesh);
    mesh.checkVertexIndices();
    mesh.detachAll();
    const RowResult result = runRow(mesh, settings);
    if (!result.phrase.empty())
        throw MeshError{result.phrase};
}

// A report: the row's function on the mesh as it stands, its JSON report as a dict. A
// report that fails the run (an inconsistent mesh's check) raises its phrase, with the
// report as the exception's `report`.
py::object runTableReport(PyMesh& mesh, const OptionRow& row, const py::args& args) {
    const RunSettings settings = parseArguments(row, args);
    mesh.closeLastFaceToRead(); // the report's topology would close it in place
    RowResult result;
    {
        ReadingGuard guard(mesh);
        mesh.checkVertexIndices();
        result = runRow(mesh, settings);
    }
    py::object report = lastReport(result.reports);
    if (!result.phrase.empty())
        throw MeshError{result.phrase, report};
    return report;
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
    doc += ")\n\nThe tool's " + std::string(row.name) +
           (row.kind == OptionKind::Report ? " report, as a dict. " : " step. ") + row.help;
    if (row.example)
        doc += "\n\nOn the command line: " + std::string(row.example);
    return doc;
}

} // namespace

void defineSteps(py::module_& module, py::class_<PyMesh>& mesh) {
    // The table's steps and reports, each bound once under its method name.
    std::set<std::string> fromTable;
    py::dict steps;
    for (const OptionRow& row : optionTable()) {
        const std::string name = methodName(row);
        if (fromTable.count(name))
            continue;
        const OptionRow* r = &row;
        if (row.kind == OptionKind::Step) {
            mesh.def(
                name.c_str(), [r](PyMesh& m, const py::args& args) { runTableStep(m, *r, args); },
                stepDoc(row).c_str());
            steps[name.c_str()] = py::make_tuple(row.name, row.example ? row.example : "");
        } else if (row.kind == OptionKind::Report) {
            mesh.def(
                name.c_str(),
                [r](PyMesh& m, const py::args& args) { return runTableReport(m, *r, args); },
                stepDoc(row).c_str());
        } else {
            continue;
        }
        fromTable.insert(name);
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
                ReadingGuard guard(m);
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
}
