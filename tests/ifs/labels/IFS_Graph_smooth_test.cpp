// Tests of smoothing, the Laplacian, polynomial filters and average edge lengths.
#include "ifs/topology/IFS_Graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An unoriented (or oriented) graph with the given edges, numbered.
struct SmallGraph {
    // Weight and feature arrays are indexed by edge number, so the tests below depend on the
    // numbers following the order of this list.
    SmallGraph(int n, const std::vector<std::pair<int, int>>& edges, bool oriented = false)
        : graph(n, oriented, 0) {
        for (const auto& [a, b] : edges)
            graph.addEdge(a, b, -1);
        graph.numberEdges();
    }
    IFS_Graph graph;
};

// Each pair has the smaller vertex first. This matters when the graph is oriented: vertex 0 then
// starts two edges, vertex 1 one and vertex 2 none, which gives the sums 2, 1, 0 in the Laplacian
// test.
const std::vector<std::pair<int, int>> kTriangle = {{0, 1}, {1, 2}, {0, 2}};
const std::vector<std::pair<int, int>> kPath = {{0, 1}, {1, 2}};

} // namespace

// Steps run in pairs, lambda then mu, and an odd last iteration is dropped: 3 gives the result of
// 2, and 1 moves nothing yet returns true. With 0 the values are still copied, but the result is
// false.
TEST(GraphSmooth, IterationCountsAndCopies) {
    struct Case {
        const char* name;
        int iterations;
        bool result;
        std::vector<float> out;
    };
    // Path 0-1-2 with values 0, 0, 4; lambda 0.5, mu -0.25.
    // Step 1 (0.5): deltas 0, 2, -4 -> 0, 1, 2. Step 2 (-0.25): deltas 1, 0, -1 -> -0.25, 1, 2.25.
    const Case kCases[] = {
        {"0 iterations copy and fail", 0, false, {0, 0, 4}},
        {"1 iteration copies and succeeds", 1, true, {0, 0, 4}},
        {"2 iterations run lambda then mu", 2, true, {-0.25f, 1, 2.25f}},
        {"3 iterations run 2", 3, true, {-0.25f, 1, 2.25f}},
    };
    SmallGraph g(3, kPath);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Five stale values for a three-vertex graph: the comparison below holds only if the
        // output is cut to the size of the input.
        std::vector<float> out = {9, 9, 9, 9, 9};
        EXPECT_EQ(
            g.graph.smooth({0, 0, 4}, out, 0.5f, -0.25f, c.iterations, nullptr, nullptr, nullptr),
            c.result);
        EXPECT_EQ(out, c.out);
    }
    std::vector<float> inPlace = {0, 0, 4, 7}; // the value beyond the vertices stays
    // With one vector as input and output, a step must still take its deltas from the old values.
    // Updating vertex by vertex, the first step would move b to 1 and then c by 0.5·(1-4) to 2.5
    // instead of 2.
    EXPECT_TRUE(g.graph.smooth(inPlace, inPlace, 0.5f, -0.25f, 2, nullptr, nullptr, nullptr));
    EXPECT_EQ(inPlace, (std::vector<float>{-0.25f, 1, 2.25f, 7}));
    std::vector<float> out;
    // Two values cannot cover three vertices, so the call fails; a graph without vertices fails as
    // well.
    EXPECT_FALSE(g.graph.smooth({1, 2}, out, 0.5f, 0.5f, 2, nullptr, nullptr, nullptr));
    IFS_Graph empty(0, false, 0);
    EXPECT_FALSE(empty.smooth({1}, out, 0.5f, 0.5f, 2, nullptr, nullptr, nullptr));
}

TEST(GraphSmooth, FixedFeatureAndWeights) {
    SmallGraph g(3, kPath); // edge 0 = (0,1), edge 1 = (1,2)
    {
        SCOPED_TRACE("a fixed vertex keeps its value; short arrays are padded");
        std::vector<unsigned char> fixed = {0, 1};
        std::vector<float> out;
        // With lambda 1 a free vertex jumps to the mean of its neighbours: a goes from 0 to 5 and
        // c from 4 to 5, while b is held. The second step finds no differences left. The missing
        // third flag is appended as 0, which means free.
        EXPECT_TRUE(g.graph.smooth({0, 5, 4}, out, 1.0f, 1.0f, 2, nullptr, nullptr, &fixed));
        EXPECT_EQ(fixed, (std::vector<unsigned char>{0, 1, 0}));
        EXPECT_EQ(out[1], 5.0f);
        EXPECT_EQ(out, (std::vector<float>{5, 5, 5}));
    }
    {
        SCOPED_TRACE("a feature edge: b moves only towards a, a towards b, c freely");
        // Edge 1 has no entry and is appended as 0, an ordinary edge. It still pulls c, but b
        // ignores it because b lies on a feature edge.
        std::vector<unsigned char> features = {1};
        std::vector<float> out;
        EXPECT_TRUE(g.graph.smooth({0, 2, 8}, out, 0.5f, 0.5f, 2, nullptr, &features, nullptr));
        EXPECT_EQ(features, (std::vector<unsigned char>{1, 0}));
        // Step 1: a += 0.5·2, b += 0.5·(-2) (edge b-c ignored by b), c += 0.5·(2-8).
        // Step 2 from 1, 1, 5: a and b stay, c moves to 3.
        EXPECT_EQ(out, (std::vector<float>{1, 1, 3}));
    }
    {
        SCOPED_TRACE("weights pull towards the heavier neighbour");
        std::vector<float> weights = {3};
        std::vector<float> out;
        // A mu of 0 makes the second step move nothing, so the output shows the lambda step alone.
        // The weight missing for edge 1 is appended as 1.
        EXPECT_TRUE(g.graph.smooth({0, 4, 8}, out, 1.0f, 0.0f, 2, &weights, nullptr, nullptr));
        EXPECT_EQ(weights, (std::vector<float>{3, 1}));
        // b: (3·(0-4) + 1·(8-4)) / 4 = -2; a: +4; c: -4.
        EXPECT_EQ(out, (std::vector<float>{4, 2, 4}));
    }
    {
        SCOPED_TRACE("a weight sum of 0 or below leaves the delta undivided");
        std::vector<float> weights = {1, -1};
        std::vector<float> out;
        // For b the weighted differences are 1·(0-0) - 1·(4-0) = -4 and the weights sum to 0; for
        // c they are -1·(0-4) = 4 with sum -1. Both deltas are applied as they are, which also
        // avoids a division by zero at b.
        EXPECT_TRUE(g.graph.smooth({0, 0, 4}, out, 1.0f, 0.0f, 2, &weights, nullptr, nullptr));
        // Sums 1, 0, -1; deltas 0, -4, 4: only a's is divided.
        EXPECT_EQ(out, (std::vector<float>{0, -4, 8}));
        std::vector<float> values = {0, 0, 0, 0, 0, 0, 4, 2, 1}; // three components, in place
        // Nine values on three vertices make three components per vertex, stored together. Each
        // component is smoothed separately with the same weights: the middle one, 0, 0, 2, becomes
        // 0, -2, 4.
        EXPECT_TRUE(g.graph.smooth(values, values, 1.0f, 0.0f, 2, &weights, nullptr, nullptr));
        EXPECT_EQ(values, (std::vector<float>{0, 0, 0, -4, -2, -1, 8, 4, 2}));
    }
}

TEST(GraphSmooth, VertexLabelWeights) {
    SmallGraph g(3, kPath);
    std::vector<float> equal, viaLabels;
    // At x = 0.5 boundary and equal-label edges weigh the same, so the labels must make no
    // difference to plain smoothing.
    ASSERT_TRUE(g.graph.smooth({0, 4, 8}, equal, 0.5f, 0.5f, 2, nullptr, nullptr, nullptr));
    EXPECT_TRUE(g.graph.smoothVertexLabel({0, 4, 8}, viaLabels, 0.5f, 0.5f, 2, {1, 1, 2}, 0.5f,
                                          nullptr, nullptr));
    EXPECT_EQ(viaLabels, equal);
    // x = 0.25: the label boundary b-c weighs 0.75, the equal-label edge a-b 0.25.
    std::vector<float> out;
    // For b the step is (0.25·(0-4) + 0.75·(8-4)) / 1 = 2, giving 6. The ends have one edge each,
    // so its weight cancels and both move by 4.
    EXPECT_TRUE(g.graph.smoothVertexLabel({0, 4, 8}, out, 1.0f, 0.0f, 2, {1, 1, 2}, 0.25f, nullptr,
                                          nullptr));
    EXPECT_EQ(out, (std::vector<float>{4, 6, 4}));
    // Both ends of the range 0 to 1 are refused, as is a negative x.
    for (const float x : {0.0f, 1.0f, -0.5f}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(g.graph.smoothVertexLabel({0, 4, 8}, out, 0.5f, 0.5f, 2, {1, 1, 2}, x, nullptr,
                                               nullptr));
    }
    EXPECT_FALSE(
        g.graph.smoothVertexLabel({0, 4, 8}, out, 0.5f, 0.5f, 2, {1, 1}, 0.5f, nullptr, nullptr));
}

// Edges of a graph that was never numbered carry -1 as number: they weigh 1 and index
// no weight or feature array.
TEST(GraphSmooth, UnnumberedEdgesWeighOne) {
    // The edges are added directly, without SmallGraph, since its constructor would number them.
    IFS_Graph graph(3, false, 0);
    graph.addEdge(0, 1, -1);
    graph.addEdge(1, 2, -1);
    std::vector<float> weights, out;
    std::vector<unsigned char> features;
    EXPECT_TRUE(graph.smooth({0, 0, 4}, out, 0.5f, -0.25f, 2, &weights, &features, nullptr));
    EXPECT_EQ(out, (std::vector<float>{-0.25f, 1, 2.25f}));
    const std::vector<float> values = {0, 0, 4};
    std::vector<float> lap(3), sums(3);
    // The Laplacian is the value minus the mean of its neighbours, the opposite sign of a
    // smoothing delta: c gives 4 - 0 = 4 and b gives 0 - 2 = -2.
    graph.laplacian(1, values.data(), lap.data(), weights.data(), sums.data());
    EXPECT_EQ(lap, (std::vector<float>{0, -2, 4}));
}

TEST(GraphLaplacian, TriangleAndOrientation) {
    struct Case {
        const char* name;
        bool oriented;
        std::vector<float> out, sums;
    };
    const Case kCases[] = {
        {"unoriented", false, {-1.5f, -1.5f, 3}, {2, 2, 2}},
        // Oriented edges 0->1, 1->2, 0->2 contribute to their first end only.
        {"oriented", true, {-1.5f, -3, 0}, {2, 1, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SmallGraph g(3, kTriangle, c.oriented);
        const std::vector<float> values = {0, 0, 3}, weights = {1, 1, 1};
        // Starting from 9 shows that every entry is written, including the zeros of oriented
        // vertex 2, which starts no edge.
        std::vector<float> out(3, 9.0f), sums(3, 9.0f);
        g.graph.laplacian(1, values.data(), out.data(), weights.data(), sums.data());
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(sums, c.sums);
    }
}

// The output is the sum of c[k] times the k-th term, with count as the highest k, so count + 1
// coefficients are needed. For {1, 1, 1} the terms (0, 0, 4), (0, 1, 2) and (1, 2, -1) add up to
// (1, 3, 5).
TEST(GraphPolynomialFilter, ChebyshevTerms) {
    SmallGraph g(3, kPath);
    const std::vector<float> in = {0, 0, 4};
    struct Case {
        const char* name;
        std::vector<float> c;
        int count;
        std::vector<float> out;
    };
    // L(in) = (0, -2, 4); T1 = in - L/2 = (0, 1, 2); L(T1) = (-1, 0, 1);
    // T2 = 2·T1 - L(T1) - T0 = (1, 2, -1).
    const Case kCases[] = {
        {"identity", {1, 0}, 1, {0, 0, 4}},
        {"half a step", {0, 1}, 1, {0, 1, 2}},
        {"second term", {0, 0, 1}, 2, {1, 2, -1}},
        {"sum of terms", {1, 1, 1}, 2, {1, 3, 5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out;
        EXPECT_TRUE(g.graph.polynomialFilter(in, out, c.c, c.count));
        EXPECT_EQ(out, c.out);
    }
    std::vector<float> out;
    // A count of 0 is reported as failure, yet the input is copied to the output, as smooth does
    // with 0 iterations.
    EXPECT_FALSE(g.graph.polynomialFilter(in, out, {1}, 0));
    EXPECT_EQ(out, in);
    EXPECT_FALSE(g.graph.polynomialFilter(in, out, {1, 1}, 2)); // a coefficient short
    EXPECT_FALSE(g.graph.polynomialFilter({1, 2}, out, {1, 1}, 1));
}

TEST(GraphAverageEdgeLength, WeightedMeanPerVertex) {
    SmallGraph g(3, {{0, 1}, {0, 2}});
    const std::vector<float> values = {0, 0, 1, 0, 0, 3}; // two-dimensional values
    const std::vector<float> weights = {1, 1};
    // The method receives bare pointers, so both arrays must already hold one entry per vertex.
    std::vector<float> out(3), sums(3);
    // The points are (0,0), (1,0) and (0,3), so the edges are 1 and 3 long. Vertex 0 touches both
    // and averages 2; the others each see one edge.
    g.graph.averageEdgeLength(2, values.data(), out.data(), weights.data(), sums.data());
    EXPECT_EQ(out, (std::vector<float>{2, 1, 3}));
    EXPECT_EQ(sums, (std::vector<float>{2, 1, 1}));
}
