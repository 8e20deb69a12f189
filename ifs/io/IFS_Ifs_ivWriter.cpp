// IFS_writeIv: the Inventor 2.0 ASCII writer of triangle meshes, with optional per-vertex
// texture coordinates, and IFS_writeInventor, which writes every other mesh (polygons,
// values per face or per corner) as an Inventor 2.1 face set with its bindings.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_Faces.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Whether every face of `index` is a triangle, closing an unterminated last face in
// `index` itself first (as the face table does): the entries must then run "a b c t"
// throughout, with a, b, c not negative and the terminator t negative. Checked in
// ranges on the threads, without building the face table.
bool closeAndCheckTriangles(std::vector<int>& index) {
    if (index.size() >= static_cast<std::size_t>(INT_MAX)) // the face table's own limits
        return IFS_Faces(index).isTriangleMesh();
    if (!index.empty() && index.back() >= 0)
        index.push_back(-1);
    const std::size_t n = index.size();
    if (n % 4 != 0)
        return false;
    constexpr std::size_t kRange = std::size_t{1} << 18; // entries, a multiple of 4
    const std::size_t nRanges = (n + kRange - 1) / kRange;
    std::atomic<bool> all{true};
    IFS_Threads::run(nRanges, IFS_Threads::forBytes(n * sizeof(int)), [&](std::size_t k) {
        const int* data = index.data();
        const std::size_t end = std::min(n, (k + 1) * kRange);
        bool ok = true;
        for (std::size_t i = k * kRange; i < end; ++i)
            ok &= (data[i] < 0) == (i % 4 == 3);
        if (!ok)
            all.store(false, std::memory_order_relaxed);
    });
    return all.load();
}

// One line of `perPoint` values per point, separated by commas. False when a value is
// infinite or NaN: Inventor files have no word for those.
bool writePointLines(IFS_OutputFile& out, const std::vector<float>& values, int perPoint,
                     int nPoints, int precision) {
    const std::size_t width = precision == IFS_OutputFile::kShortest ? 11 : precision + 5;
    const std::size_t n = static_cast<std::size_t>(nPoints);
    return IFS_writeRanges(out, n, 1, perPoint * width + 7,
                           [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                               bool finite = true;
                               for (std::size_t i = begin; i < end; ++i) {
                                   to.write("     ");
                                   for (int k = 0; k < perPoint; ++k) {
                                       const float v = values[i * perPoint + k];
                                       finite = finite && std::isfinite(v);
                                       to.put(' ');
                                       to.decimal(v, precision);
                                   }
                                   if (i + 1 < n)
                                       to.put(',');
                                   to.put('\n');
                               }
                               return finite;
                           });
}

// An index array, eight entries a line and a line end after each terminator.
void writeIndexLines(IFS_OutputFile& out, const std::vector<int>& index) {
    const std::size_t n = index.size();
    IFS_writeRanges(out, n, 1, 13, [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            to.put(' ');
            to.integer(index[i], 0);
            if (i + 1 < n)
                to.put(',');
            if (index[i] < 0 || i + 1 == n)
                to.put('\n');
        }
        return true;
    });
}

void writeIndexField(IFS_OutputFile& out, const char* name, const std::vector<int>& index) {
    out.write("    ");
    out.write(name);
    out.write(" [\n");
    writeIndexLines(out, index);
    out.write("    ]\n");
}

// A property's binding node, its values node and the index the face set gives it.
struct PropertyNodes {
    const char* bindingNode; // "MaterialBinding", "NormalBinding", or nullptr
    const char* valuesNode;  // "Material", "Normal", "TextureCoordinate2"
    const char* valuesField; // "diffuseColor", "vector", "point"
    const char* indexField;  // "materialIndex", "normalIndex", "textureCoordIndex"
};

constexpr PropertyNodes kNodes[] = {
    {"NormalBinding", "Normal", "vector", "normalIndex"},
    {"MaterialBinding", "Material", "diffuseColor", "materialIndex"},
    {nullptr, "TextureCoordinate2", "point", "textureCoordIndex"},
};

// The binding's name, and whether the face set gives the property an index: a value
// per vertex is indexed by coordIndex, one per corner by an index array of its own.
const char* bindingName(const IFS_Ifs::ConstProperty& p) {
    switch (p.binding) {
    case IFS_Ifs::PER_FACE: return p.index.empty() ? "PER_FACE" : "PER_FACE_INDEXED";
    default: return "PER_VERTEX_INDEXED";
    }
}

// Every mesh the triangle writer does not take: polygons, and values bound per face or
// per corner, in the nodes of a 2.1 face set.
bool writeFaceSet(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    if (!ifs.getCoordIndex().empty() && ifs.getCoordIndex().back() >= 0)
        ifs.getCoordIndex().push_back(-1);
    if (!fileName)
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    // The identity Transform is one the triangle reader does not take: the file is then
    // read back through the scene reader, which keeps the values and their bindings.
    out.write("#Inventor V2.1 ascii\n"
              "\n"
              "Separator {\n"
              "  Transform {\n"
              "  }\n"
              "  ShapeHints {\n"
              "    vertexOrdering ");
    out.write(ifs.getCcw() ? "COUNTERCLOCKWISE" : "CLOCKWISE");
    out.write("\n    shapeType ");
    out.write(ifs.getSolid() ? "SOLID" : "UNKNOWN_SHAPE_TYPE");
    out.write("\n    faceType ");
    out.write(ifs.getConvex() ? "CONVEX" : "UNKNOWN_FACE_TYPE");
    out.write("\n    creaseAngle ");
    out.decimal(ifs.getCreaseAngle(), IFS_OutputFile::kShortest);
    out.write("\n  }\n"
              "  Coordinate3 {\n"
              "    point [\n");
    bool finite = writePointLines(out, ifs.getCoord(), 3, ifs.getNumberOfVertices(),
                                  options.precision);
    out.write("    ]\n"
              "  }\n");
    const auto properties = std::as_const(ifs).properties();
    for (std::size_t k = 0; k < properties.size(); ++k) {
        const IFS_Ifs::ConstProperty& p = properties[k];
        if (p.binding == IFS_Ifs::NONE)
            continue;
        if (p.kind == IFS_Ifs::PropertyKind::TexCoord && *ifs.getTexFname()) {
            out.write("  Texture2 {\n"
                      "    filename \"");
            out.write(ifs.getTexFname());
            out.write("\"\n"
                      "  }\n");
        }
        if (kNodes[k].bindingNode) {
            out.write("  ");
            out.write(kNodes[k].bindingNode);
            out.write(" {\n    value ");
            out.write(bindingName(p));
            out.write("\n  }\n");
        }
        out.write("  ");
        out.write(kNodes[k].valuesNode);
        out.write(" {\n    ");
        out.write(kNodes[k].valuesField);
        out.write(" [\n");
        finite = writePointLines(out, p.values, p.perItem, p.getNumberOfValues(),
                                 options.precision) && finite;
        out.write("    ]\n"
                  "  }\n");
    }
    out.write("  IndexedFaceSet {\n");
    writeIndexField(out, "coordIndex", ifs.getCoordIndex());
    for (std::size_t k = 0; k < properties.size(); ++k) {
        if (properties[k].binding != IFS_Ifs::NONE && !properties[k].index.empty())
            writeIndexField(out, kNodes[k].indexField, properties[k].index);
    }
    out.write("  }\n"
              "}\n");
    return finite && out.commit();
}

} // namespace

bool IFS_writeIv(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    if (!closeAndCheckTriangles(ifs.getCoordIndex()))
        return false;
    const int nV = ifs.getNumberOfVertices();
    const int nTex = ifs.getNumberOfTexCoords();
    if (nTex != 0 && nTex != nV)
        return false;
    if (!fileName)
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write("#Inventor V2.0 ascii\n"
              "\n"
              "Separator {\n"
              "  Material {\n"
              "     ambientColor 0 0 0\n"
              "     diffuseColor 0.7 0.7 0.7\n"
              "     specularColor 0 0 0\n"
              "     shininess 0.1\n"
              "     transparency 0\n"
              "  }\n"
              "  Coordinate3 {\n"
              "    point [\n");
    bool finite = writePointLines(out, ifs.getCoord(), 3, nV,
                                  options.precision); // the file is replaced only if all are
    out.write("    ]\n"
              "  }\n");
    if (nTex > 0) {
        out.write("  Texture2 {\n"
                  "    filename \"");
        out.write(ifs.getTexFname());
        out.write("\"\n"
                  "  }\n"
                  "  TextureCoordinate2 {\n"
                  "    point [\n");
        finite = writePointLines(out, ifs.getTexCoord(), 2, nTex, options.precision) && finite;
        out.write("    ]\n"
                  "  }\n");
    }
    out.write("  IndexedFaceSet {\n"
              "    coordIndex [\n");
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::size_t n = coordIndex.size();
    IFS_writeRanges(out, n, 1, 8, [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            to.put(' ');
            to.integer(coordIndex[i], 6);
            if (i + 1 < n)
                to.put(',');
            if (coordIndex[i] < 0)
                to.put('\n');
        }
        return true;
    });
    out.write("    ]\n"
              "  }\n"
              "}\n");
    return finite && out.commit();
}

bool IFS_writeInventor(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    // The triangle writer's own refusals, checked as it checks them.
    const bool triangles = closeAndCheckTriangles(ifs.getCoordIndex());
    const int nTex = ifs.getNumberOfTexCoords();
    if (triangles && (nTex == 0 || nTex == ifs.getNumberOfVertices()))
        return IFS_writeIv(ifs, fileName, options);
    return writeFaceSet(ifs, fileName, options);
}
