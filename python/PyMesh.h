// PyMesh: what a polymend.Mesh holds: one IFS_Ifs record, the numpy views handed out on
// its arrays, and the guard that keeps one thread's edit from meeting another thread.
#pragma once

#include "app/Report.h"
#include "ifs/IFS_Ifs.h"
#include "python/Errors.h"

#include <array>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <string>
#include <vector>

namespace py = pybind11;

// The record's eight arrays, in record order.
enum class Field {
    Coord,
    CoordIndex,
    Normal,
    NormalIndex,
    Color,
    ColorIndex,
    TexCoord,
    TexCoordIndex
};
constexpr int kFieldCount = 8;

class PyMesh {
public:
    PyMesh() = default;
    PyMesh(const PyMesh&) = delete;
    PyMesh& operator=(const PyMesh&) = delete;

    IFS_Ifs& record() { return ifs; }
    const IFS_Ifs& record() const { return ifs; }

    // A numpy array over the field's storage, writable, sharing memory with the record
    // (n x 3 or n x 2 float32 for values, flat int32 for indices). The array keeps `self`
    // alive. Until the next edit, writes through it change the record; an edit first
    // hands the old storage to the arrays given out (they keep their contents) and goes
    // on with a copy, so no array ever refers to freed or reallocated memory.
    py::array view(py::object self, Field f);
    // coordIndex as m x 3 with strides of 4 entries: a view for a triangle mesh whose
    // faces each end with one terminator. ValueError for other meshes.
    py::array faces(py::object self);
    // Replaces the field with a copy of `value`, a C-contiguous numpy array: for values
    // of shape (n, 3) or (n, 2), any float or integer dtype rounded to the nearest
    // float32, finite unless `anyValue`; for indices of one dimension, any integer dtype
    // whose entries fit in int32. None empties it. TypeError or ValueError naming the
    // field otherwise, the field unchanged.
    void assign(Field f, const py::object& value, bool anyValue = false);
    // coordIndex becomes the rows of an m x 3 integer array of vertex numbers, each
    // closed with -1; errors name `faces`.
    void assignFaces(const py::object& value);

    // What the steps did since the last statistics report, which lists them; touched
    // only with the GIL held and the mesh guarded.
    std::vector<StepChange>& stepChanges() { return changes; }

    // Gives every array handed out its own storage (see `view`).
    void detachAll();
    void detach(Field f);

    // The guard. Read-only work (saving, reports) may run on several threads at once;
    // an edit runs alone. Every call happens with the GIL held, so the counts need no
    // lock of their own. MeshError when the mesh is in use.
    void beginReading();
    void endReading() { --readers; }
    void beginEditing();
    void endEditing() { editing = false; }
    void checkIdle() const; // for attribute access
    // MeshError("vertex index out of range") when a face names a vertex without
    // coordinates, as the tool says after loading such a file.
    void checkVertexIndices() const;
    // Closes an unterminated last face of coordIndex, which every topology build and the
    // Inventor writer would do in place. The caller holds the edit guard.
    void closeLastFace();
    // The same before read-only work, under the edit guard when there is a face to close:
    // MeshError while another thread edits the mesh (and while one reads it, if the last
    // face is open), so the record is never touched under an edit's feet.
    void closeLastFaceToRead();

private:
    struct Export;
    static void releaseExport(void* p);

    IFS_Ifs ifs;
    std::array<Export*, kFieldCount> exports{}; // the live views' owner per field, or null
    std::vector<StepChange> changes;
    int readers = 0;
    bool editing = false;
};

// Holds a mesh's guard for one scope.
class ReadingGuard {
public:
    explicit ReadingGuard(PyMesh& m) : mesh(m) { mesh.beginReading(); }
    ~ReadingGuard() { mesh.endReading(); }
    ReadingGuard(const ReadingGuard&) = delete;
    ReadingGuard& operator=(const ReadingGuard&) = delete;

private:
    PyMesh& mesh;
};

class EditingGuard {
public:
    explicit EditingGuard(PyMesh& m) : mesh(m) { mesh.beginEditing(); }
    ~EditingGuard() { mesh.endEditing(); }
    EditingGuard(const EditingGuard&) = delete;
    EditingGuard& operator=(const EditingGuard&) = delete;

private:
    PyMesh& mesh;
};

// The record's arrays by field.
std::vector<float>& floatField(IFS_Ifs& ifs, Field f);
std::vector<int>& intField(IFS_Ifs& ifs, Field f);
bool isFloatField(Field f);
const char* fieldName(Field f);
