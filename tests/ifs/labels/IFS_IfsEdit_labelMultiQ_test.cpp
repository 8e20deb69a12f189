// Tests of quantised face and vertex labels.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using labeltest::captureStderr;
using labeltest::dumpErrors;
using labeltest::makeRecord;

namespace {

const char* const kOpening = "IFS_IfsEdit::labelFacesMultiQ {\n";

// Three flat triangles facing +z, -z and along (-1, -1, -1).
void makeThreeFacings(IFS_Ifs& ifs) {
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
               {0, 1, 2, -1, 0, 2, 1, -1, 3, 5, 4, -1});
}

} // namespace

TEST(LabelFacesMultiQ, NothingToQuantize) {
    IFS_Ifs ifs;
    makeThreeFacings(ifs);
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels = {4};
    const std::string text =
        captureStderr([&] { EXPECT_FALSE(edit.labelFacesMultiQ(0, 0, 0, 1, labels)); });
    EXPECT_EQ(text,
              std::string(kOpening) + "  bitsPerX=0\n  bitsPerY=0\n  bitsPerZ=0\n  bitsPerN=1\n");
    EXPECT_EQ(labels, std::vector<int>{4});
    EXPECT_FALSE(edit.labelVerticesMultiQ(-1, 0, 0, -5, labels));
    EXPECT_EQ(labels, std::vector<int>{4});
}

TEST(LabelFacesMultiQ, OctantLabelsReplaceNormals) {
    IFS_Ifs ifs;
    makeThreeFacings(ifs);
    ifs.getNormal().assign(18, 0.5f); // per vertex: replaced by face normals
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    const std::string text =
        captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(0, 0, 0, 3, labels)); });
    EXPECT_EQ(text, std::string(kOpening) +
                        "  bitsPerX=0\n  bitsPerY=0\n  bitsPerZ=0\n  bitsPerN=3\ndimLabel=1\n"
                        "  qn[   0] =    0\n  qn[   1] =    1\n  qn[   2] =    7\n}\n");
    EXPECT_EQ(labels, (std::vector<int>{0, 1, 7}));
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(ifs.getNumberOfNormals(), 3);
    EXPECT_EQ(dumpErrors(ifs), "");
}

TEST(LabelFacesMultiQ, IndexedFaceNormalsAreUnrolled) {
    IFS_Ifs ifs;
    makeThreeFacings(ifs);
    ifs.getNormal() = {0, 0, -1, 0, 0, 1};
    ifs.getNormalIndex() = {1, 0, 5}; // 5 names no normal: that face gets a zero normal
    ifs.setNormalPerVertex(false);
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(0, 0, 0, 5, labels)); });
    EXPECT_EQ(labels, (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 0, -1, 0, 0, 0}));
    EXPECT_TRUE(ifs.getNormalIndex().empty());
    EXPECT_EQ(dumpErrors(ifs), "");
}

TEST(LabelFacesMultiQ, PositionComponents) {
    IFS_Ifs ifs;
    // Face centroids (0, 0, 0), (1.5, 0, 0.75) and (3, 0, 3): with 4 bits the cells are
    // 3.1875 / 16 wide, from -0.09375.
    makeRecord(ifs, {-1,    0,    0, 1,     0, 0, 0, 0, 0, 0.5f, 0, 0.75f, 2.5f, 0,
                     0.75f, 1.5f, 0, 0.75f, 2, 0, 3, 4, 0, 3,    3, 0,     3},
               {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1});
    const std::vector<float> normalsBefore = ifs.getNormal();
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    const std::string text =
        captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(4, 0, 2, 0, labels)); });
    EXPECT_NE(text.find("dimLabel=2\n}\n"), std::string::npos);
    // X keeps its cell; Z keeps all 4 bits of its cell, scaled by 2^(4 - 2).
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 8, 16, 15, 60}));
    EXPECT_EQ(ifs.getNormal(), normalsBefore);

    std::vector<int> both;
    captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(4, 0, 2, 2, both)); });
    ASSERT_EQ(both.size(), 9u); // X, Z and the normal octant per face
    EXPECT_EQ(both[3], 8);
    EXPECT_EQ(both[4], 16);
}

// An empty face has no centroid: it keeps zeros, and every other face gets the cell it
// gets without it, wherever the empty face stands.
TEST(LabelFacesMultiQ, EmptyFaceKeepsZeros) {
    const std::vector<float> coord = {-1,    0,    0, 1,     0, 0, 0, 0, 0, 0.5f, 0, 0.75f, 2.5f, 0,
                                      0.75f, 1.5f, 0, 0.75f, 2, 0, 3, 4, 0, 3,    3, 0,     3};
    struct Case {
        const char* name;
        std::vector<int> coordIndex;
        std::vector<int> labels;
    };
    const Case cases[] = {
        {"first", {-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1}, {0, 0, 0, 0, 8, 16, 15, 60}},
        {"between", {0, 1, 2, -1, 3, 4, 5, -1, -1, 6, 7, 8, -1}, {0, 0, 8, 16, 0, 0, 15, 60}},
        {"last", {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, -1}, {0, 0, 8, 16, 15, 60, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        makeRecord(ifs, coord, c.coordIndex);
        IFS_IfsEdit edit(ifs);
        std::vector<int> labels;
        captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(4, 0, 2, 0, labels)); });
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(LabelFacesMultiQ, FacesBeyondCoordinatesGiveZeros) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 5, -1});
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    captureStderr([&] { EXPECT_TRUE(edit.labelFacesMultiQ(4, 4, 4, 5, labels)); });
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 0, 0}));
    std::vector<int> vertexLabels;
    EXPECT_TRUE(edit.labelVerticesMultiQ(0, 0, 0, 5, vertexLabels));
    EXPECT_EQ(vertexLabels, (std::vector<int>{0, 0, 0}));
}

TEST(LabelVerticesMultiQ, GridAndVertexNormals) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 2, 1, -1});
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    const std::string text =
        captureStderr([&] { EXPECT_TRUE(edit.labelVerticesMultiQ(2, 0, 0, 0, labels)); });
    EXPECT_EQ(text, ""); // the vertex operation does not trace
    EXPECT_EQ(labels, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::NONE);

    // Without normals the vertex normals are computed and left per vertex.
    EXPECT_TRUE(edit.labelVerticesMultiQ(0, 0, 0, 3, labels));
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 0})); // all face +z
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(dumpErrors(ifs), "");

    // Normals already per vertex are used as they are.
    ifs.getNormal() = {0, 0, -1, 1, 0, 0, -1, -1, -1};
    EXPECT_TRUE(edit.labelVerticesMultiQ(0, 0, 0, 5, labels));
    EXPECT_EQ(labels, (std::vector<int>{4, 2, 29}));
}

TEST(LabelVerticesMultiQ, UnusedVerticesGetZeroNormals) {
    IFS_Ifs ifs;
    labeltest::makeGrid(ifs, 1);
    ifs.getCoord().insert(ifs.getCoord().end(), {5, 5, 5}); // a fifth vertex no face uses
    IFS_IfsEdit edit(ifs);
    edit.getMesh().rebuild(); // the rebuilt mesh counts only the 4 vertices faces use
    ASSERT_EQ(edit.getMesh().getNumberOfVertices(), 4);
    std::vector<int> labels;
    EXPECT_TRUE(edit.labelVerticesMultiQ(1, 1, 1, 3, labels));
    EXPECT_EQ(labels.size(), 20u);
    EXPECT_EQ(ifs.getNumberOfNormals(), 5);
    EXPECT_EQ(dumpErrors(ifs), "");
}

TEST(LabelFacesMultiQ, QuietContextGivesTheSameLabelsSilently) {
    IFS_Ifs loud, quiet;
    makeThreeFacings(loud);
    makeThreeFacings(quiet);
    IFS_IfsEdit loudEdit(loud), quietEdit(quiet);
    EXPECT_FALSE(loudEdit.getQuietLabels());
    quietEdit.setQuietLabels(true);
    std::vector<int> loudLabels, quietLabels;
    const std::string loudText =
        captureStderr([&] { EXPECT_TRUE(loudEdit.labelFacesMultiQ(0, 0, 0, 3, loudLabels)); });
    const std::string quietText =
        captureStderr([&] { EXPECT_TRUE(quietEdit.labelFacesMultiQ(0, 0, 0, 3, quietLabels)); });
    EXPECT_NE(loudText.find("qn[   2]"), std::string::npos);
    EXPECT_EQ(quietText, "");
    EXPECT_EQ(quietLabels, loudLabels);
    // The label indexing of the clustering, which prints whatever the switch, is quiet too.
    std::vector<int> vertexLabels(quiet.getNumberOfVertices(), 0);
    const std::string clustering =
        captureStderr([&] { EXPECT_TRUE(quietEdit.simplifyVertexLabel(vertexLabels, 0)); });
    EXPECT_EQ(clustering, "");
}
