// Face centroids, face and vertex normals, and face labels from vertex labels.
#include "ifs/topology/IFS_Mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<float> kSquare{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

void expectTriples(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "at " << i;
}

} // namespace

TEST(MeshGeometry, ComputesCentroidsAndFaceNormals) {
    struct Case {
        const char* name;
        std::vector<int> index;
        std::vector<float> centroids;
        std::vector<float> normals;
    };
    const float third = 1.0f / 3.0f;
    const Case cases[] = {
        {"right triangle", {0, 1, 3, -1}, {third, third, 0}, {0, 0, 1}},
        {"square counter-clockwise", {0, 1, 2, 3, -1}, {0.5f, 0.5f, 0}, {0, 0, 1}},
        {"square clockwise", {3, 2, 1, 0, -1}, {0.5f, 0.5f, 0}, {0, 0, -1}},
        {"two corners have no normal", {0, 2, -1}, {0.5f, 0.5f, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_Mesh mesh(index, 4);
        std::vector<float> centroids;
        ASSERT_TRUE(mesh.getFaceCentroids(kSquare, centroids));
        expectTriples(centroids, c.centroids);
        std::vector<float> normals{9, 9, 9}; // appended to
        ASSERT_TRUE(mesh.getFaceNormals(kSquare, normals));
        normals.erase(normals.begin(), normals.begin() + 3);
        expectTriples(normals, c.normals);
    }
}

TEST(MeshGeometry, AccumulatesAreaWeightedVertexNormals) {
    // A unit square in the xy-plane, a triangle of area 2 in the xz-plane on edge 0-1 and a
    // face of two corners, which adds nothing.
    std::vector<float> coord = kSquare;
    coord.insert(coord.end(), {0, 0, -4});
    std::vector<int> index{0, 1, 2, 3, -1, 1, 0, 4, -1, 2, 3, -1};
    IFS_Mesh mesh(index);
    std::vector<float> normals{5}; // the normals go to the appended block
    ASSERT_TRUE(mesh.getVertexNormals(coord, normals));
    ASSERT_EQ(normals.size(), 1u + 15);
    // Vertex 0 sums the square's (0, 0, 2) and the triangle's (0, -4, 0), twice their areas.
    const float* v0 = &normals[1];
    EXPECT_NEAR(v0[0], 0.0f, 1e-6);
    EXPECT_NEAR(v0[1] / v0[2], -4.0f / 2.0f, 1e-5);
    EXPECT_NEAR(v0[0] * v0[0] + v0[1] * v0[1] + v0[2] * v0[2], 1.0f, 1e-5);
    expectTriples({normals.begin() + 7, normals.begin() + 13}, {0, 0, 1, 0, 0, 1});
    expectTriples({normals.begin() + 13, normals.end()}, {0, -1, 0}); // the triangle alone
}

TEST(MeshGeometry, RefusesCoordinatesThatDoNotCoverTheVertices) {
    std::vector<int> index{0, 1, 3, -1};
    IFS_Mesh mesh(index);
    const std::vector<float> coord(11, 0.0f); // 4 vertices need 12 floats
    std::vector<float> out{1};
    EXPECT_FALSE(mesh.getFaceCentroids(coord, out));
    EXPECT_FALSE(mesh.getFaceNormals(coord, out));
    EXPECT_FALSE(mesh.getVertexNormals(coord, out));
    EXPECT_EQ(out, std::vector<float>{1});
    // A face edited past the vertices without a rebuild is refused as well.
    index[2] = 9;
    EXPECT_FALSE(mesh.getFaceCentroids(std::vector<float>(12, 0.0f), out));
    EXPECT_EQ(out, std::vector<float>{1});
}

TEST(MeshGeometry, ChoosesFaceLabelsAmongVertexLabels) {
    struct Case {
        const char* name;
        std::vector<int> face;
        std::vector<int> vertexLabels; // d = 1, by vertex 0 .. 3
        int expected;
    };
    const Case cases[] = {
        {"majority after the first", {0, 1, 2}, {4, 7, 7, 9}, 7},
        {"majority first", {1, 2, 0}, {4, 7, 7, 9}, 7},
        {"a new label moves the choice back", {0, 1, 2, 3}, {4, 7, 7, 9}, 4},
        {"all different", {0, 1, 3}, {4, 7, 7, 9}, 4},
        {"repeated vertex counts twice", {3, 0, 3}, {4, 7, 7, 9}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.face;
        index.push_back(-1);
        IFS_Mesh mesh(index, 4);
        std::vector<int> labels{99};
        ASSERT_TRUE(mesh.getFaceLabels(c.vertexLabels, labels));
        EXPECT_EQ(labels, std::vector<int>{c.expected});
    }
}

TEST(MeshGeometry, ChoosesLabelsOfSeveralValuesAndInLargeFaces) {
    std::vector<int> index{0, 1, 2, -1, -1};
    IFS_Mesh pairs(index);
    std::vector<int> labels;
    ASSERT_TRUE(pairs.getFaceLabels({1, 2, 1, 2, 5, 5}, labels)); // d = 2
    EXPECT_EQ(labels, (std::vector<int>{1, 2, -1, -1}));          // the empty face has no label

    // Large faces take the sorting path; it must agree with the rule corner by corner:
    // labels 3 3 5 5 5 6 ... the 6 at corner 5 moves the choice back to 3, after which
    // 5 must gain two more to pass it.
    std::vector<int> face;
    std::vector<int> vertexLabels;
    const int pattern[] = {3, 3, 5, 5, 5, 6, 5, 3, 5, 5, 8, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (int i = 0; i < 20; ++i) {
        face.push_back(i);
        vertexLabels.push_back(pattern[i]);
    }
    face.push_back(-1);
    IFS_Mesh large(face);
    ASSERT_TRUE(large.getFaceLabels(vertexLabels, labels));
    EXPECT_EQ(labels, std::vector<int>{5});
    face.resize(12); // corners 0 .. 10 and a closing terminator: the 8 resets to 3
    face.back() = -1;
    std::vector<int> shortLabels(vertexLabels.begin(), vertexLabels.begin() + 11);
    IFS_Mesh small(face);
    ASSERT_TRUE(small.getFaceLabels(shortLabels, labels));
    EXPECT_EQ(labels, std::vector<int>{3});

    std::vector<int> empty;
    IFS_Mesh none(empty);
    EXPECT_FALSE(none.getFaceLabels({1}, labels));
    EXPECT_FALSE(pairs.getFaceLabels({1, 2}, labels)); // d = 0
    EXPECT_TRUE(labels.empty());
}
