// Tests of the colour ramp and of colouring faces by label.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using labeltest::dumpErrors;
using labeltest::makeRecord;

// Checks the ramp on its own, then the colouring that binds ramp entries to faces. The ramp
// replaces its output vector with three floats per colour and leaves it empty below two colours.
// Colouring turns each face label into an index into such a ramp, which is why its cases expect at
// least two colours. Refused labels must leave the record's colours and binding as they were.
TEST(ColorRamp, KeyColoursAndBlends) {
    struct Case {
        int n;
        std::vector<float> colors;
    };
    // Blends are linear between neighbouring key colours. For n = 8, green sits at index 4 and
    // blue at 7, so index 5 is one third of the way: green 0.75 * 2/3 = 0.5 and blue 1/3.
    const Case kCases[] = {
        {-1, {}},
        {0, {}},
        {1, {}},
        {2, {0, 0.75f, 0, 0, 0, 1}},
        {3, {1, 0, 0, 0, 0.75f, 0, 0, 0, 1}},
        {4, {1, 1, 0, 1, 0, 0, 0, 0.75f, 0, 0, 0, 1}},
        {5, {1, 1, 0, 1, 0, 0, 0, 0.75f, 0, 0, 0.375f, 0.5f, 0, 0, 1}},
        // k1 = 2, k2 = 4: yellow, blend, red, blend, green, blends, blue.
        {8, {1, 1,     0, 1, 0.5f, 0,        1, 0,     0,        0.5f, 0.375f, 0,
             0, 0.75f, 0, 0, 0.5f, 1 / 3.0f, 0, 0.25f, 2 / 3.0f, 0,    0,      1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.n);
        // The stale 7 must vanish, also when the ramp is empty.
        std::vector<float> colors = {7};
        makeColorRamp(c.n, colors);
        // Stops before the loop could index past the shorter vector.
        ASSERT_EQ(colors.size(), c.colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            EXPECT_FLOAT_EQ(colors[i], c.colors[i]) << i;
    }
}

// The smallest label is subtracted when it is negative: {-2, 0, 1} becomes {0, 2, 3}. The colour
// count is the largest resulting index plus one, here 4, but at least 2.
TEST(ColorFacesByLabel, BindsRampPerFace) {
    struct Case {
        const char* name;
        std::vector<int> labels;
        std::vector<int> colorIndex;
        int nColors;
    };
    // Three faces over four vertices.
    const Case kCases[] = {
        {"negative labels shift to 0", {-2, 0, 1}, {0, 2, 3}, 4},
        {"non-negative labels are kept", {5, 7, 5}, {5, 7, 5}, 8},
        {"a single label 0 still gets a colour", {0, 0, 0}, {0, 0, 0}, 2},
        {"a single negative label", {-4, -4, -4}, {0, 0, 0}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        makeRecord(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
                   {0, 1, 2, -1, 1, 3, 2, -1, 0, 1, 3, -1});
        ifs.getColor() = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // per-vertex colours go
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(edit.colorFacesByLabel(c.labels));
        EXPECT_EQ(ifs.getColorIndex(), c.colorIndex);
        EXPECT_EQ(ifs.getNumberOfColors(), c.nColors);
        EXPECT_FALSE(ifs.getColorPerVertex());
        EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::PER_FACE);
        EXPECT_EQ(dumpErrors(ifs), "");
    }
}

TEST(ColorFacesByLabel, WrongSizeOrNoFaces) {
    IFS_Ifs ifs;
    makeRecord(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    ifs.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    IFS_IfsEdit edit(ifs);
    // The record has one face, so neither zero nor two labels fit it.
    for (const std::vector<int>& labels : {std::vector<int>{}, std::vector<int>{1, 2}}) {
        EXPECT_FALSE(edit.colorFacesByLabel(labels));
        EXPECT_EQ(ifs.getColor().size(), 9u);
        EXPECT_TRUE(ifs.getColorPerVertex());
    }
    // Labels far apart would need a ramp too large to index.
    EXPECT_FALSE(edit.colorFacesByLabel({2000000000}));

    IFS_Ifs bare;
    makeRecord(bare, {0, 0, 0}, {});
    bare.getColor() = {1, 0, 0};
    IFS_IfsEdit bareEdit(bare);
    // No labels for no faces is a matching count, so the call succeeds and removes the leftover
    // vertex colour.
    EXPECT_TRUE(bareEdit.colorFacesByLabel({}));
    EXPECT_TRUE(bare.getColor().empty());
    EXPECT_TRUE(bare.getColorIndex().empty());
    EXPECT_EQ(bare.getColorBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(dumpErrors(bare), "");
}
