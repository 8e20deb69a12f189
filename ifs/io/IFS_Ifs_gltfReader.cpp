// IFS_readGltf: glTF 2.0, text or binary (told apart by the binary form's magic bytes),
// through tinygltf. Every triangle primitive (triangles, strips, fans; points add their
// vertices alone, lines are passed over) of the default scene (scene 0 without one; every mesh once
// when the file has no scene) is moved by the matrices or TRS of its nodes into one record, with
// per-vertex normals, colours and texture coordinates where every primitive has them.
// Buffers held in other files must lie in the file's folder or below it.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_StandardStream.h"
#include "ifs/io/IFS_TinyGltf.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Matrix = std::array<double, 16>; // column-major, as glTF stores it
// Entry (r, c) sits at index 4 * c + r, so the translation takes indices 12 to 14. This is the
// parent matrix of root nodes and the transform of meshes in a file without a scene.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The attribute has the compiler check the arguments of each call against its format. The result
// is false in every case, so callers can trace and give up in one statement: return fail(...).
bool fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool fail(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    IFS_failureTraceV("glTF reader: ", format, args);
    va_end(args);
    return false;
}

// Buffers in other files: a relative name without ".." parts, taken from the glTF
// file's folder, so that a file cannot make the reader open anything outside it.
struct Folder {
    std::string path;    // with a trailing '/', or "" for the current folder
    bool usable = true;  // false for standard input, which has no folder
    std::string refused; // the first name refused by the rule
};

bool safeName(const std::string& name) {
    // The path is later handed on through c_str(), where a NUL would cut it short, so the name
    // that was checked and the file that was opened would differ.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Compares whole parts between slashes: "a/../b" is refused for its middle part, while
    // "a..b/c" passes. After the last part end is name.size(), so start becomes one more and the
    // loop ends. A trailing '/' gives one last empty part, for which start equals the size, still
    // a valid position for compare.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Both file callbacks go through here, so the rule holds for the existence test as well as for the
// reading. They take an empty result as a refusal. The name is also noted in the folder, from
// which IFS_readGltf later builds its message.
std::string allowedPath(const std::string& name, Folder& folder) {
    if (!folder.usable || !safeName(name)) {
        if (folder.refused.empty())
            folder.refused = name;
        return "";
    }
    return folder.path + name;
}

// A callback of the loader; user is the Folder that IFS_readGltf registered. Only regular files
// count as existing, so a directory or a device of that name is not accepted.
bool fileExists(const std::string& name, void* user) {
    const std::string path = allowedPath(name, *static_cast<Folder*>(user));
    struct stat s;
    return !path.empty() && stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

std::string sameName(const std::string& name, void*) {
    return name; // no "~" or variables: the name is data
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& name,
                   void* user) {
    const std::string path = allowedPath(name, *static_cast<Folder*>(user));
    // No text goes into err here, since the refused name is already noted in the folder and
    // reported from there.
    if (path.empty())
        return false;
    IFS_InputFile file(path.c_str());
    if (!file.isOpen() || !file.readAll() || file.hasError()) {
        *err = "cannot be read";
        return false;
    }
    out->assign(file.cursor(), file.limit());
    return true;
}

bool writeNoFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// Returning true tells the loader that the image was dealt with, so a file with textures still
// loads although no pixel is decoded.
bool ignoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
    return true; // textures are not part of the record
}

// One accessor's elements, checked to lie inside their buffer.
struct Elements {
    const unsigned char* data = nullptr;
    std::size_t stride = 0, count = 0, componentBytes = 0;
    int componentType = 0, components = 0;
    bool normalized = false;

    // Component c of element k, normalized integers scaled to 0..1 (or -1..1).
    double get(std::size_t k, int c) const {
        // There is no bounds check here: elementsOf must have accepted the accessor, k must be
        // below count and c below components. The wider types are copied out with memcpy because
        // the address need not be aligned for them.
        const unsigned char* p = data + k * stride + static_cast<std::size_t>(c) * componentBytes;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const double v = static_cast<signed char>(*p);
            // The signed range has one value more below zero than above: -128 / 127 is about
            // -1.008, which the maximum brings back to -1. The 16-bit case does the same for
            // -32768.
            return normalized ? std::max(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return normalized ? *p / 255.0 : *p;
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(v / 32767.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return normalized ? v / 4294967295.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_INT: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: { // float, the only other type elementsOf lets through
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    bool isInteger() const { return componentType != TINYGLTF_COMPONENT_TYPE_FLOAT; }
};

// Follows accessor, buffer view and buffer, checking each number before it is used as an index. On
// success e.data points into the model's own buffer, so the Elements must not outlive the model.
// After a failure e may be partly filled and is not to be read.
bool elementsOf(const tinygltf::Model& model, int index, Elements& e) {
    if (index < 0 || index >= static_cast<int>(model.accessors.size()))
        return fail("an accessor number is out of range");
    const tinygltf::Accessor& a = model.accessors[index];
    if (a.sparse.isSparse)
        return fail("sparse accessors are not read");
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    // The size and the component count come back as -1 for codes tinygltf does not know. Doubles
    // are turned away here because Elements::get treats whatever is not an integer as a 4-byte
    // float.
    if (size <= 0 || components <= 0 || a.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE)
        return fail("an accessor has an unknown type");
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size()))
        return fail("an accessor has no buffer view");
    const tinygltf::BufferView& view = model.bufferViews[a.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
        return fail("a buffer view names no buffer");
    const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
    const std::size_t elementBytes = static_cast<std::size_t>(size) * components;
    // A stride of zero in the view means tightly packed elements.
    e.stride = view.byteStride ? view.byteStride : elementBytes;
    // The tests below compare by subtracting from the larger size rather than by adding offsets,
    // and each one makes the next subtraction valid: byteOffset is within the buffer before
    // byteLength is compared with what remains.
    e.count = a.count;
    // Every sum below stays far from wrapping: each term is bounded by the buffer's size.
    if (e.stride < elementBytes || view.byteOffset > buffer.size() ||
        view.byteLength > buffer.size() - view.byteOffset || a.byteOffset > view.byteLength)
        return fail("an accessor lies outside its buffer");
    const std::size_t room = view.byteLength - a.byteOffset;
    // The last element needs only its own bytes, not a whole stride. With room 28, elements of 12
    // bytes and stride 16, (28 - 12) / 16 = 1, so two elements fit: 16 + 12 = 28. An empty
    // accessor skips the test, as count - 1 would wrap.
    if (e.count > 0 && (room < elementBytes || (room - elementBytes) / e.stride < e.count - 1))
        return fail("an accessor lies outside its buffer");
    e.data = buffer.data() + view.byteOffset + a.byteOffset;
    e.componentBytes = static_cast<std::size_t>(size);
    e.componentType = a.componentType;
    e.components = components;
    e.normalized = a.normalized;
    return true;
}

// The product a * b applies b first, then a. readScene relies on this order when it multiplies the
// parent's matrix by the node's own.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            m[4 * c + r] = sum;
        }
    }
    return m;
}

// The node's own transform: its matrix, or translation * rotation * scale.
Matrix localMatrix(const tinygltf::Node& node) {
    Matrix m = kIdentity;
    // A full matrix takes precedence: rotation, scale and translation are then not looked at.
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    if (node.rotation.size() == 4) {
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
               w = node.rotation[3];
        // The quaternion is brought to unit length first, since the formula below gives a pure
        // rotation only for unit quaternions. (0, 0, 1, 1) becomes z = w = 0.7071, so the first
        // column is (0, 1, 0): a quarter turn about z. A zero quaternion leaves the identity.
        const double n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n > 0) {
            x /= n, y /= n, z /= n, w /= n;
            m = {1 - 2 * (y * y + z * z),
                 2 * (x * y + z * w),
                 2 * (x * z - y * w),
                 0,
                 2 * (x * y - z * w),
                 1 - 2 * (x * x + z * z),
                 2 * (y * z + x * w),
                 0,
                 2 * (x * z + y * w),
                 2 * (y * z - x * w),
                 1 - 2 * (x * x + y * y),
                 0,
                 0,
                 0,
                 0,
                 1};
        }
    }
    // Scaling the columns, not the rows, makes the scale act before the rotation, along the node's
    // own axes.
    if (node.scale.size() == 3) {
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r)
                m[4 * c + r] *= node.scale[c];
        }
    }
    // Written into the fourth column, which the scaling above leaves alone, so the translation is
    // neither scaled nor rotated.
    if (node.translation.size() == 3) {
        for (int r = 0; r < 3; ++r)
            m[12 + r] = node.translation[r];
    }
    return m;
}

// The record being filled, with one flag per property: whether every primitive so far
// had it.
class Collector {
public:
    explicit Collector(IFS_Ifs& ifs) : ifs(ifs) {}
    bool addMesh(const tinygltf::Model& model, int mesh, const Matrix& m);
    // To be called once after the last mesh: until then the record may hold normals, colours or
    // texture coordinates for only part of its vertices.
    void finish();

private:
    bool addPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& p, const Matrix& m);
    // Reads attribute `name` of nV elements with `floats` (or `alsoFloats`) components
    // each into `to`; false when the primitive lacks it in that shape.
    bool attribute(const tinygltf::Model& model, const tinygltf::Primitive& p, const char* name,
                   std::size_t nV, int floats, int alsoFloats, std::vector<float>& to);

    IFS_Ifs& ifs;
    // Set at the end of addPrimitive, for a points primitive as well. Lines and primitives without
    // POSITION return earlier and leave it alone.
    bool primitives = false;                     // whether any triangle primitive was read
    // A flag only goes from true to false. Once it has fallen, later primitives no longer append
    // that property, and finish() drops what was gathered.
    std::array<bool, 3> every{true, true, true}; // normals, colours, texture coordinates
};

bool Collector::addMesh(const tinygltf::Model& model, int mesh, const Matrix& m) {
    if (mesh < 0 || mesh >= static_cast<int>(model.meshes.size()))
        return fail("a mesh number is out of range");
    for (const tinygltf::Primitive& p : model.meshes[mesh].primitives) {
        if (!addPrimitive(model, p, m))
            return false;
    }
    return true;
}

bool Collector::attribute(const tinygltf::Model& model, const tinygltf::Primitive& p,
                          const char* name, std::size_t nV, int floats, int alsoFloats,
                          std::vector<float>& to) {
    const auto found = p.attributes.find(name);
    Elements e;
    // All tests come before the first push_back, so a false result leaves the array as it was. A
    // faulty accessor is treated here like a missing one: it costs the record this property but
    // does not stop the reading.
    if (found == p.attributes.end() || !elementsOf(model, found->second, e) || e.count != nV ||
        (e.components != floats && e.components != alsoFloats))
        return false;
    e.normalized = e.normalized || e.isInteger(); // the only integer forms these may take
    for (std::size_t k = 0; k < nV; ++k) {
        // Only the first `floats` components are kept: a COLOR_0 with four components is accepted,
        // but its alpha is dropped.
        for (int c = 0; c < std::min(floats, e.components); ++c)
            to.push_back(static_cast<float>(e.get(k, c)));
    }
    return true;
}

bool Collector::addPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& p,
                             const Matrix& m) {
    // A negative mode means the file gave none, for which glTF prescribes triangles.
    const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        mode != TINYGLTF_MODE_TRIANGLE_FAN && mode != TINYGLTF_MODE_POINTS)
        return true; // lines make no faces
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end())
        return true;
    // A file may hold uncompressed data beside the Draco form. If POSITION has a buffer view, the
    // primitive is read as usual, and only without one is it refused. A negative accessor number
    // turns huge in the cast, so the size test catches it before the indexing.
    if (p.extensions.count("KHR_draco_mesh_compression") &&
        (model.accessors.size() <= static_cast<std::size_t>(position->second) ||
         model.accessors[position->second].bufferView < 0))
        return fail("compressed with %s", "KHR_draco_mesh_compression");
    Elements pos;
    if (!elementsOf(model, position->second, pos))
        return false;
    if (pos.components != 3)
        return fail("POSITION is not a three-component accessor");
    const std::size_t nV = pos.count;
    // Taken before this primitive's vertices are appended, as it is the offset added to its
    // corners: after 8 earlier vertices, corner 2 becomes vertex 10.
    const long long first = ifs.getNumberOfVertices();
    // The coordinates take three floats per vertex, so 715827882 vertices (INT_MAX / 3) is the
    // most for which their number still fits an int.
    if (nV > static_cast<std::size_t>(INT_MAX / 3 - first))
        return fail("more vertices than a mesh can hold");
    // Vertices, moved by m.
    std::vector<float>& coord = ifs.getCoord();
    coord.reserve(coord.size() + 3 * nV);
    for (std::size_t k = 0; k < nV; ++k) {
        const double x = pos.get(k, 0), y = pos.get(k, 1), z = pos.get(k, 2);
        for (int r = 0; r < 3; ++r)
            coord.push_back(static_cast<float>(m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]));
    }
    // Corner list of the primitive: its indices, or the vertices in order.
    std::vector<std::uint32_t> corners;
    if (p.indices >= 0) {
        Elements idx;
        if (!elementsOf(model, p.indices, idx))
            return false;
        if (idx.components != 1 || !idx.isInteger())
            return fail("indices are not integers");
        corners.resize(idx.count);
        for (std::size_t k = 0; k < idx.count; ++k) {
            // A double holds every 32-bit integer exactly, so large indices come through get
            // unchanged.
            const double i = idx.get(k, 0);
            // Compared with this primitive's own count, not the record's total, so that after
            // adding `first` a corner cannot land on a vertex of another primitive.
            if (i < 0 || i >= static_cast<double>(nV))
                return fail("an index names a vertex the primitive does not have");
            corners[k] = static_cast<std::uint32_t>(i);
        }
    } else {
        corners.resize(nV);
        for (std::size_t k = 0; k < nV; ++k)
            corners[k] = static_cast<std::uint32_t>(k);
    }
    // Triangles; a mirroring transform turns them to keep them facing out.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    const std::size_t n = corners.size();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // A scale of (-1, 1, 1) has determinant -1, so (0, 1, 2) is written as (0, 2, 1). A
        // flattening transform with determinant 0 keeps the order.
        if (det < 0)
            std::swap(b, c);
        for (const std::uint32_t v : {a, b, c})
            coordIndex.push_back(static_cast<int>(first + v));
        // The -1 ends the face, so each triangle takes four entries; the size test before the loop
        // counts 4 * nT for this reason.
        coordIndex.push_back(-1);
    };
    // Points keep their vertices and make no faces.
    const std::size_t nT = mode == TINYGLTF_MODE_POINTS      ? 0
                           : mode == TINYGLTF_MODE_TRIANGLES ? n / 3
                           : n >= 3                          ? n - 2
                                                             : 0;
    if (coordIndex.size() + 4 * nT > static_cast<std::size_t>(INT_MAX))
        return fail("more faces than a mesh can hold");
    for (std::size_t t = 0; t < nT; ++t) {
        // n / 3 rounds down: of 8 corners the first six make two triangles and the last two are
        // left out.
        if (mode == TINYGLTF_MODE_TRIANGLES)
            triangle(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
        else if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            triangle(corners[t + 1], corners[t + 2], corners[0]);
        else if (t % 2 == 0)
            triangle(corners[t], corners[t + 1], corners[t + 2]);
        else
            triangle(corners[t], corners[t + 2], corners[t + 1]);
    }
    // Per-vertex values, kept while every primitive has them.
    std::vector<float>& normal = ifs.getNormal();
    // Marks where this primitive's normals begin: earlier ones were already turned by their own
    // matrices and must not be turned again.
    const std::size_t normalsBefore = normal.size();
    if (every[0] && attribute(model, p, "NORMAL", nV, 3, 3, normal)) {
        // Normals follow the inverse transpose: the cofactor matrix, signed by the
        // determinant. a(r, c) is entry (r, c) of the column-major matrix.
        const auto a = [&m](int r, int c) { return m[4 * (c % 3) + r % 3]; };
        double cof[9];
        // Taking the indices modulo 3 in cyclic order gives each cofactor its sign without a
        // separate factor. Unlike an inverse, the cofactors need no division by the determinant,
        // so they exist for flattening transforms too.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                cof[3 * r + c] =
                    a(r + 1, c + 1) * a(r + 2, c + 2) - a(r + 1, c + 2) * a(r + 2, c + 1);
        }
        for (std::size_t k = normalsBefore; k < normal.size(); k += 3) {
            double w[3];
            for (int r = 0; r < 3; ++r)
                w[r] = cof[3 * r] * normal[k] + cof[3 * r + 1] * normal[k + 1] +
                       cof[3 * r + 2] * normal[k + 2];
            const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            // Under a scale of (2, 1, 1) the cofactors are diag(1, 2, 2), so (1, 1, 0) becomes (1,
            // 2, 0) before it is brought to length 1. Under a mirroring (-1, 1, 1) they are
            // diag(1, -1, -1), and the factor -1 turns (1, 0, 0) into (-1, 0, 0). A normal of
            // length zero stays zero instead of dividing by zero.
            const double scale = length > 0 ? (det < 0 ? -1 : 1) / length : 0;
            for (int r = 0; r < 3; ++r)
                normal[k + r] = static_cast<float>(w[r] * scale);
        }
    } else {
        every[0] = false;
    }
    if (!every[1] || !attribute(model, p, "COLOR_0", nV, 3, 4, ifs.getColor()))
        every[1] = false;
    std::vector<float>& texCoord = ifs.getTexCoord();
    const std::size_t texCoordsBefore = texCoord.size();
    if (every[2] && attribute(model, p, "TEXCOORD_0", nV, 2, 2, texCoord)) {
        // Starts at the second value of the first new pair and steps by two, so only v changes:
        // 0.25 becomes 0.75.
        for (std::size_t k = texCoordsBefore + 1; k < texCoord.size(); k += 2)
            texCoord[k] = 1 - texCoord[k]; // glTF's v runs down the image, t runs up
    } else {
        every[2] = false;
    }
    primitives = true;
    return true;
}

// A property that some primitive lacked has fewer values than the record has vertices, so it can
// no longer be matched to them and is removed whole.
void Collector::finish() {
    if (!primitives || !every[0])
        ifs.clearNormal();
    if (!primitives || !every[1])
        ifs.clearColor();
    if (!primitives || !every[2])
        ifs.clearTexCoord();
}

bool readScene(const tinygltf::Model& model, Collector& collector) {
    if (model.scenes.empty()) {
        for (int k = 0; k < static_cast<int>(model.meshes.size()); ++k) {
            if (!collector.addMesh(model, k, kIdentity))
                return false;
        }
        return true;
    }
    const int scene =
        model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
            ? model.defaultScene
            : 0;
    // Ends the walk on a cycle and refuses a node with two parents. It marks nodes, not meshes:
    // several nodes may name the same mesh, which is then added once for each, under its own
    // matrix.
    std::vector<char> reached(model.nodes.size(), 0);
    std::vector<std::pair<int, Matrix>> stack; // nodes to visit, with their parents' matrix
    const std::vector<int>& roots = model.scenes[scene].nodes;
    // Pushed in reverse because the stack hands out the last entry first, so nodes are visited in
    // the file's order, each before its children.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r)
        stack.emplace_back(*r, kIdentity);
    while (!stack.empty()) {
        // Copied, not referenced: pop_back destroys the entry, and the emplace_back calls below
        // may move the stack's storage.
        const auto [index, parent] = stack.back();
        stack.pop_back();
        if (index < 0 || index >= static_cast<int>(model.nodes.size()))
            return fail("a node number is out of range");
        if (reached[index])
            return fail("a node is reached twice: the nodes form no tree");
        reached[index] = 1;
        const tinygltf::Node& node = model.nodes[index];
        const Matrix m = multiply(parent, localMatrix(node));
        // A negative mesh number marks a node that only groups or moves others; its children are
        // still visited with its matrix.
        if (node.mesh >= 0 && !collector.addMesh(model, node.mesh, m))
            return false;
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
            stack.emplace_back(*c, m);
    }
    return true;
}

} // namespace

bool IFS_readGltf(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen() || !file.readAll() || file.hasError())
        return false;
    const std::size_t size = static_cast<std::size_t>(file.limit() - file.cursor());
    // The loader takes the length as an unsigned int, so a larger size would be cut by the casts
    // below.
    if (size > UINT_MAX)
        return fail("larger than 4 GiB");
    Folder folder;
    if (fileName == IFS_standardStream) {
        folder.usable = false;
    } else if (const char* slash = std::strrchr(fileName, '/')) {
        // The + 1 keeps the slash, so that allowedPath can simply append the name: "models/a.gltf"
        // gives "models/".
        folder.path.assign(fileName, static_cast<std::size_t>(slash - fileName) + 1);
    }
    tinygltf::TinyGLTF loader;
    // The loader keeps a pointer to the folder and passes it to the callbacks as user, so the
    // folder must live until loading is done.
    loader.SetFsCallbacks({fileExists, sameName, readWholeFile, writeNoFile, &folder});
    loader.SetImageLoader(ignoreImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.cursor());
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    const bool loaded = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes,
                                                             static_cast<unsigned>(size), "")
                               : loader.LoadASCIIFromString(&model, &err, &warn, file.cursor(),
                                                            static_cast<unsigned>(size), "");
    // This test and the one for refused names come before `loaded` is looked at, so that the
    // actual cause is reported even when the loader failed with a message of its own.
    for (const std::string& required : model.extensionsRequired) {
        if (required == "KHR_draco_mesh_compression" || required == "EXT_meshopt_compression" ||
            required == "KHR_meshopt_compression")
            return fail("compressed with %s", required.c_str());
    }
    if (!folder.refused.empty())
        return fail(folder.usable ? "buffer \"%s\" lies outside the file's folder"
                                  : "buffer \"%s\" of a file read from standard input",
                    folder.refused.c_str());
    if (!loaded) {
        // Line ends at the end of the loader's message are taken off, so that it fits into a
        // single trace.
        while (!err.empty() && err.back() == '\n')
            err.pop_back();
        return fail("%s", err.c_str());
    }
    if (model.asset.version.empty() || model.asset.version[0] != '2')
        return fail("version \"%s\" is not glTF 2.0", model.asset.version.c_str());
    Collector collector(ifs);
    if (!readScene(model, collector))
        return false;
    // Reached only when the whole scene was read, so that the flags speak for every primitive.
    collector.finish();
    return true;
}
