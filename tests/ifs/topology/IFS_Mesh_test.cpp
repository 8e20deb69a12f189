// The mesh topology: classification, the oriented-manifold test, corner fans, edge
// queries, marks, components and rebuilding.
#include "ifs/topology/IFS_Mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ClassCase {
    const char* name;
    std::vector<int> index;
    int minVertices;
    int vertices, edges, faces, components;
    int isolatedEdges, boundaryEdges, regularEdges, singularEdges;
    int isolatedVertices, regularVertices, singularVertices;
    bool orientedManifold;
};

const std::vector<int> kTetrahedron{0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1};
const std::vector<int> kFlippedTetrahedron{0, 1, 2, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1};

const ClassCase kClassCases[] = {
    {"triangle", {0, 1, 2, -1}, 0, 3, 3, 1, 1, 0, 3, 0, 0, 0, 3, 0, true},
    {"two triangles sharing an edge",
     {0, 1, 2, -1, 2, 1, 3, -1},
     0,
     4,
     5,
     2,
     1,
     0,
     4,
     1,
     0,
     0,
     4,
     0,
     true},
    {"tetrahedron", kTetrahedron, 0, 4, 6, 4, 1, 0, 0, 6, 0, 0, 4, 0, true},
    {"tetrahedron with one face flipped", kFlippedTetrahedron, 0, 4, 6, 4, 1, 0, 0, 6, 0, 0, 1, 3,
     false},
    {"two fans sharing a vertex",
     {0, 1, 2, -1, 0, 3, 4, -1},
     0,
     5,
     6,
     2,
     1,
     0,
     6,
     0,
     0,
     0,
     4,
     1,
     false},
    {"three faces on one edge",
     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
     0,
     5,
     7,
     3,
     1,
     0,
     6,
     0,
     1,
     0,
     3,
     2,
     false},
    {"isolated vertices after one sheet",
     {0, 1, 2, -1, 2, 1, 3, -1, 3, 1, 4, -1, 4, 1, 5, -1},
     10,
     10,
     9,
     4,
     5,
     0,
     6,
     3,
     0,
     4,
     6,
     0,
     false},
    {"empty face counts but touches nothing",
     {0, 1, 2, -1, -1},
     0,
     3,
     3,
     2,
     1,
     0,
     3,
     0,
     0,
     0,
     3,
     0,
     true},
    {"face running an edge twice", {0, 0, 1, -1}, 0, 2, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, false},
    {"empty array", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
};

} // namespace

TEST(MeshTopology, ClassifiesEdgesAndVertices) {
    for (const ClassCase& c : kClassCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_Mesh mesh(index, c.minVertices);
        EXPECT_EQ(mesh.getNumberOfVertices(), c.vertices);
        EXPECT_EQ(mesh.getNumberOfEdges(), c.edges);
        EXPECT_EQ(mesh.getNumberOfFaces(), c.faces);
        EXPECT_EQ(mesh.getNumberOfConnectedComponents(), c.components);
        EXPECT_EQ(mesh.getNumberOfIsolatedEdges(), c.isolatedEdges);
        EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), c.boundaryEdges);
        EXPECT_EQ(mesh.getNumberOfRegularEdges(), c.regularEdges);
        EXPECT_EQ(mesh.getNumberOfSingularEdges(), c.singularEdges);
        EXPECT_EQ(mesh.getNumberOfIsolatedVertices(), c.isolatedVertices);
        EXPECT_EQ(mesh.getNumberOfRegularVertices(), c.regularVertices);
        EXPECT_EQ(mesh.getNumberOfSingularVertices(), c.singularVertices);
        EXPECT_EQ(mesh.isOrientedManifold(), c.orientedManifold);
    }
}
