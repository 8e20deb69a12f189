// Moving the mesh, merging coincident vertices, colour labels and cutting along them.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using edittest::consistencyErrors;

// The size check must come first because the loop indexes both vectors by the length of actual.
// ASSERT_EQ returns from this helper only, so the calling test carries on after a mismatch. Values
// are compared within 1e-6 since the sine and cosine of 90 degrees are not exact in floating
// point.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "at " << i;
}

// Normals are directions, so a shift must leave them alone. Exact comparison works here because
// sums of small whole numbers have no rounding in float.
TEST(Transforms, TranslateMovesOnlyCoordinates) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {0, 0, 0, 1, 1, 1}, {});
    ifs.getNormal() = {0, 0, 1, 0, 1, 0};
    IFS_IfsEdit edit(ifs);
    const float t[3] = {1, 2, 3};
    edit.translate(t);
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{1, 2, 3, 2, 3, 4}));
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 1, 0}));
}

struct RotateCase {
    std::string name;
    // A pointer to member lets one loop drive all three axes; the test calls it as
    // (edit.*c.rotate)(degrees).
    void (IFS_IfsEdit::*rotate)(float);
    float degrees;
    std::vector<float> after; // of (1, 0, 0), (0, 1, 0), (0, 0, 1)
};

// Clockwise means as seen looking from the positive end of the axis towards the origin: z by 90
// takes (1, 0, 0) to (0, -1, 0). The -90 row takes it to (0, 1, 0) instead, so a swapped sign
// fails in both directions.
const RotateCase kRotateCases[] = {
    {"x by 90", &IFS_IfsEdit::rotateX, 90, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
    {"y by 90", &IFS_IfsEdit::rotateY, 90, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
    {"z by 90", &IFS_IfsEdit::rotateZ, 90, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    {"z by -90", &IFS_IfsEdit::rotateZ, -90, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
};

TEST(Transforms, RotatesCoordinatesAndNormalsClockwise) {
    const std::vector<float> axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const RotateCase& c : kRotateCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, axes, {0, 1, 2, -1});
        ifs.setNormalPerVertex(false); // normals turn whatever their binding
        // The three unit axes serve as coordinates and as normals, so a single expected list
        // checks that both get the same rotation.
        ifs.getNormal() = axes;
        IFS_IfsEdit edit(ifs);
        (edit.*c.rotate)(c.degrees);
        expectNear(ifs.getCoord(), c.after);
        expectNear(ifs.getNormal(), c.after);
    }
}

// Two half turns add up to 360 degrees. The tolerance is 1e-5, wider than in expectNear, because
// floats near 5 are about 5e-7 apart and the rounding of both turns adds up.
TEST(Transforms, HalfTurnTwiceGivesTheCoordinatesBack) {
    IFS_Ifs ifs;
    const std::vector<float> coord = {1, 2, 3, -4, 5, 0.5f};
    edittest::setMesh(ifs, coord, {});
    IFS_IfsEdit edit(ifs);
    edit.rotateY(180);
    edit.rotateY(180);
    for (size_t i = 0; i < coord.size(); ++i)
        EXPECT_NEAR(ifs.getCoord()[i], coord[i], 1e-5);
}

TEST(MergeCoincidentVertices, JoinsEqualCornersInCoordinateOrder) {
    // Two triangles stored apart whose corners meet along one edge, plus an unused
    // vertex at the end.
    IFS_Ifs ifs;
    // Old vertices 1 and 3 both lie at (0, 0, 0), and 0 and 4 at (1, 1, 0). Sorted by x, then y,
    // then z, the new numbers are 0 for {1, 3}, 1 for {5}, 2 for {2} and 3 for {0, 4}. Vertex 6 is
    // used by no face and disappears.
    edittest::setMesh(ifs, {1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 9, 9, 9},
                      {0, 1, 2, -1, 3, 4, 5, -1});
    // PER_VERTEX colours: the merged vertices get the mean of their old ones.
    ifs.getColor() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 5, 5, 5};
    IFS_IfsEdit edit(ifs);
    edit.mergeCoincidentVertices();
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{3, 0, 2, -1, 0, 3, 1, -1}));
    // New vertex 0 averages (1, 0, 0) and (0, 0, 1) to (0.5, 0, 0.5); new vertex 3 averages (0, 0,
    // 0) and (0, 2, 0) to (0, 1, 0).
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{0.5f, 0, 0.5f, 3, 0, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(edit.getMesh().getNumberOfVertices(), 4);
    // The triangles are now 3 0 2 and 0 3 1, which share the edge 0-3 and run it in opposite
    // directions.
    EXPECT_EQ(edit.getMesh().getNumberOfRegularEdges(), 1);
    EXPECT_TRUE(consistencyErrors(ifs).empty());
}

TEST(MergeCoincidentVertices, AveragesNormalsToUnitLength) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 3, -1, 1, 3, 2, -1});
    ifs.getNormal() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    ifs.getTexCoord() = {0, 0, 1, 1, 2, 2, 3, 3};
    IFS_IfsEdit edit(ifs);
    edit.mergeCoincidentVertices();
    const float h = std::sqrt(0.5f);
    // The mean of (1, 0, 0) and (0, 1, 0) is (0.5, 0.5, 0), scaled to length 1 as (h, h, 0).
    // Texture coordinates get the plain mean, and old vertex 3 comes before old vertex 2 because
    // (0, 1, 0) sorts before (1, 0, 0).
    expectNear(ifs.getNormal(), {h, h, 0, 0, 0, 1, 0, 0, 1});
    EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0.5f, 0.5f, 3, 3, 2, 2}));
}

struct LabelCase {
    std::string name;
    bool perVertex;
    std::vector<float> color;
    int channel;
    bool result;
    std::vector<int> labels;
};

const LabelCase kLabelCases[] = {
    {"per face, green", false, {0.2f, 0.7f, 0.5f, 0, 0.4f, 3.6f}, 1, true, {1, 0}},
    {"per face, channel clamped to blue",
     false,
     {0.2f, 0.7f, 0.5f, 0, 0.4f, 3.6f},
     7,
     true,
     {1, 4}},
    {"per face, channel clamped to red",
     false,
     {0.2f, 0.7f, 0.5f, 2.5f, 0.4f, 3.6f},
     -3,
     true,
     {0, 3}},
    {"per face, missing colour", false, {0.2f, 0.7f, 0.5f}, 0, false, {}},
    {"per face, colour past any label", false, {0.2f, 0.7f, 0.5f, 1e30f, 0, 0}, 0, false, {}},
    {"per vertex, most frequent of the face",
     true,
     {1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0},
     0,
     true,
     {2, 2}},
    {"per vertex, missing colour", true, {1, 0, 0, 2, 0, 0, 2, 0, 0}, 0, false, {}},
    {"no colours", true, {}, 0, false, {}},
};

TEST(FaceColorLabels, ReadsOneChannel) {
    for (const LabelCase& c : kLabelCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, edittest::numberedCoord(4), {0, 1, 2, -1, 1, 3, 2, -1});
        ifs.setColorPerVertex(c.perVertex);
        ifs.getColor() = c.color;
        IFS_IfsEdit edit(ifs);
        // The stale 77 shows that old contents are replaced on success and that the list comes
        // back empty on failure.
        std::vector<int> labels = {77};
        EXPECT_EQ(edit.getFaceColorLabels(c.channel, labels), c.result);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(CutLabelBoundaries, CutsWhereLabelsChange) {
    // A strip of four triangles over vertices 0..5; faces 0, 1 are labelled 0 and faces
    // 2, 3 labelled 1, so the edge 2-3 between faces 1 and 2 is cut.
    IFS_Ifs ifs;
    edittest::setMesh(ifs, edittest::numberedCoord(6),
                      {0, 1, 2, -1, 2, 1, 3, -1, 2, 3, 4, -1, 4, 3, 5, -1});
    ifs.setColorPerVertex(false);
    ifs.getColor() = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    IFS_IfsEdit edit(ifs);
    // One label per face is required, so three labels for four faces are refused. The cut below
    // expects to start from the untouched strip.
    EXPECT_FALSE(edit.cutLabelBoundaries({0, 1, 1}));
    std::vector<int> labels;
    ASSERT_TRUE(edit.getFaceColorLabels(0, labels));
    ASSERT_TRUE(edit.cutLabelBoundaries(labels));
    EXPECT_EQ(ifs.getCoordIndex(),
              (std::vector<int>{0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1, 6, 5, 7, -1}));
    // Vertices 2 and 3 are duplicated for the second half, which uses the copies as 4 and 5; the
    // old 4 and 5 move up to 6 and 7.
    EXPECT_EQ(edittest::xOf(ifs.getCoord()), (std::vector<float>{0, 1, 2, 3, 2, 3, 4, 5}));
    EXPECT_EQ(edit.getMesh().getNumberOfConnectedComponents(), 2);
    EXPECT_TRUE(consistencyErrors(ifs).empty());

    // With no faces, a list of two labels is again a wrong count.
    IFS_Ifs empty;
    IFS_IfsEdit none(empty);
    EXPECT_FALSE(none.cutLabelBoundaries({1, 2}));
}

} // namespace
