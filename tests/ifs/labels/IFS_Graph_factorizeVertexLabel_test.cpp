// Tests of the factorisation of vertex labels into connected classes.
#include "ifs/topology/IFS_Graph.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using labeltest::captureStderr;

namespace {

// The unoriented path 0-1-...-(n-1), numbered.
void addPath(IFS_Graph& graph, int n) {
    // A path of one vertex gets no edges, because the loop needs v + 1 < n; the single-vertex case
    // below relies on this.
    for (int v = 0; v + 1 < n; ++v)
        graph.addEdge(v, v + 1, -1);
    // The edges are added with number -1 and get their numbers here, once all of them are in.
    graph.numberEdges();
}

} // namespace

// The label dimension is the label count divided by the vertex count, so 6 values on 3 vertices
// are pairs: (1,2), (1,2), (1,3) give classes 0, 0, 1. In the first case vertex 3 repeats label 5,
// but its one neighbour is labelled 6, so it opens class 2 and 5 appears twice in labelDst.
TEST(FactorizeVertexLabel, ClassesAreConnectedRunsOfEqualLabels) {
    struct Case {
        const char* name;
        int pathLength;
        std::vector<int> labels;
        std::vector<int> index, labelDst;
    };
    const Case kCases[] = {
        {"equal labels without a connecting edge stay apart",
         4,
         {5, 5, 6, 5},
         {0, 0, 1, 2},
         {5, 6, 5}},
        {"two-value labels", 3, {1, 2, 1, 2, 1, 3}, {0, 0, 1}, {1, 2, 1, 3}},
        {"one label joins the whole path", 3, {4, 4, 4}, {0, 0, 0}, {4}},
        {"negative labels are copied too", 3, {-1, -2, -2}, {0, 1, 1}, {-1, -2}},
        {"a vertex without edges is its own class", 1, {3}, {0}, {3}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Graph graph(c.pathLength, false, 0);
        addPath(graph, c.pathLength);
        std::vector<int> index, labelDst;
        // A successful call also prints to stderr, so the capture keeps that text out of the test
        // output.
        captureStderr([&] { EXPECT_TRUE(graph.factorizeVertexLabel(c.labels, index, labelDst)); });
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(labelDst, c.labelDst);
    }
}

TEST(FactorizeVertexLabel, PrintsAndFails) {
    IFS_Graph graph(4, false, 0);
    addPath(graph, 4);
    std::vector<int> index, labelDst;
    const std::string ok = captureStderr([&] {
        EXPECT_TRUE(graph.factorizeVertexLabel({5, 5, 6, 5}, index, labelDst));
    });
    EXPECT_EQ(ok, "IFS_Graph::factorizeVertexLabel { nVsrc          = 4\n"
                  " v_label.size() = 4\n dimLabel       = 1\n}");
    // Three labels cannot cover four vertices: the printed dimension is 0 and the call returns
    // false, with the text ending after that line.
    const std::string tooFew = captureStderr([&] {
        EXPECT_FALSE(graph.factorizeVertexLabel({5, 5, 6}, index, labelDst));
    });
    EXPECT_EQ(tooFew, "IFS_Graph::factorizeVertexLabel { nVsrc          = 4\n"
                      " v_label.size() = 3\n dimLabel       = 0\n");
    IFS_Graph empty(0, false, 0);
    captureStderr([&] { EXPECT_FALSE(empty.factorizeVertexLabel({1}, index, labelDst)); });
}
