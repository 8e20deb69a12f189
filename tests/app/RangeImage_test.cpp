// The range image: rasterising triangles into the depth grid, the companion mesh and the
// ".rng" text.
#include "app/RangeImage.h"
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testfiles::exists;
using testfiles::readFile;
using testfiles::ScratchDir;

using testfiles::polymendIn;

namespace {

constexpr float E = -1.0f; // an empty cell

// Replaces both arrays, so a test can reuse one mesh for a second shape. Coordinates come in
// threes per vertex, and -1 ends each face in the index list.
void setMesh(IFS_Ifs& mesh, const std::vector<float>& coord, const std::vector<int>& coordIndex) {
    mesh.getCoord() = coord;
    mesh.getCoordIndex() = coordIndex;
}

// The depths of `mesh` on the 4 x 4 grid of unit cells centred on the origin, computed
// at debug level 0.
std::vector<float> depthsOf(const IFS_Ifs& mesh) {
    // The first two arguments count cells and the last two give the extents, so a cell here is 4 /
    // 4 = 1 wide and the centres lie at -1.5, -0.5, 0.5 and 1.5 on both axes.
    RangeImage image(4, 4, 4, 4);
    IFS_Ifs companion;
    bool status = true;
    // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value. The
    // result is null on success, and status must still be true afterwards, since no companion is
    // saved at level 0.
    EXPECT_EQ(image.compute(mesh, companion, 0, status), nullptr);
    EXPECT_TRUE(status);
    return image.getDepths();
}

// Runs `body` with the working folder switched to `dir`, where rng.wrl is written.
template <typename Body> void inFolder(const std::string& dir, Body body) {
    // The working folder belongs to the whole process, so it has to be restored before other tests
    // run. A failing ASSERT inside a lambda body returns only from that lambda, which means the
    // switch back below still happens.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    body();
    ASSERT_EQ(chdir(old), 0);
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One mesh and the grid it must give. Depths are listed by rows, so the cell at column c of row r
// is entry 4 * r + c.
struct RasterCase {
    const char* name;
    std::vector<float> coord;
    std::vector<int> coordIndex;
    std::vector<float> depths; // row 0 (smallest y) first
};

// A cell is filled when its centre is inside a triangle or on its edge, and the centroid's cell is
// filled too. In the first case the slanted edge passes through (0.5, 0.5), the centre of cell 10,
// while the centroid (1/3, 1/3) fills cell 5, centred on (-0.5, -0.5). The quad is cut into
// corners 0, 1, 2 and 0, 1, 3, which leaves cells 13 and 14 empty. The overlap pair differs only
// in face order, so the nearer depth 2 must win whichever triangle comes first.
const RasterCase kRasterCases[] = {
    {"triangle: edge centre and centroid cell",
     {0, 0, 1, 1, 0, 1, 0, 1, 1},
     {0, 1, 2, -1},
     {E, E, E, E, E, 1, E, E, E, E, 1, E, E, E, E, E}},
    {"triangle at zero depth leaves nothing",
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 1, 2, -1},
     std::vector<float>(16, E)},
    {"triangle below the plane leaves nothing",
     {0, 0, -1, 1, 0, -1, 0, 1, -1},
     {0, 1, 2, -1},
     std::vector<float>(16, E)},
    {"overlap keeps the nearer, far one first",
     {-2, -2, 3, 2, -2, 3, 2, 2, 3, -2, -2, 2, 2, -2, 2, 2, 2, 2},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {2, 2, 2, 2, E, 2, 2, 2, E, E, 2, 2, E, E, E, 2}},
    {"overlap keeps the nearer, near one first",
     {-2, -2, 2, 2, -2, 2, 2, 2, 2, -2, -2, 3, 2, -2, 3, 2, 2, 3},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {2, 2, 2, 2, E, 2, 2, 2, E, E, 2, 2, E, E, E, 2}},
    {"quad: triangles share the first two corners",
     {-2, -2, 1, 2, -2, 1, 2, 2, 1, -2, 2, 1},
     {0, 1, 2, 3, -1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, E, E, 1}},
    {"tiny triangle marks its centroid cell only",
     {0.29f, 0.29f, 5, 0.31f, 0.29f, 5, 0.3f, 0.32f, 5},
     {0, 1, 2, -1},
     {E, E, E, E, E, 5, E, E, E, E, E, E, E, E, E, E}},
    {"vertical triangle marks its centroid cell only",
     {0, 0, 1, 1, 0, 1, 0, 0, 2},
     {0, 1, 2, -1},
     {E, E, E, E, E, 4.0f / 3, E, E, E, E, E, E, E, E, E, E}},
    {"triangle beyond every side fills the grid",
     {-100, -100, 1, 100, -100, 1, 0, 100, 1},
     {0, 1, 2, -1},
     std::vector<float>(16, 1)},
    {"triangles beyond the left and the right edge",
     {-9, -2, 1, -0.9f, -2, 1, -0.9f, 2, 1, 9, -2, 2, 0.9f, -2, 2, 0.9f, 2, 2},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {1, E, E, 2, 1, E, E, 2, 1, E, E, 2, 1, E, E, 2}},
    {"triangles beyond the bottom and the top edge",
     {-2, -9, 1, -2, -0.9f, 1, 2, -0.9f, 1, -2, 9, 2, -2, 0.9f, 2, 2, 0.9f, 2},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {1, 1, 1, 1, E, E, E, E, E, E, E, E, 2, 2, 2, 2}},
    {"triangle wholly outside, centroid dropped",
     {10, 10, 1, 11, 10, 1, 10, 11, 1},
     {0, 1, 2, -1},
     std::vector<float>(16, E)},
    {"short faces and an unterminated run give nothing",
     {0, 0, 1, 1, 0, 1, 0, 1, 1},
     {0, -1, 0, 1, -1, -1, 0, 1, 2},
     std::vector<float>(16, E)},
    {"face with a vertex that does not exist is left out",
     {-2, -2, 1, 2, -2, 1, 2, 2, 1},
     {0, 1, 7, -1, 0, 1, 2, 1000000, -1},
     std::vector<float>(16, E)},
    {"NaN coordinates are passed over",
     {kNaN, 0, 1, 1, 0, 1, 0, 1, 1},
     {0, 1, 2, -1},
     std::vector<float>(16, E)},
    {"huge coordinates",
     {-1e38f, -1e38f, 1, 1e38f, -1e38f, 1, 0, 1e38f, 1},
     {0, 1, 2, -1},
     std::vector<float>(16, 1)},
};

} // namespace

TEST(RangeImageRaster, Depths) {
    for (const RasterCase& c : kRasterCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs mesh;
        setMesh(mesh, c.coord, c.coordIndex);
        const std::vector<float> depths = depthsOf(mesh);
        // The size has to match before the loop, which indexes both vectors. The comparison below
        // allows a few units of rounding because depths such as 4/3 are computed, not copied.
        ASSERT_EQ(depths.size(), c.depths.size());
        for (std::size_t i = 0; i < depths.size(); ++i)
            EXPECT_FLOAT_EQ(depths[i], c.depths[i]) << "cell " << i;
    }
}

TEST(RangeImageRaster, NonFiniteValuesStayInTheGrid) {
    // Cell numbers of infinite values are clamped before they become integers; whatever
    // such a triangle gives, only the depths offered reach the cells.
    IFS_Ifs mesh;
    // Three triangles mix infinite corners with finite ones. Apart from one infinite z in the last
    // of them, all depths are 1.
    setMesh(mesh, {-kInf, -kInf, 1, 3e38f, 0,    1,    0, kInf,  1, -2, -2, 1,     kInf, -2,
                   1,     -2,    2, 1,     kInf, kInf, 1, -kInf, 0, 1,  0,  -kInf, kInf},
            {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1});
    // A NaN or infinite depth fails this check too, since neither compares equal to -1 or 1.
    for (float d : depthsOf(mesh))
        EXPECT_TRUE(d == E || d == 1) << d;
    RangeImage zeroWidth(4, 4, 0, kNaN); // cells of no size: every cell number is NaN or infinite
    IFS_Ifs companion;
    bool status = true;
    // The mesh is an ordinary finite triangle here, so the cell sizes alone are what make the cell
    // numbers unusable. The call must still succeed and leave all 16 cells empty.
    setMesh(mesh, {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2, -1});
    EXPECT_EQ(zeroWidth.compute(mesh, companion, 0, status), nullptr);
    EXPECT_EQ(zeroWidth.getDepths(), std::vector<float>(16, E));
}

TEST(RangeImageRaster, RejectsGridSizes) {
    struct Case {
        int width, height;
    };
    // Besides zero and negative sides, the cases cover products that do not fit an int: 65536 *
    // 65536 is 2^32, which would wrap to 0 in 32 bits and look harmless, and 2147483647 * 2 is
    // just below 2^32.
    for (const Case c : {Case{0, 4}, Case{4, -1}, Case{65536, 65536}, Case{1 << 30, 1 << 30},
                         Case{2147483647, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RangeImage image(c.width, c.height, 1, 1);
        IFS_Ifs mesh, companion;
        bool status = true;
        testing::internal::CaptureStderr();
        // Level 1 would normally trace the bounding box, so the empty error output below proves
        // that the size is checked first. The depths must stay empty as well, meaning that no grid
        // is built for a refused size.
        EXPECT_STREQ(image.compute(mesh, companion, 1, status), "range image size");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // before anything else
        EXPECT_TRUE(image.getDepths().empty());
    }
}

TEST(RangeImageFile, WritesText) {
    ScratchDir dir;
    // A small triangle whose centroid lies in column 0 of the 2 x 1 grid.
    IFS_Ifs mesh;
    setMesh(mesh, {-2.6f, -0.1f, 1.5f, -2.4f, -0.1f, 1.5f, -2.5f, 0.2f, 1.5f}, {0, 1, 2, -1});
    // Two cells across an extent of 10 are 5 wide, so column 0 is centred on x = -2.5, where the
    // triangle sits. The other cell keeps -1.
    RangeImage image(2, 1, 10, 5);
    IFS_Ifs companion;
    bool status = true;
    ASSERT_EQ(image.compute(mesh, companion, 0, status), nullptr);
    ASSERT_EQ(image.write(dir.file("out.rng").c_str()), nullptr);
    // The text holds the two cell counts, the two extents in fields of 8 characters, then one line
    // per row with each depth in a field of 6 followed by a space.
    EXPECT_EQ(readFile(dir.file("out.rng")), "2\n1\n   10.00\n    5.00\n  1.50  -1.00 \n");
}

TEST(RangeImageFile, ReportsWriteFailures) {
    ScratchDir dir;
    RangeImage image(3, 2, 1, 1);
    IFS_Ifs mesh, companion;
    bool status = true;
    // The mesh is empty, which is no error: the grid is still made, with -1 in all six cells, and
    // can be written several times.
    ASSERT_EQ(image.compute(mesh, companion, 0, status), nullptr);
    EXPECT_STREQ(image.write(dir.file("missing/out.rng").c_str()), "opening output file");
    // This device can be opened but reports a full disk on writing, so it reaches the second
    // failure message, where the missing folder above stops at the first.
    EXPECT_STREQ(image.write("/dev/full"), "saving output file");
    dir.write("old.rng", "old");
    ASSERT_EQ(image.write(dir.file("old.rng").c_str()), nullptr);
    EXPECT_EQ(readFile(dir.file("old.rng")),
              "3\n2\n    1.00\n    1.00\n -1.00  -1.00  -1.00 \n -1.00  -1.00  -1.00 \n");
}

TEST(RangeImageTrace, BoundingBoxAtNegativeLevel) {
    ScratchDir dir;
    IFS_Ifs mesh;
    // x runs from -4 to 2 and y from -2 to 5, so the printed translation centres them with 1 and
    // -1.5. z is not centred: its lowest value 0.5 is moved to 0, giving -0.5.
    setMesh(mesh, {1, -2, 3, -4, 5, 0.5f, 2, 0, 7}, {0, 1, 2, -1});
    inFolder(dir.path(), [&] {
        RangeImage image(4, 4, 4, 4);
        IFS_Ifs companion;
        bool status = true;
        testing::internal::CaptureStderr();
        // A negative level prints the bounding box but builds no companion and saves no rng.wrl,
        // unlike level 1.
        EXPECT_EQ(image.compute(mesh, companion, -1, status), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "xmin=   -4.000000\nxmax=    2.000000\nymin=   -2.000000\nymax=    5.000000\n"
                  "zmin=    0.500000\nzmax=    7.000000\n\n"
                  "polymend -translate     1.000000    -1.500000    -0.500000 \n");
        EXPECT_TRUE(status);
        EXPECT_EQ(companion.getNumberOfVertices(), 0);
    });
    EXPECT_FALSE(exists(dir.file("rng.wrl")));
}

TEST(RangeImageTrace, EmptyMeshShowsZeros) {
    RangeImage image(2, 2, 1, 1);
    IFS_Ifs mesh, companion;
    bool status = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.compute(mesh, companion, -1, status), nullptr);
    // With no vertices the limits must print as zeros, not as the starting values of a minimum
    // search. The translation must read 0.000000 as well, so a negated zero, which prints with a
    // minus sign, would fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "xmin=    0.000000\nxmax=    0.000000\nymin=    0.000000\nymax=    0.000000\n"
              "zmin=    0.000000\nzmax=    0.000000\n\n"
              "polymend -translate     0.000000     0.000000     0.000000 \n");
    EXPECT_EQ(image.getDepths(), std::vector<float>(4, -1));
}

TEST(RangeImageCompanion, OneVertexPerFilledCell) {
    ScratchDir dir;
    // Fills every cell but those of column 0 above row 0 in the 4 x 4 grid.
    IFS_Ifs mesh;
    setMesh(mesh, {-2, -2, 1, 2, -2, 1, 2, 2, 1, -1, -2, 1, 2, 2, 1, -1, 2, 1},
            {0, 1, 2, -1, 3, 4, 5, -1});
    inFolder(dir.path(), [&] {
        RangeImage image(4, 4, 4, 4);
        IFS_Ifs companion;
        // Starts as false so that the check against the saved file shows compute storing the
        // outcome of the save. The test accepts either outcome, provided that status, trace and
        // file agree.
        bool status = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(image.compute(mesh, companion, 1, status), nullptr);
        const std::string trace = testing::internal::GetCapturedStderr();
        const bool saved = exists("rng.wrl");
        EXPECT_EQ(status, saved);
        EXPECT_NE(trace.find(std::string("writing output file \"rng.wrl\" {\n") +
                             (saved ? "OK" : "ERROR") + " }\n"),
                  std::string::npos);
        std::vector<float> depths(16, 1);
        depths[4] = depths[8] = depths[12] = E;
        EXPECT_EQ(image.getDepths(), depths); // the companion leaves the depths alone
        // Vertices are numbered in cell order with empty cells skipped: 16 cells less the three of
        // column 0 give 13. Cells 0 to 3 become vertices 0 to 3, cell 4 has none, and cells 5 and
        // 6 become 4 and 5.
        ASSERT_EQ(companion.getNumberOfVertices(), 13);
        // Vertex 4 belongs to cell 5, the first filled one of row 1.
        EXPECT_EQ(std::vector<float>(companion.getCoord().begin() + 12,
                                     companion.getCoord().begin() + 15),
                  (std::vector<float>{-0.5f, -0.5f, 1}));
        // Two triangles per block of four filled cells, one for the block at (0, 0),
        // none for the blocks at (1, 0) and (2, 0).
        EXPECT_EQ(companion.getNumberOfFaces(), 13);
        // The first block has cells 0, 1, 4 and 5. Cell 4 is empty, so one triangle joins cells 0,
        // 1 and 5, which are vertices 0, 1 and 4. The next block, cells 1, 2, 5 and 6, is full and
        // gives two: 1, 2, 5 and 5, 4, 1.
        const std::vector<int>& index = companion.getCoordIndex();
        EXPECT_EQ(std::vector<int>(index.begin(), index.begin() + 12),
                  (std::vector<int>{0, 1, 4, -1, 1, 2, 5, -1, 5, 4, 1, -1}));
    });
}

namespace {

// Two triangles rising along x and y over a 7 x 5 grid whose cell sizes (5.5 / 7,
// 4.25 / 5) are not floats: the centres are formed from the stored float sizes, so the
// middle column lies at 3.5 * float(5.5 / 7) - 2.75 = -2^-24, not at 0.
const std::vector<float> kSlopeCoord = {-2, -2, 0.5f, 2, -2, 1.5f, 2, 2, 2.5f,
                                        -2, -2, 0.5f, 2, 2, 2.5f, -2, 2, 1.5f};
// The two triangles split a square along its diagonal and lie in one plane, z = 1.5 + (x + y) / 4,
// so the depth at a centre does not depend on which of them covers it.
const std::vector<int> kSlopeIndex = {0, 1, 2, -1, 3, 4, 5, -1};

// Centre of cell c of n along an extent d, formed as the grid must: the float cell size
// first, then the centre in double, rounded to float. The size goes through memory so
// that no optimiser can use the unrounded quotient in its place.
float cellCentre(int c, int n, float d) {
    volatile float size = static_cast<float>(double(d) / n);
    // For row 0 of 5 over 4.25 the size is about 0.85 and the centre 0.5 * 0.85 - 2.125 = -1.7.
    return static_cast<float>((c + 0.5) * size - d * 0.5);
}

} // namespace

TEST(RangeImageCompanion, CentresUseTheFloatCellSize) {
    ScratchDir dir;
    IFS_Ifs mesh;
    setMesh(mesh, kSlopeCoord, kSlopeIndex);
    inFolder(dir.path(), [&] {
        RangeImage image(7, 5, 5.5f, 4.25f);
        IFS_Ifs companion;
        bool status = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(image.compute(mesh, companion, 1, status), nullptr);
        testing::internal::GetCapturedStderr();
        const std::vector<float>& coord = companion.getCoord();
        // Counts the filled cells met so far, which is also the number of the companion vertex
        // expected next. This relies on the companion listing its vertices row by row.
        std::size_t k = 0;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 7; ++c) {
                if (image.getDepths()[7 * r + c] < 0)
                    continue;
                // Stops before reading past the end if the companion has fewer vertices than
                // filled cells. The check after the loops catches the opposite case, vertices left
                // over.
                ASSERT_LT(3 * k + 1, coord.size());
                EXPECT_EQ(coord[3 * k], cellCentre(c, 7, 5.5f)) << r << " " << c;
                EXPECT_EQ(coord[3 * k + 1], cellCentre(r, 5, 4.25f)) << r << " " << c;
                ++k;
            }
        }
        EXPECT_EQ(3 * k, coord.size());
        // Guards the reference formula itself: if the size were not rounded to float first, the
        // middle centre would come out as 0 and the comparisons above would no longer test the
        // rounding.
        EXPECT_EQ(cellCentre(3, 7, 5.5f), -0x1p-24f);
    });
}

namespace {

// The triangle (0,0,1), (1,0,1), (0,1,1) as an ASCII STL file.
const std::string kTriangleStl = "solid t\n"
                                 " facet normal 0 0 1\n"
                                 "  outer loop\n"
                                 "   vertex 0 0 1\n"
                                 "   vertex 1 0 1\n"
                                 "   vertex 0 1 1\n"
                                 "  endloop\n"
                                 " endfacet\n"
                                 "endsolid t\n";

// The same triangle and grid as the first raster case, now as file text. Cells 5 and 10 are
// filled, and the row with the smallest y comes first.
const std::string kTriangleRange = "4\n4\n    4.00\n    4.00\n"
                                   " -1.00  -1.00  -1.00  -1.00 \n"
                                   " -1.00   1.00  -1.00  -1.00 \n"
                                   " -1.00  -1.00   1.00  -1.00 \n"
                                   " -1.00  -1.00  -1.00  -1.00 \n";

// x and y run from 0 to 1 and are centred by -0.5, while z is shifted by its lowest value, 1.
const std::string kBoundingBox = "xmin=    0.000000\nxmax=    1.000000\nymin=    0.000000\n"
                                 "ymax=    1.000000\nzmin=    1.000000\nzmax=    1.000000\n\n"
                                 "polymend -translate    -0.500000    -0.500000    -1.000000 \n";

} // namespace

TEST(RangeRun, WritesRangeFile) {
    ScratchDir dir;
    dir.write("t.stl", kTriangleStl);
    const testfiles::RunResult r =
        polymendIn(dir, {"-range", "4", "4", "4", "4", "t.stl", "t.rng"});
    EXPECT_EQ(r.status, 0);
    // Without a debug option the run is silent and leaves no companion behind.
    EXPECT_EQ(r.errorOutput, "");
    EXPECT_EQ(readFile(dir.file("t.rng")), kTriangleRange);
    EXPECT_FALSE(exists(dir.file("rng.wrl")));
}

TEST(RangeRun, TracesAndCompanionByDebugLevel) {
    ScratchDir dir;
    dir.write("t.stl", kTriangleStl);
    // Level -1 shows the box and the writing of the range file, but neither the reading of the
    // input nor a companion. Comparing the whole error output also proves that nothing else is
    // printed.
    const testfiles::RunResult quiet =
        polymendIn(dir, {"-d-1", "-range", "4", "4", "4", "4", "t.stl", "t.rng"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errorOutput,
              kBoundingBox + "writing output file \"t.rng\" {\nOK }\n"); // no companion
    EXPECT_FALSE(exists(dir.file("rng.wrl")));
    EXPECT_EQ(readFile(dir.file("t.rng")), kTriangleRange);

    const testfiles::RunResult traced =
        polymendIn(dir, {"-d", "-range", "4", "4", "4", "4", "t.stl", "t2.rng"});
    EXPECT_EQ(traced.status, 0);
    // The order matters: the input is read, the box printed and the companion saved before the
    // range file is written. The failed-companion test depends on that order.
    EXPECT_EQ(traced.errorOutput, "reading input file \"t.stl\" {\nOK }\n" + kBoundingBox +
                                      "writing output file \"rng.wrl\" {\nOK }\n"
                                      "writing output file \"t2.rng\" {\nOK }\n");
    EXPECT_EQ(readFile(dir.file("t2.rng")), kTriangleRange); // the same at every level
    IFS_Ifs companion;
    ASSERT_TRUE(companion.load(dir.file("rng.wrl").c_str()));
    EXPECT_EQ(companion.getNumberOfVertices(), 2); // two filled cells, not adjacent
    EXPECT_EQ(companion.getNumberOfFaces(), 0);
}

TEST(RangeRun, Failures) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string errorOutput;
        const char* output; // must not exist afterwards ("" = not checked)
    };
    // The size cases give one error line and no file. The last two have valid grids and fail only
    // on output, once at opening and once while writing.
    const Case cases[] = {
        {"zero width",
         {"-range", "0", "4", "4", "4", "t.stl", "t.rng"},
         "error : range image size\n",
         "t.rng"},
        {"negative height",
         {"-range", "4", "-1", "4", "4", "t.stl", "t.rng"},
         "error : range image size\n",
         "t.rng"},
        {"grid too large",
         {"-range", "65536", "65536", "4", "4", "t.stl", "t.rng"},
         "error : range image size\n",
         "t.rng"},
        {"missing folder",
         {"-range", "4", "4", "4", "4", "t.stl", "no/t.rng"},
         "error : opening output file\n",
         ""},
        {"full device",
         {"-range", "4", "4", "4", "4", "t.stl", "/dev/full"},
         "error : saving output file\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a file left by one run cannot affect the check on the
        // next.
        ScratchDir dir;
        dir.write("t.stl", kTriangleStl);
        const testfiles::RunResult r = polymendIn(dir, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        if (*c.output) {
            EXPECT_FALSE(exists(dir.file(c.output)));
        }
    }
}

TEST(RangeRun, FailedCompanionEndsRunWithoutRangeFile) {
    ScratchDir dir;
    dir.write("t.stl", kTriangleStl);
    // A folder blocks the save by its kind and not by its permissions, so the failure also occurs
    // for a user whom permissions do not stop.
    ASSERT_EQ(mkdir(dir.file("rng.wrl").c_str(), 0755), 0); // cannot be replaced by a file
    const testfiles::RunResult r =
        polymendIn(dir, {"-d", "-range", "4", "4", "4", "4", "t.stl", "t.rng"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.errorOutput.find("writing output file \"rng.wrl\" {\nERROR }\n"),
              std::string::npos);
    // The output must end with exactly this text. If the trace line were absent, find would return
    // npos and substr would throw, which fails the test as well.
    EXPECT_EQ(r.errorOutput.substr(r.errorOutput.find("writing output file \"t.rng\"")),
              "writing output file \"t.rng\" {\nERROR }\nerror : saving output file\n");
    EXPECT_FALSE(exists(dir.file("t.rng"))); // a failed run writes no grid
}

// The companion's vertices of the slope: the middle column keeps the sign of its centre
// just left of 0, whatever the build.
TEST(RangeRun, CompanionCentresKeepTheirSign) {
    ScratchDir dir;
    IFS_Ifs slope;
    setMesh(slope, kSlopeCoord, kSlopeIndex);
    // The default 4 decimals lose nothing here, because the slope's coordinates are all multiples
    // of 0.5.
    ASSERT_TRUE(slope.save(dir.file("slope.wrl").c_str()));
    const testfiles::RunResult r =
        polymendIn(dir, {"-d", "-range", "7", "5", "5.5", "4.25", "slope.wrl", "o.rng"});
    ASSERT_EQ(r.status, 0);
    const std::string text = readFile(dir.file("rng.wrl"));
    std::vector<std::string> lines;
    // Splits the file at its newlines. Text after the last newline would be dropped.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_GT(lines.size(), 47u);
    // This is column 3 of row 0. Its x of -2^-24 is too small for 4 decimals but still prints a
    // minus sign, which an exact 0 would not. y is -1.7, and the depth is 1.5 - 1.7 / 4 = 1.075.
    EXPECT_EQ(lines[47], " -0.0000  -1.7000   1.0750 ");
}
