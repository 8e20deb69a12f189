// The range grid as a 16-bit grey PNG: orientation, the depth scale and its text entries,
// and failures that keep the old file.
#include "app/RangeImage.h"
#include "ifs/IFS_Ifs.h"
#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using testfiles::DecodedPng;
using testfiles::readFile;
using testfiles::readPng;
using testfiles::ScratchDir;

namespace {

// The grid of `mesh`, computed at debug level 0 and written as a PNG; its depths in
// `depths` (row 0 first, -1 empty).
DecodedPng rangePicture(const IFS_Ifs& mesh, int w, int h, float dx, float dy,
                        std::vector<float>& depths) {
    RangeImage image(w, h, dx, dy);
    IFS_Ifs companion;
    bool status = true;
    // A null result means success; otherwise compute and write return the error text. EXPECT is
    // used because ASSERT can only leave a function that returns void.
    EXPECT_EQ(image.compute(mesh, companion, 0, status), nullptr);
    ScratchDir dir;
    EXPECT_EQ(image.write(dir.file("r.png").c_str(), RangeImage::PNG), nullptr);
    depths = image.getDepths();
    DecodedPng png = readPng(dir.file("r.png"));
    EXPECT_TRUE(png.ok);
    EXPECT_EQ(png.channels, 1);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
    return png;
}

TEST(RangeImagePng, SlopeIsBrightestAtItsNearEndAndGivesItsDepthsBack) {
    // A plane over the whole 8 x 4 grid rising from z = 1 at x = -2 to z = 5 at x = 2.
    IFS_Ifs mesh;
    mesh.getCoord() = {-3, -3, 0, 3, -3, 6, 3, 3, 6, -3, 3, 0};
    mesh.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1};
    std::vector<float> depths;
    const DecodedPng png = rangePicture(mesh, 8, 4, 4, 4, depths);
    for (int y = 0; y < 4; ++y) {
        for (int x = 1; x < 8; ++x)
            EXPECT_GT(png.sample(x - 1, y), png.sample(x, y)) << x << "," << y;
    }
    EXPECT_EQ(png.sample(0, 0), 65535u);
    // The farthest filled cell gets 1, not 0, because 0 marks an empty cell.
    EXPECT_EQ(png.sample(7, 3), 1u);
    // The entries must be known to exist before at() is called, which throws on a missing key.
    ASSERT_EQ(png.text.count("smallest depth"), 1u);
    ASSERT_EQ(png.text.count("largest depth"), 1u);
    const double smallest = std::stod(png.text.at("smallest depth"));
    const double largest = std::stod(png.text.at("largest depth"));
    EXPECT_EQ(std::stod(png.text.at("dx")), 4);
    EXPECT_EQ(std::stod(png.text.at("dy")), 4);
    // Samples 1 to 65535 span 65534 steps. Sample 1 gives back the largest depth and sample 65535
    // the smallest; rounding to a whole sample can cost a fraction of a step, hence the tolerance
    // below.
    const double step = (largest - smallest) / 65534;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Picture rows run from the top and grid rows from the bottom, so grid row r is
            // picture row 3 - r.
            const double depth = largest - (png.sample(c, 3 - r) - 1.0) * step;
            EXPECT_NEAR(depth, depths[r * 8 + c], step) << r << "," << c;
        }
    }
    // Exact equality, so the text entries must carry enough digits to restore the float. The grid
    // is full here; an empty cell would make the minimum -1.
    EXPECT_EQ(smallest, *std::min_element(depths.begin(), depths.end()));
    EXPECT_EQ(largest, *std::max_element(depths.begin(), depths.end()));
}

TEST(RangeImagePng, RowZeroIsAtTheBottomAndEmptyCellsAreZero) {
    // One triangle at depth 1 on the 4 x 4 grid of unit cells: the cells (row 2,
    // column 2) and (row 1, column 1) are filled, both at the one depth, so brightest.
    IFS_Ifs mesh;
    mesh.getCoord() = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    mesh.getCoordIndex() = {0, 1, 2, -1};
    std::vector<float> depths;
    const DecodedPng png = rangePicture(mesh, 4, 4, 4, 4, depths);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Grid row 2 is picture row 3 - 2 = 1, and grid row 1 is picture row 2.
            const bool filled = (x == 2 && y == 1) || (x == 1 && y == 2);
            EXPECT_EQ(png.sample(x, y), filled ? 65535u : 0u) << x << "," << y;
        }
    }
    // With one depth in the grid the largest equals the smallest and their difference is 0, a
    // range that cannot be divided by; the filled cells must still come out as 65535.
    EXPECT_EQ(png.text.at("smallest depth"), "1");
    EXPECT_EQ(png.text.at("largest depth"), "1");
}

// A mesh without vertices is no error: the picture is written with zeros, and the depth entries
// are left out while dx and dy stay.
TEST(RangeImagePng, EmptyGridHasNoDepthScale) {
    IFS_Ifs mesh;
    std::vector<float> depths;
    const DecodedPng png = rangePicture(mesh, 3, 2, 1.5f, 2, depths);
    EXPECT_EQ(png.samples, std::vector<unsigned>(6, 0));
    EXPECT_EQ(png.text.count("smallest depth"), 0u);
    EXPECT_EQ(png.text.count("largest depth"), 0u);
    EXPECT_EQ(png.text.at("dx"), "1.5");
    EXPECT_EQ(png.text.at("dy"), "2");
}

TEST(RangeImagePng, FailureLeavesTheOldFile) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float dx;
        std::vector<float> coord;
    };
    // The first case has usable depths but an extent that is not finite; the second has finite
    // extents, and its infinite corner carries an infinite depth into the grid.
    const Case cases[] = {
        {"infinite extent", inf, {0, 0, 1, 1, 0, 1, 0, 1, 1}},
        {"infinite depth", 4, {-9, -9, 3e38f, 9, -9, 3e38f, 0, 9, inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string out = dir.write("r.png", "old");
        IFS_Ifs mesh;
        mesh.getCoord() = c.coord;
        mesh.getCoordIndex() = {0, 1, 2, -1};
        RangeImage image(4, 4, c.dx, 4);
        IFS_Ifs companion;
        bool status = true;
        // The infinite values must pass compute, so that the refusal tested next comes from write.
        ASSERT_EQ(image.compute(mesh, companion, 0, status), nullptr);
        EXPECT_STREQ(image.write(out.c_str(), RangeImage::PNG), "saving output file");
        EXPECT_EQ(readFile(out), "old");
    }
    ScratchDir dir;
    RangeImage image(2, 2, 1, 1);
    // The PNG writer reports a missing folder as a failure to save, whereas the ".rng" writer
    // reports it as a failure to open.
    EXPECT_STREQ(image.write(dir.file("missing/r.png").c_str(), RangeImage::PNG),
                 "saving output file");
    EXPECT_STREQ(image.write(dir.path().c_str(), RangeImage::PNG), "saving output file");
}

} // namespace
