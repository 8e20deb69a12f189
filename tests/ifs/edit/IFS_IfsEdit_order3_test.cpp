// Removing interior vertices of three triangles, with their properties averaged.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using edittest::consistencyErrors;
using edittest::kOctahedron;
using edittest::kOctahedronCoord;

// The octahedron with its first face 0 2 4 split at a centre vertex 6; the three new
// triangles come last.
std::vector<int> splitOctahedron() {
    std::vector<int> index(kOctahedron.begin() + 4, kOctahedron.end());
    index.insert(index.end(), {0, 2, 6, -1, 2, 4, 6, -1, 4, 0, 6, -1});
    return index;
}

std::vector<float> splitOctahedronCoord() {
    std::vector<float> coord = kOctahedronCoord;
    coord.insert(coord.end(), {0.3f, 0.3f, 0.3f});
    return coord;
}

struct Order3Case {
    std::string name;
    std::vector<int> coordIndex;
    int nVertices;
    std::vector<int> coordIndexAfter;
    int nVerticesAfter;
};

const Order3Case kOrder3Cases[] = {
    {"octahedron has none", kOctahedron, 6, kOctahedron, 6},
    {"split face is joined again", splitOctahedron(), 7,
     [] {
         std::vector<int> index(kOctahedron.begin() + 4, kOctahedron.end());
         index.insert(index.end(), {0, 2, 4, -1});
         return index;
     }(),
     6},
    {"flat fan becomes its outer triangle",
     {0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1},
     4,
     {0, 1, 2, -1},
     3},
    {"boundary vertex of three triangles stays",
     {0, 1, 3, -1, 1, 2, 3, -1, 2, 4, 3, -1},
     5,
     {0, 1, 3, -1, 1, 2, 3, -1, 2, 4, 3, -1},
     5},
    {"vertex on a quadrilateral stays",
     {0, 1, 4, -1, 1, 2, 4, -1, 2, 3, 0, 4, -1, 0, 3, 2, 1, -1},
     5,
     {0, 1, 4, -1, 1, 2, 4, -1, 2, 3, 0, 4, -1, 0, 3, 2, 1, -1},
     5},
    // Every vertex of a tetrahedron has three triangles: the first replacement changes
    // the stars of all the others, which then stay.
    {"tetrahedron",
     {0, 1, 2, -1, 0, 3, 1, -1, 1, 3, 2, -1, 0, 2, 3, -1},
     4,
     {2, 0, 1, -1, 0, 2, 1, -1},
     3},
    {"triangle repeating a vertex stays",
     {0, 0, 1, -1, 0, 1, 2, -1},
     3,
     {0, 0, 1, -1, 0, 1, 2, -1},
     3},
};

TEST(Order3Removal, ReplacesStarsOfThreeTriangles) {
    for (const Order3Case& c : kOrder3Cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, edittest::numberedCoord(c.nVertices), c.coordIndex);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(edit.removeInternalOrder3Vertices());
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(ifs.getNumberOfVertices(), c.nVerticesAfter);
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(Order3Removal, KeepsTheWindingAndTracesTheCount) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, splitOctahedronCoord(), splitOctahedron());
    IFS_IfsEdit edit(ifs);
    IFS_Ifs::debugLevel = 1;
    testing::internal::CaptureStderr();
    const bool removed = edit.removeInternalOrder3Vertices();
    const std::string trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    ASSERT_TRUE(removed);
    EXPECT_EQ(trace, "IFS_IfsEdit::removeInternalOrder3Vertices {\n  nVremove = 1\n}\n");
    EXPECT_EQ(edittest::unpairedSides(ifs.getCoordIndex()), 0);
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_EQ(ifs.getCoord(), kOctahedronCoord);
}

// The third corner of the new triangle is the vertex of the neighbour across v-u that is
// neither v nor u, so a star one of whose neighbours runs the other way still closes the
// octahedron in the kept triangle's winding.
TEST(Order3Removal, StarWithAFlippedNeighbourCloses) {
    struct Case {
        const char* name;
        std::vector<int> star; // the three triangles around 6 that replace face 0 2 4
    };
    const Case cases[] = {
        {"across v-u flipped", {0, 2, 6, -1, 2, 4, 6, -1, 6, 0, 4, -1}},
        {"across v-w flipped", {0, 2, 6, -1, 2, 6, 4, -1, 4, 0, 6, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index(kOctahedron.begin() + 4, kOctahedron.end());
        index.insert(index.end(), c.star.begin(), c.star.end());
        IFS_Ifs ifs;
        edittest::setMesh(ifs, splitOctahedronCoord(), index);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(edit.removeInternalOrder3Vertices());
        std::vector<int> closed(kOctahedron.begin() + 4, kOctahedron.end());
        closed.insert(closed.end(), {0, 2, 4, -1});
        EXPECT_EQ(ifs.getCoordIndex(), closed);
        EXPECT_EQ(ifs.getCoord(), kOctahedronCoord);
        EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    }
}

TEST(Order3Removal, AveragesFaceAndCornerValues) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, splitOctahedronCoord(), splitOctahedron());
    // PER_FACE normals: faces 7, 8, 9 are the star.
    ifs.setNormalPerVertex(false);
    for (int f = 0; f < 10; ++f)
        ifs.getNormal().insert(ifs.getNormal().end(), {0, 0, 1});
    ifs.getNormal()[3 * 7 + 0] = 1; // (1, 0, 1)
    ifs.getNormal()[3 * 8 + 1] = 1; // (0, 1, 1)
    // PER_CORNER colours: one colour per corner, equal to its position.
    for (int p = 0; p < static_cast<int>(ifs.getCoordIndex().size()); ++p) {
        const bool corner = ifs.getCoordIndex()[p] >= 0;
        ifs.getColorIndex().push_back(corner ? static_cast<int>(ifs.getColor().size() / 3) : -1);
        if (corner)
            ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(p), 0, 0});
    }
    const auto errorsBefore = consistencyErrors(ifs);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.removeInternalOrder3Vertices());
    EXPECT_EQ(consistencyErrors(ifs), errorsBefore);
    // The kept triangle is face 7, now 0 2 4.
    ASSERT_EQ(ifs.getNumberOfFaces(), 8);
    const float* n = ifs.normalAt(7);
    ASSERT_NE(n, nullptr);
    const float length = std::sqrt(1.0f + 1.0f + 9.0f); // mean (1, 1, 3) / 3, normalised
    EXPECT_NEAR(n[0], 1 / length, 1e-6);
    EXPECT_NEAR(n[1], 1 / length, 1e-6);
    EXPECT_NEAR(n[2], 3 / length, 1e-6);
    // Old positions: face 7 = 28 29 30 (0 2 6), face 8 = 32 33 34 (2 4 6),
    // face 9 = 36 37 38 (4 0 6). Corner of x = 4 from 33 and 36; u = 0 from 28 and 37;
    // w = 2 from 29 and 32.
    const float expected[3] = {(28 + 37) / 2.0f, (29 + 32) / 2.0f, (33 + 36) / 2.0f};
    for (int j = 0; j < 3; ++j) {
        const float* c = ifs.colorAt(28 + j);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c[0], expected[j]);
    }
}

} // namespace
