// Turning 4-tiles back into quadrilaterals.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using edittest::consistencyErrors;
using edittest::kOctahedron;
using edittest::kOctahedronCoord;

// A unit cube wound outward whose top face 4 5 6 7 is four triangles around centre 8.
const std::vector<int> kTiledCube = {0,  3, 2, 1, -1, 0,  1, 5, 4,  -1, 1,  2, 6, 5,
                                     -1, 2, 3, 7, 6,  -1, 3, 0, 4,  7,  -1, 4, 5, 8,
                                     -1, 5, 6, 8, -1, 6,  7, 8, -1, 7,  4,  8, -1};
// The first five faces of kTiledCube in the same order. Faces that survive are expected in their
// original order behind the new quadrilaterals, so the order here matters.
const std::vector<int> kCubeSides = {0, 3,  2, 1, -1, 0, 1,  5, 4, -1, 1, 2, 6,
                                     5, -1, 2, 3, 7,  6, -1, 3, 0, 4,  7, -1};

// The first list is taken by value, so appending never alters the shared constants.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Order4Case {
    std::string name;
    std::vector<int> coordIndex;
    int nVertices;
    std::vector<int> coordIndexAfter;
    int nVerticesAfter;
};

// Tiled cube: the lowest triangle around 8 is 4 5 8, where 5 precedes the centre, hence 5 6 7 4.
// With 9 10 11 added, the lone triangle vanishes too: 12 - 1 - 3 = 8 vertices. With the centre
// numbered 0 the loop is 6 7 8 5, and every number drops by one to give 5 6 7 4 again. This table
// copies kCubeSides and kTiledCube during static initialisation, so both must stay defined above
// it.
const Order4Case kOrder4Cases[] = {
    // The quadrilateral starts with the vertex before the centre in its lowest triangle
    // and winds as the triangles did.
    {"tiled cube top becomes a quadrilateral", kTiledCube, 9, concat({5, 6, 7, 4, -1}, kCubeSides),
     8},
    {"octahedron: every triangle holds three candidates", kOctahedron, 6, kOctahedron, 6},
    {"small components go with a removal", concat(kTiledCube, {9, 10, 11, -1}), 12,
     concat({5, 6, 7, 4, -1}, kCubeSides), 8},
    {"a removed vertex numbered first is closed up",
     {1, 4, 3, 2,  -1, 1, 2, 6,  5, -1, 2, 3,  7, 6, -1, 3,  4, 8, 7, -1, 4,
      1, 5, 8, -1, 5,  6, 0, -1, 6, 7,  0, -1, 7, 8, 0,  -1, 8, 5, 0, -1},
     9,
     {5, 6, 7, 4, -1, 0, 3, 2, 1, -1, 0, 1, 5, 4, -1,
      1, 2, 6, 5, -1, 2, 3, 7, 6, -1, 3, 0, 4, 7, -1},
     8},
    {"fan with one flipped triangle stays",
     concat(kCubeSides, {4, 5, 8, -1, 5, 6, 8, -1, 8, 7, 6, -1, 7, 4, 8, -1}), 9,
     concat(kCubeSides, {4, 5, 8, -1, 5, 6, 8, -1, 8, 7, 6, -1, 7, 4, 8, -1}), 9},
};

TEST(Order4Removal, ReplacesFourTilesByQuadrilaterals) {
    for (const Order4Case& c : kOrder4Cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, edittest::numberedCoord(c.nVertices), c.coordIndex);
        // The expected return value is derived from the table: true only for rows whose index list
        // stays the same.
        IFS_IfsEdit edit(ifs);
        // The result says whether nothing changed.
        EXPECT_EQ(edit.removeInternalOrder4Vertices(), c.coordIndexAfter == c.coordIndex);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(ifs.getNumberOfVertices(), c.nVerticesAfter);
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(Order4Removal, KeepsOrientationAndDropsProperties) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, edittest::numberedCoord(9), kTiledCube);
    // Nine colours for nine vertices make a per-vertex binding. It is gone after the removal, even
    // for the eight vertices that remain.
    ifs.getColor() = edittest::numberedCoord(9);
    IFS_IfsEdit edit(ifs);
    // The level is shared by all IFS_Ifs objects, so it is put back to 0 below; otherwise later
    // tests would print traces as well. Nothing between the two assignments can return early.
    IFS_Ifs::debugLevel = 1;
    testing::internal::CaptureStderr();
    const bool result = edit.removeInternalOrder4Vertices();
    const std::string trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    EXPECT_FALSE(result); // vertices were removed
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::NONE);
    // Vertex 8 has the highest number, so dropping it renumbers nothing and the others keep their
    // coordinates.
    EXPECT_EQ(edittest::xOf(ifs.getCoord()), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The comparison is exact down to the space after some opening braces. The new quadrilateral
    // is traced under its removed centre, then the remaining faces in output order.
    EXPECT_EQ(trace, "IFS_IfsEdit::removeInternalOrder4Vertices {\n"
                     "  nVremove = 1\n"
                     "removing 4-tiles by quads { \n"
                     "v=8 { 5 6 7 4 -1 }\n"
                     "}\n"
                     "copying remaining faces { \n"
                     "f=0 { 0 3 2 1 -1 }\n"
                     "f=1 { 0 1 5 4 -1 }\n"
                     "f=2 { 1 2 6 5 -1 }\n"
                     "f=3 { 2 3 7 6 -1 }\n"
                     "f=4 { 3 0 4 7 -1 }\n"
                     "}\n"
                     "}\n");
}

// Every octahedron vertex has four triangles, yet none is replaced. Properties are lost only when
// a removal really happens, so the normals must survive here.
TEST(Order4Removal, KeepsPropertiesWhenNothingQualifies) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, kOctahedronCoord, kOctahedron);
    ifs.getNormal() = kOctahedronCoord;
    IFS_IfsEdit edit(ifs);
    EXPECT_TRUE(edit.removeInternalOrder4Vertices());
    EXPECT_EQ(ifs.getNormal(), kOctahedronCoord);
}

} // namespace
