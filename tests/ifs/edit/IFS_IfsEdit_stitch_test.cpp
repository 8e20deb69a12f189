// Stitching: splitting vertices along singular, unoriented or chosen edges.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

using edittest::consistencyErrors;
using edittest::numberedCoord;
using edittest::xOf;

// Closed surface of four triangles, each ended by -1. Its six edges are each run once in either
// direction (0-1 by the first face, 1-0 by the second), so neither the oriented nor the unoriented
// split has anything to cut.
const std::vector<int> kTetrahedron = {0, 1, 2, -1, 0, 3, 1, -1, 1, 3, 2, -1, 0, 2, 3, -1};

enum Variant { ORIENTED, UNORIENTED, EMPTY_MASK };

// Maps a table row to the call it tests. The empty mask flags no edge, so that variant must leave
// even a singular edge whole. The final return is reached only by a value outside the enum and
// makes the caller's assertion fail.
bool stitch(IFS_IfsEdit& edit, Variant variant, std::vector<int>& v_stitch) {
    std::vector<unsigned char> mask;
    switch (variant) {
    case ORIENTED:
        return edit.makeOrientedManifold(v_stitch);
    case UNORIENTED:
        return edit.makeManifold(v_stitch);
    case EMPTY_MASK:
        return edit.cutEdges(mask, v_stitch);
    }
    return false;
}

struct StitchCase {
    std::string name;
    Variant variant;
    std::vector<int> coordIndex;
    int nVertices;
    std::vector<int> coordIndexAfter;
    // Old vertex of every new vertex, counted after small components and unused vertices have
    // gone. In the last case old vertices 1, 2, 3, 6, 7 become 0 to 4, so this holds 0 1 2 0 3 4
    // while xAfter holds 1 2 3 1 6 7.
    std::vector<int> v_stitch;
    std::vector<float> xAfter; // old vertex of every vertex, as given
};

// Two faces that run edge 0-1 in the same direction tell the variants apart: the oriented split
// cuts the edge and gives six vertices, the unoriented one keeps all four. With three faces on the
// edge both variants cut it, and nine corners become nine vertices.
const StitchCase kStitchCases[] = {
    {"closed manifold, oriented",
     ORIENTED,
     kTetrahedron,
     4,
     kTetrahedron,
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"closed manifold, unoriented",
     UNORIENTED,
     kTetrahedron,
     4,
     kTetrahedron,
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"closed manifold, empty mask",
     EMPTY_MASK,
     kTetrahedron,
     4,
     kTetrahedron,
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"two fans on one vertex",
     UNORIENTED,
     {0, 1, 2, -1, 0, 3, 4, -1},
     5,
     {0, 1, 2, -1, 3, 4, 5, -1},
     {0, 1, 2, 0, 3, 4},
     {0, 1, 2, 0, 3, 4}},
    {"edge run the same way, oriented",
     ORIENTED,
     {0, 1, 2, -1, 0, 1, 3, -1},
     4,
     {0, 1, 2, -1, 3, 4, 5, -1},
     {0, 1, 2, 0, 1, 3},
     {0, 1, 2, 0, 1, 3}},
    {"edge run the same way, unoriented",
     UNORIENTED,
     {0, 1, 2, -1, 0, 1, 3, -1},
     4,
     {0, 1, 2, -1, 0, 1, 3, -1},
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"singular edge, oriented",
     ORIENTED,
     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
     5,
     {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1},
     {0, 1, 2, 1, 0, 3, 0, 1, 4},
     {0, 1, 2, 1, 0, 3, 0, 1, 4}},
    {"singular edge, unoriented",
     UNORIENTED,
     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
     5,
     {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1},
     {0, 1, 2, 1, 0, 3, 0, 1, 4},
     {0, 1, 2, 1, 0, 3, 0, 1, 4}},
    {"singular edge, empty mask keeps it",
     EMPTY_MASK,
     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
     5,
     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
     {0, 1, 2, 3, 4},
     {0, 1, 2, 3, 4}},
    {"small components go first",
     UNORIENTED,
     {1, 2, 3, -1, 4, 5, -1, 1, 6, 7, -1},
     8,
     {0, 1, 2, -1, 3, 4, 5, -1},
     {0, 1, 2, 0, 3, 4},
     {1, 2, 3, 1, 6, 7}},
};

TEST(Stitching, SplitsVerticesWhereFansPart) {
    for (const StitchCase& c : kStitchCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, numberedCoord(c.nVertices), c.coordIndex);
        ifs.getColor() = numberedCoord(c.nVertices); // PER_VERTEX: follows the vertices
        IFS_IfsEdit edit(ifs);
        // The stale entry must be gone afterwards: the result replaces the contents of the vector
        // and is not appended to them.
        std::vector<int> v_stitch = {42};
        ASSERT_TRUE(stitch(edit, c.variant, v_stitch));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(v_stitch, c.v_stitch);
        // Every new vertex has the coordinates and colour of the old vertex it came from.
        EXPECT_EQ(xOf(ifs.getCoord()), c.xAfter);
        EXPECT_EQ(ifs.getColor(), ifs.getCoord());
        // The mesh held by the editor must match the split faces too, with one vertex for each
        // entry of v_stitch.
        EXPECT_EQ(edit.getMesh().getNumberOfVertices(), static_cast<int>(c.v_stitch.size()));
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(Stitching, SeparatesEveryFace) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(4), kTetrahedron);
    IFS_IfsEdit edit(ifs);
    edit.separateFaces();
    std::vector<int> expected;
    for (int f = 0; f < 4; ++f)
        expected.insert(expected.end(), {3 * f, 3 * f + 1, 3 * f + 2, -1});
    EXPECT_EQ(ifs.getCoordIndex(), expected);
    std::vector<float> x;
    // With no vertex shared any more, the new vertices follow corner order, so their x values are
    // the old indices with the -1 separators left out.
    for (int v : kTetrahedron) {
        if (v >= 0)
            x.push_back(static_cast<float>(v));
    }
    EXPECT_EQ(xOf(ifs.getCoord()), x);
    EXPECT_EQ(edit.getMesh().getNumberOfConnectedComponents(), 4);
}

TEST(Stitching, MaskFollowsTheEdgesWhenSmallComponentsGo) {
    // The two-corner face 0 1 owns edge 0; deleting it renumbers the other edges. The
    // flag of the diagonal 2-4 must stay with the diagonal.
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(6), {0, 1, -1, 2, 3, 4, -1, 2, 4, 5, -1});
    IFS_IfsEdit edit(ifs);
    std::vector<unsigned char> mask(edit.getMesh().getNumberOfEdges(), 0);
    const IFS_Edge* diagonal = edit.getMesh().getEdge(2, 4);
    ASSERT_NE(diagonal, nullptr);
    // The mask is indexed by the edge numbers in force before the call, when 0-1 still counts as
    // an edge.
    mask[diagonal->getNumber()] = 1;
    std::vector<int> v_stitch;
    ASSERT_TRUE(edit.cutEdges(mask, v_stitch));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
    // Without vertices 0 and 1 the old 2 to 5 become 0 to 3. Cutting the diagonal doubles both its
    // ends, so 0 and 2 appear twice. A flag that slipped to a border edge would leave the two
    // triangles joined.
    EXPECT_EQ(v_stitch, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(xOf(ifs.getCoord()), (std::vector<float>{2, 3, 4, 2, 4, 5}));
}

TEST(Stitching, PadsTheEdgeMask) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(4), kTetrahedron);
    IFS_IfsEdit edit(ifs);
    std::vector<unsigned char> mask = {1};
    edit.padEdgeMask(mask);
    // A tetrahedron has six edges: the flag given is kept and five zeros are added.
    EXPECT_EQ(mask, (std::vector<unsigned char>{1, 0, 0, 0, 0, 0}));
    mask.assign(8, 1);
    edit.padEdgeMask(mask);
    // Padding only lengthens: a mask already longer than the six edges keeps its eight entries.
    EXPECT_EQ(mask.size(), 8u);
}

TEST(Stitching, RemappingRejectsVerticesWithoutCoordinates) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(3), {0, 1, 2, -1});
    IFS_IfsEdit edit(ifs);
    testing::internal::CaptureStderr();
    // Entry 1 asks for vertex 3 while only 0 to 2 exist. The message gives the position and the
    // bad value, and the coordinates must stay as they were.
    EXPECT_FALSE(edit.remapVertexProperties({0, 3}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "v_stitch[1]=3\n");
    EXPECT_EQ(xOf(ifs.getCoord()), (std::vector<float>{0, 1, 2}));

    // Faces naming a vertex without coordinates: the split is undone, not half done.
    edittest::setMesh(ifs, numberedCoord(4), {0, 1, 2, -1, 0, 3, 4, -1, 0, 4, 5, -1});
    // A new editor is made because the faces were replaced after the first one was built. The
    // first triangle meets the other two only at vertex 0, so a split is due, but vertices 4 and 5
    // have no coordinates to copy.
    IFS_IfsEdit broken(ifs);
    std::vector<int> v_stitch;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(broken.makeManifold(v_stitch));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 3, 4, -1, 0, 4, 5, -1}));
    EXPECT_EQ(ifs.getNumberOfVertices(), 4);
}

} // namespace
