// IFS_buildIvScene: the walk of an Inventor scene tree with its traversal state
// (transform, coordinates, materials, vertex ordering), appending every shape's faces.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_IvScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Round primitives are tessellated as the format's library does for a Complexity value
// c (0.5 when no Complexity node says otherwise): cones and cylinders with max(4, 40c)
// sides, spheres with max(4, 30c) slices and max(2, 30c - 1) bands from pole to pole.
struct Resolution {
    int sides;  // of cones and cylinders
    int slices; // of spheres
    int stacks; // of spheres
};

Resolution resolutionFor(double complexity) {
    const float c = std::isfinite(complexity) ? std::clamp(static_cast<float>(complexity), 0.0f, 1.0f)
                                              : 0.5f;
    const int sphere = static_cast<int>(c * 30.0f);
    return {std::max(4, static_cast<int>(c * 40.0f)), std::max(4, sphere), std::max(2, sphere - 1)};
}
constexpr std::size_t kMaxWalk = std::size_t{1} << 26; // node visits: USE may share subtrees

using Matrix = std::array<double, 16>; // column-major, points as column vectors

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = s;
        }
    }
    return m;
}

Matrix translation(double x, double y, double z) {
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix scaling(double x, double y, double z) {
    Matrix m = identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// A turn by `angle` radians about the axis (x, y, z), counter-clockwise seen from its tip.
Matrix rotation(double x, double y, double z, double angle) {
    const double n = std::sqrt(x * x + y * y + z * z);
    if (!(n > 0) || !std::isfinite(angle))
        return identity();
    x /= n;
    y /= n;
    z /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix m = identity();
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}

// The first n numbers of a field, or the defaults where it has fewer.
template <std::size_t N>
std::array<double, N> numbers(const IFS_IvNode& node, const char* name,
                              std::array<double, N> defaults) {
    if (const IFS_IvField* f = node.field(name)) {
        for (std::size_t i = 0; i < N && i < f->numbers.size(); ++i)
            defaults[i] = f->numbers[i];
    }
    return defaults;
}

const std::vector<double>* list(const IFS_IvNode& node, const char* name) {
    const IFS_IvField* f = node.field(name);
    return f ? &f->numbers : nullptr;
}

std::string word(const IFS_IvNode& node, const char* name) {
    const IFS_IvField* f = node.field(name);
    return f && !f->words.empty() ? f->words[0] : std::string();
}

Matrix nodeMatrix(const IFS_IvNode& n) {
    const std::string& t = n.type;
    if (t == "Translation") {
        const auto v = numbers<3>(n, "translation", {0, 0, 0});
        return translation(v[0], v[1], v[2]);
    }
    if (t == "Rotation") {
        const auto r = numbers<4>(n, "rotation", {0, 0, 1, 0});
        return rotation(r[0], r[1], r[2], r[3]);
    }
    if (t == "RotationXYZ") {
        const std::string axis = word(n, "axis");
        const double angle = numbers<1>(n, "angle", {0})[0];
        return rotation(axis == "X", axis == "Y", axis == "Z" || axis.empty(), angle);
    }
    if (t == "Scale") {
        const auto s = numbers<3>(n, "scaleFactor", {1, 1, 1});
        return scaling(s[0], s[1], s[2]);
    }
    if (t == "MatrixTransform") {
        // Stored row by row for row vectors: the transpose of the column-vector matrix.
        const auto v = numbers<16>(n, "matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        Matrix m;
        for (int i = 0; i < 16; ++i)
            m[i] = v[i];
        return m;
    }
    // Transform: T C R SO S SO^-1 C^-1.
    const auto tr = numbers<3>(n, "translation", {0, 0, 0});
    const auto r = numbers<4>(n, "rotation", {0, 0, 1, 0});
    const auto s = numbers<3>(n, "scaleFactor", {1, 1, 1});
    const auto so = numbers<4>(n, "scaleOrientation", {0, 0, 1, 0});
    const auto c = numbers<3>(n, "center", {0, 0, 0});
    Matrix m = translation(tr[0], tr[1], tr[2]);
    m = multiply(m, translation(c[0], c[1], c[2]));
    m = multiply(m, rotation(r[0], r[1], r[2], r[3]));
    m = multiply(m, rotation(so[0], so[1], so[2], so[3]));
    m = multiply(m, scaling(s[0], s[1], s[2]));
    m = multiply(m, rotation(so[0], so[1], so[2], -so[3]));
    return multiply(m, translation(-c[0], -c[1], -c[2]));
}

// What the walk carries from node to node; a Separator restores it at its end.
struct State {
    Matrix matrix = identity();
    const IFS_IvNode* coordinates = nullptr; // Coordinate3 or Coordinate4
    const IFS_IvNode* material = nullptr;    // Material or BaseColor
    const IFS_IvNode* normals = nullptr;     // Normal
    const IFS_IvNode* texCoords = nullptr;   // TextureCoordinate2
    std::string materialBinding;
    std::string normalBinding;
    std::string texCoordBinding;
    bool clockwise = false;   // ShapeHints vertexOrdering CLOCKWISE
    double complexity = 0.5;  // Complexity value
    double switchChoice = -1; // the whichChild of the innermost Switch, -2 resolved
};

enum class Binding { Overall, PerFace, PerFaceIndexed, PerVertex, PerVertexIndexed };

// A binding's word; DEFAULT and words not known give `fallback`.
Binding bindingOf(const std::string& w, Binding fallback) {
    if (w == "OVERALL")
        return Binding::Overall;
    if (w == "PER_PART" || w == "PER_FACE")
        return Binding::PerFace;
    if (w == "PER_PART_INDEXED" || w == "PER_FACE_INDEXED")
        return Binding::PerFaceIndexed;
    if (w == "PER_VERTEX")
        return Binding::PerVertex;
    if (w == "PER_VERTEX_INDEXED")
        return Binding::PerVertexIndexed;
    return fallback;
}

// One property of one shape (colours, normals or texture coordinates): its values,
// `width` floats each, how they are bound and the shape's index for them.
struct Values {
    std::vector<float> data;
    int width = 3;
    Binding binding = Binding::Overall;
    const std::vector<double>* index = nullptr; // empty, or [-1], means coordIndex
    long long count() const { return static_cast<long long>(data.size()) / width; }
};

// A shape's faces: corners closed by -1, each with its place in the shape's index
// arrays and its number among the corners, and each face's number for values bound per
// face (a strip's triangles share their strip's).
struct Faces {
    std::vector<int> vertex;
    std::vector<long long> position; // -1 at terminators
    std::vector<long long> corner;   // -1 at terminators
    std::vector<long long> part;     // per face
    void close(long long partNumber) {
        vertex.push_back(-1);
        position.push_back(-1);
        corner.push_back(-1);
        part.push_back(partNumber);
    }
    void add(int v, long long p, long long c) {
        vertex.push_back(v);
        position.push_back(p);
        corner.push_back(c);
    }
};

// The value one corner takes, or -1 when its binding points past the values.
long long valueOf(const Values& v, long long part, long long position, int vertex, long long corner) {
    const bool indexed = v.index && !v.index->empty() && !(v.index->size() == 1 && (*v.index)[0] < 0);
    auto entry = [&](long long i) {
        return i >= 0 && i < static_cast<long long>(v.index->size())
                   ? static_cast<long long>((*v.index)[static_cast<std::size_t>(i)])
                   : -1;
    };
    long long k = 0;
    switch (v.binding) {
    case Binding::Overall: k = 0; break;
    case Binding::PerFace: k = part; break;
    case Binding::PerFaceIndexed: k = indexed ? entry(part) : part; break;
    case Binding::PerVertex: k = corner; break;
    case Binding::PerVertexIndexed: k = indexed ? entry(position) : vertex; break;
    }
    return k >= 0 && k < v.count() ? k : -1;
}

// The cofactor matrix of the upper 3x3: normals through it keep their direction to the
// surface, once scaled to unit length (and turned when the matrix mirrors).
std::array<double, 9> normalMatrix(const Matrix& m, bool& mirror) {
    auto at = [&](int r, int c) { return m[c * 4 + r]; };
    std::array<double, 9> n{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            n[r * 3 + c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    }
    const double det = at(0, 0) * n[0] + at(0, 1) * n[1] + at(0, 2) * n[2];
    mirror = det < 0;
    return n;
}

// Appends shapes: their points through the matrix, their faces, and per corner the
// colour, normal and texture coordinate each shape gives; finish() binds each property
// as simply as its values allow.
class Appender {
public:
    explicit Appender(IFS_Ifs& ifs) : ifs(ifs) {}
    bool anyColor = false;
    static constexpr std::array<float, 3> kDefault = {0.8f, 0.8f, 0.8f};

    // Only the points the faces use are added, so that shapes sharing one large
    // coordinate node do not each copy all of it. Faces must name points that exist.
    void add(const State& state, const std::vector<double>& points, int stride, const Faces& faces,
             const Values& colors, const Values& normals, const Values& texCoords) {
        std::vector<float>& coord = ifs.getCoord();
        const std::size_t nP = points.size() / stride;
        if (added.size() < nP)
            added.resize(nP, -1);
        const Matrix& m = state.matrix;
        auto vertex = [&](int v) {
            int& at = added[static_cast<std::size_t>(v)];
            if (at >= 0)
                return at;
            const double* p = &points[static_cast<std::size_t>(v) * stride];
            const double w = stride == 4 && p[3] != 0 ? p[3] : 1;
            for (int r = 0; r < 3; ++r)
                coord.push_back(static_cast<float>(
                    (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2]) / w + m[12 + r]));
            touched.push_back(v);
            return at = static_cast<int>(coord.size() / 3) - 1;
        };
        bool mirror = false;
        const std::array<double, 9> turn = normalMatrix(m, mirror);
        anyColor = anyColor || colors.count() > 0;
        hasNormals = hasNormals && normals.count() > 0;
        hasTexCoords = hasTexCoords && texCoords.count() > 0;
        std::vector<int>& index = ifs.getCoordIndex();
        std::size_t start = 0, f = 0;
        for (std::size_t i = 0; i < faces.vertex.size(); ++i) {
            if (faces.vertex[i] >= 0)
                continue;
            std::vector<std::size_t> corners;
            for (std::size_t k = start; k < i; ++k)
                corners.push_back(k);
            if (state.clockwise != mirror)
                std::reverse(corners.begin(), corners.end());
            const long long part = faces.part[f++];
            for (std::size_t k : corners) {
                const int v = faces.vertex[k];
                index.push_back(vertex(v));
                const long long pos = faces.position[k], c = faces.corner[k];
                const long long ci = valueOf(colors, part, pos, v, c);
                const float* color = ci >= 0 ? &colors.data[ci * 3]
                                     : colors.count() > 0 ? colors.data.data()
                                                         : kDefault.data();
                cornerColor.insert(cornerColor.end(), color, color + 3);
                const long long ni = valueOf(normals, part, pos, v, c);
                hasNormals = hasNormals && ni >= 0;
                if (hasNormals) {
                    const float* n = &normals.data[ni * 3];
                    double t[3];
                    for (int r = 0; r < 3; ++r)
                        t[r] = turn[r * 3] * n[0] + turn[r * 3 + 1] * n[1] + turn[r * 3 + 2] * n[2];
                    const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                    const double scale = length > 0 ? (mirror ? -1 : 1) / length : 0;
                    for (double x : t)
                        cornerNormal.push_back(static_cast<float>(x * scale));
                }
                const long long ti = valueOf(texCoords, part, pos, v, c);
                hasTexCoords = hasTexCoords && ti >= 0;
                if (hasTexCoords)
                    cornerTexCoord.insert(cornerTexCoord.end(), &texCoords.data[ti * 2],
                                          &texCoords.data[ti * 2] + 2);
            }
            index.push_back(-1);
            start = i + 1;
        }
        for (int v : touched)
            added[static_cast<std::size_t>(v)] = -1;
        touched.clear();
    }

    void finish() {
        if (anyColor) {
            ifs.setColorPerVertex(bind(cornerColor, 3, true, ifs.getColor(), ifs.getColorIndex()));
        }
        if (hasNormals && !cornerNormal.empty())
            ifs.setNormalPerVertex(bind(cornerNormal, 3, true, ifs.getNormal(), ifs.getNormalIndex()));
        if (hasTexCoords && !cornerTexCoord.empty())
            bind(cornerTexCoord, 2, false, ifs.getTexCoord(), ifs.getTexCoordIndex());
    }

private:
    // Values given per corner, bound per face where each face's corners agree (when
    // `perFace` allows it), else per vertex where each vertex's corners agree, else per
    // corner through an index. Returns whether they are bound per vertex or corner.
    bool bind(const std::vector<float>& perCorner, int width, bool perFace,
              std::vector<float>& values, std::vector<int>& index) const {
        const std::vector<int>& coordIndex = ifs.getCoordIndex();
        auto same = [&](std::size_t a, std::size_t b) {
            return std::equal(&perCorner[a * width], &perCorner[a * width] + width, &perCorner[b * width]);
        };
        if (perFace) {
            bool agree = true;
            std::vector<float> faces;
            std::size_t corner = 0, first = 0;
            for (std::size_t i = 0; i < coordIndex.size() && agree; ++i) {
                if (coordIndex[i] < 0) {
                    faces.insert(faces.end(), &perCorner[first * width], &perCorner[first * width] + width);
                    first = corner;
                    continue;
                }
                agree = same(corner, first);
                ++corner;
            }
            if (agree) {
                values = std::move(faces);
                return false;
            }
        }
        const int nV = ifs.getNumberOfVertices();
        std::vector<long long> cornerOf(static_cast<std::size_t>(nV), -1);
        bool agree = true;
        std::size_t corner = 0;
        for (std::size_t i = 0; i < coordIndex.size() && agree; ++i) {
            if (coordIndex[i] < 0)
                continue;
            long long& seen = cornerOf[static_cast<std::size_t>(coordIndex[i])];
            agree = seen < 0 || same(static_cast<std::size_t>(seen), corner);
            if (seen < 0)
                seen = static_cast<long long>(corner);
            ++corner;
        }
        if (agree) {
            values.assign(static_cast<std::size_t>(nV) * width, 0.0f);
            for (int v = 0; v < nV; ++v) {
                if (cornerOf[v] >= 0)
                    std::copy_n(&perCorner[cornerOf[v] * width], width, &values[static_cast<std::size_t>(v) * width]);
            }
            return true;
        }
        values = perCorner;
        index.clear();
        int next = 0;
        for (int v : coordIndex)
            index.push_back(v < 0 ? -1 : next++);
        return true;
    }

    IFS_Ifs& ifs;
    std::vector<float> cornerColor, cornerNormal, cornerTexCoord; // per corner of coordIndex
    bool hasNormals = true;   // every shape so far gave every corner a normal
    bool hasTexCoords = true; // and a texture coordinate
    std::vector<int> added;   // per point of the shape being added: its vertex, or -1
    std::vector<int> touched; // the points `added` holds a vertex for
};

std::vector<float> floatsOf(const std::vector<double>* v) {
    std::vector<float> out;
    if (v) {
        out.reserve(v->size());
        for (double d : *v)
            out.push_back(static_cast<float>(d));
    }
    return out;
}

// The shape's colours: from its vertex property's packed RGBA, else the material.
Values colorsOf(const State& state, const IFS_IvNode* property, const IFS_IvNode* shape) {
    Values c;
    c.index = shape ? list(*shape, "materialIndex") : nullptr;
    if (property) {
        if (const std::vector<double>* rgba = list(*property, "orderedRGBA"); rgba && !rgba->empty()) {
            for (double v : *rgba) {
                const auto packed = static_cast<std::uint32_t>(
                    v < 0 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(v)) : v);
                c.data.insert(c.data.end(), {(packed >> 24 & 255) / 255.0f, (packed >> 16 & 255) / 255.0f,
                                             (packed >> 8 & 255) / 255.0f});
            }
            c.binding = bindingOf(word(*property, "materialBinding"), Binding::Overall);
            return c;
        }
    }
    if (state.material) {
        c.data = floatsOf(list(*state.material, state.material->type == "BaseColor" ? "rgb" : "diffuseColor"));
        c.data.resize(c.data.size() / 3 * 3);
    }
    c.binding = bindingOf(property && property->field("materialBinding")
                              ? word(*property, "materialBinding")
                              : state.materialBinding,
                          Binding::Overall);
    return c;
}

Values normalsOf(const State& state, const IFS_IvNode* property, const IFS_IvNode& shape) {
    Values n;
    n.index = list(shape, "normalIndex");
    if (property) {
        if (const std::vector<double>* v = list(*property, "normal"); v && !v->empty()) {
            n.data = floatsOf(v);
            n.data.resize(n.data.size() / 3 * 3);
            n.binding = bindingOf(word(*property, "normalBinding"), Binding::PerVertexIndexed);
            return n;
        }
    }
    if (state.normals) {
        n.data = floatsOf(list(*state.normals, "vector"));
        n.data.resize(n.data.size() / 3 * 3);
    }
    n.binding = bindingOf(state.normalBinding, Binding::PerVertexIndexed);
    return n;
}

Values texCoordsOf(const State& state, const IFS_IvNode* property, const IFS_IvNode& shape) {
    Values t;
    t.width = 2;
    t.index = list(shape, "textureCoordIndex");
    t.binding = bindingOf(state.texCoordBinding, Binding::PerVertexIndexed);
    if (t.binding != Binding::PerVertex)
        t.binding = Binding::PerVertexIndexed; // coordinates are bound to vertices only
    const std::vector<double>* v = property ? list(*property, "texCoord") : nullptr;
    if ((!v || v->empty()) && state.texCoords)
        v = list(*state.texCoords, "point");
    t.data = floatsOf(v);
    t.data.resize(t.data.size() / 2 * 2);
    return t;
}

struct Points {
    std::vector<double> values;
    int stride = 3;
};

Points pointsOf(const State& state, const IFS_IvNode* property) {
    Points p;
    if (property) {
        if (const std::vector<double>* v = list(*property, "vertex"); v && !v->empty()) {
            p.values = *v;
            return p;
        }
    }
    if (state.coordinates) {
        if (const std::vector<double>* v = list(*state.coordinates, "point"))
            p.values = *v;
        p.stride = state.coordinates->type == "Coordinate4" ? 4 : 3;
    }
    return p;
}

const IFS_IvNode* propertyOf(const IFS_IvScene& scene, const IFS_IvNode& shape) {
    const IFS_IvField* f = shape.field("vertexProperty");
    if (!f || f->nodes.empty() || f->nodes[0] < 0)
        return nullptr;
    return &scene.nodes[static_cast<std::size_t>(f->nodes[0])];
}

std::vector<int> intsOf(const std::vector<double>* v) {
    std::vector<int> out;
    if (!v)
        return out;
    out.reserve(v->size() + 1);
    for (double d : *v)
        out.push_back(d >= 0 && d < 2147483647.0 ? static_cast<int>(d) : -1);
    return out;
}

// Faces of consecutive vertices: counts per face (or strip), -1 meaning all that are left.
Faces consecutive(const IFS_IvNode& shape, std::size_t nPoints, bool strips) {
    Faces faces;
    long long next = static_cast<long long>(numbers<1>(shape, "startIndex", {0})[0]);
    const std::vector<double>* counts = list(shape, "numVertices");
    std::vector<double> all = {-1};
    if (!counts || counts->empty())
        counts = &all;
    long long part = 0;
    for (double n : *counts) {
        long long count = n < 0 ? static_cast<long long>(nPoints) - next : static_cast<long long>(n);
        if (next < 0 || count < 0 || next + count > static_cast<long long>(nPoints))
            break;
        if (strips) {
            for (long long i = 0; i + 2 < count; ++i) {
                const long long a = next + i, b = next + i + 1, c = next + i + 2;
                for (long long v : i % 2 == 0 ? std::array<long long, 3>{a, b, c}
                                              : std::array<long long, 3>{b, a, c})
                    faces.add(static_cast<int>(v), v, v);
                faces.close(part);
            }
        } else {
            for (long long i = 0; i < count; ++i)
                faces.add(static_cast<int>(next + i), next + i, next + i);
            faces.close(part);
        }
        ++part;
        next += count;
    }
    return faces;
}

// Indexed strips (runs closed by -1) as triangles of alternating winding, every one of
// them, as the format's library draws them: those that repeat a vertex too.
Faces stripTriangles(const std::vector<int>& runs) {
    Faces faces;
    std::vector<long long> cornerAt(runs.size() + 1, -1);
    long long corners = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        cornerAt[i] = runs[i] >= 0 ? corners++ : -1;
    std::size_t start = 0;
    long long strip = 0;
    for (std::size_t i = 0; i <= runs.size(); ++i) {
        if (i < runs.size() && runs[i] >= 0)
            continue;
        for (std::size_t k = start; k + 2 < i; ++k) {
            const bool even = (k - start) % 2 == 0;
            for (std::size_t p : {even ? k : k + 1, even ? k + 1 : k, k + 2})
                faces.add(runs[p], static_cast<long long>(p), cornerAt[p]);
            faces.close(strip);
        }
        start = i + 1;
        ++strip;
    }
    return faces;
}

// An indexed face set's faces, an unterminated last one closed.
Faces indexedFaces(const std::vector<int>& coordIndex) {
    Faces faces;
    long long corner = 0, face = 0;
    for (std::size_t i = 0; i < coordIndex.size(); ++i) {
        if (coordIndex[i] < 0) {
            faces.close(face++);
            continue;
        }
        faces.add(coordIndex[i], static_cast<long long>(i), corner++);
    }
    if (!coordIndex.empty() && coordIndex.back() >= 0)
        faces.close(face);
    return faces;
}

// Leaves out faces of fewer than 3 corners and faces naming points that are not there.
Faces keepInRange(const Faces& faces, std::size_t nPoints) {
    Faces kept;
    std::size_t start = 0, f = 0;
    for (std::size_t i = 0; i < faces.vertex.size(); ++i) {
        if (faces.vertex[i] >= 0)
            continue;
        bool inRange = i - start >= 3;
        for (std::size_t k = start; k < i; ++k)
            inRange = inRange && static_cast<std::size_t>(faces.vertex[k]) < nPoints;
        if (inRange) {
            for (std::size_t k = start; k < i; ++k)
                kept.add(faces.vertex[k], faces.position[k], faces.corner[k]);
            kept.close(faces.part[f]);
        }
        start = i + 1;
        ++f;
    }
    return kept;
}

void addPrimitive(const IFS_IvNode& n, const State& state, Appender& out) {
    const Resolution res = resolutionFor(state.complexity);
    std::vector<double> p;
    std::vector<int> faces;
    auto point = [&](double x, double y, double z) {
        p.insert(p.end(), {x, y, z});
        return static_cast<int>(p.size() / 3) - 1;
    };
    const std::string& t = n.type;
    if (t == "Cube") {
        const double w = numbers<1>(n, "width", {2})[0] / 2, h = numbers<1>(n, "height", {2})[0] / 2,
                     d = numbers<1>(n, "depth", {2})[0] / 2;
        for (int i = 0; i < 8; ++i)
            point(i & 1 ? w : -w, i & 2 ? h : -h, i & 4 ? d : -d);
        faces = {0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 1, 5, 4, -1,
                 2, 6, 7, 3, -1, 0, 4, 6, 2, -1, 1, 3, 7, 5, -1};
    } else if (t == "Sphere") {
        const double r = numbers<1>(n, "radius", {1})[0];
        const int top = point(0, r, 0);
        for (int s = 1; s < res.stacks; ++s) {
            const double phi = kPi * s / res.stacks;
            for (int k = 0; k < res.slices; ++k) {
                const double theta = 2 * kPi * k / res.slices;
                point(r * std::sin(phi) * std::sin(theta), r * std::cos(phi),
                      r * std::sin(phi) * std::cos(theta));
            }
        }
        const int bottom = point(0, -r, 0);
        auto ring = [&](int s, int k) { return 1 + (s - 1) * res.slices + k % res.slices; };
        for (int k = 0; k < res.slices; ++k)
            faces.insert(faces.end(), {top, ring(1, k), ring(1, k + 1), -1});
        for (int s = 1; s + 1 < res.stacks; ++s) {
            for (int k = 0; k < res.slices; ++k)
                faces.insert(faces.end(), {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1), ring(s, k + 1), -1});
        }
        for (int k = 0; k < res.slices; ++k)
            faces.insert(faces.end(), {bottom, ring(res.stacks - 1, k + 1), ring(res.stacks - 1, k), -1});
    } else { // Cone and Cylinder: sides, and the caps the parts field keeps
        const bool cone = t == "Cone";
        const double r = numbers<1>(n, cone ? "bottomRadius" : "radius", {1})[0];
        const double h = numbers<1>(n, "height", {2})[0] / 2;
        bool sides = true, top = !cone, bottom = true;
        if (const IFS_IvField* parts = n.field("parts"); parts && !parts->words.empty()) {
            sides = top = bottom = false;
            for (const std::string& w : parts->words) {
                sides = sides || w == "SIDES" || w == "ALL";
                top = top || (!cone && (w == "TOP" || w == "ALL"));
                bottom = bottom || w == "BOTTOM" || w == "ALL";
            }
        }
        for (int k = 0; k < res.sides; ++k) {
            const double theta = 2 * kPi * k / res.sides;
            point(r * std::sin(theta), -h, r * std::cos(theta));
            point(cone ? 0 : r * std::sin(theta), h, cone ? 0 : r * std::cos(theta));
        }
        for (int k = 0; sides && k < res.sides; ++k) {
            const int a = 2 * k, b = 2 * ((k + 1) % res.sides);
            if (cone)
                faces.insert(faces.end(), {a, b, a + 1, -1});
            else
                faces.insert(faces.end(), {a, b, b + 1, a + 1, -1});
        }
        if (bottom) {
            for (int k = res.sides - 1; k >= 0; --k)
                faces.push_back(2 * k);
            faces.push_back(-1);
        }
        if (top) {
            for (int k = 0; k < res.sides; ++k)
                faces.push_back(2 * k + 1);
            faces.push_back(-1);
        }
    }
    Faces corners;
    long long part = 0;
    for (int v : faces) {
        if (v < 0)
            corners.close(part++);
        else
            corners.add(v, v, v);
    }
    Values colors = colorsOf(state, nullptr, nullptr);
    colors.binding = Binding::Overall; // the first colour, whatever the binding
    State upright = state;
    upright.clockwise = false; // primitives wind outward whatever the hints say
    out.add(upright, p, 3, corners, colors, Values(), Values());
}

// The non-zero B-spline basis functions of `order` at t in knot span `span`
// (knots[span] <= t < knots[span + 1]), by the Cox-de Boor recursion: values for the
// control points span - order + 1 .. span.
std::vector<double> basis(const std::vector<double>& knots, int order, int span, double t) {
    std::vector<double> n(static_cast<std::size_t>(order), 0.0), left(n), right(n);
    n[0] = 1;
    for (int j = 1; j < order; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double d = right[r + 1] + left[j - r];
            const double v = d != 0 ? n[r] / d : 0;
            n[r] = saved + right[r + 1] * v;
            saved = left[j - r] * v;
        }
        n[j] = saved;
    }
    return n;
}

// Parameters along one direction: `steps` per knot span of non-zero length in the
// domain, each with its span.
std::vector<std::pair<double, int>> samples(const std::vector<double>& knots, int order, int count,
                                           int steps) {
    std::vector<std::pair<double, int>> out;
    for (int span = order - 1; span < count; ++span) {
        const double a = knots[span], b = knots[span + 1];
        if (!(b > a))
            continue;
        for (int k = out.empty() ? 0 : 1; k <= steps; ++k)
            out.push_back({a + (b - a) * k / steps, span});
    }
    if (!out.empty())
        out.back().first = std::nextafter(out.back().first, -INFINITY); // inside the last span
    return out;
}

// A NurbsSurface over the current coordinates (rows of numUControlPoints points, one row
// per v), sampled at max(2, 16c) steps per knot span each way for a Complexity value c;
// rational where the coordinates have weights. False when its fields do not describe a
// surface.
bool addNurbs(const IFS_IvNode& n, const State& state, Appender& out) {
    if (!state.coordinates)
        return false;
    const std::vector<double>* points = list(*state.coordinates, "point");
    const int stride = state.coordinates->type == "Coordinate4" ? 4 : 3;
    const long long nu = static_cast<long long>(numbers<1>(n, "numUControlPoints", {0})[0]);
    const long long nv = static_cast<long long>(numbers<1>(n, "numVControlPoints", {0})[0]);
    const std::vector<double>* uk = list(n, "uKnotVector");
    const std::vector<double>* vk = list(n, "vKnotVector");
    if (!points || !uk || !vk || nu < 2 || nv < 2 || nu > 4096 || nv > 4096 ||
        static_cast<long long>(points->size()) < nu * nv * stride)
        return false;
    const int ou = static_cast<int>(static_cast<long long>(uk->size()) - nu);
    const int ov = static_cast<int>(static_cast<long long>(vk->size()) - nv);
    if (ou < 2 || ov < 2 || ou > 16 || ov > 16 || !std::is_sorted(uk->begin(), uk->end()) ||
        !std::is_sorted(vk->begin(), vk->end()))
        return false;
    const float c = std::clamp(static_cast<float>(state.complexity), 0.0f, 1.0f);
    const int steps = std::max(2, static_cast<int>(c * 16.0f));
    const auto us = samples(*uk, ou, static_cast<int>(nu), steps);
    const auto vs = samples(*vk, ov, static_cast<int>(nv), steps);
    if (us.size() < 2 || vs.size() < 2 || us.size() * vs.size() > (std::size_t{1} << 22))
        return false;
    std::vector<double> grid; // homogeneous points: the Appender divides by w
    for (const auto& [v, vspan] : vs) {
        const std::vector<double> bv = basis(*vk, ov, vspan, v);
        for (const auto& [u, uspan] : us) {
            const std::vector<double> bu = basis(*uk, ou, uspan, u);
            double p[4] = {0, 0, 0, 0};
            for (int j = 0; j < ov; ++j) {
                for (int i = 0; i < ou; ++i) {
                    const long long at = (vspan - ov + 1 + j) * nu + (uspan - ou + 1 + i);
                    const double w = bu[i] * bv[j];
                    for (int r = 0; r < stride; ++r)
                        p[r] += w * (*points)[static_cast<std::size_t>(at * stride + r)];
                    if (stride == 3)
                        p[3] += w;
                }
            }
            grid.insert(grid.end(), p, p + 4);
        }
    }
    Faces faces;
    const long long width = static_cast<long long>(us.size());
    long long part = 0;
    for (long long j = 0; j + 1 < static_cast<long long>(vs.size()); ++j) {
        for (long long i = 0; i + 1 < width; ++i) {
            const long long a = j * width + i, b = a + width;
            for (long long v : {a, a + 1, b + 1, b})
                faces.add(static_cast<int>(v), v, v);
            faces.close(part++);
        }
    }
    Values colors = colorsOf(state, nullptr, nullptr);
    colors.binding = Binding::Overall;
    out.add(state, grid, 4, faces, colors, Values(), Values());
    return true;
}

bool isShape(const std::string& t) {
    return t == "IndexedFaceSet" || t == "IndexedTriangleStripSet" || t == "FaceSet" ||
           t == "TriangleStripSet" || t == "QuadMesh" || t == "Cube" || t == "Sphere" ||
           t == "Cone" || t == "Cylinder" || t == "NurbsSurface";
}

// One shape with the state around it; false when it holds no face.
bool addShape(const IFS_IvScene& scene, const IFS_IvNode& n, const State& state, Appender& out) {
    const std::string& t = n.type;
    if (t == "Cube" || t == "Sphere" || t == "Cone" || t == "Cylinder") {
        addPrimitive(n, state, out);
        return true;
    }
    if (t == "NurbsSurface")
        return addNurbs(n, state, out);
    const IFS_IvNode* property = propertyOf(scene, n);
    const Points points = pointsOf(state, property);
    const std::size_t nP = points.values.size() / points.stride;
    Faces faces;
    if (t == "IndexedFaceSet") {
        faces = indexedFaces(intsOf(list(n, "coordIndex")));
    } else if (t == "IndexedTriangleStripSet") {
        faces = stripTriangles(intsOf(list(n, "coordIndex")));
    } else if (t == "FaceSet" || t == "TriangleStripSet") {
        faces = consecutive(n, nP, t == "TriangleStripSet");
    } else if (t == "QuadMesh") {
        const long long rows = static_cast<long long>(numbers<1>(n, "verticesPerColumn", {1})[0]);
        const long long columns = static_cast<long long>(numbers<1>(n, "verticesPerRow", {1})[0]);
        const long long start = static_cast<long long>(numbers<1>(n, "startIndex", {0})[0]);
        long long part = 0;
        if (rows > 1 && columns > 1 && start >= 0 &&
            start + rows * columns <= static_cast<long long>(nP)) {
            for (long long i = 0; i + 1 < rows; ++i) {
                for (long long j = 0; j + 1 < columns; ++j) {
                    const long long a = start + i * columns + j, b = a + columns;
                    for (long long v : {a, b, b + 1, a + 1})
                        faces.add(static_cast<int>(v), v, v);
                    faces.close(part++);
                }
            }
        }
    }
    faces = keepInRange(faces, nP);
    if (faces.part.empty())
        return false;
    out.add(state, points.values, points.stride, faces, colorsOf(state, property, &n),
            normalsOf(state, property, n), texCoordsOf(state, property, n));
    return true;
}

// The placements of an Array's or a MultipleCopy's copies of its children; none for any
// other node. An Array's copies are spaced along up to three vectors from the first one,
// the centre or the last one.
std::vector<Matrix> copiesOf(const IFS_IvNode& n) {
    std::vector<Matrix> copies;
    if (n.type == "MultipleCopy") {
        if (const std::vector<double>* m = list(n, "matrix")) {
            for (std::size_t i = 0; i + 16 <= m->size(); i += 16) {
                Matrix one;
                std::copy(m->begin() + i, m->begin() + i + 16, one.begin());
                copies.push_back(one);
            }
        }
        return copies;
    }
    if (n.type != "Array")
        return copies;
    const std::array<const char*, 3> counts = {"numElements1", "numElements2", "numElements3"};
    const std::array<const char*, 3> spacing = {"separation1", "separation2", "separation3"};
    const std::array<std::array<double, 3>, 3> defaults = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::array<long long, 3> count{};
    std::array<std::array<double, 3>, 3> step{};
    long long total = 1;
    for (int a = 0; a < 3; ++a) {
        count[a] = std::max(0LL, static_cast<long long>(numbers<1>(n, counts[a], {1})[0]));
        step[a] = numbers<3>(n, spacing[a], defaults[a]);
        total *= std::min(count[a], 1LL << 20);
    }
    if (total <= 0 || total > (1LL << 20))
        return copies; // no copies, or more than any file could mean
    const std::string origin = word(n, "origin");
    for (long long k = 0; k < count[2]; ++k) {
        for (long long j = 0; j < count[1]; ++j) {
            for (long long i = 0; i < count[0]; ++i) {
                const std::array<long long, 3> at = {i, j, k};
                double t[3] = {0, 0, 0};
                for (int a = 0; a < 3; ++a) {
                    const double shift = origin == "CENTER" ? (count[a] - 1) / 2.0
                                         : origin == "LAST" ? count[a] - 1.0
                                                            : 0.0;
                    for (int r = 0; r < 3; ++r)
                        t[r] += (at[a] - shift) * step[a][r];
                }
                copies.push_back(translation(t[0], t[1], t[2]));
            }
        }
    }
    return copies;
}

// The parts of a node kit in the order they are drawn: the kit's own state, the shape
// with what only it uses (in a separator of its own, made here), then the child list.
constexpr const char* kKitParts[] = {
    "callbackList", "pickStyle", "appearance", "lightModel", "environment", "drawStyle",
    "material", "complexity", "texture2", "font", "units", "transform", "texture2Transform"};
constexpr const char* kKitShapeParts[] = {
    "materialBinding", "normalBinding", "textureCoordinateBinding", "shapeHints",
    "coordinate3", "coordinate4", "normal", "textureCoordinate2", "textureCoordinateFunction",
    "profileCoordinate2", "profileCoordinate3", "profileList", "localTransform", "shape",
    "contents"};

bool isKit(const std::string& t) {
    return (t.size() > 3 && t.compare(t.size() - 3, 3, "Kit") == 0) || t == "NodeKitListPart";
}

void appendParts(const IFS_IvNode& kit, std::span<const char* const> names, std::vector<int>& out) {
    for (const char* name : names) {
        if (const IFS_IvField* f = kit.field(name)) {
            for (int id : f->nodes) {
                if (id >= 0)
                    out.push_back(id);
            }
        }
    }
}

// The drawn children of every kit, with the separators made for their shapes appended
// to `made` (numbered after the scene's nodes).
std::map<int, std::vector<int>> kitChildren(const IFS_IvScene& scene, std::vector<IFS_IvNode>& made) {
    std::map<int, std::vector<int>> children;
    const int base = static_cast<int>(scene.nodes.size());
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        const IFS_IvNode& n = scene.nodes[i];
        if (!isKit(n.type))
            continue;
        std::vector<int> drawn;
        if (n.type == "NodeKitListPart") {
            appendParts(n, std::array<const char*, 1>{"containerNode"}, drawn);
        } else {
            appendParts(n, kKitParts, drawn);
            IFS_IvNode shape;
            shape.type = "Separator";
            appendParts(n, kKitShapeParts, shape.children);
            if (!shape.children.empty()) {
                drawn.push_back(base + static_cast<int>(made.size()));
                made.push_back(std::move(shape));
            }
            appendParts(n, std::array<const char*, 1>{"childList"}, drawn);
        }
        if (!drawn.empty())
            children[static_cast<int>(i)] = std::move(drawn);
    }
    return children;
}

} // namespace

bool IFS_buildIvScene(const IFS_IvScene& scene, IFS_Ifs& ifs, int& shapesFound, int& shapesRead) {
    shapesFound = shapesRead = 0;
    Appender out(ifs);
    // The walk without recursion: each entry a node whose children are being visited,
    // and the state to restore when it is left (Separators only).
    struct Visit {
        int node = -1;
        std::size_t next = 0;
        bool restore = false;
        State saved;
        std::vector<Matrix> copies; // Array and MultipleCopy: the children once per matrix
        std::size_t copy = 0;
        double choice = -1; // a Switch's child: its own whichChild or the one inherited
    };
    std::vector<Visit> stack;
    State state;
    std::size_t visits = 0;
    std::vector<IFS_IvNode> made;
    const std::map<int, std::vector<int>> kits = kitChildren(scene, made);
    const std::size_t total = scene.nodes.size() + made.size();
    auto at = [&](int id) -> const IFS_IvNode& {
        const std::size_t k = static_cast<std::size_t>(id);
        return k < scene.nodes.size() ? scene.nodes[k] : made[k - scene.nodes.size()];
    };
    auto childrenOf = [&](int id) -> const std::vector<int>& {
        const auto it = kits.find(id);
        return it != kits.end() ? it->second : at(id).children;
    };
    auto enter = [&](int id) -> bool {
        if (id < 0 || static_cast<std::size_t>(id) >= total || ++visits > kMaxWalk ||
            stack.size() > 4096)
            return false;
        const IFS_IvNode& n = at(id);
        const std::string& t = n.type;
        if (t == "Coordinate3" || t == "Coordinate4") {
            state.coordinates = &n;
        } else if (t == "Material" || t == "BaseColor") {
            state.material = &n;
        } else if (t == "MaterialBinding") {
            state.materialBinding = word(n, "value");
        } else if (t == "Normal") {
            state.normals = &n;
        } else if (t == "NormalBinding") {
            state.normalBinding = word(n, "value");
        } else if (t == "TextureCoordinate2") {
            state.texCoords = &n;
        } else if (t == "TextureCoordinateBinding") {
            state.texCoordBinding = word(n, "value");
        } else if (t == "Complexity") {
            state.complexity = numbers<1>(n, "value", {0.5})[0];
        } else if (t == "ShapeHints") {
            const std::string order = word(n, "vertexOrdering");
            if (!order.empty())
                state.clockwise = order == "CLOCKWISE";
        } else if (t == "Transform" || t == "Translation" || t == "Rotation" ||
                   t == "RotationXYZ" || t == "Scale" || t == "MatrixTransform") {
            state.matrix = multiply(state.matrix, nodeMatrix(n));
        } else if (t == "ResetTransform") {
            state.matrix = identity();
        } else if (isShape(t)) {
            ++shapesFound;
            if (addShape(scene, n, state, out))
                ++shapesRead;
        } else if (t == "Switch" || !childrenOf(id).empty()) {
            if (t == "Switch") { // even without children: a later Switch may inherit it
                const double which = numbers<1>(n, "whichChild", {-1})[0];
                const double count = static_cast<double>(childrenOf(id).size());
                if (which != -2)
                    state.switchChoice = which;
                else if (state.switchChoice >= count && count > 0) // wraps around
                    state.switchChoice = std::fmod(state.switchChoice, count);
                if (count == 0)
                    return true;
            }
            Visit v;
            v.node = id;
            // Groups and Switches share their state with what follows (a Switch's choice
            // too); every other kind of node with children (Separator,
            // TransformSeparator, kits, unknown groups) ends its own.
            v.restore = t != "Group" && t != "Switch";
            v.saved = state;
            v.copies = copiesOf(n);
            v.choice = state.switchChoice;
            if (!v.copies.empty())
                state.matrix = multiply(v.saved.matrix, v.copies[0]);
            stack.push_back(std::move(v));
        }
        return true;
    };
    for (int root : scene.roots) {
        if (!enter(root))
            return false;
        while (!stack.empty()) {
            Visit& top = stack.back();
            const IFS_IvNode& n = at(top.node);
            const std::vector<int>& children = childrenOf(top.node);
            int child = -1;
            if (n.type == "Switch") {
                // -1 none, -3 all, else the one child chosen; -2 that of the Switch
                // above, which entering this one set.
                const double which = top.choice;
                if (which == -3 && top.next < children.size())
                    child = children[top.next++];
                else if (which >= 0 && top.next == 0 && which < children.size())
                    child = children[static_cast<std::size_t>(which)], top.next = children.size();
                else
                    top.next = children.size();
            } else if ((n.type == "LOD" || n.type == "LevelOfDetail") && top.next == 0 &&
                       !children.empty()) {
                child = children[0]; // the most detailed level
                top.next = children.size();
            } else if (top.next < children.size()) {
                child = children[top.next++];
            }
            if (child < 0 && top.copy + 1 < top.copies.size()) { // the next copy
                state = top.saved;
                state.matrix = multiply(top.saved.matrix, top.copies[++top.copy]);
                top.next = 0;
                continue;
            }
            if (child < 0) {
                if (n.type == "TransformSeparator") // it ends only the transform
                    state.matrix = top.saved.matrix;
                else if (top.restore)
                    state = top.saved;
                stack.pop_back();
                continue;
            }
            if (!enter(child))
                return false;
        }
    }
    out.finish();
    return shapesRead > 0;
}
