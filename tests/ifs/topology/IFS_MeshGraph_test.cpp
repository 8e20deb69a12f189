// The mesh graph: faces around every edge, opposite faces, the dual graph and the
// factorisation of face labels.
#include "ifs/topology/IFS_MeshGraph.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The faces of every edge by edge number, from the graph's own lists.
std::vector<std::vector<int>> edgeFaces(const IFS_MeshGraph& g) {
    // Sized by the edge count, so an edge without faces would show as an empty list. The order
    // within a list is kept, and comparisons check it too.
    std::vector<std::vector<int>> faces(g.getNumberOfEdges());
    for (int k = 0; k < g.getNumberOfEdges(); ++k)
        for (int i = 0; i < g.getNumberOfEdgeFaces(k); ++i)
            faces[k].push_back(g.getEdgeFace(k, i));
    return faces;
}

// The same lists found by looking up every side of every face in turn.
std::vector<std::vector<int>> edgeFacesBySides(const IFS_MeshGraph& g,
                                               const std::vector<int>& index) {
    std::vector<std::vector<int>> faces(g.getNumberOfEdges());
    // Faces are numbered by counting negative entries, so the array must end with a terminator:
    // corners after the last one would be left out.
    for (int start = 0, face = 0, i = 0; i < static_cast<int>(index.size()); ++i) {
        if (index[i] >= 0)
            continue;
        // The last corner is paired with the first: for 0 1 2 the sides are 0-1, 1-2 and 2-0. A
        // side without an edge is skipped, and an edge run twice gets the face twice.
        for (int p = start; p < i; ++p)
            if (const IFS_Edge* e = g.getEdge(index[p], index[p + 1 < i ? p + 1 : start]))
                faces[e->getNumber()].push_back(face);
        start = i + 1;
        // An empty face adds no sides but still uses up a number.
        ++face;
    }
    return faces;
}

} // namespace

TEST(MeshGraph, ListsTheFacesOfEveryEdge) {
    struct Case {
        const char* name;
        std::vector<int> index;
        int faces;
        std::vector<std::vector<int>> edgeFaces; // by edge number
    };
    // The expected lists fit edges sorted by smaller, then larger vertex: the two triangles have
    // 0-1, 0-2, 1-2, 1-3 and 2-3, with both faces on the third.
    const Case cases[] = {
        {"triangle", {0, 1, 2}, 1, {{0}, {0}, {0}}},
        {"two triangles", {0, 1, 2, -1, 2, 1, 3, -1}, 2, {{0}, {0}, {0, 1}, {1}, {1}}},
        {"empty face is in no list",
         {0, 1, 2, -1, -1, 3, 4, 5, -1},
         3,
         {{0}, {0}, {0}, {2}, {2}, {2}}},
        {"face running an edge twice is listed twice", {0, 0, 1, -1}, 1, {{0, 0}}},
        {"three faces on one edge",
         {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1},
         3,
         {{0, 1, 2}, {0}, {1}, {2}, {0}, {1}, {2}}},
        {"empty array", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_MeshGraph g(index, 0, 0);
        EXPECT_EQ(g.getNumberOfFaces(), c.faces);
        EXPECT_EQ(edgeFaces(g), c.edgeFaces);
    }
}

TEST(MeshGraph, EdgeFacesMatchASideBySideLookup) {
    // The fixed seed gives the same faces on each run. They have 0 to 4 corners, so empty faces
    // and faces of one or two corners can occur, as can repeated vertices.
    std::mt19937 random(7);
    std::vector<int> index;
    for (int f = 0; f < 2000; ++f) {
        const int n = static_cast<int>(random() % 5);
        for (int j = 0; j < n; ++j)
            index.push_back(static_cast<int>(random() % 200));
        index.push_back(-1);
    }
    for (int i = 1; i <= 100; ++i) // and a fan around vertex 0
        index.insert(index.end(), {0, i, i + 1, -1});
    IFS_MeshGraph g(index, 0, 0);
    EXPECT_EQ(edgeFaces(g), edgeFacesBySides(g, index));
}

TEST(MeshGraph, ClassifiesEdgesAndFindsOppositeFaces) {
    std::vector<int> index{0, 1, 2, -1, 2, 1, 3, -1, 0, 0, 4, -1};
    IFS_MeshGraph g(index, 6, 0);
    EXPECT_EQ(g.getNumberOfVertices(), 6);
    const int shared = g.getEdge(1, 2)->getNumber();
    EXPECT_TRUE(g.isRegularEdge(shared));
    EXPECT_TRUE(g.isManifoldEdge(shared));
    EXPECT_EQ(g.getOppositeFace(shared, 1), 0);
    EXPECT_EQ(g.getOppositeFace(shared, 0), 1);
    // Here -1 means that face 2 is not on the edge; for the boundary edge below it means that
    // there is no second face.
    EXPECT_EQ(g.getOppositeFace(shared, 2), -1);
    const int boundary = g.getEdge(0, 1)->getNumber();
    EXPECT_TRUE(g.isBoundaryEdge(boundary));
    EXPECT_EQ(g.getOppositeFace(boundary, 0), -1);
    EXPECT_EQ(g.getFirstEdgeFace(boundary), 0);
    const int doubled = g.getEdge(0, 4)->getNumber(); // run twice by face 2
    // Regularity counts entries, not distinct faces: both entries are face 2, so the edge is
    // regular and face 2 is its own opposite.
    EXPECT_TRUE(g.isRegularEdge(doubled));
    EXPECT_EQ(g.getOppositeFace(doubled, 2), 2);
    EXPECT_FALSE(g.isSingularEdge(doubled));
    EXPECT_FALSE(g.isIsolatedEdge(doubled));
}

TEST(MeshGraph, MakesTheDualGraphOverRegularEdges) {
    // Faces 0 and 1 share two regular edges (0-1 and 1-2), faces 1 and 2 one (2-3), and
    // face 3 runs each of its edges twice.
    std::vector<int> index{0, 1, 2, -1, 1, 0, 3, 2, -1, 3, 4, 5, 2, -1, 8, 9, 7, 9, 8, 6, -1};
    IFS_MeshGraph g(index, 0, 0);
    std::unique_ptr<IFS_Graph> dual = g.makeDualGraph();
    EXPECT_EQ(dual->getNumberOfVertices(), 4);
    EXPECT_FALSE(dual->isFrozen());
    EXPECT_EQ(dual->getNumberOfEdges(), 2); // 0-1 once, 1-2; face 3 alone
    EXPECT_NE(dual->getEdge(0, 1), nullptr);
    EXPECT_NE(dual->getEdge(2, 1), nullptr);
    EXPECT_EQ(dual->getEdge(0, 2), nullptr);
    // The edges of face 3 are regular but would join it to itself, and the dual graph gets no such
    // loop.
    EXPECT_EQ(dual->getFirstEdge(3), nullptr);
    EXPECT_EQ(dual->getEdge(0, 1)->getNumber(), -1);
}

TEST(MeshGraph, FactorizesFaceLabelsAcrossRegularEdges) {
    // A strip of four triangles joined by regular edges in a row.
    std::vector<int> index{0, 1, 2, -1, 2, 1, 3, -1, 2, 3, 4, -1, 4, 3, 5, -1};
    IFS_MeshGraph g(index, 0, 0);
    std::vector<int> faceClass;
    std::vector<int> classLabel;
    // A class is a connected patch of equal labels: face 3 has label 7 like faces 0 and 1, but
    // face 2 lies between them, so it gets a class of its own.
    ASSERT_TRUE(g.factorizeFaceLabel({7, 7, 8, 7}, faceClass, classLabel));
    EXPECT_EQ(faceClass, (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(classLabel, (std::vector<int>{7, 8, 7}));
    ASSERT_TRUE(g.factorizeFaceLabel({1, 2, 1, 2, 3, 3, 1, 2}, faceClass, classLabel)); // d = 2
    EXPECT_EQ(faceClass, (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(classLabel, (std::vector<int>{1, 2, 3, 3, 1, 2}));
    // A marker that the refused call must leave alone: three labels cannot cover four faces.
    faceClass = {9};
    EXPECT_FALSE(g.factorizeFaceLabel({7, 7, 8}, faceClass, classLabel)); // d = 0
    EXPECT_EQ(faceClass, (std::vector<int>{9}));
    std::vector<int> empty;
    // Without faces there is no number of values per face to derive, so the call is refused.
    IFS_MeshGraph none(empty, 0, 0);
    EXPECT_FALSE(none.factorizeFaceLabel({1}, faceClass, classLabel));
}
