// PyMesh: numpy views on the record's arrays, assignment from numpy, and the guard.
#include "python/PyMesh.h"

#include <cmath>
#include <cstring>
#include <limits>

// The owner of a field's live views: the capsule that is their numpy base. While
// attached it keeps the mesh alive and the views show the record's storage; once the
// mesh is edited it owns that storage itself.
struct PyMesh::Export {
    py::object owner; // the mesh while attached, None after
    PyMesh* mesh = nullptr;
    Field field = Field::Coord;
    PyObject* capsule = nullptr; // borrowed: the capsule owns this object
    std::vector<float> floats;   // the storage after detaching
    std::vector<int> ints;
};

namespace {

struct FieldInfo {
    const char* name;
    bool isFloat;
    int width; // floats per item; 1 for index arrays
};
constexpr FieldInfo kFields[kFieldCount] = {
    {"coord", true, 3},        {"coordIndex", false, 1},    {"normal", true, 3},
    {"normalIndex", false, 1}, {"color", true, 3},          {"colorIndex", false, 1},
    {"texCoord", true, 2},     {"texCoordIndex", false, 1},
};

const FieldInfo& info(Field f) {
    return kFields[static_cast<int>(f)];
}

} // namespace

bool isFloatField(Field f) {
    return info(f).isFloat;
}
const char* fieldName(Field f) {
    return info(f).name;
}

std::vector<float>& floatField(IFS_Ifs& ifs, Field f) {
    switch (f) {
    case Field::Normal:
        return ifs.getNormal();
    case Field::Color:
        return ifs.getColor();
    case Field::TexCoord:
        return ifs.getTexCoord();
    default:
        return ifs.getCoord();
    }
}

std::vector<int>& intField(IFS_Ifs& ifs, Field f) {
    switch (f) {
    case Field::NormalIndex:
        return ifs.getNormalIndex();
    case Field::ColorIndex:
        return ifs.getColorIndex();
    case Field::TexCoordIndex:
        return ifs.getTexCoordIndex();
    default:
        return ifs.getCoordIndex();
    }
}

void PyMesh::releaseExport(void* p) {
    auto* e = static_cast<Export*>(p);
    if (e->mesh != nullptr)
        e->mesh->exports[static_cast<int>(e->field)] = nullptr;
    delete e; // drops the reference to the mesh; capsules are released with the GIL held
}

py::array PyMesh::view(py::object self, Field f) {
    checkIdle();
    const FieldInfo& fi = info(f);
    const py::ssize_t items = fi.isFloat
                                  ? static_cast<py::ssize_t>(floatField(ifs, f).size()) / fi.width
                                  : static_cast<py::ssize_t>(intField(ifs, f).size());
    if (items == 0) { // nothing to share: a fresh empty array
        if (fi.isFloat)
            return py::array_t<float>(std::vector<py::ssize_t>{0, fi.width});
        return py::array_t<int>(0);
    }
    Export*& e = exports[static_cast<int>(f)];
    py::capsule base;
    if (e != nullptr) {
        base = py::reinterpret_borrow<py::capsule>(e->capsule);
    } else {
        auto* fresh = new Export;
        fresh->owner = std::move(self);
        fresh->mesh = this;
        fresh->field = f;
        base = py::capsule(fresh, &PyMesh::releaseExport);
        fresh->capsule = base.ptr();
        e = fresh;
    }
    if (fi.isFloat) {
        return py::array_t<float>({items, static_cast<py::ssize_t>(fi.width)},
                                  floatField(ifs, f).data(), base);
    }
    return py::array_t<int>({items}, intField(ifs, f).data(), base);
}

py::array PyMesh::faces(py::object self) {
    checkIdle();
    std::vector<int>& index = ifs.getCoordIndex();
    const std::size_t n = index.size();
    bool triangles = n % 4 == 0 || n % 4 == 3;
    for (std::size_t p = 0; triangles && p < n; ++p)
        triangles = (index[p] < 0) == (p % 4 == 3);
    if (!triangles)
        throwValueError("faces: the mesh has faces that are not triangles");
    if (n % 4 == 3) {
        EditingGuard guard(*this);
        closeLastFace();
    }
    const py::ssize_t m = static_cast<py::ssize_t>(index.size() / 4);
    if (m == 0)
        return py::array_t<int>(std::vector<py::ssize_t>{0, 3});
    py::array flat = view(std::move(self), Field::CoordIndex);
    const py::ssize_t item = sizeof(int);
    return py::array_t<int>({m, py::ssize_t{3}}, {4 * item, item}, index.data(), flat);
}

namespace {

// `call()` with numpy's floating-point warnings off: a conversion that overflows is
// refused by the caller with a message of its own.
template <class Call> py::object quietly(Call&& call) {
    const py::object errstate = py::module_::import("numpy").attr("errstate");
    const py::object quiet = errstate(py::arg("over") = "ignore", py::arg("invalid") = "ignore");
    quiet.attr("__enter__")();
    py::object result;
    try {
        result = call();
    } catch (...) {
        quiet.attr("__exit__")(py::none(), py::none(), py::none());
        throw;
    }
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    return result;
}

// The array behind `value` converted to float32 (values: any float or integer dtype,
// each rounded to the nearest float32) or int32 (indices: any integer dtype whose
// entries fit), when it is C-contiguous. TypeError or ValueError naming `name`, the
// argument the caller was given, otherwise.
py::array convertedArray(const char* name, bool isFloat, const py::object& value) {
    if (!py::isinstance<py::array>(value))
        throw py::type_error(std::string(name) + " must be a numpy array");
    py::array a = py::reinterpret_borrow<py::array>(value);
    const char kind = a.dtype().kind();
    const bool integer = kind == 'i' || kind == 'u';
    if (isFloat ? !(integer || kind == 'f') : !integer) {
        throw py::type_error(std::string(name) + " must have " +
                             (isFloat ? "a float or integer dtype" : "an integer dtype") +
                             ", not " + std::string(py::str(a.dtype())));
    }
    if (!(a.flags() & py::array::c_style))
        throwValueError(std::string(name) + " must be C-contiguous");
    // The library counts items and entries in ints.
    if (a.size() > std::numeric_limits<int>::max())
        throwValueError(std::string(name) + " has more entries than a mesh can hold");
    if (isFloat) {
        if (py::isinstance<py::array_t<float>>(a))
            return a;
        return quietly([&] { return a.attr("astype")("float32"); });
    }
    if (py::isinstance<py::array_t<int>>(a))
        return a;
    if (a.size() > 0) {
        const py::int_ least = a.attr("min")(), most = a.attr("max")();
        if (least < py::int_(std::numeric_limits<int>::min()) ||
            most > py::int_(std::numeric_limits<int>::max()))
            throwValueError(std::string(name) + " holds a value outside the int32 range");
    }
    return a.attr("astype")("int32");
}

// ValueError unless every value is finite; `source` is what the caller passed, to tell a
// value too large for a float32 from one that was not finite to begin with.
void checkFinite(const char* name, const py::array& converted, const py::array& source) {
    const float* data = static_cast<const float*>(converted.data());
    const py::ssize_t n = converted.size();
    for (py::ssize_t i = 0; i < n; ++i) {
        if (std::isfinite(data[i]))
            continue;
        const py::object original = source.attr("reshape")(-1)[py::int_(i)];
        if (py::module_::import("numpy").attr("isfinite")(original).cast<bool>())
            throwValueError(std::string(name) + " holds a value too large for float32");
        throwValueError(std::string(name) + " holds a value that is not finite");
    }
}

} // namespace

void PyMesh::assign(Field f, const py::object& value, bool anyValue) {
    if (value.is_none()) {
        EditingGuard guard(*this);
        detach(f);
        if (isFloatField(f))
            floatField(ifs, f).clear();
        else
            intField(ifs, f).clear();
        return;
    }
    const FieldInfo& fi = info(f);
    py::array a = convertedArray(fi.name, fi.isFloat, value);
    if (fi.isFloat) {
        if (a.ndim() != 2 || a.shape(1) != fi.width) {
            throwValueError(std::string(fi.name) + " must have shape (n, " +
                            std::to_string(fi.width) + ")");
        }
        if (!anyValue)
            checkFinite(fi.name, a, py::reinterpret_borrow<py::array>(value));
        const float* data = static_cast<const float*>(a.data());
        EditingGuard guard(*this);
        detach(f); // the source may be one of our own views: detaching keeps it alive
        floatField(ifs, f).assign(data, data + a.size());
    } else {
        if (a.ndim() != 1)
            throwValueError(std::string(fi.name) + " must have one dimension");
        const int* data = static_cast<const int*>(a.data());
        EditingGuard guard(*this);
        detach(f);
        intField(ifs, f).assign(data, data + a.size());
    }
}

void PyMesh::assignFaces(const py::object& value) {
    py::array a = convertedArray("faces", false, value);
    if (a.ndim() != 2 || a.shape(1) != 3)
        throwValueError("faces must have shape (m, 3)");
    const int* data = static_cast<const int*>(a.data());
    const py::ssize_t m = a.shape(0);
    for (py::ssize_t i = 0; i < 3 * m; ++i) {
        if (data[i] < 0)
            throwValueError("faces must hold vertex numbers, not negative values");
    }
    EditingGuard guard(*this);
    detach(Field::CoordIndex);
    std::vector<int> index;
    index.reserve(static_cast<std::size_t>(4 * m));
    for (py::ssize_t t = 0; t < m; ++t) {
        index.insert(index.end(), data + 3 * t, data + 3 * t + 3);
        index.push_back(-1);
    }
    ifs.getCoordIndex().swap(index);
}

void PyMesh::detach(Field f) {
    Export*& e = exports[static_cast<int>(f)];
    if (e == nullptr)
        return;
    if (isFloatField(f)) {
        e->floats = std::move(floatField(ifs, f)); // the buffer the views show moves along
        floatField(ifs, f) = e->floats;
    } else {
        e->ints = std::move(intField(ifs, f));
        intField(ifs, f) = e->ints;
    }
    e->mesh = nullptr;
    e->owner = py::none(); // the caller holds the mesh, so this is never the last reference
    e = nullptr;
}

void PyMesh::detachAll() {
    for (int f = 0; f < kFieldCount; ++f)
        detach(static_cast<Field>(f));
}

void PyMesh::checkIdle() const {
    if (editing)
        throw MeshError{"mesh is being edited in another thread"};
}

void PyMesh::beginReading() {
    checkIdle();
    ++readers;
}

void PyMesh::beginEditing() {
    checkIdle();
    if (readers > 0)
        throw MeshError{"mesh is being read in another thread"};
    editing = true;
}

void PyMesh::checkVertexIndices() const {
    const int nV = ifs.getNumberOfVertices();
    for (const int v : ifs.getCoordIndex()) {
        if (v >= nV)
            throw MeshError{"vertex index out of range"};
    }
}

void PyMesh::closeLastFace() {
    std::vector<int>& index = ifs.getCoordIndex();
    if (index.empty() || index.back() < 0)
        return;
    detach(Field::CoordIndex);
    index.push_back(-1);
}

void PyMesh::closeLastFaceToRead() {
    checkIdle();
    const std::vector<int>& index = ifs.getCoordIndex();
    if (index.empty() || index.back() < 0)
        return;
    EditingGuard guard(*this);
    closeLastFace();
}
