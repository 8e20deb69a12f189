// Tests of the grid quantizer: boxes, the worked one-axis example, failures, errors.
#include "ifs/labels/IFS_GridQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(GridQuantizer, BoundingBox) {
    IFS_GridQuantizer q(3, 4);
    // Ten values make three points of three coordinates; the 7 left over is ignored.
    q.setBoundingBox({1, 2, 3, -1, 5, 3, 0, 0, 4, 7});
    EXPECT_EQ(q.getMin(), (std::vector<float>{-1, 0, 3}));
    EXPECT_EQ(q.getSize(), (std::vector<float>{2, 5, 1}));
    EXPECT_EQ(q.getMaxSize(), 5.0f);
    // The one added point raises the y extent to 9 and lowers the z minimum to -1; x already
    // covers it.
    q.extendBoundingBox(1, std::vector<float>{0, 9, -1}.data());
    EXPECT_EQ(q.getMin(), (std::vector<float>{-1, 0, -1}));
    EXPECT_EQ(q.getSize(), (std::vector<float>{2, 9, 5}));
    q.setBoundingBox({1, 2}); // fewer values than one point: nothing changes
    EXPECT_EQ(q.getMin(), (std::vector<float>{-1, 0, -1}));
}

// Two bits give 4 cells. The extent 2 is widened by 0.25 at each end to 2.5, hence the cell width
// 0.625. Value 1 lies 1.25 from the start, which is cell 2, and dequantizing returns a cell's
// lower edge. The errors are relative to the widened extent E.
TEST(GridQuantizer, QuantizesOneAxisExample) {
    IFS_GridQuantizer q(1, 2);
    const std::vector<float> points = {0, 1, 2};
    q.setBoundingBox(points);
    std::vector<int> labels;
    ASSERT_TRUE(q.quantize(points, labels));
    EXPECT_EQ(labels, (std::vector<int>{0, 2, 3}));
    // Cells are 0.625 wide from -0.25: reconstructions -0.25, 1.0, 1.625.
    const float E = 2.5f;
    EXPECT_NEAR(q.getMaxError(), 0.375f / E, 1e-6f);
    EXPECT_NEAR(q.getMeanError(), (0.25f + 0.0f + 0.375f) / 3 / E, 1e-6f);
    std::vector<float> back;
    ASSERT_TRUE(q.dequantize(labels, back));
    EXPECT_EQ(back, (std::vector<float>{-0.25f, 1.0f, 1.625f}));
}

// Labels are resized to the number of points and zeroed, so entries from the failing point on stay
// 0: in {1, 9, 0} the 1 gets label 2 before 9 stops the pass.
TEST(GridQuantizer, QuantizeFailures) {
    struct Case {
        const char* name;
        int dimension, bits;
        std::vector<float> box, points;
        std::vector<int> labels;
        bool dequantizes;
    };
    const Case kCases[] = {
        {"empty box", 1, 2, {3, 3}, {3}, {0}, false},
        {"no bits", 1, 0, {0, 1}, {0, 1}, {0, 0}, false},
        {"too many bits", 1, 31, {0, 1}, {0, 1}, {0, 0}, false},
        {"point outside stops the pass", 1, 2, {0, 2}, {1, 9, 0}, {2, 0, 0}, true},
        {"not a number stops the pass", 1, 2, {0, 2}, {NAN, 1}, {0, 0}, true},
        {"dimension 0", 0, 2, {0, 2}, {0, 2}, {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_GridQuantizer q(c.dimension, c.bits);
        q.setBoundingBox(c.box);
        std::vector<int> labels = {5, 5, 5, 5};
        EXPECT_FALSE(q.quantize(c.points, labels));
        EXPECT_EQ(labels, c.labels);
        std::vector<float> back;
        // Dequantizing depends on the box, bits and dimension, so it still works after a pass
        // stopped by a bad point.
        EXPECT_EQ(q.dequantize({0}, back), c.dequantizes);
    }
}

TEST(GridQuantizer, LargestExtentSetsCellSize) {
    IFS_GridQuantizer q(2, 3);
    const std::vector<float> points = {0, 0, 8, 1};
    q.setBoundingBox(points);
    std::vector<int> labels;
    // The longer extent 8 is widened to 9 and split into 8 cells. For x = 8, 8.5 / 1.125 is about
    // 7.6, giving cell 7; for y = 1, 1.5 / 1.125 is about 1.3.
    ASSERT_TRUE(q.quantize(points, labels));
    // Both axes use cells of 9/8 starting at -0.5: y = 1 lands in cell 1, not cell 7.
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 7, 1}));
}
