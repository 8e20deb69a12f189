// The graph: sorted edge lists, insertion and deletion, numbering, and the bulk build from
// face sides against insertion one side at a time.
#include "ifs/topology/IFS_Graph.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Everything observable about a graph: its records by handle, and per vertex the handles
// of its first and incident edges.
struct GraphState {
    // Two graphs compare equal here only if their edges also sit under the same handles, so
    // insertion order matters as well as the set of edges.
    std::vector<int> records; // vertex0, vertex1, number, next per handle
    std::vector<int> first;
    std::vector<int> incident;
    bool operator==(const GraphState&) const = default;
};

void PrintTo(const GraphState& s, std::ostream* os) {
    *os << "records:";
    for (int v : s.records)
        *os << " " << v;
    *os << " first:";
    for (int v : s.first)
        *os << " " << v;
    *os << " incident:";
    for (int v : s.incident)
        *os << " " << v;
}

// Looks the handle up again from the end vertices, since an edge does not give its own handle
// here. A null edge becomes -1, which keeps vertices without edges comparable.
int handleOf(const IFS_Graph& g, const IFS_Edge* e) {
    return e ? g.findEdge(e->getVertex(0), e->getVertex(1)) : -1;
}

GraphState stateOf(const IFS_Graph& g) {
    GraphState s;
    // Handles are multiples of 4, one step per edge record. Walking them up to the edge count
    // assumes that no edge was deleted, because a freed record would leave a gap in the range.
    for (int h = 0; h < 4 * g.getNumberOfEdges(); h += 4) {
        const IFS_Edge* e = g.getEdgeAt(h);
        s.records.insert(s.records.end(),
                         {e->getVertex(0), e->getVertex(1), e->getNumber(), e->getNext()});
    }
    for (int v = 0; v < g.getNumberOfVertices(); ++v) {
        s.first.push_back(handleOf(g, g.getFirstEdge(v)));
        s.incident.push_back(handleOf(g, g.getIncidentEdge(v)));
    }
    return s;
}

// The graph that adding every face side through addEdge, then numbering, gives.
GraphState oneByOne(const std::vector<int>& index, int vertices) {
    // The vertex count comes from the graph being compared, so isolated vertices added by a
    // minimum appear in both states.
    IFS_Graph g(vertices, false, 0);
    int start = 0;
    for (int i = 0; i < static_cast<int>(index.size()); ++i) {
        // A face is handled when its terminator is reached, so corners after the last terminator
        // would be missed. The caller passes an array that the bulk constructor has already
        // closed.
        if (index[i] >= 0)
            continue;
        // The last corner is joined back to the first. For a face 5 6 7 the sides are 5-6, 6-7 and
        // 7-5; a single corner gives a loop, which addEdge ignores.
        for (int p = start; p < i; ++p)
            g.addEdge(index[p], index[p + 1 < i ? p + 1 : start], -1);
        start = i + 1;
    }
    // The bulk constructor numbers its edges, so these must be numbered too before the states can
    // match.
    g.numberEdges();
    return stateOf(g);
}

// Vertex lists along every edge list, as "v:a,b;" text.
std::string lists(const IFS_Graph& g) {
    // An unoriented edge is listed under its smaller vertex alone, so a vertex whose neighbours
    // are all smaller shows an empty list.
    std::string text;
    for (int v = 0; v < g.getNumberOfVertices(); ++v) {
        text += std::to_string(v) + ":";
        for (const IFS_Edge* e = g.getFirstEdge(v); e; e = g.getNextEdge(e))
            text += std::to_string(e->getVertex(1)) + ",";
        text += ";";
    }
    return text;
}

// Triangles around vertex 0 over the rim 1 to n + 1, which gives vertex 0 a degree of n + 1.
std::vector<int> fan(int n) {
    std::vector<int> index;
    for (int i = 1; i <= n; ++i)
        index.insert(index.end(), {0, i, i + 1, -1});
    return index;
}

std::vector<int> randomFaces(unsigned seed, int faces, int vertices) {
    // The standard fixes the output sequence of mt19937 for a given seed, and taking remainders
    // keeps the faces the same across library implementations, which a distribution object would
    // not.
    std::mt19937 random(seed);
    std::vector<int> index;
    for (int f = 0; f < faces; ++f) {
        const int n = static_cast<int>(random() % 6); // 0 .. 5 corners, repeats allowed
        for (int j = 0; j < n; ++j)
            index.push_back(static_cast<int>(random() % vertices));
        index.push_back(-1);
    }
    return index;
}

struct BulkCase {
    const char* name;
    std::vector<int> index;
    int minVertices;
};

// The rows mix ordinary meshes with loops, duplicate sides, empty faces and high degrees, where a
// sorted bulk build could differ from insertion. The last random row draws from 6 vertices, which
// allow at most 15 different edges, so nearly each side there is a duplicate.
std::vector<BulkCase> bulkCases() {
    // The twin runs along the same 50 edges backwards, so 100 sides must merge into 50 records.
    std::vector<int> polygon; // one face of 50 corners and its reversed twin
    for (int i = 0; i < 50; ++i)
        polygon.push_back(i);
    polygon.push_back(-1);
    for (int i = 49; i >= 0; --i)
        polygon.push_back(i);
    polygon.push_back(-1);
    std::vector<int> fans = fan(300); // a fan, then a second fan on its rim vertex 150
    // The second rim starts at 301, the last rim vertex of the first fan, so the two fans share
    // that vertex as well as 150.
    for (int i = 301; i < 400; ++i)
        fans.insert(fans.end(), {150, i + 1, i, -1});
    return {
        {"triangle", {0, 1, 2, -1}, 0},
        {"two triangles", {0, 1, 2, -1, 2, 1, 3, -1}, 0},
        {"tetrahedron", {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1}, 0},
        {"repeated vertices", {0, 0, 1, -1, 5, 6, 5, 7, -1, 3, -1, 4, 4, -1, 2, 1, 2, 1, -1}, 0},
        {"empty faces and a minimum", {-1, 0, 1, 2, -1, -1, 2, 3, -1}, 12},
        {"unterminated last face is closed", {0, 1, 2, -1, 3, 4}, 0},
        {"fans of high degree", fans, 0},
        {"fan sorted in two digit passes", fan(3000), 0},
        {"large polygons", polygon, 0},
        {"random faces 1", randomFaces(1, 400, 30), 0},
        {"random faces 2", randomFaces(2, 3000, 500), 0},
        {"random faces 3", randomFaces(3, 200, 6), 0},
    };
}

} // namespace

TEST(Graph, BulkBuildEqualsInsertingSidesOneByOne) {
    for (const BulkCase& c : bulkCases()) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        // This must come before the comparison: the constructor closes the copied array, and the
        // one-by-one build relies on that terminator.
        IFS_Graph bulk(index, c.minVertices, 0);
        EXPECT_TRUE(bulk.isFrozen());
        EXPECT_EQ(stateOf(bulk), oneByOne(index, bulk.getNumberOfVertices()));
    }
}

// Compares two pairs: bulk with plain, both starting empty, and mixed with single, both starting
// with edge 0-1. That first edge takes handle 0 in both graphs of its pair, so the handles of the
// later edges can agree.
TEST(Graph, AddFaceSidesFallsBackToAddEdgeOnAGraphWithRecords) {
    const std::vector<int> index = randomFaces(4, 300, 40);
    IFS_Graph bulk(40, false, 0);
    bulk.addFaceSides(index, false);
    IFS_Graph plain(40, false, 0);
    IFS_Graph mixed(40, false, 0);
    mixed.addEdge(0, 1, -1);
    mixed.addFaceSides(index, false); // has a record already: one side at a time
    IFS_Graph single(40, false, 0);
    single.addEdge(0, 1, -1);
    // Same walk over the faces as in oneByOne, but without numbering at the end, because
    // addFaceSides is called here in the form that leaves the edges unnumbered.
    for (int start = 0, i = 0; i < static_cast<int>(index.size()); ++i) {
        if (index[i] >= 0)
            continue;
        for (int p = start; p < i; ++p)
            single.addEdge(index[p], index[p + 1 < i ? p + 1 : start], -1);
        start = i + 1;
    }
    for (int start = 0, i = 0; i < static_cast<int>(index.size()); ++i) {
        if (index[i] >= 0)
            continue;
        for (int p = start; p < i; ++p)
            plain.addEdge(index[p], index[p + 1 < i ? p + 1 : start], -1);
        start = i + 1;
    }
    EXPECT_EQ(stateOf(mixed), stateOf(single));
    EXPECT_EQ(stateOf(bulk), stateOf(plain));
    EXPECT_FALSE(bulk.isFrozen()); // unnumbered: records carry their data, -1
    EXPECT_EQ(bulk.getEdgeAt(0)->getNumber(), -1);
}

TEST(Graph, BuildsFromATriangle) {
    std::vector<int> index{0, 1, 2};
    IFS_Graph g(index, 0, 0);
    EXPECT_EQ(index, (std::vector<int>{0, 1, 2, -1})); // the caller's array is closed
    EXPECT_EQ(g.getNumberOfVertices(), 3);
    ASSERT_EQ(g.getNumberOfEdges(), 3);
    // The sides arrive as 0-1, 1-2, 2-0, but numbers follow the sorted lists from vertex 0
    // upwards, so 0-2 gets number 1 and 1-2 gets number 2.
    EXPECT_EQ(g.getEdge(0, 1)->getNumber(), 0);
    EXPECT_EQ(g.getEdge(2, 0)->getNumber(), 1);
    EXPECT_EQ(g.getEdge(1, 2)->getNumber(), 2);
    EXPECT_EQ(lists(g), "0:1,2,;1:2,;2:;");
    // A frozen graph ignores a new edge without reporting it, so the count stays at 3.
    g.addEdge(0, 5, -1); // frozen
    EXPECT_EQ(g.getNumberOfEdges(), 3);

    std::vector<int> empty;
    // With no faces the minimum of 4 has no effect, and the graph is left open for edges to be
    // added.
    IFS_Graph none(empty, 4, 0);
    EXPECT_EQ(none.getNumberOfVertices(), 0);
    EXPECT_FALSE(none.isFrozen());
}

TEST(Graph, FindsEdgesInEitherOrderUnlessOriented) {
    IFS_Graph g(4, false, 0);
    g.addEdge(2, 1, -1);
    EXPECT_EQ(g.findEdge(1, 2), g.findEdge(2, 1));
    EXPECT_GE(g.findEdge(1, 2), 0);
    // Without orientation the ends are stored smaller first, whatever order they were added in.
    // Index 0 gives the first end, and an index such as 7 still gives the second.
    EXPECT_EQ(g.getEdge(2, 1)->getVertex(0), 1);
    EXPECT_EQ(g.getEdge(2, 1)->getVertex(7), 2);
    // The pairs are a loop, a negative vertex, a vertex equal to the count of 4, and two valid
    // vertices without an edge.
    for (auto [a, b] : {std::pair{1, 1}, {-1, 2}, {1, 4}, {0, 3}})
        EXPECT_EQ(g.findEdge(a, b), -1);

    // An oriented graph keeps the ends in the order given, so 2-1 is not found as 1-2. Before
    // numbering, getNumber returns the value passed to addEdge, here 5.
    IFS_Graph o(4, true, 0);
    o.addEdge(2, 1, 5);
    EXPECT_GE(o.findEdge(2, 1), 0);
    EXPECT_EQ(o.findEdge(1, 2), -1);
    EXPECT_EQ(o.getEdge(2, 1)->getVertex(0), 2);
    EXPECT_EQ(o.getEdge(2, 1)->getNumber(), 5);
    o.addEdge(1, 2, -1); // the other direction is another edge
    EXPECT_EQ(o.getNumberOfEdges(), 2);
}

TEST(Graph, AddsEdgesSortedAndIgnoresInvalidOnes) {
    IFS_Graph g(4, false, 0);
    g.addEdge(0, 3, -1);
    g.addEdge(0, 1, -1);
    g.addEdge(0, 2, -1);
    g.addEdge(3, 3, -1); // a loop
    g.addEdge(1, 0, -1); // a duplicate
    g.addEdge(-1, 2, -1);
    EXPECT_EQ(g.getNumberOfEdges(), 3);
    EXPECT_EQ(lists(g), "0:1,2,3,;1:;2:;3:;");
    // The incident edge is the first one added at the vertex, 0-3 with handle 0, although the
    // sorted list of vertex 0 starts with 0-1.
    EXPECT_EQ(handleOf(g, g.getIncidentEdge(0)), 0);
    EXPECT_EQ(handleOf(g, g.getIncidentEdge(2)), 8);
    // Vertex INT_MAX would need a count of INT_MAX + 1, which an int cannot hold, so the edge is
    // dropped where a smaller number would grow the graph.
    g.addEdge(1, INT_MAX, -1); // no vertex count could cover it
    EXPECT_EQ(g.getNumberOfEdges(), 3);
    g.addEdge(2, 9, -1); // grows the vertices
    EXPECT_EQ(g.getNumberOfVertices(), 10);
    EXPECT_EQ(g.getIncidentEdge(5), nullptr);
    g.numberEdges();
    EXPECT_EQ(g.getEdge(0, 1)->getNumber(), 0);
    // Edge 0-3 has handle 0 but number 2, since 0-1 and 0-2 come before it in the list.
    EXPECT_EQ(g.getEdge(0, 3)->getNumber(), 2);
    EXPECT_EQ(g.getEdge(2, 9)->getNumber(), 3);
    std::vector<int> degrees;
    g.getVertexDegrees(degrees);
    // An edge counts at both of its ends: vertex 2 has degree 2 from 0-2 and 2-9, though its own
    // list holds just 2-9.
    EXPECT_EQ(degrees, (std::vector<int>{3, 1, 2, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(Graph, DeletesEdgesAndReusesTheirRecordsLastFirst) {
    IFS_Graph g(5, false, 0);
    g.addEdge(0, 1, -1); // handle 0
    g.addEdge(0, 2, -1); // handle 4
    g.addEdge(1, 2, -1); // handle 8
    // The ends are given in reverse, which an unoriented graph accepts for deletion as it does for
    // lookup.
    g.deleteEdge(1, 0);
    EXPECT_EQ(g.findEdge(0, 1), -1);
    EXPECT_EQ(lists(g), "0:2,;1:2,;2:;3:;4:;");
    EXPECT_EQ(handleOf(g, g.getIncidentEdge(0)), 4); // the new head of 0's list
    EXPECT_EQ(handleOf(g, g.getIncidentEdge(1)), 8);
    g.deleteEdge(0, 2);
    EXPECT_EQ(g.getIncidentEdge(0), nullptr);
    // Edge 1-2 still touches 2, but a deleted incident edge is replaced from the vertex's
    // own list, which is empty.
    EXPECT_EQ(g.getIncidentEdge(2), nullptr);
    // Neither call may release a record, or the handles reused below would come out differently.
    g.deleteEdge(3, 4); // absent
    g.deleteEdge(0, 9); // outside
    g.addEdge(3, 4, -1);
    // Records 0 and then 4 were freed, so the next two edges take 4 first and then 0.
    EXPECT_EQ(g.findEdge(3, 4), 4); // the record deleted last
    g.addEdge(0, 4, -1);
    EXPECT_EQ(g.findEdge(0, 4), 0);
    EXPECT_EQ(g.getNumberOfEdges(), 3);
}

TEST(Graph, WritesEdgeMidpointsAfterTheVertices) {
    std::vector<int> index{0, 1, 2, -1};
    IFS_Graph g(index, 0, 0);
    const std::vector<float> coord{0, 0, 0, 2, 0, 0, 0, 4, 0};
    std::vector<float> out = coord;
    ASSERT_TRUE(g.getEdgeMidpoints(coord, out));
    // The midpoint of edge e is written as point vertices + e. Edge 1 is 0-2, so point 4 is
    // halfway between (0, 0, 0) and (0, 4, 0), that is (0, 2, 0).
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 4, 0, 1, 0, 0, 0, 2, 0, 1, 2, 0}));
    // The output must already hold the vertices, because the midpoints go after them. One point
    // for three vertices is refused and left at its size, and the call below is refused for too
    // few input coordinates.
    std::vector<float> shortOut{1, 2, 3};
    EXPECT_FALSE(g.getEdgeMidpoints(coord, shortOut));
    EXPECT_EQ(shortOut.size(), 3u);
    EXPECT_FALSE(g.getEdgeMidpoints({0, 0, 0}, out));
}

TEST(Graph, TracesItsConstructionWhenAsked) {
    testing::internal::CaptureStderr();
    // Each constructor prints an opening and a closing line when its last argument is 1. The third
    // graph passes 0 and adds nothing to the text.
    std::vector<int> index{0, 1, 2, -1};
    IFS_Graph built(index, 0, 1);
    IFS_Graph sized(3, false, 1);
    IFS_Graph quiet(3, false, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "IFS_Graph::IFS_Graph(vector<int>&) {\n}\nIFS_Graph::IFS_Graph(int,bool) {\n}\n");
}
