// Tests of the octahedral normal quantizer: worked labels, decoding, coverage, errors.
#include "ifs/labels/IFS_NormalQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

// Checks how requested bits become a subdivision level, and how normals become labels and back.
// The level fixes the label layout: each of the 8 octants holds 4^level triangles, and the octant
// times that count plus the triangle gives the label. Encoding finds the triangle, decoding
// returns the unit vector through its centroid, and quantize also records the errors between the
// two.
TEST(NormalQuantizer, LevelAndWidthFromBits) {
    struct Case {
        int requested, level, bits;
    };
    // The levels match (requested - 3) / 2 truncated towards zero and capped at 14, so 2 gives 0
    // but 1 gives -1. The width is 3 + 2 * level, and at least 3.
    const Case kCases[] = {{2, 0, 3}, {3, 0, 3},  {4, 0, 3},  {5, 1, 5},   {6, 1, 5},
                           {7, 2, 7}, {1, -1, 3}, {0, -1, 3}, {-3, -3, 3}, {40, 14, 31}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.requested);
        const IFS_NormalQuantizer q(c.requested);
        EXPECT_EQ(q.getLevel(), c.level);
        EXPECT_EQ(q.getBits(), c.bits);
    }
}

TEST(NormalQuantizer, EncodesWorkedExamples) {
    struct Case {
        const char* name;
        int bits;
        float v[3];
        int label;
    };
    // A negative z adds 1 to the octant, y adds 2 and x adds 4. At level 1, (-1, -1, -1) lies in
    // octant 7, and its triangle 1 gives 7 * 4 + 1 = 29. Vectors without a usable direction get
    // label 0.
    const Case kCases[] = {
        {"level 0 +z", 3, {0, 0, 1}, 0},
        {"level 0 -z", 3, {0, 0, -1}, 1},
        {"level 0 -x-y-z", 3, {-1, -1, -1}, 7},
        {"level 1 +z", 5, {0, 0, 1}, 0},
        {"level 1 +x", 5, {1, 0, 0}, 2},
        {"level 1 +y", 5, {0, 1, 0}, 3},
        {"level 1 -x-y-z", 5, {-1, -1, -1}, 29},
        {"level 2 +x", 7, {1, 0, 0}, 6},
        {"level 2 +y", 7, {0, 1, 0}, 15},
        {"level 2 -z", 7, {0, 0, -1}, 16},
        {"zero vector", 5, {0, 0, 0}, 0},
        {"not a number", 5, {NAN, 0, 1}, 0},
        {"negative level is octant only", 1, {0, -1, 0}, 2},
        {"a subnormal vector keeps its direction", 5, {1e-40f, 0, 0}, 2},
        {"an infinite component has no direction", 5, {INFINITY, 0, 0}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IFS_NormalQuantizer(c.bits).encode(c.v), c.label);
    }
}

TEST(NormalQuantizer, DecodesToTriangleCentroid) {
    const IFS_NormalQuantizer q(5);
    float v[3];
    // The triangle has corners (0, 0, 1), (0.5, 0, 0.5) and (0, 0.5, 0.5). Its centroid (1/6, 1/6,
    // 2/3), made unit length, is (0.2357, 0.2357, 0.9428).
    q.decode(0, v);
    EXPECT_NEAR(v[0], 0.2357f, 1e-4f);
    EXPECT_NEAR(v[1], 0.2357f, 1e-4f);
    EXPECT_NEAR(v[2], 0.9428f, 1e-4f);
    q.decode(29, v);
    const float k = -1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(v[0], k, 1e-6f);
    EXPECT_NEAR(v[1], k, 1e-6f);
    EXPECT_NEAR(v[2], k, 1e-6f);
}

// Every label of level 2 occurs over the sphere, and each decodes to a vector that
// encodes back to itself.
TEST(NormalQuantizer, Level2CoversAllLabelsAndRoundTrips) {
    const IFS_NormalQuantizer q(7);
    std::set<int> seen;
    const int steps = 200;
    for (int i = 0; i <= steps; ++i) {
        const double theta = M_PI * i / steps;
        // phi stops short of a full turn, whose end would repeat phi = 0.
        for (int j = 0; j < 2 * steps; ++j) {
            const double phi = M_PI * j / steps;
            const float v[3] = {static_cast<float>(std::sin(theta) * std::cos(phi)),
                                static_cast<float>(std::sin(theta) * std::sin(phi)),
                                static_cast<float>(std::cos(theta))};
            const int label = q.encode(v);
            ASSERT_GE(label, 0);
            ASSERT_LE(label, 127);
            seen.insert(label);
        }
    }
    // 8 octants of 4^2 = 16 triangles each make 128 labels.
    EXPECT_EQ(seen.size(), 128u);
    for (int label = 0; label < 128; ++label) {
        float v[3];
        q.decode(label, v);
        EXPECT_EQ(q.encode(v), label) << label;
    }
}

TEST(NormalQuantizer, QuantizeSetsErrors) {
    IFS_NormalQuantizer q(5);
    const std::vector<float> normals = {0, 0, 1, -1, -1, -1};
    std::vector<int> labels = {9, 9, 9};
    EXPECT_TRUE(q.quantize(normals, labels));
    EXPECT_EQ(labels, (std::vector<int>{0, 29}));
    // (-1,-1,-1) is not unit length: its error uses the vector as given.
    const float e0 = 1.0f - 0.9428090f;
    // The error is 1 minus the dot product. Here that product is sqrt(3), so the error is about
    // -0.73. The maximum is taken with sign and remains e0, about 0.057.
    const float e1 = 1.0f - std::sqrt(3.0f);
    EXPECT_NEAR(q.getMaxError(), e0, 1e-5f);
    EXPECT_NEAR(q.getMeanError(), (e0 + e1) / 2, 1e-5f);

    std::vector<float> decoded;
    EXPECT_TRUE(q.dequantize(labels, decoded));
    ASSERT_EQ(decoded.size(), 6u);
    EXPECT_NEAR(decoded[2], 0.9428f, 1e-4f);

    // Empty input succeeds and resets the errors left by the previous call.
    EXPECT_TRUE(q.quantize({}, labels));
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(q.getMeanError(), 0.0f);
    EXPECT_EQ(q.getMaxError(), 0.0f);
}
