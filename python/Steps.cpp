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
#include "python/Names.h"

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

// The text a command line would hold for one argument: ints in decimal, floats in the
// shortest form that reads back, strings as given, file names (str, bytes or
// os.PathLike) as the file system takes them.
std::string argumentText(const ValueRule& rule, const py::handle& value) {
    if (rule.kind == ValueKind::Input || rule.kind == ValueKind::Output)
        return py::module_::import("os").attr("fsencode")(value).cast<std::string>();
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

// The arguments in the row's value order: positional ones first, then keywords named
// as parameterName names the values. Values may be left out only at the end, as on
// the command line; TypeError as Python raises it for a call that does not fit.
std::vector<py::object> orderedArguments(const OptionRow& row, const py::args& args,
                                         const py::kwargs& kwargs) {
    const std::string method = methodName(row);
    const std::size_t n = row.values.size();
    if (args.size() > n) {
        throw py::type_error(method + "() takes at most " + std::to_string(n) +
                             " arguments");
    }
    std::vector<py::object> given(n);
    for (std::size_t k = 0; k < args.size(); ++k)
        given[k] = args[k];
    for (const auto& item : kwargs) {
        const std::string key = py::str(item.first);
        std::size_t k = 0;
        while (k < n && parameterName(row.values[k]) != key)
            ++k;
        if (k == n)
            throw py::type_error(method + "() got an unexpected keyword argument '" + key + "'");
        if (given[k])
            throw py::type_error(method + "() got multiple values for argument '" + key + "'");
        given[k] = py::reinterpret_borrow<py::object>(item.second);
    }
    while (!given.empty() && !given.back())
        given.pop_back();
    for (std::size_t k = 0; k < given.size(); ++k) {
        if (!given[k]) {
            throw py::type_error(method + "() missing argument '" +
                                 parameterName(row.values[k]) + "', which '" +
                                 parameterName(row.values[given.size() - 1]) +
                                 "' comes after");
        }
    }
    return given;
}

// The invocation of `row` with the arguments, read by the tool's own parser from the
// text a command line would hold; polymend.ValueError with the tool's phrase for a bad
// value.
RunSettings parseArguments(const OptionRow& row, const py::args& args,
                           const py::kwargs& kwargs) {
    const std::vector<py::object> given = orderedArguments(row, args, kwargs);
    std::vector<std::string> texts{"polymend", row.name};
    for (std::size_t k = 0; k < given.size(); ++k)
        texts.push_back(argumentText(row.values[k], given[k]));
    std::vector<const char*> argv;
    for (const std::string& t : texts)
        argv.push_back(t.c_str());
    RunSettings settings;
    const ParseResult parsed =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
    if (parsed.kind == ParseResult::Error)
        throw MeshError{parsed.phrase, py::none(), MeshError::Value, "", parsed.cause};
    if (settings.steps.size() != 1 || settings.steps[0].row != &row)
        throwValueError(std::string(row.name + 1) + " argument");
    return settings;
}

// What a row's function left: its phrase (empty on success) and its reports.
struct RowResult {
    std::string phrase;
    std::string cause; // the run's, for a failure
    std::string reports; // JSON, one object per line
};

// Runs the row as the tool runs a step or report, on a run whose first record is the
// mesh's own (swapped in and out, every field but the texture name, in O(1)), without
// the GIL. `changes` are the steps' changes since the last report: the run starts with
// them, a step adds its own and a statistics report takes them. Reports are JSON and
// collected in memory.
RowResult runRow(PyMesh& mesh, const RunSettings& settings, std::vector<StepChange>& changes) {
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
        run.stepChanges().swap(changes);
        run.first.swap(mesh.record());
        const char* phrase = nullptr;
        try {
            phrase = run.applySteps();
        } catch (...) {
            run.first.swap(mesh.record());
            std::fclose(reports);
            std::free(buffer);
            throw;
        }
        run.first.swap(mesh.record());
        run.stepChanges().swap(changes);
        if (phrase != nullptr) {
            result.phrase = phrase; // the run keeps it only while it lives
            result.cause = run.cause();
        }
    }
    std::fclose(reports);
    result.reports.assign(buffer, size);
    std::free(buffer);
    return result;
}

// A step's entry of the JSON statistics report's "steps" as a dict.
py::dict stepReport(const StepChange& s) {
    py::dict report;
    report["step"] = s.step;
    report["vertices"] = py::list(py::make_tuple(s.verticesBefore, s.verticesAfter));
    report["faces"] = py::list(py::make_tuple(s.facesBefore, s.facesAfter));
    for (const StepChange::Count& c : s.counts) {
        if (c.values.size() == 1) {
            report[c.name.c_str()] = c.values[0];
        } else {
            py::list values;
            for (const int v : c.values)
                values.append(v);
            report[c.name.c_str()] = values;
        }
    }
    for (const StepChange::Sizes& c : s.sizes) {
        py::dict bySize;
        for (const auto& [size, count] : c.bySize)
            bySize[py::str(std::to_string(size))] = count;
        report[c.name.c_str()] = bySize;
    }
    return report;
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
// mesh with the row's function, its arrays handed out before detached first. Returns
// the step's report, which the mesh keeps for its next statistics report.
py::dict runTableStep(PyMesh& mesh, const OptionRow& row, const py::args& args,
                      const py::kwargs& kwargs) {
    const RunSettings settings = parseArguments(row, args, kwargs);
    EditingGuard guard(mesh);
    mesh.checkVertexIndices();
    mesh.detachAll();
    std::vector<StepChange> changes = mesh.stepChanges();
    const RowResult result = runRow(mesh, settings, changes);
    if (!result.phrase.empty())
        throw MeshError{result.phrase, py::none(), MeshError::Plain, "", result.cause};
    mesh.stepChanges().swap(changes);
    return stepReport(mesh.stepChanges().back());
}

// A report: the row's function on the mesh as it stands, its JSON report as a dict,
// listing (for the statistics) the steps since the last report. A report that fails
// the run (an inconsistent mesh's check) raises its phrase, with the report as the
// exception's `report`.
py::object runTableReport(PyMesh& mesh, const OptionRow& row, const py::args& args,
                          const py::kwargs& kwargs) {
    const RunSettings settings = parseArguments(row, args, kwargs);
    mesh.closeLastFaceToRead(); // the report's topology would close it in place
    RowResult result;
    {
        ReadingGuard guard(mesh);
        mesh.checkVertexIndices();
        std::vector<StepChange> changes = mesh.stepChanges();
        result = runRow(mesh, settings, changes);
        mesh.stepChanges().swap(changes);
    }
    py::object report = lastReport(result.reports);
    if (!result.phrase.empty())
        throw MeshError{result.phrase, report, MeshError::Plain, "", result.cause};
    return report;
}

// The docstring of a step method: its signature, the command-line option, help and
// example.
std::string stepDoc(const OptionRow& row) {
    std::string doc = methodName(row) + "(";
    for (std::size_t k = 0; k < row.values.size(); ++k) {
        doc += k ? ", " : "";
        doc += parameterName(row.values[k]);
        if (row.values[k].optional)
            doc += "=...";
    }
    doc += ")\n\nThe tool's " + std::string(row.name) +
           (row.kind == OptionKind::Report
                ? " report, as a dict. "
                : " step; returns its report as a dict (the entry of the statistics "
                  "report's \"steps\"). ") +
           row.help;
    if (row.example)
        doc += "\n\nOn the command line: " + std::string(row.example);
    return doc;
}

} // namespace

void defineSteps(py::module_& module, py::class_<PyMesh>& mesh) {
    // The table's steps and reports, each bound once under its method name. Their
    // docstrings open with the signature in the values' names, not pybind11's
    // "(*args, **kwargs)".
    std::set<std::string> fromTable;
    py::options options;
    options.disable_function_signatures();
    py::dict steps;
    for (const OptionRow& row : optionTable()) {
        const std::string name = methodName(row);
        if (fromTable.count(name))
            continue;
        const OptionRow* r = &row;
        if (row.kind == OptionKind::Step) {
            mesh.def(
                name.c_str(),
                [r](PyMesh& m, const py::args& args, const py::kwargs& kwargs) {
                    return runTableStep(m, *r, args, kwargs);
                },
                stepDoc(row).c_str());
            steps[name.c_str()] = py::make_tuple(row.name, row.example ? row.example : "");
        } else if (row.kind == OptionKind::Report) {
            mesh.def(
                name.c_str(),
                [r](PyMesh& m, const py::args& args, const py::kwargs& kwargs) {
                    return runTableReport(m, *r, args, kwargs);
                },
                stepDoc(row).c_str());
        } else {
            continue;
        }
        fromTable.insert(name);
    }
    options.enable_function_signatures();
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
