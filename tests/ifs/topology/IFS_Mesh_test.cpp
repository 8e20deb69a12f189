// The mesh topology: classification, the oriented-manifold test, corner fans, edge
// queries, marks, components and rebuilding.
#include "ifs/topology/IFS_Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Checks IFS_Mesh on small index arrays whose answers can be counted by hand, and on larger
// generated ones where a second computation supplies the answer. An index array lists the vertices
// face by face, with -1 closing a face. Each test keeps its array in a local, non-const vector
// that outlives the mesh, because the mesh stays bound to that vector and build writes into it.
// The class table, edge queries and marks compare against literals, while the random component
// test and the fan test rebuild the expected result through an IFS_Partition. Random input comes
// from fixed seeds, so every run sees the same meshes.
struct ClassCase {
    const char* name;
    std::vector<int> index;
    // Lower bound on the vertex count: with 10, faces that use only vertices 0 to 5 still give 10
    // vertices, four of them isolated. With 0 the largest index decides.
    int minVertices;
    // The rows of kClassCases are positional, so these counters must stay in the order of the
    // numbers there; swapping two of them would still compile and compare the wrong counts.
    int vertices, edges, faces, components;
    int isolatedEdges, boundaryEdges, regularEdges, singularEdges;
    // In each row the four edge classes add up to `edges` and the three vertex classes to
    // `vertices`, which is a quick check when adding a row.
    int isolatedVertices, regularVertices, singularVertices;
    bool orientedManifold;
};

// Neighbouring faces run their shared edge in opposite directions: face 0 2 1 closes from 1 to 0,
// and face 0 1 3 starts from 0 to 1.
const std::vector<int> kTetrahedron{0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1};
// Face 0 1 2 now runs 0 to 1 just as face 0 1 3 does. All six edges stay regular, since two faces
// still meet at each, but the corners at 0, 1 and 2 split into two fans, so only vertex 3 stays
// regular.
const std::vector<int> kFlippedTetrahedron{0, 1, 2, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1};

// An edge is boundary when faces run it once, regular when twice and singular when three times;
// direction plays no part. A vertex is isolated without corners, regular with one fan and singular
// with more. In face 0 0 1 the step from 0 to 0 makes no edge, while 0-1 is run twice by the same
// face and so is regular; vertex 0 has two unjoined corners and is singular. Isolated vertices
// alone are enough to deny an oriented manifold, yet the empty array counts as one.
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
        // The table is const and the mesh binds to a modifiable vector, so each case works on its
        // own copy.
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

namespace {

// A closed prism over an n-gon: two caps of n corners and n quadrilateral sides, all
// oriented outwards. With `flipCap` the top cap runs the other way.
std::vector<int> prism(int n, bool flipCap) {
    std::vector<int> index;
    // The bottom cap runs downwards, from i + 1 to i, because the side faces run the same edge
    // from i to i + 1. Counting upwards here would make the unflipped prism inconsistent.
    for (int i = n - 1; i >= 0; --i)
        index.push_back(i);
    index.push_back(-1);
    // The top cap uses vertices n to 2n - 1. For n = 5 it is 5 6 7 8 9, or 9 8 7 6 5 when flipped.
    for (int i = 0; i < n; ++i)
        index.push_back(n + (flipCap ? n - 1 - i : i));
    index.push_back(-1);
    // The modulo closes the ring: for n = 5 the last side, i = 4, is 4 0 5 9.
    for (int i = 0; i < n; ++i)
        index.insert(index.end(), {i, (i + 1) % n, n + (i + 1) % n, n + i, -1});
    return index;
}

// Takes a reference so that a caller can pass the partition behind a temporary unique_ptr, which
// lives until the end of the full expression.
int numberOfSets(const IFS_Partition& p) {
    return p.getNumberOfSets();
}

} // namespace

TEST(MeshTopology, ClassifiesPrismsWithLargeCaps) {
    for (int n : {5, 40, 300}) {
        SCOPED_TRACE(n);
        std::vector<int> index = prism(n, false);
        IFS_Mesh mesh(index);
        EXPECT_TRUE(mesh.isOrientedManifold());
        // Each cap has n edges and n more run between the caps. Every one is shared by two faces,
        // so all 3n are regular.
        EXPECT_EQ(mesh.getNumberOfEdges(), 3 * n);
        EXPECT_EQ(mesh.getNumberOfRegularEdges(), 3 * n);
        std::vector<int> flipped = prism(n, true);
        IFS_Mesh flippedMesh(flipped);
        EXPECT_FALSE(flippedMesh.isOrientedManifold());
        // Flipping a cap changes no edge class, because each edge still has two faces. Only the
        // fans change: at a top vertex the two side corners stay joined and the cap corner stands
        // alone, giving two fans.
        EXPECT_EQ(flippedMesh.getNumberOfRegularEdges(), 3 * n);
        EXPECT_EQ(flippedMesh.getNumberOfSingularVertices(), n); // the top cap's corners
        EXPECT_EQ(flippedMesh.getNumberOfRegularVertices(), n);
    }
}

TEST(MeshTopology, AnswersEdgeQueries) {
    std::vector<int> index{0, 1, 2, -1, 2, 1, 3, -1};
    IFS_Mesh mesh(index);
    const IFS_Edge* shared = mesh.getEdge(2, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, mesh.getEdge(1, 2));
    EXPECT_EQ(mesh.getNumberOfEdgeFaces(shared), 2);
    EXPECT_EQ(mesh.getNumberOfEdgeFaces(shared->getNumber()), 2);
    EXPECT_EQ(mesh.getEdgeFace(shared, 1), 1);
    // Face positions on an edge count from 0, so position 2 is one past the two faces of this edge
    // and yields -1.
    EXPECT_EQ(mesh.getEdgeFace(shared, 2), -1);
    EXPECT_EQ(mesh.getOppositeFace(shared, 0), 1);
    EXPECT_TRUE(mesh.isRegularEdge(shared));
    const IFS_Edge* boundary = mesh.getEdge(1, 3);
    EXPECT_EQ(mesh.getOppositeFace(boundary, 1), -1);
    EXPECT_TRUE(mesh.isBoundaryEdge(boundary));
    EXPECT_TRUE(mesh.isManifoldEdge(boundary));
    EXPECT_EQ(mesh.getFirstEdgeFace(boundary->getNumber()), 1);
    // The direction selects the face: face 0 1 2 runs 1 to 2 and face 2 1 3 runs 2 to 1. A
    // boundary edge has a face in one direction only, so 3 to 1 finds none.
    EXPECT_EQ(mesh.getDirectedEdgeFace(1, 2), 0);
    EXPECT_EQ(mesh.getDirectedEdgeFace(2, 1), 1);
    EXPECT_EQ(mesh.getDirectedEdgeFace(1, 3), 1);
    EXPECT_EQ(mesh.getDirectedEdgeFace(3, 1), -1);
    EXPECT_EQ(mesh.getDirectedEdgeFace(0, 3), -1); // no such edge
    int p0 = 0;
    int p1 = 0;
    EXPECT_TRUE(mesh.findEdgeInFace(shared, 1, p0, p1));
    EXPECT_EQ(p0, 1); // vertex 1 sits at position 1 of face 2 1 3
    EXPECT_EQ(p1, 0);
    // Face 0 does not contain edge 1-3. A miss overwrites the positions left by the previous hit
    // with -1, so old values cannot be mistaken for a result.
    EXPECT_FALSE(mesh.findEdgeInFace(boundary, 0, p0, p1));
    EXPECT_EQ(p0, -1);
    EXPECT_FALSE(mesh.findEdgeInFace(shared, 2, p0, p1));
    EXPECT_FALSE(mesh.findEdgeInFace(nullptr, 0, p0, p1));
    // Edge walks: the edges under vertex 1 by increasing larger vertex.
    const IFS_Edge* e = mesh.getFirstEdge(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getVertex(1), 2);
    e = mesh.getNextEdge(e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getVertex(1), 3);
    EXPECT_EQ(mesh.getNextEdge(e), nullptr);
    // Vertex 3 is the larger end of both its edges, so this lookup must also find edges filed
    // under another vertex.
    EXPECT_EQ(mesh.getIncidentEdge(3), mesh.getEdge(1, 3));
    // Numbers and vertices outside the mesh answer nothing.
    for (int n : {-1, 5, 99}) {
        EXPECT_EQ(mesh.getNumberOfEdgeFaces(n), 0);
        EXPECT_EQ(mesh.getEdgeFace(n, 0), -1);
        EXPECT_EQ(mesh.getFirstEdgeFace(n), -1);
        EXPECT_FALSE(mesh.isIsolatedEdge(n));
    }
    EXPECT_EQ(mesh.getFirstEdge(4), nullptr);
    EXPECT_EQ(mesh.getIncidentEdge(-1), nullptr);
}

TEST(MeshTopology, WithoutAGraphAnswersNothing) {
    std::vector<int> index;
    IFS_Mesh mesh(index);
    EXPECT_EQ(mesh.getGraph(), nullptr);
    EXPECT_EQ(mesh.getEdge(0, 1), nullptr);
    EXPECT_EQ(mesh.getFirstEdge(0), nullptr);
    EXPECT_EQ(mesh.getNumberOfEdgeFaces(0), 0);
    EXPECT_EQ(mesh.getDirectedEdgeFace(0, 1), -1);
    EXPECT_FALSE(mesh.isBoundaryEdge(0));
    EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 0);
    EXPECT_EQ(mesh.getFirstComponentEdge(0), nullptr);
    // Edge flags are only ever extended, so with no edges the single entry survives. Vertex flags
    // are resized to the vertex count, here 0, which empties the vector.
    std::vector<unsigned char> flags{1};
    mesh.markBoundaryEdges(flags);
    EXPECT_EQ(flags, (std::vector<unsigned char>{1}));
    mesh.markBoundaryVertices(flags);
    EXPECT_TRUE(flags.empty());
}

TEST(MeshTopology, PartitionsCornersIntoFans) {
    struct Case {
        const char* name;
        std::vector<int> index;
        int mode;
        int sets;
    };
    // The tetrahedron has 12 corners. Flipping one face leaves one fan at vertex 3 and two at each
    // of 0, 1 and 2, hence 7. In the last case the only shared edge has three faces, so the 9
    // corners stay apart.
    const Case cases[] = {
        {"oriented tetrahedron: one fan per vertex", kTetrahedron, IFS_Mesh::ORIENTED, 4},
        {"flipped face splits three fans", kFlippedTetrahedron, IFS_Mesh::ORIENTED, 7},
        {"unoriented ignores the flip", kFlippedTetrahedron, IFS_Mesh::UNORIENTED, 4},
        {"unknown mode keeps every corner alone", kTetrahedron, 7, 12},
        {"masked without flags keeps every corner alone", kTetrahedron, IFS_Mesh::MASKED, 12},
        {"singular edge joins nothing oriented",
         {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
         IFS_Mesh::ORIENTED,
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_Mesh mesh(index);
        EXPECT_EQ(numberOfSets(*mesh.partitionCorners(c.mode)), c.sets);
    }
    // Masked: flags are extended to the edge count; a 0 joins across any edge, here the
    // three faces of edge 0-1, leaving one fan per vertex.
    std::vector<int> index{0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1};
    IFS_Mesh mesh(index);
    std::vector<unsigned char> flags;
    // An empty flag vector differs from no vector: it is filled up with zeros, which join corners,
    // whereas the masked case above without a pointer joins nothing.
    EXPECT_EQ(numberOfSets(*mesh.partitionCorners(IFS_Mesh::MASKED, &flags)), 5);
    EXPECT_EQ(flags.size(), 7u);
    // A 1 on every edge blocks all joins, so the 9 corners of the three triangles each form a fan.
    flags.assign(7, 1);
    EXPECT_EQ(numberOfSets(*mesh.partitionCorners(IFS_Mesh::MASKED, &flags)), 9);
}

TEST(MeshTopology, MarksVerticesAndEdgesByClass) {
    // Three triangles on edge 0-1, plus a fourth triangle hanging off vertex 4.
    std::vector<int> index{0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1, 4, 5, 6, -1};
    IFS_Mesh mesh(index, 8);
    std::vector<unsigned char> vertices;
    mesh.markBoundaryVertices(vertices);
    // Vertices 0 and 1 lie on the singular edge but also on boundary edges such as 0-2, so they
    // are flagged too. Vertex 7 is in no face.
    EXPECT_EQ(vertices, (std::vector<unsigned char>{1, 1, 1, 1, 1, 1, 1, 0}));
    // Vertex marking overwrites old flags: 0, 1 and 4 fall back to 0. The first two have three
    // fans each, and 4 joins two triangles only at a point.
    mesh.markRegularVertices(vertices);
    EXPECT_EQ(vertices, (std::vector<unsigned char>{0, 0, 1, 1, 0, 1, 1, 0}));
    const int singular = mesh.getEdge(0, 1)->getNumber();
    // Deliberately shorter than the edge count, so that the call has to extend it to all 10 edges.
    std::vector<unsigned char> edges{0, 0};
    mesh.markSingularEdges(edges);
    ASSERT_EQ(static_cast<int>(edges.size()), mesh.getNumberOfEdges());
    for (int k = 0; k < mesh.getNumberOfEdges(); ++k)
        EXPECT_EQ(edges[k], k == singular);
    // Of the 10 edges one is singular and nine are boundary, so the two passes together set every
    // flag.
    mesh.markBoundaryEdges(edges); // adds to the flags already set
    for (int k = 0; k < mesh.getNumberOfEdges(); ++k)
        EXPECT_EQ(edges[k], 1);
    std::vector<unsigned char> none(12, 0); // longer than the edges: kept
    mesh.markRegularEdges(none);
    mesh.markIsolatedEdges(none);
    EXPECT_EQ(none, std::vector<unsigned char>(12, 0));
}

TEST(MeshTopology, NumbersComponentsByFirstFaceThenUnusedVertices) {
    // Faces of two sheets interleaved, an empty face, and vertices 7 and 9 unused.
    std::vector<int> index{5, 6, 8, -1, 0, 1, 2, -1, -1, 2, 1, 3, -1, 6, 5, 4, -1};
    IFS_Mesh mesh(index, 10);
    ASSERT_EQ(mesh.getNumberOfConnectedComponents(), 4);
    struct Expected {
        std::vector<int> vertices;
        std::vector<int> faces;
        int edges;
        int triangles;
    };
    // The component holding face 0 comes first although it has the larger vertex numbers. Vertices
    // are listed in increasing order, so 4 leads even though only the last face uses it. The empty
    // face 2 belongs to no component.
    const Expected expected[] = {
        {{4, 5, 6, 8}, {0, 4}, 5, 2},
        {{0, 1, 2, 3}, {1, 3}, 5, 2},
        {{7}, {}, 0, 0},
        {{9}, {}, 0, 0},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<int> vertices;
        for (int i = 0; i < mesh.getNumberOfComponentVertices(k); ++i)
            vertices.push_back(mesh.getComponentVertex(k, i));
        std::vector<int> faces;
        for (int i = 0; i < mesh.getNumberOfComponentFaces(k); ++i)
            faces.push_back(mesh.getComponentFace(k, i));
        EXPECT_EQ(vertices, expected[k].vertices);
        EXPECT_EQ(faces, expected[k].faces);
        EXPECT_EQ(mesh.getNumberOfComponentEdges(k), expected[k].edges);
        EXPECT_EQ(mesh.getNumberOfComponentTriangles(k), expected[k].triangles);
    }
    EXPECT_EQ(mesh.getNumberOfComponentVertices(4), 0);
    EXPECT_EQ(mesh.getComponentVertex(0, 4), -1);
    EXPECT_EQ(mesh.getComponentFace(2, 0), -1);
    EXPECT_EQ(mesh.getNumberOfComponentFaces(-1), 0);
}

// Components against a plain partition of the vertices joined along the faces, numbered
// by first face and then by unused vertex, on sparse random faces that leave many small
// components, chains joined in every order, and vertices no face uses.
TEST(MeshTopology, ComponentsMatchAPartitionAlongTheFaces) {
    std::mt19937 random(5);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> index;
        for (int f = 0; f < 150; ++f) { // 0 .. 4 corners over 300 vertices
            const int n = static_cast<int>(random() % 5);
            for (int j = 0; j < n; ++j)
                index.push_back(static_cast<int>(random() % 300));
            index.push_back(-1);
        }
        // Faces draw from vertices 0 to 299, so the minimum of 320 guarantees at least 20 vertices
        // that no face uses.
        IFS_Mesh mesh(index, 320);
        const int nV = mesh.getNumberOfVertices();
        IFS_Partition sets(nV);
        // Joining consecutive corners is enough; the closing edge would connect vertices that are
        // already in one set. Faces of 0 or 1 corners join nothing.
        for (int f = 0; f < mesh.getNumberOfFaces(); ++f)
            for (int j = 0; j + 1 < mesh.getFaceSize(f); ++j)
                sets.join(mesh.getFaceVertex(f, j), mesh.getFaceVertex(f, j + 1));
        // Indexing by representative works only because all joins are finished; a later join could
        // change what find returns.
        std::vector<int> number(nV, -1); // by representative
        std::vector<std::vector<int>> vertices;
        std::vector<std::vector<int>> faces;
        for (int f = 0; f < mesh.getNumberOfFaces(); ++f) {
            if (mesh.getFaceSize(f) == 0)
                continue;
            int& k = number[sets.find(mesh.getFaceVertex(f, 0))];
            if (k < 0) {
                k = static_cast<int>(faces.size());
                faces.emplace_back();
            }
            faces[k].push_back(f);
        }
        // Components that own faces need their vertex lists before the next loop fills them. That
        // loop opens new entries only for vertices no face uses.
        vertices.resize(faces.size());
        for (int v = 0; v < nV; ++v) {
            int& k = number[sets.find(v)];
            if (k < 0) {
                k = static_cast<int>(faces.size());
                // An unused vertex gets an empty face list as well, because faces.size() supplies
                // the next number. Without it two unused vertices would share one component.
                faces.emplace_back();
                vertices.emplace_back();
            }
            vertices[k].push_back(v);
        }
        // Must stop the test on a mismatch, since the loop below indexes `vertices` and `faces` by
        // the mesh's component numbers.
        ASSERT_EQ(mesh.getNumberOfConnectedComponents(), static_cast<int>(vertices.size()));
        for (int k = 0; k < mesh.getNumberOfConnectedComponents(); ++k) {
            std::vector<int> gotVertices;
            for (int i = 0; i < mesh.getNumberOfComponentVertices(k); ++i)
                gotVertices.push_back(mesh.getComponentVertex(k, i));
            std::vector<int> gotFaces;
            for (int i = 0; i < mesh.getNumberOfComponentFaces(k); ++i)
                gotFaces.push_back(mesh.getComponentFace(k, i));
            EXPECT_EQ(gotVertices, vertices[k]) << "component " << k;
            EXPECT_EQ(gotFaces, faces[k]) << "component " << k;
        }
    }
}

TEST(MeshTopology, WalksComponentsAndTheirEdges) {
    std::vector<int> index{0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1};
    IFS_Mesh mesh(index);
    int visited = 0;
    for (mesh.firstComponent(); !mesh.isComponentsEnd(); mesh.nextComponent())
        visited += mesh.getNumberOfCurrentComponentVertices();
    EXPECT_EQ(visited, 7);
    mesh.nextComponent(); // stays at the end
    // The end position equals the component count, here 2. A rejected setCurrentComponent, as with
    // 5 below, leaves the cursor where it was.
    EXPECT_EQ(mesh.getCurrentComponent(), 2);
    EXPECT_TRUE(mesh.setCurrentComponent(1));
    EXPECT_EQ(mesh.getCurrentComponentVertex(2), 6);
    EXPECT_FALSE(mesh.setCurrentComponent(5));
    EXPECT_EQ(mesh.getCurrentComponent(), 1);

    std::vector<std::pair<int, int>> edges;
    // The mesh holds the cursor: getNextComponentEdge receives the component and not the last
    // edge, and null ends the walk. Edges come by smaller, then larger vertex.
    for (const IFS_Edge* e = mesh.getFirstComponentEdge(0); e; e = mesh.getNextComponentEdge(0))
        edges.emplace_back(e->getVertex(0), e->getVertex(1));
    EXPECT_EQ(edges, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));
    // After the last edge the cursor is idle, and the next call starts over.
    const IFS_Edge* again = mesh.getNextComponentEdge(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, mesh.getEdge(0, 1));
}

TEST(MeshTopology, RebuildsAndClears) {
    std::vector<int> index{0, 1, 2, -1, 2, 1, 3, -1, 3, 1, 4, -1, 4, 1, 5, -1};
    IFS_Mesh mesh(index, 10);
    EXPECT_EQ(mesh.getNumberOfVertices(), 10);
    EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 5);
    mesh.rebuild(); // the minimum no longer applies
    EXPECT_EQ(mesh.getNumberOfVertices(), 6);
    EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 1);
    EXPECT_TRUE(mesh.isOrientedManifold());

    mesh.build({7, 8, 9}); // copied into the bound array and closed
    EXPECT_EQ(index, (std::vector<int>{7, 8, 9, -1}));
    // The largest index is 9, so there are 10 vertices; 0 to 6 are unused and each adds a
    // component to that of the triangle.
    EXPECT_EQ(mesh.getNumberOfVertices(), 10);
    EXPECT_EQ(mesh.getNumberOfIsolatedVertices(), 7);
    EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 8);

    mesh.clear(); // counts stay until the next classification
    EXPECT_EQ(mesh.getNumberOfFaces(), 0);
    EXPECT_EQ(mesh.getGraph(), nullptr);
    EXPECT_EQ(mesh.getNumberOfIsolatedVertices(), 7);
    EXPECT_EQ(mesh.getNumberOfVertices(), 10); // from the bound array itself

    mesh.build({}); // an empty array leaves the previous counts in place
    EXPECT_EQ(mesh.getNumberOfVertices(), 0);
    EXPECT_EQ(mesh.getNumberOfEdges(), 0);
    // Still the three edges of triangle 7 8 9, whereas the vertex, edge and component counts above
    // and below do follow the empty array.
    EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), 3);
    EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 0);
}

namespace {

// Random faces of `minCorners` to `maxCorners` corners over `vertices` vertices; repeated
// vertices, two-corner faces and empty faces come up as they fall.
std::vector<int> randomFaces(std::mt19937& random, int faces, int vertices, int minCorners,
                             int maxCorners) {
    std::vector<int> index;
    for (int f = 0; f < faces; ++f) {
        // Both bounds are included: 3 and 4 give random() % 2 and so 3 or 4 corners. maxCorners
        // must not be below minCorners, or the divisor could reach zero.
        const int n = minCorners + static_cast<int>(random() % (maxCorners - minCorners + 1));
        for (int j = 0; j < n; ++j)
            index.push_back(static_cast<int>(random() % vertices));
        index.push_back(-1);
    }
    return index;
}

// A closed torus grid of rows x columns vertices, two triangles per cell except every
// `quadEvery`-th cell, which is one quadrilateral (none when 0). Every `flipEvery`-th
// face is reversed (none when 0).
std::vector<int> torusGrid(int rows, int columns, int quadEvery, int flipEvery) {
    std::vector<int> index;
    int cell = 0;
    int face = 0;
    // Takes the corners by value so it can reverse them in place. Reversal turns every directed
    // edge around and leaves the vertices the same.
    const auto add = [&](std::vector<int> corners) {
        if (flipEvery > 0 && ++face % flipEvery == 0)
            std::reverse(corners.begin(), corners.end());
        index.insert(index.end(), corners.begin(), corners.end());
        index.push_back(-1);
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int a = r * columns + c;
            // The modulo wraps both directions and so leaves no boundary. On a 6 x 7 grid the last
            // cell has a = 41, b = 35, d = 6 and e = 0.
            const int b = r * columns + (c + 1) % columns;
            const int d = ((r + 1) % rows) * columns + c;
            const int e = ((r + 1) % rows) * columns + (c + 1) % columns;
            if (quadEvery > 0 && ++cell % quadEvery == 0) {
                add({a, b, e, d});
            } else {
                // The first triangle closes from e to a and the second starts from a to e, so the
                // diagonal is run both ways. The quadrilateral keeps the same sense around the
                // cell.
                add({a, b, e});
                add({a, e, d});
            }
        }
    }
    return index;
}

} // namespace

// The vertex classes come from a fan count of their own; it must agree with the sets of
// partitionCorners(ORIENTED), on triangle meshes (searched directly) and on meshes with
// faces large enough to be searched through tables.
TEST(MeshTopology, CountsTheSameFansAsTheCornerPartition) {
    std::mt19937 random(11);
    std::vector<std::pair<const char*, std::vector<int>>> cases;
    for (int round = 0; round < 3; ++round) {
        cases.push_back({"random triangles", randomFaces(random, 400, 60, 3, 3)});
        cases.push_back({"random faces of 0 to 5 corners", randomFaces(random, 400, 40, 0, 5)});
        std::vector<int> mixed = randomFaces(random, 400, 60, 3, 4);
        const std::vector<int> shell = prism(40, round % 2 == 1); // caps of 40 corners
        // Shifts the prism past the 60 random vertices, so the two parts share none. Separators
        // must stay -1 and are not shifted.
        for (const int v : shell)
            mixed.push_back(v < 0 ? v : v + 60);
        cases.push_back({"random triangles and quads beside a prism", mixed});
    }
    cases.push_back({"closed torus", torusGrid(6, 7, 0, 0)});
    cases.push_back({"torus with flipped triangles", torusGrid(6, 7, 0, 5)});
    cases.push_back({"torus of triangles and quads, some flipped", torusGrid(6, 7, 3, 7)});
    for (auto& [name, index] : cases) {
        SCOPED_TRACE(name);
        IFS_Mesh mesh(index);
        std::unique_ptr<IFS_Partition> corners = mesh.partitionCorners(IFS_Mesh::ORIENTED);
        std::vector<int> fans(mesh.getNumberOfVertices(), 0);
        for (int f = 0; f < mesh.getNumberOfFaces(); ++f)
            for (int j = 0; j < mesh.getFaceSize(f); ++j)
                if (corners->getSetSize(mesh.getCorner(f, j)) > 0)
                    ++fans[mesh.getFaceVertex(f, j)];
        int isolated = 0;
        int regular = 0;
        int singular = 0;
        std::vector<unsigned char> flags;
        mesh.markRegularVertices(flags);
        for (int v = 0; v < mesh.getNumberOfVertices(); ++v) {
            isolated += fans[v] == 0;
            regular += fans[v] == 1;
            singular += fans[v] > 1;
            EXPECT_EQ(flags[v], fans[v] == 1);
        }
        EXPECT_EQ(mesh.getNumberOfIsolatedVertices(), isolated);
        EXPECT_EQ(mesh.getNumberOfRegularVertices(), regular);
        EXPECT_EQ(mesh.getNumberOfSingularVertices(), singular);
    }
}
