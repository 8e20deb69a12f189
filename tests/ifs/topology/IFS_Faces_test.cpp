// The face table: building from index arrays, face queries and repeated vertices.
#include "ifs/topology/IFS_Faces.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Checks a face table that is built over a caller's flat index array, in which a negative entry
// ends each face. The table stays bound to that array: it appends a missing terminator, replaces
// the content in setIndex and writes through it in setFaceVertex, so the tests pass named vectors
// and look at them afterwards. The queries then work per face, treating its corners as a cycle.
// Each row here gives an input array with a minimum vertex count, and the array, face sizes and
// vertex count expected after construction.
struct FaceTableCase {
    const char* name;
    std::vector<int> index;
    int minVertices;
    std::vector<int> boundAfter;
    std::vector<int> faceSizes;
    int vertices;
};

// The vertex count is the larger of the minimum and the largest index plus one: {0, 7, 2} gives 8
// with minimum 3 and 20 with minimum 20. An array without entries gives 0 even with a minimum of
// 5, while a lone terminator already counts as a face and takes the minimum.
const FaceTableCase kCases[] = {
    {"unterminated last face is closed", {0, 1, 2}, 0, {0, 1, 2, -1}, {3}, 3},
    {"two terminators make an empty face",
     {0, 1, 2, -1, -1, 3, 4, 5, -1},
     0,
     {0, 1, 2, -1, -1, 3, 4, 5, -1},
     {3, 0, 3},
     6},
    {"empty array has no faces and no vertices", {}, 5, {}, {}, 0},
    {"terminator alone is one empty face with one vertex", {-1}, 0, {-1}, {0}, 1},
    {"terminator alone takes the minimum", {-1}, 4, {-1}, {0}, 4},
    {"minimum above the largest index wins", {0, 7, 2, -1}, 20, {0, 7, 2, -1}, {3}, 20},
    {"largest index above the minimum wins", {0, 7, 2, -1}, 3, {0, 7, 2, -1}, {3}, 8},
    {"any negative entry ends a face", {0, 1, -5, 2, 3, -2}, 0, {0, 1, -5, 2, 3, -2}, {2, 2}, 4},
    {"largest index INT_MAX saturates the count",
     {0, INT_MAX, 1, -1},
     0,
     {0, INT_MAX, 1, -1},
     {3},
     INT_MAX},
};

} // namespace

TEST(FaceTable, BuildsFromIndexArray) {
    for (const FaceTableCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A copy is needed because the constructor may append a terminator to the vector it is
        // given.
        std::vector<int> index = c.index;
        IFS_Faces faces(index, c.minVertices);
        EXPECT_EQ(index, c.boundAfter);
        EXPECT_EQ(faces.getNumberOfVertices(), c.vertices);
        // A wrong face count must stop the test here, since the loop below uses the face number to
        // index the expected sizes.
        ASSERT_EQ(faces.getNumberOfFaces(), static_cast<int>(c.faceSizes.size()));
        int corners = 0;
        for (int f = 0; f < faces.getNumberOfFaces(); ++f) {
            EXPECT_EQ(faces.getFaceSize(f), c.faceSizes[f]);
            corners += c.faceSizes[f];
        }
        EXPECT_EQ(faces.getNumberOfCorners(), corners);
    }
}

TEST(FaceTable, NumbersCornersAcrossEmptyFaces) {
    std::vector<int> index{0, 1, 2, -1, -1, 3, 4, 5, -1};
    IFS_Faces faces(index);
    // A face start is a position in the array, terminators included: three corners and two
    // terminators come before face 2, hence 5. Corner numbers skip the terminators, so the same
    // corner is number 3.
    EXPECT_EQ(faces.getFaceStart(2), 5);
    EXPECT_EQ(faces.getCorner(2, 0), 3);
    EXPECT_EQ(faces.getCorner(2, 2), 5);
    EXPECT_EQ(faces.getFaceVertex(2, 1), 4);
    EXPECT_EQ(faces.getFace(2)[2], 5);
}

TEST(FaceTable, SetIndexCopiesAnotherArrayAndDropsTheMinimumAfterClear) {
    std::vector<int> bound{0, 1, 2, -1};
    IFS_Faces faces(bound, 10);
    EXPECT_EQ(faces.getNumberOfVertices(), 10);
    const std::vector<int> other{3, 4, 5, 6};
    faces.setIndex(other); // the current count 10 is the minimum
    // The values go into the vector bound at construction, which is closed with -1; the source
    // array is const and keeps its four entries.
    EXPECT_EQ(bound, (std::vector<int>{3, 4, 5, 6, -1}));
    EXPECT_EQ(faces.getNumberOfVertices(), 10);
    faces.clear();
    EXPECT_EQ(faces.getNumberOfFaces(), 0);
    EXPECT_EQ(faces.getNumberOfVertices(), 0);
    // clear empties the table but leaves the bound vector filled, so passing that same vector
    // rebuilds the face. The old minimum of 10 is gone, and the largest index 6 gives 7.
    faces.setIndex(bound);
    EXPECT_EQ(faces.getNumberOfVertices(), 7);
    EXPECT_EQ(faces.getNumberOfFaces(), 1);
}

TEST(FaceTable, FindsNeighboursInAFace) {
    std::vector<int> index{4, 7, 9, -1, 1, 1, 2, -1};
    IFS_Faces faces(index);
    EXPECT_EQ(faces.getVertexPosition(0, 9), 2);
    EXPECT_EQ(faces.getVertexPosition(0, 5), -1);
    // Positions wrap around: before position 0 comes 2, and after 2 comes 0.
    EXPECT_EQ(faces.getPreviousPosition(0, 4), 2);
    EXPECT_EQ(faces.getNextPosition(0, 9), 0);
    EXPECT_EQ(faces.getPreviousVertex(0, 4), 9);
    EXPECT_EQ(faces.getNextVertex(0, 9), 4);
    EXPECT_EQ(faces.getNextVertex(0, 5), -1);
    EXPECT_EQ(faces.getPreviousVertex(0, 5), -1);
    EXPECT_EQ(faces.getNextVertex(1, 1), 1); // the first position of a repeated vertex
    EXPECT_EQ(faces.getVertexAfterEdge(0, 4, 7), 9);
    EXPECT_EQ(faces.getVertexAfterEdge(0, 7, 4), 9);
    // 9 to 4 is the closing side of the face, so its ends also count as neighbours and the vertex
    // following them is 7.
    EXPECT_EQ(faces.getVertexAfterEdge(0, 4, 9), 7);
    EXPECT_EQ(faces.getVertexAfterEdge(0, 4, 5), -1);
    EXPECT_EQ(faces.getVertexAfterEdge(-1, 4, 7), -1);
    int* written = faces.setFaceVertex(1, 1, 3);
    // Face 1 starts at array position 4, so its corner 1 is entry 5 of the caller's vector.
    EXPECT_EQ(written, &index[5]);
    EXPECT_EQ(index[5], 3);
}

TEST(FaceTable, CountsTrianglesAndRecognisesTriangleMeshes) {
    struct Case {
        const char* name;
        std::vector<int> index;
        bool triangles;
        int count;
    };
    // A face of n corners counts as n - 2 triangles, and one with fewer than three counts as none:
    // the quad gives 2 and the segment 0. An empty face adds nothing to the count but still makes
    // the mesh not purely triangular.
    const Case cases[] = {
        {"no faces", {}, true, 0},
        {"two triangles", {0, 1, 2, -1, 2, 1, 3, -1}, true, 2},
        {"quad and segment", {0, 1, 2, 3, -1, 4, 5, -1}, false, 2},
        {"empty face", {0, 1, 2, -1, -1}, false, 1},
        {"pentagon", {0, 1, 2, 3, 4, -1}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_Faces faces(index);
        EXPECT_EQ(faces.isTriangleMesh(), c.triangles);
        EXPECT_EQ(faces.getNumberOfTriangles(), c.count);
    }
}

TEST(FaceTable, BuildsFaceLoops) {
    struct Case {
        const char* name;
        std::vector<int> face;
        std::vector<int> loop;
    };
    const Case cases[] = {
        {"repeats and a closing repeat dropped", {5, 5, 6, 7, 5}, {5, 6, 7}},
        {"two distinct vertices give nothing", {5, 6, 5}, {}},
        {"plain triangle", {1, 2, 3}, {1, 2, 3}},
        {"empty face", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.face;
        index.push_back(-1);
        IFS_Faces faces(index);
        // The stray 99 shows that the output is overwritten even when no loop results.
        std::vector<int> out{99};
        EXPECT_EQ(faces.getFaceLoop(0, out), !c.loop.empty());
        EXPECT_EQ(out, c.loop);
    }
    std::vector<int> index{0, 1, 2, 3, -1};
    IFS_Faces faces(index);
    // Vertices 0 and 1 both map to 7. Repeats are dropped after mapping, so the four corners give
    // a loop of three.
    const std::vector<int> map{7, 7, 8, 9};
    std::vector<int> out;
    EXPECT_TRUE(faces.getFaceLoop(0, out, map));
    EXPECT_EQ(out, (std::vector<int>{7, 8, 9}));
}

TEST(FaceTable, FindsRepeatedVertices) {
    std::vector<int> large;
    for (int i = 0; i < 40; ++i)
        large.push_back(i);
    large.push_back(17); // a repeat only a large face holds
    large.push_back(-1);
    std::vector<int> index{0, 1, 2, -1, 3, 3, 4, -1, 5, 6, 5, 7, -1};
    index.insert(index.end(), large.begin(), large.end());
    IFS_Faces faces(index);
    EXPECT_TRUE(faces.hasRepeatedVertices());
    // The flag array limits which faces are looked at, and the result counts newly set flags: face
    // 2 is set already, which leaves face 1.
    std::vector<unsigned char> flags{0, 0, 1}; // face 2 marked already, face 3 not covered
    EXPECT_EQ(faces.markFacesWithRepeatedVertices(flags), 1);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
    flags.assign(4, 0);
    EXPECT_EQ(faces.markFacesWithRepeatedVertices(flags), 3);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1, 1}));

    // Both faces use vertices 1 and 2, which is no repeat: a vertex has to occur twice within one
    // face.
    std::vector<int> clean{0, 1, 2, -1, 2, 1, 3, -1};
    IFS_Faces cleanFaces(clean);
    EXPECT_FALSE(cleanFaces.hasRepeatedVertices());
}
