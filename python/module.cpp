// The polymend Python module: load and save meshes in every format the library knows,
// the record's arrays as numpy arrays, the tool's steps as methods and the statistics
// report as a dict. Long operations run without the GIL, so threads work on different
// meshes at once.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "python/Errors.h"
#include "python/PyMesh.h"
#include "python/Steps.h"
#include "python/Views.h"

#include <memory>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <tuple>

namespace {

// The file name's bytes, as the file system takes them: str, bytes or os.PathLike.
std::string pathText(const py::object& path) {
    // os.fsencode accepts all three kinds: bytes pass through unchanged and a str gets Python's
    // file system encoding, so names that are not valid UTF-8 survive. Any other type raises its
    // TypeError.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// The reason the library noted for this thread's failure, taken away so that the next
// failure starts without one. Only a failure touches the thread's reason: a thread that
// never fails never holds one (a thread-local string of a module loaded at run time,
// whose release at the thread's end ThreadSanitizer takes for a race).
std::string takeFailure() {
    std::string reason = IFS_lastFailure();
    IFS_clearFailure();
    return reason;
}

// Runs `work` on the record without the GIL, the mesh guarded for reading.
template <class Work> auto withoutGilReading(PyMesh& mesh, Work&& work) {
    // Declaration order matters: locals are destroyed in reverse, so the GIL is taken back before
    // the guard lowers the reader count, which has no lock of its own.
    ReadingGuard guard(mesh);
    // Checked while the GIL is still held, because a MeshError carries a Python object and cannot
    // be built without it.
    mesh.checkVertexIndices();
    py::gil_scoped_release nogil;
    return work(mesh.record());
}

std::unique_ptr<PyMesh> loadMesh(const py::object& path) {
    const std::string name = pathText(path);
    auto mesh = std::make_unique<PyMesh>();
    bool ok = false;
    std::string reason;
    {
        py::gil_scoped_release nogil;
        ok = mesh->record().load(name.c_str());
        if (!ok)
            reason = takeFailure();
    }
    if (!ok)
        throw fileError("reading input file", name, false, reason);
    mesh->checkVertexIndices();
    return mesh;
}

// The writer's choices: `ascii` the text form of a format that has a binary one too;
// `precision` the decimals of the fixed notation (0 to 9), -1, "shortest" or "max" (the
// tool's word) the shortest text that reads back to the same float, None the writers'
// default.
IFS_WriteOptions writeOptions(bool ascii, const py::object& precision) {
    IFS_WriteOptions options;
    options.ascii = ascii;
    if (precision.is_none())
        return options;
    if (py::isinstance<py::str>(precision)) {
        const std::string word = precision.cast<std::string>();
        if (word == "shortest" || word == "max") {
            options.precision = IFS_OutputFile::kShortest;
            return options;
        }
    }
    if (!py::isinstance<py::int_>(precision) || py::isinstance<py::bool_>(precision)) {
        throw py::type_error(
            "precision must be an int from 0 to 9, -1, \"shortest\" or \"max\"");
    }
    const long digits = precision.cast<long>();
    if (digits < -1 || digits > 9)
        throwValueError("precision must be from 0 to 9, or -1 for the shortest form");
    options.precision = digits == -1 ? IFS_OutputFile::kShortest : static_cast<int>(digits);
    return options;
}

void saveMesh(PyMesh& mesh, const py::object& path, bool ascii, const py::object& precision) {
    const IFS_WriteOptions options = writeOptions(ascii, precision);
    const std::string name = pathText(path);
    mesh.closeLastFaceToRead(); // a writer may close it in place, under a view's feet
    std::string reason;
    const bool ok = withoutGilReading(mesh, [&](IFS_Ifs& ifs) {
        const bool saved = ifs.save(name.c_str(), options);
        if (!saved)
            reason = takeFailure();
        return saved;
    });
    if (!ok)
        throw fileError("saving output file", name, true, reason);
}

// Applies the keywords in the order given. Since coordIndex and faces fill the same array, the
// later one wins. Indices are not compared with coord here, so faces may come before coord; the
// range check runs when the mesh is saved or a step is run.
void setFromKeywords(PyMesh& mesh, const py::kwargs& kwargs) {
    for (const auto& item : kwargs) {
        const std::string key = py::str(item.first);
        const py::object value = py::reinterpret_borrow<py::object>(item.second);
        bool known = false;
        for (int f = 0; f < kFieldCount && !known; ++f) {
            if (key == fieldName(static_cast<Field>(f))) {
                mesh.assign(static_cast<Field>(f), value);
                known = true;
            }
        }
        // Handled apart from the loop because faces is no Field of its own: its rows are rewritten
        // into coordIndex.
        if (key == "faces") {
            mesh.assignFaces(value);
            known = true;
        }
        if (!known)
            throw py::type_error("Mesh() got an unexpected keyword argument '" + key + "'");
    }
}

// Binds one field as a property. The getter takes the Python object instead of a PyMesh& because
// view() stores it as the owner that keeps the mesh alive. In Python, mesh.coord += 1 runs getter,
// in-place add and setter; the setter then copies from the mesh's own view, whose buffer detach()
// has kept alive.
template <class Class> void defineArray(Class& c, const char* name, Field f, const char* doc) {
    c.def_property(
        name, [f](py::object self) { return self.cast<PyMesh&>().view(self, f); },
        [f](PyMesh& m, const py::object& value) { m.assign(f, value); }, doc);
}

// Binds a getter and setter pair of the record, given as member pointers. The setter's argument
// type is taken from the getter's return type, so one template serves the bool flags and
// creaseAngle.
template <class Class, class Get, class Set>
void defineFlag(Class& c, const char* name, Get get, Set set) {
    c.def_property(
        name,
        [get](PyMesh& m) {
            // Only an edit in progress blocks this; reading a flag while another thread saves is
            // allowed.
            m.checkIdle();
            return (m.record().*get)();
        },
        [set](PyMesh& m, decltype((std::declval<IFS_Ifs&>().*get)()) value) {
            // Refuses the change while another thread reads or edits the record. No array is
            // detached, since a flag does not touch their storage.
            EditingGuard guard(m);
            (m.record().*set)(value);
        });
}

// The record: the Binding enum, and Mesh with its arrays, flags and read-only facts.
py::class_<PyMesh> defineRecord(py::module_& m) {
    py::enum_<IFS_Ifs::Binding>(m, "Binding", "How a property's values attach to the mesh.")
        .value("NONE", IFS_Ifs::NONE)
        .value("PER_VERTEX", IFS_Ifs::PER_VERTEX)
        .value("PER_FACE", IFS_Ifs::PER_FACE)
        .value("PER_CORNER", IFS_Ifs::PER_CORNER);

    py::class_<PyMesh> mesh(m, "Mesh", R"(One indexed face set.

The arrays (coord, coordIndex, normal, normalIndex, color, colorIndex, texCoord,
texCoordIndex, and faces for triangle meshes) are numpy views of the mesh's own
storage: writing into them changes the mesh until its next edit; an edit leaves
the arrays handed out before it with their old contents. Assigning an array
copies it; it must have the field's shape and be C-contiguous. Values of any
float or integer dtype become float32, each rounded to the nearest float32, and
must be finite (a float64 beyond the float32 range is refused); indices of any
integer dtype become int32, and an entry outside the int32 range is refused.
Errors name the argument passed: ValueError (polymend.ValueError) for a bad
shape or value, TypeError for a bad type.)");
    mesh.def(py::init([](const py::kwargs& kwargs) {
                 auto created = std::make_unique<PyMesh>();
                 setFromKeywords(*created, kwargs);
                 return created;
             }),
             "Mesh(**arrays): a mesh from keyword arrays (coord=..., faces=... or "
             "coordIndex=..., normal=..., ...); empty without any.");
    defineArray(mesh, "coord", Field::Coord, "n x 3 float32 vertex coordinates");
    defineArray(mesh, "coordIndex", Field::CoordIndex,
                "flat int32 faces: runs of vertex numbers, each closed by -1");
    defineArray(mesh, "normal", Field::Normal, "k x 3 float32 normals");
    defineArray(mesh, "normalIndex", Field::NormalIndex, "flat int32 index into the normals");
    defineArray(mesh, "color", Field::Color, "k x 3 float32 colours");
    defineArray(mesh, "colorIndex", Field::ColorIndex, "flat int32 index into the colours");
    defineArray(mesh, "texCoord", Field::TexCoord, "k x 2 float32 texture coordinates");
    defineArray(mesh, "texCoordIndex", Field::TexCoordIndex,
                "flat int32 index into the texture coordinates");
    mesh.def_property(
        "faces", [](py::object self) { return self.cast<PyMesh&>().faces(self); },
        [](PyMesh& mm, const py::object& value) { mm.assignFaces(value); },
        "m x 3 int32 view of coordIndex for a triangle mesh; assigning sets coordIndex");
    defineFlag(mesh, "ccw", &IFS_Ifs::getCcw, &IFS_Ifs::setCcw);
    defineFlag(mesh, "convex", &IFS_Ifs::getConvex, &IFS_Ifs::setConvex);
    defineFlag(mesh, "solid", &IFS_Ifs::getSolid, &IFS_Ifs::setSolid);
    defineFlag(mesh, "creaseAngle", &IFS_Ifs::getCreaseAngle, &IFS_Ifs::setCreaseAngle);
    defineFlag(mesh, "normalPerVertex", &IFS_Ifs::getNormalPerVertex, &IFS_Ifs::setNormalPerVertex);
    defineFlag(mesh, "colorPerVertex", &IFS_Ifs::getColorPerVertex, &IFS_Ifs::setColorPerVertex);
    mesh.def_property_readonly("texFname", [](PyMesh& mm) {
        mm.checkIdle();
        return std::string(mm.record().getTexFname());
    });
    mesh.def_property_readonly("coordBinding", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getCoordBinding();
    });
    mesh.def_property_readonly("normalBinding", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getNormalBinding();
    });
    mesh.def_property_readonly("colorBinding", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getColorBinding();
    });
    mesh.def_property_readonly("texCoordBinding", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getTexCoordBinding();
    });
    mesh.def_property_readonly("number_of_vertices", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getNumberOfVertices();
    });
    mesh.def_property_readonly("number_of_faces", [](PyMesh& mm) {
        mm.checkIdle();
        return mm.record().getNumberOfFaces();
    });
    return mesh;
}

// Copies of a mesh: copy(), pickling, and its text form.
void defineCopying(py::class_<PyMesh>& mesh) {
    mesh.def(
        "copy",
        [](PyMesh& mm) {
            ReadingGuard guard(mm);
            auto copied = std::make_unique<PyMesh>();
            copied->record() = mm.record();
            return copied;
        },
        "A mesh of its own with the same arrays and flags.");
    // Pickling, so that meshes travel between processes (a distributed engine's workers):
    // the eight arrays, copied, and the six flags.
    mesh.def(py::pickle(
        [](PyMesh& mm) {
            ReadingGuard guard(mm);
            py::list state;
            for (int f = 0; f < kFieldCount; ++f) {
                const Field field = static_cast<Field>(f);
                if (isFloatField(field)) {
                    const std::vector<float>& v = floatField(mm.record(), field);
                    const py::ssize_t width = field == Field::TexCoord ? 2 : 3;
                    state.append(py::array_t<float>(
                        {static_cast<py::ssize_t>(v.size()) / width, width}, v.data()));
                } else {
                    const std::vector<int>& v = intField(mm.record(), field);
                    state.append(py::array_t<int>(static_cast<py::ssize_t>(v.size()), v.data()));
                }
            }
            const IFS_Ifs& r = mm.record();
            state.append(py::make_tuple(r.getCcw(), r.getConvex(), r.getSolid(), r.getCreaseAngle(),
                                        r.getNormalPerVertex(), r.getColorPerVertex()));
            return py::tuple(state);
        },
        [](const py::tuple& state) {
            if (state.size() != kFieldCount + 1)
                throw py::value_error("not the state of a polymend.Mesh");
            auto restored = std::make_unique<PyMesh>();
            for (int f = 0; f < kFieldCount; ++f)
                restored->assign(static_cast<Field>(f), state[f], true); // as it was saved
            const auto flags =
                state[kFieldCount].cast<std::tuple<bool, bool, bool, float, bool, bool>>();
            IFS_Ifs& r = restored->record();
            r.setCcw(std::get<0>(flags));
            r.setConvex(std::get<1>(flags));
            r.setSolid(std::get<2>(flags));
            r.setCreaseAngle(std::get<3>(flags));
            r.setNormalPerVertex(std::get<4>(flags));
            r.setColorPerVertex(std::get<5>(flags));
            return restored;
        }));
    mesh.def("__repr__", [](PyMesh& mm) {
        mm.checkIdle();
        return "<polymend.Mesh: " + std::to_string(mm.record().getNumberOfVertices()) +
               " vertices, " + std::to_string(mm.record().getNumberOfFaces()) + " faces>";
    });
}

// Reading and writing files: Mesh.save, and the module's load and save.
void defineInputOutput(py::module_& m, py::class_<PyMesh>& mesh) {
    mesh.def(
        "save",
        [](PyMesh& mm, const py::object& path, bool ascii, const py::object& precision) {
            saveMesh(mm, path, ascii, precision);
        },
        py::arg("path"), py::arg("ascii") = false, py::arg("precision") = py::none(),
        "Writes the mesh in the format of the path's extension.");
    // Extension -> (read, written) for every row of the format table.
    py::dict formats;
    for (const IFS_Format& format : IFS_formats())
        formats[format.extension] = py::make_tuple(format.read != nullptr, format.write != nullptr);
    m.attr("FORMATS") = formats;
    m.def("_load", &loadMesh, py::arg("path"));
    m.def("_save", &saveMesh, py::arg("mesh"), py::arg("path"), py::arg("ascii") = false,
          py::arg("precision") = py::none());
    // load and save are Python functions over the bound ones: a built-in function of an
    // extension module does not pickle, and a distributed engine pickles the functions
    // it sends to its workers.
    py::exec(R"(
def load(path):
    """Reads a mesh in the format of the path's extension (str or os.PathLike).

    Raises polymend.Error with 'reading input file' or 'vertex index out of range'
    when it cannot, with the file as .filename and the reason as .cause; a missing
    file raises polymend.FileNotFoundError (also a FileNotFoundError), a folder
    IsADirectoryError, an unreadable file PermissionError."""
    return _load(path)

def save(mesh, path, ascii=False, precision=None):
    """Writes the mesh in the format of the path's extension.

    ascii asks for the text form of a format that also has a binary one; precision
    is the number of decimals (0 to 9), -1, "shortest" or "max" for the shortest form
    that reads back, None for the writer's default. Raises polymend.Error with 'saving
    output file' when it cannot (FileNotFoundError for a missing folder, and so on, as
    load does); an existing file then stays as it was."""
    _save(mesh, path, ascii, precision)
)",
             m.attr("__dict__"));
}

} // namespace

PYBIND11_MODULE(polymend, m) {
    m.doc() = "Polygon meshes stored as indexed face sets: reading, writing, repair, "
              "statistics.";
    m.attr("__version__") = POLYMEND_VERSION;
    defineErrors(m);
    py::class_<PyMesh> mesh = defineRecord(m);
    defineCopying(mesh);
    defineSteps(m, mesh); // the steps and the reports
    defineInputOutput(m, mesh);
    defineViews(mesh);
}
