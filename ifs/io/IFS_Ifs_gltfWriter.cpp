// IFS_writeGlb, IFS_writeGltf: the record as glTF 2.0 through tinygltf: one scene of one
// node, one mesh of one triangle primitive (polygons as fans) with 32-bit indices. Normals,
// colours and texture coordinates bound per vertex become the primitive's attributes;
// where any is bound per corner, or colours or texture coordinates per face, each vertex
// is split into one vertex per distinct set of values at its corners, so that every value
// is kept. Per-face normals are left out: without normals a glTF reader shades every
// triangle flat, by its own normal.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_TinyGltf.h"
#include "ifs/io/IFS_TriangleCorners.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

bool fail(const char* why) {
    IFS_failureTrace("glTF writer: %s", why);
    return false;
}

// Appends `values` to the buffer as a buffer view and an accessor of `type` and
// returns the accessor's number.
int addAccessor(tinygltf::Model& model, const std::vector<float>& values, int type,
                int components) {
    std::vector<unsigned char>& data = model.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = values.size() * sizeof(float);
    view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values.data());
    data.insert(data.end(), bytes, bytes + view.byteLength);
    model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    a.byteOffset = 0;
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = values.size() / components;
    a.type = type;
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size()) - 1;
}

// The vertices the file holds: the record's own when every value is bound per vertex,
// else one per distinct (vertex, normal, colour, texture coordinate) of the corners.
// `corner` gets the file's vertex of every triangle corner, `source` the record's
// vertex and the first corner of every file vertex.
void fileVertices(const IFS_Ifs& ifs, const IFS_TriangleCorners& t, std::vector<int>& corner,
                  std::vector<std::pair<int, int>>& source) {
    const auto perVertex = [](IFS_Ifs::Binding b) {
        return b == IFS_Ifs::NONE || b == IFS_Ifs::PER_VERTEX;
    };
    const std::size_t n = t.vertex.size();
    corner.resize(n);
    source.clear();
    if (perVertex(t.normalBinding) && perVertex(t.colorBinding) && perVertex(t.texCoordBinding)) {
        std::vector<int> firstCorner(static_cast<std::size_t>(ifs.getNumberOfVertices()), -1);
        for (std::size_t k = 0; k < n; ++k) {
            corner[k] = t.vertex[k];
            if (firstCorner[t.vertex[k]] < 0)
                firstCorner[t.vertex[k]] = static_cast<int>(k);
        }
        for (int v = 0; v < ifs.getNumberOfVertices(); ++v)
            source.emplace_back(v, firstCorner[v]);
        return;
    }
    using Key = std::tuple<int, const float*, const float*, const float*>;
    std::map<Key, int> numbers;
    const auto at = [](const std::vector<const float*>& values, std::size_t k) {
        return values.empty() ? nullptr : values[k];
    };
    for (std::size_t k = 0; k < n; ++k) {
        const Key key{t.vertex[k], at(t.normal, k), at(t.color, k), at(t.texCoord, k)};
        const auto [found, added] = numbers.emplace(key, static_cast<int>(source.size()));
        if (added)
            source.emplace_back(t.vertex[k], static_cast<int>(k));
        corner[k] = found->second;
    }
}

bool writeGltf(const IFS_Ifs& ifs, const char* fileName, bool binary) {
    IFS_TriangleCorners t;
    if (!IFS_makeTriangleCorners(ifs, "glTF", t))
        return false;
    if (t.getNumberOfTriangles() == 0)
        return fail("no faces to write");
    if (t.normalBinding == IFS_Ifs::PER_FACE) {
        t.normal.clear();
        t.normalBinding = IFS_Ifs::NONE;
    }
    std::vector<int> corner;
    std::vector<std::pair<int, int>> source;
    fileVertices(ifs, t, corner, source);
    // Attributes of the file's vertices; a vertex no triangle uses has no corner and
    // takes zeros.
    std::vector<float> position, normal, color, texCoord;
    const float* coord = ifs.getCoord().data();
    for (const std::pair<int, int>& from : source) {
        const int v = from.first, k = from.second;
        position.insert(position.end(), coord + 3 * v, coord + 3 * v + 3);
        const auto add = [k](const std::vector<const float*>& values, int d,
                             std::vector<float>& to) {
            if (values.empty())
                return;
            for (int c = 0; c < d; ++c)
                to.push_back(k >= 0 ? values[k][c] : 0.0f);
        };
        add(t.normal, 3, normal);
        add(t.color, 3, color);
        add(t.texCoord, 2, texCoord);
    }
    for (std::size_t k = 1; k < texCoord.size(); k += 2)
        texCoord[k] = 1 - texCoord[k]; // glTF's v runs down the image
    for (float& c : color)
        c = std::clamp(c, 0.0f, 1.0f);
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "polymend";
    model.buffers.resize(1);
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = addAccessor(model, position, TINYGLTF_TYPE_VEC3, 3);
    tinygltf::Accessor& p = model.accessors.back();
    p.minValues = {position[0], position[1], position[2]};
    p.maxValues = p.minValues;
    for (std::size_t k = 0; k < position.size(); ++k) {
        p.minValues[k % 3] = std::min<double>(p.minValues[k % 3], position[k]);
        p.maxValues[k % 3] = std::max<double>(p.maxValues[k % 3], position[k]);
    }
    if (!normal.empty())
        primitive.attributes["NORMAL"] = addAccessor(model, normal, TINYGLTF_TYPE_VEC3, 3);
    if (!color.empty())
        primitive.attributes["COLOR_0"] = addAccessor(model, color, TINYGLTF_TYPE_VEC3, 3);
    if (!texCoord.empty())
        primitive.attributes["TEXCOORD_0"] = addAccessor(model, texCoord, TINYGLTF_TYPE_VEC2, 2);
    // Indices, turned when the record's faces wind clockwise.
    std::vector<std::uint32_t> indices(corner.begin(), corner.end());
    if (!ifs.getCcw()) {
        for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
            std::swap(indices[k + 1], indices[k + 2]);
    }
    std::vector<unsigned char>& data = model.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = indices.size() * 4;
    view.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(indices.data());
    data.insert(data.end(), bytes, bytes + view.byteLength);
    model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    a.byteOffset = 0;
    a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    a.count = indices.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(a);
    primitive.indices = static_cast<int>(model.accessors.size()) - 1;
    model.meshes.resize(1);
    model.meshes[0].primitives.push_back(primitive);
    tinygltf::Node node;
    node.mesh = 0;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, text, !binary, binary))
        return fail("tinygltf could not write the scene");
    const std::string file = std::move(text).str();
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write(file);
    return out.commit();
}

} // namespace

bool IFS_writeGlb(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    return writeGltf(ifs, fileName, true);
}

bool IFS_writeGltf(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    return writeGltf(ifs, fileName, false);
}
