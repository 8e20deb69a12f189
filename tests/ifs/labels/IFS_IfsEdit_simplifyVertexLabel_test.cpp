// Tests of simplification by vertex-label clustering.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using labeltest::captureStderr;
using labeltest::dumpErrors;
using labeltest::makeRecord;

namespace {

// Sets the library's debug switch for one scope.
struct DebugLevel {
    // The initialiser reads the old level before the body overwrites it. The switch is static, so
    // the change reaches every record in the process until the destructor runs.
    explicit DebugLevel(int level) : saved(IFS_Ifs::debugLevel) { IFS_Ifs::debugLevel = level; }
    // Restores the level on any exit from the scope, so later tests don't inherit the tracing.
    ~DebugLevel() { IFS_Ifs::debugLevel = saved; }
    int saved;
};

// Runs the clustering with its stderr output swallowed, because the label indexing prints even at
// debug level 0. The flag closest chooses between cluster means (0) and the values of the vertex
// nearest the mean (1).
bool simplify(IFS_IfsEdit& edit, const std::vector<int>& labels, unsigned char closest) {
    bool result = false;
    // The lambda writes to result by reference, since captureStderr hands back the text and not
    // the outcome.
    captureStderr([&] { result = edit.simplifyVertexLabel(labels, closest); });
    return result;
}

} // namespace

// Vertices with equal labels merge into one, and each face is rewritten over the merged vertices.
// Corners that repeat a cluster are removed or split the face, and what has fewer than three
// distinct corners disappears.
TEST(SimplifyVertexLabel, FacesOverClusters) {
    struct Case {
        const char* name;
        std::vector<float> coord;
        std::vector<int> faces, labels;
        std::vector<int> result;
        int nVertices;
    };
    const std::vector<float> hexagon = {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 2, 0, -1, 1, 0};
    // In the hexagon case labels {1, 2, 3, 1, 4, 5} map the corners to 0 1 2 0 3 4. Cluster 0
    // occurs twice, so the loop is cut there into 0 1 2 and 0 3 4. The two-value case has 12
    // labels for 6 vertices, so each vertex is identified by a pair, and the pairs form the same
    // five clusters.
    const Case kCases[] = {
        {"distinct labels change nothing",
         {0, 0, 0, 1, 0, 0, 0, 1, 0},
         {0, 1, 2, -1},
         {3, 2, 1},
         {0, 1, 2, -1},
         3},
        {"a quadrilateral with one repeated cluster becomes a triangle",
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0},
         {0, 1, 2, 3, -1},
         {10, 20, 30, 30},
         {2, 0, 1, -1},
         3},
        {"a cluster met twice cuts a face in two",
         hexagon,
         {0, 1, 2, 3, 4, 5, -1},
         {1, 2, 3, 1, 4, 5},
         {0, 1, 2, -1, 0, 3, 4, -1},
         5},
        {"two-value labels",
         hexagon,
         {0, 1, 2, 3, 4, 5, -1},
         {1, 1, 2, 2, 3, 3, 1, 1, 4, 4, 5, 5},
         {0, 1, 2, -1, 0, 3, 4, -1},
         5},
        {"all faces collapse: no faces remain",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
         {0, 1, 2, -1, 2, 1, 3, -1},
         {0, 1, 1, 2},
         {},
         3},
        {"an empty face and a degenerate one disappear",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
         {0, 1, 2, -1, -1, 0, 3, -1, 0, 1, 3, -1},
         {0, 1, 2, 0},
         {0, 1, 2, -1},
         3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        makeRecord(ifs, c.coord, c.faces);
        IFS_IfsEdit edit(ifs);
        EXPECT_TRUE(simplify(edit, c.labels, 0));
        EXPECT_EQ(ifs.getCoordIndex(), c.result);
        // Counts clusters, not corners in use: when all faces collapse, three vertices still
        // remain.
        EXPECT_EQ(ifs.getNumberOfVertices(), c.nVertices);
        // The mesh held by the edit must follow the new faces, not keep the old ones.
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
        EXPECT_EQ(dumpErrors(ifs), "");
    }
}

// Vertices 2 and 3 share label 3 and merge, the other two stay alone. Both modes run on the same
// input to show which properties are averaged and which are copied.
TEST(SimplifyVertexLabel, MeanOrClosestAndProperties) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 1, 1, 0, 3, 1, 0}, {0, 1, 2, 3, -1});
    ifs.getNormal() = {0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0};
    ifs.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    ifs.getTexCoord() = {0, 0, 1, 0, 1, 1, 0, 1};
    IFS_Ifs copy;
    // Copied before the first edit, which changes its record in place.
    copy = ifs;
    {
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(simplify(edit, {1, 2, 3, 3}, 0));
        // The merged position is the mean of (1, 1, 0) and (3, 1, 0), which is (2, 1, 0). Colours
        // and texture coordinates are averaged alike: (0, 0, 1) and (1, 1, 1) give (0.5, 0.5, 1).
        EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 1, 0}));
        const float h = 0.70710677f; // the mean of (1,0,0) and (0,1,0), made unit length
        EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 0, 1, h, h, 0}));
        EXPECT_EQ(ifs.getColor(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1}));
        EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 0, 1, 0, 0.5f, 1}));
        EXPECT_EQ(dumpErrors(ifs), "");
    }
    {
        IFS_IfsEdit edit(copy);
        ASSERT_TRUE(simplify(edit, {1, 2, 3, 3}, 1));
        // Vertices 2 and 3 are equally near their mean; the heap yields 3 first, so its
        // values are copied exactly. Normals still average.
        EXPECT_EQ(copy.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 3, 1, 0}));
        EXPECT_EQ(copy.getColor(), (std::vector<float>{1, 0, 0, 0, 1, 0, 1, 1, 1}));
        EXPECT_EQ(copy.getTexCoord(), (std::vector<float>{0, 0, 1, 0, 0, 1}));
        EXPECT_EQ(copy.getNumberOfNormals(), 3);
    }
}

// Values bound to faces or corners have no single owner among the merged vertices, so they are
// dropped while the clustering itself still succeeds.
TEST(SimplifyVertexLabel, DropsPropertiesNotPerVertex) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1});
    // One colour for the single face, then normals and texture coordinates indexed per corner:
    // none of the three is per vertex.
    ifs.getColor() = {1, 0, 0};
    ifs.setColorPerVertex(false);
    ifs.getNormal() = {0, 0, 1};
    ifs.getNormalIndex() = {0, 0, 0, 0, -1};
    ifs.getTexCoord() = {0, 0};
    ifs.getTexCoordIndex() = {0, 0, 0, 0, -1};
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(simplify(edit, {1, 1, 2, 3}, 0));
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::NONE);
    // Labels {1, 1, 2, 3} send the corners to 0 0 1 2, and the repeated 0 is removed.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(dumpErrors(ifs), "");
}

// Each case has one fault that must be found before anything is written: 3 labels for 4 vertices,
// corner index 7 among 4 vertices, or 2 colours for 4 vertices.
TEST(SimplifyVertexLabel, FailsWithRecordUnchanged) {
    struct Case {
        const char* name;
        std::vector<int> faces, labels;
        std::vector<float> color;
    };
    const Case kCases[] = {
        {"fewer labels than vertices", {0, 1, 2, -1}, {1, 1, 2}, {}},
        {"a corner names no vertex", {0, 1, 7, -1}, {1, 1, 2, 2}, {}},
        {"per-vertex colours too few", {0, 1, 2, -1}, {1, 1, 2, 2}, {1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        makeRecord(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, c.faces);
        ifs.getColor() = c.color;
        IFS_IfsEdit edit(ifs);
        EXPECT_FALSE(simplify(edit, c.labels, 0));
        EXPECT_EQ(ifs.getNumberOfVertices(), 4);
        EXPECT_EQ(ifs.getCoordIndex(), c.faces);
    }
    // A record with no vertices is refused as well, even though a label is given.
    IFS_Ifs empty;
    IFS_IfsEdit edit(empty);
    EXPECT_FALSE(simplify(edit, {1}, 0));
}

TEST(SimplifyVertexLabel, TracesAtDebugLevel) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1});
    IFS_IfsEdit edit(ifs);
    const std::vector<int> labels = {10, 20, 30, 30};
    std::string text;
    {
        // Declared inside the block so that the level is back to its old value before the quiet
        // run below.
        const DebugLevel debug(1);
        text = captureStderr([&] { EXPECT_TRUE(edit.simplifyVertexLabel(labels, 0)); });
    }
    // The whole trace is compared, so a change in wording or spacing fails here. Labels {10, 20,
    // 30, 30} give 3 clusters from 4 vertices, the face maps to 0 1 2 2, and the repeated 2 leaves
    // the triangle 2 0 1.
    EXPECT_EQ(text, "IFS_IfsEdit::simplifyVertexLabel {\n0\n"
                    "IFS_Vector::indexLabel {\nnVsrc    = 4\ndimLabel = 1\n0\n1\n2\n"
                    "v_partStart.size()-1 = 3\nindx.size() = 4\nnVdst    = 3\n}\n"
                    "1\nclustering coord PER_VERTEX\nnCoord    = 4\nnCoordNew = 3\n5\n6\n"
                    "applying clustering map to faces {\n"
                    "face[     0] =      0      1      2      3     -1\n"
                    "    maps to  =      0      1      2      2     -1\n"
                    "}\n"
                    "newCoordIndex = {\n     2\n     0\n     1\n    -1\n}\n"
                    "}\n");
    // Without the switch only the indexing prints.
    IFS_Ifs quiet;
    makeRecord(quiet, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1});
    IFS_IfsEdit quietEdit(quiet);
    const std::string indexOnly =
        captureStderr([&] { EXPECT_TRUE(quietEdit.simplifyVertexLabel(labels, 0)); });
    // rfind with start position 0 can match at the beginning alone, so this tests for a prefix: no
    // clustering trace comes before the indexing.
    EXPECT_EQ(indexOnly.rfind("IFS_Vector::indexLabel {\n", 0), 0u);
}

// A labelled grid clusters, colours and stays consistent end to end.
TEST(SimplifyVertexLabel, LabelSimplifyAndColour) {
    IFS_Ifs ifs;
    labeltest::makeGrid(ifs, 8);
    IFS_IfsEdit edit(ifs);
    std::vector<int> vertexLabels;
    // Two bits give four cells along an axis. The grid is flat, so the third axis adds no further
    // cells and 4 * 4 clusters remain.
    ASSERT_TRUE(edit.labelVerticesMultiQ(2, 2, 2, 0, vertexLabels));
    ASSERT_TRUE(simplify(edit, vertexLabels, 0));
    EXPECT_EQ(ifs.getNumberOfVertices(), 16); // 4 × 4 cells in the plane
    EXPECT_GT(ifs.getNumberOfFaces(), 0);
    EXPECT_LT(ifs.getNumberOfFaces(), 128);
    EXPECT_EQ(dumpErrors(ifs), "");
    std::vector<int> faceLabels;
    captureStderr([&] { ASSERT_TRUE(edit.labelFacesMultiQ(1, 1, 0, 0, faceLabels)); });
    std::vector<int> firstComponent;
    // Each face has two labels, X then Y, but colouring takes one per face. X + 2 * Y joins them
    // without clashes: (1, 0) gives 1, (0, 1) gives 2 and (1, 1) gives 3.
    for (size_t i = 0; i < faceLabels.size(); i += 2)
        firstComponent.push_back(faceLabels[i] + 2 * faceLabels[i + 1]);
    ASSERT_TRUE(edit.colorFacesByLabel(firstComponent));
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(dumpErrors(ifs), "");
}
