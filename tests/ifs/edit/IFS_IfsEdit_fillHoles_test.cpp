// Boundary loops and the filling of three-sided holes.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

using edittest::consistencyErrors;
using edittest::kOctahedron;
using edittest::kOctahedronCoord;

// The octahedron without its first face 0 2 4.
std::vector<int> openOctahedron() {
    // Skips four entries, the three corners 0 2 4 and their terminator. Seven faces in 28 entries
    // remain, and the sides 0-2, 2-4 and 4-0 are left with one face each.
    return {kOctahedron.begin() + 4, kOctahedron.end()};
}

// A 4 x 4 vertex grid, two triangles per cell, without its centre cell: an outer loop of
// 12 edges and a square hole 5 6 10 9.
std::vector<int> gridWithSquareHole() {
    std::vector<int> index;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Leaving out this one cell gives 8 cells and 16 triangles.
            if (x == 1 && y == 1)
                continue;
            // v is the cell's lowest corner, and the cell is v, v+1, v+5, v+4, split along v to
            // v+5. For the skipped cell v would be 5, which gives the hole 5 6 10 9.
            const int v = 4 * y + x;
            index.insert(index.end(), {v, v + 1, v + 5, -1, v, v + 5, v + 4, -1});
        }
    }
    return index;
}

// The expected loops are written like faces, each closed by -1, in the order and with the starting
// vertex that the mesh reports.
struct LoopsCase {
    std::string name;
    std::vector<int> coordIndex;
    std::vector<int> loops;
};

// A loop runs each open side opposite to the face that owns it. In the face 0 1 0 2 the sides 0-1
// and 1-0 pair up, as do 0-2 and 2-0, so nothing is open. In 0 1 1 2 the step from 1 to 1 is no
// side, and the face behaves as the triangle 0 1 2.
const LoopsCase kLoopsCases[] = {
    {"closed mesh has none", kOctahedron, {}},
    {"missing face", openOctahedron(), {0, 2, 4, -1}},
    {"lone triangle runs against its face", {0, 1, 2, -1}, {0, 2, 1, -1}},
    {"polygon", {3, 4, 0, 1, 2, -1}, {0, 4, 3, 2, 1, -1}},
    {"face running its edges twice has none", {0, 1, 0, 2, -1}, {}},
    {"repeated corner has no side", {0, 1, 1, 2, -1}, {0, 2, 1, -1}},
    // Two triangle holes that touch at vertex 0 of a fan of four triangles whose every
    // other gap is open: each loop ends with the shared vertex.
    {"square holes touching at one vertex",
     {0, 1, 2, -1, 0, 2, 3, -1, 0, 4, 5, -1, 0, 5, 6, -1},
     {3, 2, 1, 0, -1, 6, 5, 4, 0, -1}},
    {"triangles touching at one vertex", {0, 1, 2, -1, 0, 3, 4, -1}, {2, 1, 0, -1, 4, 3, 0, -1}},
    {"square hole",
     gridWithSquareHole(),
     {0, 4, 8, 12, 13, 14, 15, 11, 7, 3, 2, 1, -1, 5, 6, 10, 9, -1}},
};

TEST(BoundaryLoops, ListsLoopsAgainstTheWinding) {
    for (const LoopsCase& c : kLoopsCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> coordIndex = c.coordIndex;
        IFS_Mesh mesh(coordIndex);
        // The entry put in beforehand must survive, which shows that loops are appended to the
        // caller's vector and do not replace its content.
        std::vector<int> loops = {99};
        mesh.boundaryLoops(loops);
        std::vector<int> expected = {99};
        expected.insert(expected.end(), c.loops.begin(), c.loops.end());
        EXPECT_EQ(loops, expected);
    }
}

TEST(BoundaryLoops, LargeFaceElsewhereLeavesTheLoopsAlone) {
    // Beside a polygon of 40 corners the boundary sides are found by grouping the sides
    // rather than through the edges' faces: the two ways give the same loops.
    for (const LoopsCase& c : kLoopsCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> coordIndex = c.coordIndex;
        const int base = 1 + *std::max_element(coordIndex.begin(), coordIndex.end());
        for (int k = 0; k < 40; ++k)
            coordIndex.push_back(base + k);
        coordIndex.push_back(-1);
        // The polygon's loop comes last, from its lowest vertex against its winding.
        std::vector<int> expected = c.loops;
        expected.push_back(base);
        for (int k = 39; k > 0; --k)
            expected.push_back(base + k);
        expected.push_back(-1);
        IFS_Mesh mesh(coordIndex);
        std::vector<int> loops;
        mesh.boundaryLoops(loops);
        EXPECT_EQ(loops, expected);
    }
}

TEST(BoundaryLoops, EndsOnLinksThatDisagree) {
    // Faces of opposite winding give back links that chase each other; the walk must end.
    std::vector<int> coordIndex = {0, 1,  2, -1, 2, 1,  3, -1, 3, 1,  4, -1, 1, 0,
                                   4, -1, 5, 6,  7, -1, 5, 7,  6, -1, 5, 6,  8, -1};
    IFS_Mesh mesh(coordIndex);
    std::vector<int> loops;
    mesh.boundaryLoops(loops);
    // Returning at all is the main check. The input names vertices 0 to 8, so a larger number
    // would not be a vertex of this mesh; the -1 separators pass as well.
    for (int v : loops)
        EXPECT_LT(v, 9);
}

// A mesh and an edge limit, with the faces that must be added behind the existing ones and the
// exact trace printed at debug level one.
struct FillCase {
    std::string name;
    std::vector<int> coordIndex;
    int maxNEdges;
    std::vector<int> appended;
    std::string trace;
};

// The number in brackets after a new triangle is the length of the coordinate index once it is
// added: 28 + 4 = 32 for the open octahedron, then 12 and 16 for two triangles added to 8 entries.
// The limit is inclusive, since 12 edges pass a limit of 12, but a loop within the limit that has
// more than three edges still adds no face.
const FillCase kFillCases[] = {
    {"closed mesh", kOctahedron, 10, {}, "IFS_IfsEdit::fillHoles {\n} IFS_IfsEdit::fillHoles\n"},
    {"missing face is closed",
     openOctahedron(),
     10,
     {0, 2, 4, -1},
     "IFS_IfsEdit::fillHoles {\n  nFBdry =    1\n  bdry[  0] :   3 edges   1 triangle  [32]\n"
     "} IFS_IfsEdit::fillHoles\n"},
    {"lone triangle gets its back",
     {0, 1, 2, -1},
     10,
     {0, 2, 1, -1},
     "IFS_IfsEdit::fillHoles {\n  nFBdry =    1\n  bdry[  0] :   3 edges   1 triangle  [8]\n"
     "} IFS_IfsEdit::fillHoles\n"},
    {"square hole over the limit",
     gridWithSquareHole(),
     3,
     {},
     "IFS_IfsEdit::fillHoles {\n  nFBdry =    2\n  bdry[  0] :  12 edges > maxNEdges [3]\n"
     "  bdry[  1] :   4 edges > maxNEdges [3]\n} IFS_IfsEdit::fillHoles\n"},
    {"square hole within the limit",
     gridWithSquareHole(),
     12,
     {},
     "IFS_IfsEdit::fillHoles {\n  nFBdry =    2\n  bdry[  0] :  12 edges  bdry[  1] :   4 edges"
     "} IFS_IfsEdit::fillHoles\n"},
    {"two triangles on one vertex",
     {0, 1, 2, -1, 0, 3, 4, -1},
     3,
     {2, 1, 0, -1, 4, 3, 0, -1},
     "IFS_IfsEdit::fillHoles {\n  nFBdry =    2\n  bdry[  0] :   3 edges   1 triangle  [12]\n"
     "  bdry[  1] :   3 edges   1 triangle  [16]\n} IFS_IfsEdit::fillHoles\n"},
};

TEST(FillHoles, ClosesThreeSidedHoles) {
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // Sixteen vertices cover the largest mesh of the table, the 4 x 4 grid; the smaller cases
        // simply leave some of them unused.
        edittest::setMesh(ifs, edittest::numberedCoord(16), c.coordIndex);
        IFS_IfsEdit edit(ifs);
        // The level belongs to the class and not to one record, so it is set just around the call
        // and put back to 0 before later tests run.
        IFS_Ifs::debugLevel = 1;
        testing::internal::CaptureStderr();
        const bool result = edit.fillHoles(c.maxNEdges);
        const std::string trace = testing::internal::GetCapturedStderr();
        IFS_Ifs::debugLevel = 0;
        EXPECT_TRUE(result);
        std::vector<int> expected = c.coordIndex;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(ifs.getCoordIndex(), expected);
        EXPECT_EQ(trace, c.trace);
        // The edit object keeps its own mesh, which has to follow the faces appended to the
        // record.
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
    }
}

TEST(FillHoles, NewTriangleTakesItsNeighboursValues) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, kOctahedronCoord, openOctahedron());
    const int nFaces = 7;
    ifs.setColorPerVertex(false); // PER_FACE colours: colour f is (f, 0, 0)
    for (int f = 0; f < nFaces; ++f)
        ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f), 0, 0});
    // PER_CORNER normals with an index: corner at position p uses normal p.
    for (int p = 0; p < static_cast<int>(ifs.getCoordIndex().size()); ++p) {
        // Because the index equals the position, a normal index found in the new face tells
        // exactly which old corner it was taken from. A normal is stored for the separator
        // positions too, which keeps the numbering the same but leaves those values unnamed.
        ifs.getNormalIndex().push_back(ifs.getCoordIndex()[p] < 0 ? -1 : p);
        ifs.getNormal().insert(ifs.getNormal().end(), {static_cast<float>(p), 0, 0});
    }
    ifs.getTexCoord() = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}; // PER_VERTEX: nothing to add
    // Compared with the list after filling, so the operation may neither add a problem nor remove
    // one.
    const auto errorsBefore = consistencyErrors(ifs);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.fillHoles(3));
    EXPECT_EQ(consistencyErrors(ifs), errorsBefore);
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    // The loop is 0 2 4; its first edge 0-2 borders face 3 (2 0 5).
    const float* c = ifs.colorAt(nFaces);
    // A null result has to stop the test here, as the next line reads through the pointer.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 3.0f);
    // Each corner takes its vertex's value across the loop edge leaving it: 0 from face 3
    // (2 0 5, position 13), 2 from face 0 (2 1 4, position 0), 4 from face 2 (3 0 4,
    // position 10).
    EXPECT_EQ(ifs.getNormalIndex(), [&] {
        // The first 28 entries must be unchanged; only the new face's three corners and its
        // separator come after them.
        std::vector<int> index;
        for (int p = 0; p < 28; ++p)
            index.push_back(ifs.getCoordIndex()[p] < 0 ? -1 : p);
        index.insert(index.end(), {13, 0, 10, -1});
        return index;
    }());
    // Six vertices with two floats each. The new triangle uses existing vertices, so per-vertex
    // values do not grow.
    EXPECT_EQ(ifs.getTexCoord().size(), 12u);
}

TEST(FillHoles, WritesTheBoundaryFileAtDebugLevelTwo) {
    testfiles::ScratchDir scratch;
    // The boundary file is written under a bare name into the working directory. The test
    // therefore moves into the scratch directory and keeps the old path to return to at the end.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    IFS_Ifs ifs;
    edittest::setMesh(ifs, kOctahedronCoord, openOctahedron());
    IFS_IfsEdit edit(ifs);
    IFS_Ifs::debugLevel = 2;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(edit.fillHoles(3));
    const std::string trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    EXPECT_NE(trace.find("  creating bdry.wrl {\n  } creating bdry.wrl\n"), std::string::npos);
    IFS_Ifs boundary;
    EXPECT_TRUE(boundary.load("bdry.wrl"));
    // The hole's loop is stored as an ordinary face, while all six vertices of the record are
    // written, not just the three that the loop uses.
    EXPECT_EQ(boundary.getCoordIndex(), (std::vector<int>{0, 2, 4, -1}));
    EXPECT_EQ(boundary.getNumberOfVertices(), 6);
    ASSERT_EQ(chdir(previous), 0);
}

} // namespace
