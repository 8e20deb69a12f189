// Reducing the triangle count by edge collapse: how far it goes, what stays in place and
// what happens to the values bound to the mesh.
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/edit/IFS_QuadricDecimation.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using edittest::consistencyErrors;

// A closed torus of n x m cells, two triangles each, wound outward.
void makeTorus(IFS_Ifs& ifs, int n, int m) {
    std::vector<float> coord;
    std::vector<int> index;
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, b = 2 * M_PI * j / m;
            coord.insert(coord.end(), {static_cast<float>((3 + std::cos(b)) * std::cos(a)),
                                       static_cast<float>((3 + std::cos(b)) * std::sin(a)),
                                       static_cast<float>(std::sin(b))});
        }
    }
    const auto at = [n, m](int i, int j) { return (j % m) * n + (i % n); };
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            index.insert(index.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), -1});
            index.insert(index.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1), -1});
        }
    }
    edittest::setMesh(ifs, coord, index);
}

int triangles(const IFS_Ifs& ifs) {
    return ifs.getNumberOfFaces();
}

TEST(Decimate, HalvesAClosedTorus) {
    IFS_Ifs ifs;
    makeTorus(ifs, 40, 20);
    // A colour per vertex that is a function of its position, so it can be checked after.
    for (size_t i = 0; i < ifs.getCoord().size(); i += 3)
        ifs.getColor().insert(ifs.getColor().end(),
                              {ifs.getCoord()[i] / 4, ifs.getCoord()[i + 1] / 4, 0.5f});
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.5f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(triangles(ifs), 800);
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
    // Every vertex is used, and each kept its colour.
    EXPECT_EQ(edit.getMesh().getNumberOfIsolatedVertices(), 0);
    EXPECT_EQ(ifs.getNumberOfVertices(), 400);
    for (int v = 0; v < ifs.getNumberOfVertices(); ++v) {
        EXPECT_EQ(ifs.getColor()[3 * v], ifs.getCoord()[3 * v] / 4);
        EXPECT_EQ(ifs.getColor()[3 * v + 1], ifs.getCoord()[3 * v + 1] / 4);
    }
}

TEST(Decimate, StopsAtTheError) {
    IFS_Ifs ifs;
    makeTorus(ifs, 40, 20);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.1f, 0.0f)); // no collapse on a curved surface is free
    EXPECT_EQ(triangles(ifs), 1600);
    ASSERT_TRUE(IFS_decimate(edit, 0.1f, 0.005f));
    EXPECT_LT(triangles(ifs), 1600);
    EXPECT_GT(triangles(ifs), 160);
}

TEST(Decimate, KeepsTheBordersOfAnOpenGridInPlace) {
    // A 10 x 10 grid of quads on a shallow bowl, so that inner collapses cost little.
    const int n = 10;
    std::vector<float> coord;
    std::vector<int> index;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            coord.insert(coord.end(), {static_cast<float>(i), static_cast<float>(j),
                                       0.01f * static_cast<float>(i * i + j * j)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            index.insert(index.end(), {a, a + 1, a + n + 2, a + n + 1, -1});
        }
    IFS_Ifs ifs;
    edittest::setMesh(ifs, coord, index);
    ifs.setNormalPerVertex(false); // per-face normals are recomputed
    for (int f = 0; f < n * n; ++f)
        ifs.getNormal().insert(ifs.getNormal().end(), {1, 0, 0});
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.25f, 0.01f));
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    EXPECT_LT(triangles(ifs), n * n);
    // The 40 border edges stay, each between the same two points.
    IFS_Mesh& mesh = edit.getMesh();
    EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), 4 * n);
    std::vector<unsigned char> border;
    mesh.markBoundaryVertices(border);
    std::set<std::tuple<float, float, float>> points;
    for (int v = 0; v < ifs.getNumberOfVertices(); ++v) {
        const float* p = &ifs.getCoord()[3 * v];
        if (border[v])
            points.insert({p[0], p[1], p[2]});
    }
    EXPECT_EQ(points.size(), 4u * n);
    for (int v = 0; v < (n + 1) * (n + 1); ++v) {
        const int i = v % (n + 1), j = v / (n + 1);
        if (i == 0 || j == 0 || i == n || j == n) {
            EXPECT_EQ(points.count({coord[3 * v], coord[3 * v + 1], coord[3 * v + 2]}), 1u);
        }
    }
    // The new face normals follow the triangles: none turns down out of the bowl (the
    // simplifier may leave slivers standing on the nearly straight border).
    ASSERT_EQ(ifs.getNormal().size(), 3u * ifs.getNumberOfFaces());
    for (size_t i = 0; i < ifs.getNormal().size(); i += 3)
        EXPECT_GE(ifs.getNormal()[i + 2], 0.0f);
}

TEST(Decimate, KeepsSeamsOfPerCornerValues) {
    // The torus with a texture seam: corners of cells with i < 20 name value 0, the
    // others value 1. Collapses keep the two regions apart, so every triangle's corners
    // still carry one value.
    IFS_Ifs ifs;
    makeTorus(ifs, 40, 20);
    ifs.getTexCoord() = {0, 0, 1, 1};
    for (size_t p = 0; p < ifs.getCoordIndex().size(); ++p)
        ifs.getTexCoordIndex().push_back(ifs.getCoordIndex()[p] < 0 ? -1
                                         : (p / 8) % 40 < 20        ? 0
                                                                    : 1);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.25f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    EXPECT_LT(triangles(ifs), 800);
    const std::vector<int>& t = ifs.getTexCoordIndex();
    for (size_t p = 0; p + 3 < t.size(); p += 4) {
        EXPECT_EQ(t[p], t[p + 1]);
        EXPECT_EQ(t[p], t[p + 2]);
    }
    // The collapses beside the seams judged the topology by place, not by value.
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
}

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// A shallow bowl of n x n unit quads over [0, n]^2, so that inner collapses cost little.
void makeBowl(IFS_Ifs& ifs, int n) {
    std::vector<float> coord;
    std::vector<int> index;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            coord.insert(coord.end(), {static_cast<float>(i), static_cast<float>(j),
                                       0.01f * static_cast<float>(i * i + j * j)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            index.insert(index.end(), {a, a + 1, a + n + 2, a + n + 1, -1});
        }
    edittest::setMesh(ifs, coord, index);
}

// Per edge of the triangles, its number of faces.
std::map<std::pair<int, int>, int> facesPerEdge(const IFS_Ifs& ifs) {
    std::map<std::pair<int, int>, int> count;
    const std::vector<int>& index = ifs.getCoordIndex();
    for (size_t p = 0; p + 3 < index.size(); p += 4)
        for (int k = 0; k < 3; ++k) {
            const int a = index[p + k], b = index[p + (k + 1) % 3];
            ++count[{std::min(a, b), std::max(a, b)}];
        }
    return count;
}

TEST(Decimate, KeepsAClosedTorusClosedAtEveryRatio) {
    const struct {
        float ratio;
        int least, most; // the triangle counts allowed
    } cases[] = {{0.5f, 800, 800}, {0.2f, 320, 320}, {0.05f, 78, 80}, {0.01f, 14, 24}};
    // Below this count the faces are too large for the torus' normal to judge them.
    const int kJudged = 50;
    for (const IFS_DecimateMethod method :
         {IFS_DecimateMethod::Quadric, IFS_DecimateMethod::QuadricFreeBorders}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(method)) + " at " +
                         std::to_string(c.ratio));
            IFS_Ifs ifs;
            makeTorus(ifs, 40, 20);
            IFS_IfsEdit edit(ifs);
            ASSERT_TRUE(IFS_decimate(edit, c.ratio, kNoLimit, method));
            EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
            EXPECT_GE(triangles(ifs), c.least);
            EXPECT_LE(triangles(ifs), c.most);
            // A closed oriented surface of genus 1, every vertex used.
            IFS_Mesh& mesh = edit.getMesh();
            EXPECT_TRUE(mesh.isOrientedManifold());
            EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), 0);
            EXPECT_EQ(mesh.getNumberOfIsolatedVertices(), 0);
            EXPECT_EQ(ifs.getNumberOfVertices() - mesh.getNumberOfEdges() + triangles(ifs), 0);
            // Every face still faces outward: its normal agrees with the torus' normal at
            // its centre (away from the tube's core circle of radius 3).
            const std::vector<float>& x = ifs.getCoord();
            const std::vector<int>& index = ifs.getCoordIndex();
            for (size_t p = 0; p + 3 < index.size() && triangles(ifs) > kJudged; p += 4) {
                std::array<std::array<double, 3>, 3> q;
                for (int k = 0; k < 3; ++k)
                    for (int d = 0; d < 3; ++d)
                        q[k][d] = x[3 * index[p + k] + d];
                const double e1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
                const double e2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                double m[3];
                for (int d = 0; d < 3; ++d)
                    m[d] = (q[0][d] + q[1][d] + q[2][d]) / 3;
                const double r = std::hypot(m[0], m[1]);
                const double out[3] = {m[0] - 3 * m[0] / r, m[1] - 3 * m[1] / r, m[2]};
                EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0) << "face " << p / 4;
            }
        }
    }
}

TEST(Decimate, FreeBordersMoveAlongTheirBorder) {
    const int n = 10;
    IFS_Ifs ifs;
    makeBowl(ifs, n);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.1f, kNoLimit, IFS_DecimateMethod::QuadricFreeBorders));
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    // Locked, the 40 border edges would keep at least 40 triangles.
    EXPECT_LT(triangles(ifs), 4 * n);
    IFS_Mesh& mesh = edit.getMesh();
    EXPECT_TRUE(mesh.isOrientedManifold());
    EXPECT_GT(mesh.getNumberOfBoundaryEdges(), 3);
    EXPECT_EQ(ifs.getNumberOfVertices() - mesh.getNumberOfEdges() + triangles(ifs), 1); // a disc
    // The border stays near the square's outline (it may slide along the bowl's slope a
    // little), and a vertex stays near each corner.
    std::vector<unsigned char> border;
    mesh.markBoundaryVertices(border);
    int corners = 0;
    for (int v = 0; v < ifs.getNumberOfVertices(); ++v) {
        const float x = ifs.getCoord()[3 * v], y = ifs.getCoord()[3 * v + 1];
        const float dx = std::min(std::abs(x), std::abs(x - n));
        const float dy = std::min(std::abs(y), std::abs(y - n));
        if (border[v]) {
            EXPECT_LT(std::min(dx, dy), 0.01f) << x << " " << y;
        }
        corners += dx < 0.01f && dy < 0.01f;
    }
    EXPECT_EQ(corners, 4);
}

TEST(Decimate, FanAboutAVertexOfHighDegree) {
    // A flat disc of 20000 triangles about one centre vertex.
    const int n = 20000;
    std::vector<float> coord = {0, 0, 0};
    std::vector<int> index;
    for (int i = 0; i < n; ++i) {
        coord.insert(coord.end(), {static_cast<float>(std::cos(2 * M_PI * i / n)),
                                   static_cast<float>(std::sin(2 * M_PI * i / n)), 0});
        index.insert(index.end(), {0, 1 + i, 1 + (i + 1) % n, -1});
    }
    for (const IFS_DecimateMethod method :
         {IFS_DecimateMethod::Quadric, IFS_DecimateMethod::QuadricFreeBorders}) {
        SCOPED_TRACE(static_cast<int>(method));
        IFS_Ifs ifs;
        edittest::setMesh(ifs, coord, index);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(IFS_decimate(edit, 0.5f, kNoLimit, method));
        EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
        // With the rim locked only the centre could go, onto the rim: a fan of needles.
        // With the rim free, each rim collapse takes one triangle.
        EXPECT_EQ(triangles(ifs), method == IFS_DecimateMethod::Quadric ? n : n / 2);
        IFS_Mesh& mesh = edit.getMesh();
        EXPECT_TRUE(mesh.isOrientedManifold());
        EXPECT_EQ(ifs.getNumberOfVertices() - mesh.getNumberOfEdges() + triangles(ifs), 1);
        EXPECT_EQ(std::vector<float>(ifs.getCoord().begin(), ifs.getCoord().begin() + 3),
                  (std::vector<float>{0, 0, 0}));
    }
}

TEST(Decimate, LeavesAnEdgeOfThreeFacesInPlaceAndMakesNoOther) {
    IFS_Ifs ifs;
    makeTorus(ifs, 40, 20);
    // A fin on the edge from vertex 0 to vertex 1, to a new vertex outside the torus.
    ifs.getCoord().insert(ifs.getCoord().end(), {5, 0, 2});
    const int fin = ifs.getNumberOfVertices() - 1;
    ifs.getCoordIndex().insert(ifs.getCoordIndex().end(), {0, 1, fin, -1});
    const std::vector<float> ends(ifs.getCoord().begin(), ifs.getCoord().begin() + 6);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_decimate(edit, 0.2f, kNoLimit));
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    EXPECT_LT(triangles(ifs), 400);
    int thirdFaces = 0;
    for (const auto& [edge, count] : facesPerEdge(ifs)) {
        EXPECT_LE(count, 3);
        if (count == 3) {
            ++thirdFaces;
            const float* a = &ifs.getCoord()[3 * edge.first];
            const float* b = &ifs.getCoord()[3 * edge.second];
            EXPECT_EQ(std::vector<float>(a, a + 3),
                      std::vector<float>(ends.begin(), ends.begin() + 3));
            EXPECT_EQ(std::vector<float>(b, b + 3),
                      std::vector<float>(ends.begin() + 3, ends.end()));
        }
    }
    EXPECT_EQ(thirdFaces, 1);
}

TEST(Decimate, RefusesRatiosAndErrorsOutsideTheirRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [ratio, error] :
         {std::pair(-0.1f, 1.0f), std::pair(1.5f, 1.0f), std::pair(nan, 1.0f),
          std::pair(0.5f, -1.0f), std::pair(0.5f, nan)}) {
        IFS_Ifs ifs;
        makeTorus(ifs, 4, 3);
        IFS_IfsEdit edit(ifs);
        EXPECT_FALSE(IFS_decimate(edit, ratio, error));
        EXPECT_EQ(triangles(ifs), 24);
    }
}

} // namespace

namespace {

// Fins of three faces on one edge, a fan touching at one vertex, an isolated vertex, NaN
// and infinite coordinates, empty faces, a two-corner face, repeated corners and a
// concave polygon, with per-corner normals, per-face colours and per-vertex texture
// coordinates.
void makeHostileMesh(IFS_Ifs& ifs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    makeTorus(ifs, 6, 4);
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    const int b = ifs.getNumberOfVertices();
    coord.insert(coord.end(), {9, 0,  0,  9,  1, 0, 9,     0,  1, 9, 1,  1, nan, 0,  0, 0, inf,
                               0, 20, 20, 20, 9, 0, 1e-7f, 12, 0, 0, 12, 2, 0,   11, 1, 0});
    index.insert(index.end(), {b, b + 1, b + 2, -1, b + 1, b, b + 3, -1, b, b + 1, b + 4, -1});
    index.insert(index.end(), {0, b + 4, b + 5, -1, -1, -1, b, b + 7, -1, b, b, b + 2, -1});
    index.insert(index.end(), {b + 8, b + 9, 1, b + 10, 2, -1, b + 7, b + 2, b + 5, b + 1, -1});
    const int nFaces = ifs.getNumberOfFaces();
    for (int v : index)
        ifs.getNormalIndex().push_back(v < 0 ? -1 : v % 3);
    ifs.getNormal() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ifs.setColorPerVertex(false);
    for (int f = 0; f < nFaces; ++f)
        ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f % 2), 0, 0});
    for (int v = 0; v < ifs.getNumberOfVertices(); ++v)
        ifs.getTexCoord().insert(ifs.getTexCoord().end(), {static_cast<float>(v), 0});
}

TEST(HostileMeshes, WeldTriangulateAndDecimateKeepTheRecordConsistent) {
    const std::pair<std::string, std::function<bool(IFS_IfsEdit&)>> operations[] = {
        {"weld 1e-6", [](IFS_IfsEdit& e) { return IFS_weldVertices(e, 1e-6f); }},
        {"weld 1", [](IFS_IfsEdit& e) { return IFS_weldVertices(e, 1.0f); }},
        {"weld 1e30", [](IFS_IfsEdit& e) { return IFS_weldVertices(e, 1e30f); }},
        {"weld at the least float",
         [](IFS_IfsEdit& e) {
             return IFS_weldVertices(e, std::numeric_limits<float>::denorm_min());
         }},
        {"triangulate", [](IFS_IfsEdit& e) { return IFS_triangulate(e); }},
        {"decimate", [](IFS_IfsEdit& e) { return IFS_decimate(e, 0.3f, 1.0f); }},
        {"decimate to nothing",
         [](IFS_IfsEdit& e) {
             return IFS_decimate(e, 0.0f, std::numeric_limits<float>::infinity());
         }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        IFS_Ifs ifs;
        makeHostileMesh(ifs);
        ASSERT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
        IFS_IfsEdit edit(ifs);
        EXPECT_TRUE(run(edit));
        EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
        EXPECT_TRUE(run(edit)); // and once more on its own result
        EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    }
}

} // namespace
