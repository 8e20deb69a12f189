// Repairs on small meshes with exact results: turning faces to one outward winding,
// closing holes of any size, deleting degenerate and repeated faces.
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_LoopTriangulation.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using edittest::consistencyErrors;
using edittest::setMesh;
using edittest::unpairedSides;

// The unit cube, vertex x + 2y + 4z at (x, y, z), as six outward quads.
const std::vector<float> kCubeCoord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                       0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
const std::vector<int> kCubeQuads = {0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 1, 5, 4, -1,
                                     2, 6, 7, 3, -1, 0, 4, 6, 2, -1, 1, 3, 7, 5, -1};

// The same cube with every quad a b c d split into a b c and a c d.
std::vector<int> cubeTriangles() {
    std::vector<int> out;
    for (size_t q = 0; q < kCubeQuads.size(); q += 5) {
        const int* v = &kCubeQuads[q];
        out.insert(out.end(), {v[0], v[1], v[2], -1, v[0], v[2], v[3], -1});
    }
    return out;
}

// Reverses the corners of each listed face after its first one.
void flipFaces(std::vector<int>& index, const std::vector<int>& faces) {
    for (size_t start = 0, p = 0, f = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        if (std::find(faces.begin(), faces.end(), static_cast<int>(f)) != faces.end())
            std::reverse(index.begin() + start + 1, index.begin() + p);
        start = p + 1;
        ++f;
    }
}

using Vec3 = std::array<double, 3>;

// Vector area of every face (Newell), and its centroid.
void faceGeometry(const IFS_Ifs& ifs, std::vector<Vec3>& normals, std::vector<Vec3>& centres) {
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::vector<float>& c = ifs.getCoord();
    normals.clear();
    centres.clear();
    for (size_t start = 0, p = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        Vec3 n{0, 0, 0};
        Vec3 m{0, 0, 0};
        for (size_t q = start; q < p; ++q) {
            const float* a = &c[3 * index[q]];
            const float* b = &c[3 * index[q + 1 < p ? q + 1 : start]];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            for (int k = 0; k < 3; ++k)
                m[k] += a[k] / static_cast<double>(p - start);
        }
        normals.push_back(n);
        centres.push_back(m);
        start = p + 1;
    }
}

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Faces of the unit cube (or of any mesh around `centre`) whose normal points inward.
int inwardFaces(const IFS_Ifs& ifs, const Vec3& centre = {0.5, 0.5, 0.5}) {
    std::vector<Vec3> normals, centres;
    faceGeometry(ifs, normals, centres);
    int inward = 0;
    for (size_t f = 0; f < normals.size(); ++f) {
        const Vec3 out = {centres[f][0] - centre[0], centres[f][1] - centre[1],
                          centres[f][2] - centre[2]};
        inward += !(dot(normals[f], out) > 0);
    }
    return inward;
}

bool isClosedOrientedManifold(IFS_IfsEdit& edit) {
    IFS_Mesh& mesh = edit.getMesh();
    return mesh.isOrientedManifold() && mesh.getNumberOfBoundaryEdges() == 0 &&
           unpairedSides(edit.getIfs().getCoordIndex()) == 0;
}

struct OrientCase {
    const char* name;
    std::vector<int> flipped; // faces of the triangle cube turned before orienting
    int expectedFlips;
};

const OrientCase kOrientCases[] = {
    {"three faces flipped", {1, 4, 7}, 3},
    {"one whole side flipped", {0, 1}, 2},
    {"inside out", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
    {"already outward", {}, 0},
};

TEST(OrientFaces, CubeComesOutWithAllNormalsOutward) {
    for (const OrientCase& c : kOrientCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        std::vector<int> index = cubeTriangles();
        flipFaces(index, c.flipped);
        setMesh(ifs, kCubeCoord, index);
        // Per-face normals as each face winds before, texture coordinates that name
        // their corner's vertex, and per-vertex colours.
        std::vector<Vec3> normals, centres;
        faceGeometry(ifs, normals, centres);
        ifs.setNormalPerVertex(false);
        for (const Vec3& n : normals)
            for (double x : n)
                ifs.getNormal().push_back(static_cast<float>(x));
        for (int v = 0; v < 8; ++v)
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {0.1f * v, 0.0f});
        ifs.getTexCoordIndex() = index;
        ifs.getColor().assign(24, 0.5f);
        IFS_IfsEdit edit(ifs);
        IFS_OrientCounts counts;
        ASSERT_TRUE(IFS_orientFaces(edit, counts));
        EXPECT_EQ(counts.flippedFaces, c.expectedFlips);
        EXPECT_EQ(counts.patches, 1);
        EXPECT_EQ(counts.closedPatches, 1);
        EXPECT_EQ(counts.nonOrientable, 0);
        EXPECT_EQ(counts.outward, 1);
        EXPECT_EQ(inwardFaces(ifs), 0);
        EXPECT_TRUE(isClosedOrientedManifold(edit));
        EXPECT_TRUE(consistencyErrors(ifs).empty());
        // Corners kept their texture coordinates; face normals follow the new windings.
        EXPECT_EQ(ifs.getTexCoordIndex(), ifs.getCoordIndex());
        faceGeometry(ifs, normals, centres);
        for (size_t f = 0; f < normals.size(); ++f) {
            const Vec3 stored = {ifs.getNormal()[3 * f], ifs.getNormal()[3 * f + 1],
                                 ifs.getNormal()[3 * f + 2]};
            EXPECT_GT(dot(stored, normals[f]), 0) << "face " << f;
        }
    }
}

// A normal value shared by every corner: the corners of turned faces get a negated copy,
// the others keep the value.
TEST(OrientFaces, SharedCornerNormalIsCopiedForTurnedFaces) {
    IFS_Ifs ifs;
    std::vector<int> index = cubeTriangles();
    flipFaces(index, {1, 4, 7});
    setMesh(ifs, kCubeCoord, index);
    ifs.getNormal() = {0, 0, 1};
    for (int entry : index)
        ifs.getNormalIndex().push_back(entry < 0 ? -1 : 0);
    IFS_IfsEdit edit(ifs);
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    ASSERT_EQ(counts.flippedFaces, 3);
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, -0.0f, -0.0f, -1}));
    std::vector<int> expected;
    for (int f = 0; f < 12; ++f) {
        const int value = (f == 1 || f == 4 || f == 7) ? 1 : 0;
        expected.insert(expected.end(), {value, value, value, -1});
    }
    EXPECT_EQ(ifs.getNormalIndex(), expected);
    EXPECT_TRUE(consistencyErrors(ifs).empty());
}

// Per-vertex normals turn with the faces around their vertex when most of them turn.
TEST(OrientFaces, VertexNormalsTurnWithMostOfTheirFaces) {
    IFS_Ifs ifs;
    std::vector<int> index = cubeTriangles();
    flipFaces(index, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    setMesh(ifs, kCubeCoord, index);
    for (int v = 0; v < 8; ++v) // inward, as the inside-out faces wind
        for (int k = 0; k < 3; ++k)
            ifs.getNormal().push_back(kCubeCoord[3 * v + k] < 0.5f ? 1.0f : -1.0f);
    IFS_IfsEdit edit(ifs);
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    for (int v = 0; v < 8; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ifs.getNormal()[3 * v + k], kCubeCoord[3 * v + k] < 0.5f ? -1.0f : 1.0f);
}

// A strip of four triangles: the open patch keeps the winding most of its faces have.
TEST(OrientFaces, OpenStripKeepsTheMajorityWinding) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0},
            {1, 0, 2, -1, 1, 2, 3, -1, 3, 2, 4, -1, 3, 4, 5, -1});
    const std::vector<int> expected = ifs.getCoordIndex();
    for (const std::vector<int>& turned : std::vector<std::vector<int>>{{0}, {3}, {1, 2}}) {
        std::vector<int> index = expected;
        flipFaces(index, turned);
        ifs.getCoordIndex() = index;
        IFS_IfsEdit edit(ifs);
        IFS_OrientCounts counts;
        ASSERT_TRUE(IFS_orientFaces(edit, counts));
        EXPECT_EQ(counts.flippedFaces, static_cast<int>(turned.size()));
        EXPECT_EQ(counts.closedPatches, 0);
        EXPECT_EQ(counts.outward, 0);
        EXPECT_EQ(ifs.getCoordIndex(), expected);
    }
}

// A strip of eight quads whose ends join with a half twist.
void moebius(IFS_Ifs& ifs, int n) {
    std::vector<float> coord;
    std::vector<int> index;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        for (const double w : {-0.3, 0.3}) {
            const double r = 1 + w * std::cos(a / 2);
            coord.insert(coord.end(),
                         {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                          static_cast<float>(w * std::sin(a / 2))});
        }
    }
    for (int i = 0; i + 1 < n; ++i)
        index.insert(index.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1, -1});
    index.insert(index.end(), {2 * (n - 1), 1, 0, 2 * (n - 1) + 1, -1}); // the twist
    setMesh(ifs, coord, index);
}

TEST(OrientFaces, MoebiusStripIsReportedNonOrientable) {
    IFS_Ifs ifs;
    moebius(ifs, 8);
    ifs.getTexCoord() = {0, 0, 1, 1};
    for (int entry : ifs.getCoordIndex())
        ifs.getTexCoordIndex().push_back(entry < 0 ? -1 : entry % 2);
    IFS_IfsEdit edit(ifs);
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    EXPECT_EQ(counts.patches, 1);
    EXPECT_EQ(counts.nonOrientable, 1);
    EXPECT_EQ(counts.closedPatches, 0);
    // The walk runs both ways from face 0; the four faces it reaches across the twist
    // turn, and the seam falls where the two fronts meet.
    EXPECT_EQ(counts.flippedFaces, 4);
    EXPECT_TRUE(consistencyErrors(ifs).empty());
    // Running it again gives the same answer: the walk's windings are stable.
    const std::vector<int> after = ifs.getCoordIndex();
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    EXPECT_EQ(counts.nonOrientable, 1);
    EXPECT_EQ(ifs.getCoordIndex(), after);
}

// Two closed pieces, each partly turned, and a lone triangle: patches are counted and
// oriented one by one.
TEST(OrientFaces, EveryClosedPatchTurnsOutward) {
    IFS_Ifs ifs;
    std::vector<float> coord = kCubeCoord;
    std::vector<int> index = cubeTriangles();
    flipFaces(index, {2, 3, 5});
    for (size_t i = 0; i < kCubeCoord.size(); ++i)
        coord.push_back(kCubeCoord[i] + (i % 3 == 0 ? 5.0f : 0.0f));
    std::vector<int> second = cubeTriangles();
    flipFaces(second, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int entry : second)
        index.push_back(entry < 0 ? -1 : entry + 8);
    coord.insert(coord.end(), {9, 9, 9, 10, 9, 9, 9, 10, 9});
    index.insert(index.end(), {16, 17, 18, -1});
    setMesh(ifs, coord, index);
    IFS_IfsEdit edit(ifs);
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    EXPECT_EQ(counts.patches, 3);
    EXPECT_EQ(counts.closedPatches, 2);
    EXPECT_EQ(counts.outward, 2);
    EXPECT_EQ(counts.flippedFaces, 3 + 9);
    std::vector<Vec3> normals, centres;
    faceGeometry(ifs, normals, centres);
    for (int f = 0; f < 24; ++f) {
        const Vec3 centre = f < 12 ? Vec3{0.5, 0.5, 0.5} : Vec3{5.5, 0.5, 0.5};
        const Vec3 out = {centres[f][0] - centre[0], centres[f][1] - centre[1],
                          centres[f][2] - centre[2]};
        EXPECT_GT(dot(normals[f], out), 0) << "face " << f;
    }
}

// With ccw false the faces are listed clockwise seen from outside: the closed patch is
// turned to enclose a negative volume instead.
TEST(OrientFaces, ClockwiseRecordsTurnTheOtherWay) {
    IFS_Ifs ifs;
    std::vector<int> index = cubeTriangles();
    flipFaces(index, {1, 4, 7});
    setMesh(ifs, kCubeCoord, index);
    ifs.setCcw(false);
    IFS_IfsEdit edit(ifs);
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    EXPECT_EQ(counts.flippedFaces, 9);
    EXPECT_EQ(inwardFaces(ifs), 12);
}

// Reversing chosen faces: two triangles on the edge 1-2, vertex 3 only on the second.
TEST(ReverseFaces, TurnsOneFaceWithItsValues) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, -1, 2, 1, 3, -1});
    ifs.getTexCoord() = {0, 0, 1, 0, 0, 1, 1, 1};
    ifs.getTexCoordIndex() = {0, 1, 2, -1, 2, 1, 3, -1};
    ifs.getNormal() = {0, 0, 1}; // one value shared by every corner
    ifs.getNormalIndex() = {0, 0, 0, -1, 0, 0, 0, -1};
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_reverseFace(edit, 1));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 2, 3, 1, -1}));
    EXPECT_EQ(ifs.getTexCoordIndex(), ifs.getCoordIndex());
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, -0.0f, -0.0f, -1}));
    EXPECT_EQ(ifs.getNormalIndex(), (std::vector<int>{0, 0, 0, -1, 1, 1, 1, -1}));
    EXPECT_TRUE(consistencyErrors(ifs).empty());
    // The mesh was rebuilt: orienting sees the one face that now disagrees.
    IFS_OrientCounts counts;
    ASSERT_TRUE(IFS_orientFaces(edit, counts));
    EXPECT_EQ(counts.flippedFaces, 1);

    // Per-face normals turn with their face; a per-vertex normal turns only where the
    // reversed face holds most corners of its vertex.
    for (const bool perFace : {true, false}) {
        SCOPED_TRACE(perFace ? "per face" : "per vertex");
        setMesh(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, -1, 2, 1, 3, -1});
        ifs.setNormalPerVertex(!perFace);
        ifs.getNormal() = perFace ? std::vector<float>{0, 0, 1, 0, 0, 1}
                                  : std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        IFS_IfsEdit other(ifs);
        ASSERT_TRUE(IFS_reverseFace(other, 1));
        const std::vector<float> expected =
            perFace ? std::vector<float>{0, 0, 1, -0.0f, -0.0f, -1}
                    : std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, -0.0f, -0.0f, -1};
        EXPECT_EQ(ifs.getNormal(), expected);
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(ReverseFaces, RefusesFacesItDoesNotHave) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    const std::vector<int> before = ifs.getCoordIndex();
    IFS_IfsEdit edit(ifs);
    EXPECT_FALSE(IFS_reverseFace(edit, -1));
    EXPECT_FALSE(IFS_reverseFace(edit, 1));
    EXPECT_FALSE(IFS_reverseFaces(edit, {}));
    EXPECT_FALSE(IFS_reverseFaces(edit, {1, 1}));
    EXPECT_EQ(ifs.getCoordIndex(), before);
    ASSERT_TRUE(IFS_reverseFaces(edit, {1}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 2, 1, -1}));
}

// Holes.

struct HoleCase {
    const char* name;
    std::vector<int> faces; // the cube with some faces left out
    std::map<int, int> filled;
    int triangles;
};

std::vector<int> withoutFaces(const std::vector<int>& index, const std::vector<int>& drop) {
    std::vector<int> out;
    for (size_t start = 0, p = 0, f = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        if (std::find(drop.begin(), drop.end(), static_cast<int>(f)) == drop.end())
            out.insert(out.end(), index.begin() + start, index.begin() + p + 1);
        start = p + 1;
        ++f;
    }
    return out;
}

TEST(FillAllHoles, CubesWithHolesAreClosed) {
    const HoleCase cases[] = {
        {"one quad missing", withoutFaces(kCubeQuads, {1}), {{4, 1}}, 2},
        {"two triangles of one side missing", withoutFaces(cubeTriangles(), {2, 3}), {{4, 1}}, 2},
        {"two triangles of adjacent sides missing",
         withoutFaces(cubeTriangles(), {0, 9}),
         {{4, 1}},
         2},
        {"two opposite quads missing", withoutFaces(kCubeQuads, {0, 1}), {{4, 2}}, 4},
        {"one triangle missing", withoutFaces(cubeTriangles(), {5}), {{3, 1}}, 1},
        {"three sides around a corner missing", withoutFaces(kCubeQuads, {1, 3, 5}), {{6, 1}}, 4},
    };
    for (const HoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        setMesh(ifs, kCubeCoord, c.faces);
        IFS_IfsEdit edit(ifs);
        IFS_HoleCounts counts;
        ASSERT_TRUE(IFS_fillAllHoles(edit, INT_MAX, counts));
        EXPECT_EQ(counts.filled, c.filled);
        EXPECT_TRUE(counts.left.empty());
        EXPECT_EQ(counts.triangles, c.triangles);
        EXPECT_TRUE(isClosedOrientedManifold(edit));
        EXPECT_EQ(inwardFaces(ifs), 0);
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(FillAllHoles, LoopsAboveTheLimitStay) {
    IFS_Ifs ifs;
    setMesh(ifs, kCubeCoord, withoutFaces(kCubeQuads, {1, 3, 5}));
    IFS_IfsEdit edit(ifs);
    IFS_HoleCounts counts;
    ASSERT_TRUE(IFS_fillAllHoles(edit, 5, counts));
    EXPECT_TRUE(counts.filled.empty());
    EXPECT_EQ(counts.left, (std::map<int, int>{{6, 1}}));
    EXPECT_EQ(counts.triangles, 0);
    EXPECT_EQ(ifs.getNumberOfFaces(), 3);
}

// An open cylinder of n sides around the z axis: both rims are holes of n edges.
void cylinder(IFS_Ifs& ifs, int n) {
    std::vector<float> coord;
    std::vector<int> index;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        for (const float z : {0.0f, 1.0f})
            coord.insert(coord.end(),
                         {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), z});
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        index.insert(index.end(), {2 * i, 2 * j, 2 * j + 1, 2 * i + 1, -1});
    }
    setMesh(ifs, coord, index);
}

// Both triangulations close rims of a cylinder, short rims by least area and long ones
// by ears, with the per-face and per-corner values the neighbours give.
TEST(FillAllHoles, CylinderRimsOfEverySizeAreClosed) {
    for (const int n : {5, 40, IFS_minimumAreaLoopLimit + 1, 1000}) {
        SCOPED_TRACE(n);
        IFS_Ifs ifs;
        cylinder(ifs, n);
        ifs.setColorPerVertex(false);
        for (int f = 0; f < n; ++f)
            ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f), 0, 0});
        ifs.getTexCoord() = {0, 0, 1, 1};
        for (int entry : ifs.getCoordIndex())
            ifs.getTexCoordIndex().push_back(entry < 0 ? -1 : entry % 2);
        IFS_IfsEdit edit(ifs);
        IFS_HoleCounts counts;
        ASSERT_TRUE(IFS_fillAllHoles(edit, INT_MAX, counts));
        EXPECT_EQ(counts.filled, (std::map<int, int>{{n, 2}}));
        EXPECT_EQ(counts.triangles, 2 * (n - 2));
        EXPECT_TRUE(isClosedOrientedManifold(edit));
        EXPECT_TRUE(consistencyErrors(ifs).empty());
        // Every new corner's texture coordinate is that of its vertex, as in the walls.
        const std::vector<int>& index = ifs.getCoordIndex();
        for (size_t p = 0; p < index.size(); ++p) {
            if (index[p] >= 0) {
                ASSERT_EQ(ifs.getTexCoordIndex()[p], index[p] % 2) << p;
            }
        }
        // The caps are flat, so every cap triangle's normal points along the axis.
        std::vector<Vec3> normals, centres;
        faceGeometry(ifs, normals, centres);
        for (int f = n; f < ifs.getNumberOfFaces(); ++f) {
            const double along = centres[f][2] > 0.5 ? 1.0 : -1.0;
            EXPECT_GT(normals[f][2] * along, 0) << "face " << f;
        }
    }
}

// A hole whose chord would repeat an edge the mesh has elsewhere: the edge 0-2 joins two
// corners of the square hole outside it (a closed pillow of two triangles stands on it),
// so only the other diagonal may be used.
TEST(FillAllHoles, NoChordRepeatsAnExistingEdge) {
    IFS_Ifs ifs;
    // The square 0 1 2 3 is the top hole of a box of four walls; the pillow 0 2 4
    // stands on its diagonal 0-2.
    setMesh(
        ifs,
        {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 1, 0, 0, -1, 1, 0, -1, 1, 1, -1, 0, 1, -1},
        {1, 0, 5, 6, -1, 2, 1, 6, 7, -1, 3, 2, 7, 8, -1, 0, 3, 8, 5, -1, 0, 2, 4, -1, 2, 0, 4, -1});
    IFS_IfsEdit edit(ifs);
    IFS_HoleCounts counts;
    ASSERT_TRUE(IFS_fillAllHoles(edit, 4, counts));
    EXPECT_EQ(counts.filled.at(4), 2); // the top, listed first, and the bottom
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::vector<int> added(index.begin() + 28, index.begin() + 36);
    EXPECT_EQ(added, (std::vector<int>{0, 1, 3, -1, 1, 2, 3, -1}));
    EXPECT_EQ(edit.getMesh().getNumberOfSingularEdges(), 0);
}

// Two holes of the cube meeting at vertex 0, which the manifold split made two copies: the
// one loop through both copies closes without a triangle joining them (it would have no
// area, and joining the copies again would give its edges a third face).
TEST(FillAllHoles, NoTriangleJoinsCopiesOfAVertex) {
    std::vector<int> index = cubeTriangles();
    // Without 0 3 1 (bottom) and 0 5 4 (front), which share vertex 0 alone.
    const std::vector<int> kept = [&] {
        std::vector<int> out;
        for (size_t p = 0; p < index.size(); p += 4) {
            const std::vector<int> face(index.begin() + p, index.begin() + p + 3);
            if (face != std::vector<int>{0, 3, 1} && face != std::vector<int>{0, 5, 4})
                out.insert(out.end(), {face[0], face[1], face[2], -1});
        }
        return out;
    }();
    ASSERT_EQ(kept.size() + 8, index.size());
    IFS_Ifs ifs;
    setMesh(ifs, kCubeCoord, kept);
    IFS_IfsEdit edit(ifs);
    std::vector<int> v_stitch;
    ASSERT_TRUE(edit.makeManifold(v_stitch));
    ASSERT_EQ(ifs.getNumberOfVertices(), 9); // vertex 0 split in two
    IFS_HoleCounts counts;
    ASSERT_TRUE(IFS_fillAllHoles(edit, INT_MAX, counts));
    EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
    const std::vector<float>& c = ifs.getCoord();
    const auto samePlace = [&](int a, int b) {
        return c[3 * a] == c[3 * b] && c[3 * a + 1] == c[3 * b + 1] && c[3 * a + 2] == c[3 * b + 2];
    };
    const std::vector<int>& result = ifs.getCoordIndex();
    for (size_t p = 0; p + 3 < result.size(); p += 4) {
        SCOPED_TRACE(p / 4);
        EXPECT_FALSE(samePlace(result[p], result[p + 1]) || samePlace(result[p + 1], result[p + 2]) ||
                     samePlace(result[p + 2], result[p]));
    }
}

// A quadrilateral with corner 2 lifted: the diagonal 1-3 gives 0.5 + 1.5, the diagonal
// 0-2 twice sqrt(5) / 2.
TEST(LoopTriangulation, LeastAreaTakesTheSmallerDiagonal) {
    const std::vector<double> bent = {0, 0, 0, 1, 0, 0, 1, 1, 2, 0, 1, 0};
    std::vector<int> chosen;
    ASSERT_TRUE(triangulateLoopMinimumArea(
        bent, {}, [](int, int) { return true; }, chosen));
    EXPECT_EQ(chosen, (std::vector<int>{0, 1, 3, 1, 2, 3}));
    // A refused diagonal is never used.
    chosen.clear();
    const auto not13 = [](int i, int k) { return !(i == 1 && k == 3); };
    ASSERT_TRUE(triangulateLoopMinimumArea(bent, {}, not13, chosen));
    EXPECT_EQ(chosen, (std::vector<int>{0, 2, 3, 0, 1, 2}));
    chosen.clear();
    ASSERT_TRUE(triangulateLoopByEars(bent, not13, chosen));
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<int>{0, 0, 1, 2, 2, 3}));
    // With every chord refused a square cannot be closed, by either method.
    chosen.clear();
    const auto none = [](int, int) { return false; };
    EXPECT_FALSE(triangulateLoopMinimumArea(bent, {}, none, chosen));
    EXPECT_FALSE(triangulateLoopByEars(bent, none, chosen));
    EXPECT_TRUE(chosen.empty());
}

// A symmetric saddle (corners 1 and 3 raised): both diagonals give the same area and the
// same fold, so the faces across the sides decide: the one that meets the new triangles
// at the smaller largest angle wins.
TEST(LoopTriangulation, EqualAreasAreDecidedByTheDihedralAngle) {
    const std::vector<double> saddle = {0, 0, 0, 1, 0, 0.1, 1, 1, 0, 0, 1, 0.1};
    const auto any = [](int, int) { return true; };
    struct Case {
        const char* name;
        double side0[3]; // the normal across side 0-1; the other sides face up
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"steep towards -x -y: diagonal 1-3", {-1, -1, 0}, {0, 1, 3, 1, 2, 3}},
        {"steep towards -x +y: diagonal 0-2", {-1, 1, 0}, {0, 2, 3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> sideNormals = {c.side0[0], c.side0[1], c.side0[2], 0, 0, 1,
                                                 0,          0,          1,          0, 0, 1};
        std::vector<int> chosen;
        ASSERT_TRUE(triangulateLoopMinimumArea(saddle, sideNormals, any, chosen));
        EXPECT_EQ(chosen, c.expected);
    }
}

// Ear clipping closes a star-shaped loop with reflex corners, every triangle winding as
// the loop (a positive z component for a counter-clockwise loop in the plane).
TEST(LoopTriangulation, EarsCloseAStarWithReflexCorners) {
    std::vector<double> star;
    const int points = 12;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * std::numbers::pi * i / points;
        const double r = i % 2 == 0 ? 2.0 : 0.8;
        star.insert(star.end(), {r * std::cos(a), r * std::sin(a), 0.0});
    }
    std::vector<int> triangles;
    ASSERT_TRUE(triangulateLoopByEars(
        star, [](int, int) { return true; }, triangles));
    ASSERT_EQ(triangles.size(), 3u * (points - 2));
    double total = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const double* a = &star[3 * triangles[t]];
        const double* b = &star[3 * triangles[t + 1]];
        const double* c = &star[3 * triangles[t + 2]];
        const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(z, 0) << "triangle " << t / 3;
        total += 0.5 * z;
    }
    // The triangles tile the star exactly: 6 kites of two triangles (2, 0.8, 30 degrees).
    EXPECT_NEAR(total, points * 0.5 * 2 * 0.8 * std::sin(std::numbers::pi / 6), 1e-9);
}

// Degenerate faces.

TEST(RemoveDegenerateFaces, StripLosesExactlyItsBadFaces) {
    IFS_Ifs ifs;
    // A strip of four triangles; then a copy of face 1 in another rotation, a reversed
    // copy of face 2, a triangle through three collinear points, a face naming vertex 3
    // twice, an empty face and a face of two corners.
    setMesh(ifs, {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0, 3, 0, 0, 4, 0, 0},
            {1, 0,  2, -1, 1, 2,  3, -1, 3, 2,  4, -1, 3, 4,  5,  -1, 2, 3,
             1, -1, 4, 2,  3, -1, 4, 6,  7, -1, 3, 5,  3, -1, -1, 0,  1, -1});
    ifs.setColorPerVertex(false);
    for (int f = 0; f < 10; ++f)
        ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f), 0, 0});
    ifs.getNormal() = {0, 0, 1, 0, 0, -1};
    for (int entry : ifs.getCoordIndex())
        ifs.getNormalIndex().push_back(entry < 0 ? -1 : entry % 2);
    IFS_IfsEdit edit(ifs);
    IFS_DegenerateCounts counts;
    ASSERT_TRUE(IFS_removeDegenerateFaces(edit, counts));
    EXPECT_EQ(counts.repeatedVertex, 1);
    EXPECT_EQ(counts.zeroArea, 3); // collinear, empty, two corners
    EXPECT_EQ(counts.duplicate, 2);
    EXPECT_EQ(ifs.getCoordIndex(),
              (std::vector<int>{1, 0, 2, -1, 1, 2, 3, -1, 3, 2, 4, -1, 3, 4, 5, -1}));
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
    EXPECT_EQ(ifs.getNormalIndex(),
              (std::vector<int>{1, 0, 0, -1, 1, 0, 1, -1, 1, 0, 0, -1, 1, 0, 1, -1}));
    EXPECT_EQ(ifs.getNumberOfVertices(), 8); // vertices stay
    EXPECT_TRUE(consistencyErrors(ifs).empty());
    // Nothing left to remove the second time.
    ASSERT_TRUE(IFS_removeDegenerateFaces(edit, counts));
    EXPECT_EQ(counts.repeatedVertex + counts.zeroArea + counts.duplicate, 0);
}

// Polygons repeat only as the same cycle: the same four vertices in another order are a
// different quadrilateral.
TEST(RemoveDegenerateFaces, DuplicatesAreWholeCycles) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1},
            {0, 1, 2, 3, -1, 1, 2, 3, 0, -1, 3, 2, 1, 0, -1,
             0, 2, 1, 3, -1, 0, 1, 3, 2, -1, 2, 0, 3, 1, -1});
    IFS_IfsEdit edit(ifs);
    IFS_DegenerateCounts counts;
    ASSERT_TRUE(IFS_removeDegenerateFaces(edit, counts));
    EXPECT_EQ(counts.zeroArea, 0);
    EXPECT_EQ(counts.duplicate, 3); // a rotation, a reversal, a reversed rotation
    EXPECT_EQ(ifs.getCoordIndex(),
              (std::vector<int>{0, 1, 2, 3, -1, 0, 2, 1, 3, -1, 0, 1, 3, 2, -1}));
}

// When every face goes, values bound to faces or corners go with them.
TEST(RemoveDegenerateFaces, NoFaceLeft) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2, -1, 0, 0, 1, -1});
    ifs.setColorPerVertex(false);
    ifs.getColor() = {1, 0, 0};
    ifs.getColorIndex() = {0, 0};
    ifs.getTexCoord() = {0, 0};
    ifs.getTexCoordIndex() = {0, 0, 0, -1, 0, 0, 0, -1};
    IFS_IfsEdit edit(ifs);
    IFS_DegenerateCounts counts;
    ASSERT_TRUE(IFS_removeDegenerateFaces(edit, counts));
    EXPECT_TRUE(ifs.getCoordIndex().empty());
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getNumberOfVertices(), 3);
    EXPECT_TRUE(consistencyErrors(ifs).empty());
}

// Hostile meshes: every repair finishes, keeps the record consistent and leaves the mesh
// describing it.
TEST(Repairs, HostileMeshesStayConsistent) {
    const float nan = std::nanf("");
    struct Hostile {
        const char* name;
        std::vector<float> coord;
        std::vector<int> index;
    };
    const Hostile meshes[] = {
        {"fan of sheets at one vertex", kCubeCoord, {0, 1,  3, -1, 0, 3,  2, -1, 0, 4,
                                                     5, -1, 0, 6,  4, -1, 0, 5,  7, -1}},
        {"fin of three faces on one edge", kCubeCoord, {0, 1, 2, -1, 1, 0, 4, -1, 0, 1, 7, -1}},
        {"four faces on one edge, two turned",
         kCubeCoord,
         {0, 1, 2, -1, 0, 1, 4, -1, 1, 0, 7, -1, 0, 1, 6, -1}},
        {"isolated vertices", kCubeCoord, {0, 1, 2, -1, 2, 1, 3, -1}},
        {"nan coordinates",
         {0, 0, 0, nan, 0, 0, 0, 1, 0, 1, 1, nan, 0, 0, 1, nan, nan, nan, 0, 1, 1, 1, 1, 1},
         withoutFaces(kCubeQuads, {1})},
        {"empty faces and short faces", kCubeCoord, {-1, 0, 1, 2, -1, -1, 3, -1, 4, 5, -1, -1}},
        {"moebius strip", {}, {}},
        {"a face running one edge twice", kCubeCoord, {0, 1, 0, 2, -1, 1, 0, 3, -1}},
        {"zero-area triangles side by side",
         {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 1, 1, 0, 2, -1, 0},
         {0, 3, 1, -1, 1, 3, 2, -1, 0, 1, 4, -1, 3, 0, 5, -1, 1, 2, 4, -1}},
    };
    const std::function<void(IFS_IfsEdit&)> repairs[] = {
        [](IFS_IfsEdit& e) {
            IFS_OrientCounts counts;
            EXPECT_TRUE(IFS_orientFaces(e, counts));
        },
        [](IFS_IfsEdit& e) {
            IFS_HoleCounts counts;
            EXPECT_TRUE(IFS_fillAllHoles(e, INT_MAX, counts));
        },
        [](IFS_IfsEdit& e) {
            IFS_DegenerateCounts counts;
            EXPECT_TRUE(IFS_removeDegenerateFaces(e, counts));
        },
        [](IFS_IfsEdit& e) { IFS_mendZeroAreaTriangles(e); },
        [](IFS_IfsEdit& e) { IFS_removeFins(e); },
        [](IFS_IfsEdit& e) {
            IFS_ShellCounts counts;
            std::vector<unsigned char> sheetFaces;
            EXPECT_TRUE(IFS_sortShells(e, counts, sheetFaces));
            EXPECT_EQ(static_cast<int>(sheetFaces.size()), e.getMesh().getNumberOfFaces());
            IFS_HoleCounts holes;
            EXPECT_TRUE(IFS_fillHolesExcept(e, sheetFaces, INT_MAX, true, holes));
            EXPECT_TRUE(IFS_settleUnclosed(e, sheetFaces, counts));
            EXPECT_EQ(static_cast<int>(sheetFaces.size()), e.getMesh().getNumberOfFaces());
        },
        [](IFS_IfsEdit& e) { IFS_startFansWithArea(e); },
    };
    for (const Hostile& m : meshes) {
        for (size_t r = 0; r < std::size(repairs); ++r) {
            SCOPED_TRACE(std::string(m.name) + ", repair " + std::to_string(r));
            IFS_Ifs ifs;
            if (m.coord.empty())
                moebius(ifs, 5);
            else
                setMesh(ifs, m.coord, m.index);
            // Per-face normals, per-corner colours and per-vertex texture coordinates.
            const int nF = ifs.getNumberOfFaces();
            ifs.setNormalPerVertex(false);
            for (int f = 0; f < nF; ++f)
                ifs.getNormal().insert(ifs.getNormal().end(), {0, 0, f % 2 ? 1.0f : -1.0f});
            ifs.getColor() = {1, 0, 0, 0, 1, 0};
            for (int entry : ifs.getCoordIndex())
                ifs.getColorIndex().push_back(entry < 0 ? -1 : entry % 2);
            ifs.getTexCoord().assign(2 * static_cast<size_t>(ifs.getNumberOfVertices()), 0.5f);
            ASSERT_TRUE(consistencyErrors(ifs).empty());
            IFS_IfsEdit edit(ifs);
            repairs[r](edit);
            EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
            EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
            // Every repair again on its own result.
            for (const auto& repair : repairs)
                repair(edit);
            EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
        }
    }
}

// Zero-area triangles fold into the faces across their longest side, which keep their
// values: the mesh stays closed and loses no area, and a needle's short side collapses.
TEST(MendZeroAreaTriangles, FoldsCapsAndCollapsesNeedles) {
    // A tetrahedron whose face 0 1 2 is cut at a point p on side 0-1 a third of the way
    // along (rounded to float), leaving the zero-area triangle 0 1 p.
    const float third = 1.0f / 3.0f;
    const std::vector<float> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, third, 0, 0};
    const std::vector<int> index = {0, 4, 2, -1, 4, 1, 2, -1, 0, 1, 4, -1,
                                    0, 3, 1, -1, 1, 3, 2, -1, 0, 2, 3, -1};
    IFS_Ifs ifs;
    setMesh(ifs, coord, index);
    ifs.setColorPerVertex(false);
    for (int f = 0; f < 6; ++f)
        ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f), 0, 0});
    IFS_IfsEdit edit(ifs);
    EXPECT_EQ(IFS_mendZeroAreaTriangles(edit), 1);
    // The face 0 3 1 across side 0-1 took p and split; its halves keep its colour 3.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 4, 2, -1, 4, 1, 2, -1, 1, 4, 3, -1, 4,
                                                     0, 3, -1, 1, 3, 2, -1, 0, 2, 3, -1}));
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{0, 0, 0, 1, 0, 0, 3, 0, 0, 3, 0, 0, 4, 0, 0,
                                                  5, 0, 0}));
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_TRUE(consistencyErrors(ifs).empty());
    EXPECT_EQ(IFS_mendZeroAreaTriangles(edit), 0);

    // A quadrilateral across the side takes the corner as a fifth one: the cube with its
    // front split at p (vertex 8) on the edge 0-1 beside the zero-area triangle 0 1 p.
    std::vector<float> cubeCoord = kCubeCoord;
    cubeCoord.insert(cubeCoord.end(), {third, 0, 0});
    std::vector<int> cube = {0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 8, 5, 4, -1, 8, 1, 5, -1,
                             0, 1, 8, -1, 2, 6, 7, 3, -1, 0, 4, 6, 2, -1, 1, 3, 7, 5, -1};
    IFS_Ifs quads;
    setMesh(quads, cubeCoord, cube);
    IFS_IfsEdit quadEdit(quads);
    EXPECT_EQ(IFS_mendZeroAreaTriangles(quadEdit), 1);
    EXPECT_EQ(std::vector<int>(quads.getCoordIndex().begin(), quads.getCoordIndex().begin() + 6),
              (std::vector<int>{8, 0, 2, 3, 1, -1}));
    EXPECT_TRUE(quadEdit.getMesh().isOrientedManifold());
    EXPECT_EQ(quadEdit.getMesh().getNumberOfFaces(), 7);

    // A needle: p a hundredth of a float step from corner 1 instead.
    std::vector<float> needle = coord;
    needle[12] = std::nextafter(1.0f, 0.0f);
    IFS_Ifs other;
    setMesh(other, needle, index);
    IFS_IfsEdit needleEdit(other);
    // Both triangles on the short side p-1 are needles; p becomes 1 in every face.
    EXPECT_EQ(IFS_mendZeroAreaTriangles(needleEdit), 2);
    IFS_DegenerateCounts counts;
    ASSERT_TRUE(IFS_removeDegenerateFaces(needleEdit, counts));
    EXPECT_EQ(counts.repeatedVertex, 2);
    EXPECT_TRUE(needleEdit.getMesh().isOrientedManifold());
    EXPECT_EQ(needleEdit.getMesh().getNumberOfFaces(), 4);
}

// A quadrilateral with a corner on the side between its neighbours starts at that corner,
// so that its fan (as STL writes it) has no triangle without area; its values follow.
TEST(StartFansWithArea, TurnsTheCornerOnASideToTheFront) {
    IFS_Ifs ifs;
    setMesh(ifs, {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0}, {0, 1, 2, 3, -1, 0, 2, 3, 1, -1});
    ifs.getColor() = {0, 0, 0, 1, 1, 1};
    ifs.getColorIndex() = {0, 1, 0, 0, -1, 0, 0, 0, 1, -1};
    IFS_IfsEdit edit(ifs);
    // The first quadrilateral's fan from 0 holds 0 1 2; the second's from 0 holds 0 2 3
    // and 0 3 1, which have area.
    EXPECT_EQ(IFS_startFansWithArea(edit), 1);
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{1, 2, 3, 0, -1, 0, 2, 3, 1, -1}));
    EXPECT_EQ(ifs.getColorIndex(), (std::vector<int>{1, 0, 0, 0, -1, 0, 0, 0, 1, -1}));
    EXPECT_EQ(IFS_startFansWithArea(edit), 0);
}

// Zero area is judged against the float steps of the coordinates as well as against the
// face's own size: a corner a fraction of a step off the opposite side has none.
TEST(IsZeroAreaFace, WithinTheFloatStepsOfTheCoordinates) {
    const float big = 1000.0f;
    const float off = std::nextafter(big, 2 * big) - big; // one float step at 1000
    const struct {
        const char* name;
        std::vector<float> coord;
        bool zero;
    } cases[] = {
        {"corner a third of a step off the side, far out",
         {big, big, big, big + 3, big, big, big + 1, big + off / 3, big}, true},
        {"corner ten steps off the side, far out",
         {big, big, big, big + 3, big, big, big + 1, big + 10 * off, big}, false},
        {"small triangle near the origin", {0, 0, 0, 1e-3f, 0, 0, 0, 1e-3f, 0}, false},
        {"collinear corners near the origin", {0, 0, 0, 1e-3f, 0, 0, 2e-3f, 0, 0}, true},
        {"a coordinate not a number", {0, 0, 0, 1, 0, 0, 2, std::nanf(""), 0}, false},
    };
    const int face[3] = {0, 1, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IFS_isZeroAreaFace(c.coord, face, 3), c.zero);
    }
}

// Fins go, a shared edge of two closed boxes stays.
TEST(RemoveFins, CutsFlapsNotSolids) {
    IFS_Ifs ifs;
    std::vector<int> index = cubeTriangles();
    std::vector<float> coord = kCubeCoord;
    coord.insert(coord.end(), {0.5f, -1, -1}); // vertex 8, off the cube
    index.insert(index.end(), {0, 1, 8, -1});  // a flap on the cube's edge 0-1
    setMesh(ifs, coord, index);
    IFS_IfsEdit edit(ifs);
    EXPECT_EQ(IFS_removeFins(edit), 1);
    EXPECT_EQ(ifs.getCoordIndex(), cubeTriangles());
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());

    // A second cube sharing the edge 3-7 (x = y = 1) of the first: four faces on it.
    IFS_Ifs twins;
    std::vector<float> twinCoord = kCubeCoord;
    std::vector<int> twinIndex = cubeTriangles();
    for (int v = 0; v < 8; ++v)
        twinCoord.insert(twinCoord.end(), {kCubeCoord[3 * v] + 1, kCubeCoord[3 * v + 1] + 1,
                                           kCubeCoord[3 * v + 2]});
    for (int v : cubeTriangles()) {
        // The second cube's vertices 0 and 4 are the first one's 3 and 7.
        const int w = v < 0 ? -1 : v == 0 ? 3 : v == 4 ? 7 : v + 8;
        twinIndex.push_back(w);
    }
    setMesh(twins, twinCoord, twinIndex);
    IFS_IfsEdit twinEdit(twins);
    EXPECT_EQ(IFS_removeFins(twinEdit), 0);
    EXPECT_EQ(twins.getCoordIndex(), twinIndex);
}

} // namespace
