// Whole-process runs of -render and -range-png: the pictures they write, their settings,
// their errors, and that -range keeps writing its text.
#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testfiles::DecodedPng;
using testfiles::readFile;
using testfiles::readPng;
using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// The unit square at z = 1 as one quad, counter-clockwise seen from +z.
const std::string kSquare = "#VRML V2.0 utf8\n"
                            "Shape { geometry IndexedFaceSet {\n"
                            " coordIndex [ 0 1 2 3 -1 ]\n"
                            " coord Coordinate { point [ 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }\n"
                            "} }\n";

// A plane over the whole 8 x 4 grid of -range 8 4 4 4: z = 1 at x = -2 up to 5 at x = 2.
const std::string kSlope = "#VRML V2.0 utf8\n"
                           "Shape { geometry IndexedFaceSet {\n"
                           " coordIndex [ 0 1 2 -1 0 2 3 -1 ]\n"
                           " coord Coordinate { point [ -3 -3 0, 3 -3 6, 3 3 6, -3 3 0 ] }\n"
                           "} }\n";

// Most tests give full paths and leave cwd empty; it matters for a run that writes a file under a
// fixed name into its working folder, as -range-png does with -d.
RunResult polymend(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run(POLYMEND_BINARY, args, cwd);
}

// Counts exact matches of a 0xRRGGBB value, each true comparison adding 1. A pixel blended even
// slightly with its neighbour is not counted, so the exact totals in the tests also require hard
// edges.
int pixelsOfColour(const DecodedPng& png, unsigned rgb) {
    int n = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x)
            n += png.rgb(x, y) == rgb;
    }
    return n;
}

// The square is fitted to the shorter side of the picture: 90 of its 100 pixels, with 5 left free
// above and below. Across the width that leaves (200 - 90) / 2 = 55 free pixels on each side, so
// the square covers columns 55 to 144.
TEST(PictureRuns, RenderWritesTheFittedPicture) {
    ScratchDir dir;
    const std::string in = dir.write("square.wrl", kSquare);
    const RunResult r = polymend({"-view", "z", "-render", "200", "100", in, dir.file("a.png")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    const DecodedPng png = readPng(dir.file("a.png"));
    // Stops here if the file did not decode, as the checks below read single pixels.
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 200);
    EXPECT_EQ(png.height, 100);
    EXPECT_EQ(png.channels, 3);
    // 90 x 90 pixels of one shade in the middle, the rest white.
    EXPECT_EQ(pixelsOfColour(png, 0xffffff), 200 * 100 - 90 * 90);
    // The shade is read from the middle of the picture, so a change of lighting does not break the
    // test. Together with the white count this accounts for all 20000 pixels, so there are exactly
    // two colours.
    EXPECT_EQ(pixelsOfColour(png, png.rgb(100, 50)), 90 * 90);
    // Columns 54 and 55 are the last free one and the first covered one, which pins the left edge
    // to the pixel.
    EXPECT_EQ(png.rgb(54, 50), 0xffffffu);
    EXPECT_NE(png.rgb(55, 50), 0xffffffu);

    // The same command gives the same bytes; another view gives others.
    EXPECT_EQ(polymend({"-view", "z", "-render", "200", "100", in, dir.file("b.png")}).status, 0);
    EXPECT_EQ(readFile(dir.file("b.png")), readFile(dir.file("a.png")));
    EXPECT_EQ(polymend({"-render", "200", "100", in, dir.file("c.png")}).status, 0);
    EXPECT_NE(readFile(dir.file("c.png")), readFile(dir.file("a.png")));
    // Whatever the output's name, the picture is a PNG.
    EXPECT_EQ(polymend({"-view", "z", "-render", "200", "100", in, dir.file("a.wrl")}).status, 0);
    EXPECT_EQ(readFile(dir.file("a.wrl")), readFile(dir.file("a.png")));
}

// The square [0, 4] x [0, 4] in z = 0 with a triangular hole (1.5, 1), (2.5, 1), (2, 2),
// counter-clockwise seen from +z. Its outer boundary has four edges, so -fill-holes
// closes only the hole.
const std::string kHoled = "#VRML V2.0 utf8\n"
                           "Shape { geometry IndexedFaceSet {\n"
                           " coordIndex [ 0 1 5 -1 0 5 4 -1 1 2 6 -1 1 6 5 -1 2 3 6 -1 "
                           "3 0 4 -1 3 4 6 -1 ]\n"
                           " coord Coordinate { point [ 0 0 0, 4 0 0, 4 4 0, 0 4 0, "
                           "1.5 1 0, 2.5 1 0, 2 2 0 ] }\n"
                           "} }\n";

// Renders the same mesh without and with -fill-holes. Four units span 90 of 100 pixels, 22.5 a
// unit with a margin of 5, and rows count downwards: the point (2, 4/3) falls at column 5 + 2 *
// 22.5 = 50 and row 95 - 30 = 65.
TEST(PictureRuns, StepsRunBeforeThePicture) {
    ScratchDir dir;
    const std::string in = dir.write("holed.wrl", kHoled);
    const std::string before = dir.file("before.png"), after = dir.file("after.png");
    ASSERT_EQ(
        polymend({"-view", "z", "-show-boundary", "-render", "100", "100", in, before}).status, 0);
    ASSERT_EQ(polymend({"-fill-holes", "-view", "z", "-show-boundary", "-render", "100", "100", in,
                        after})
                  .status,
              0);
    // The hole's middle, at (2, 4/3), is pixel (50, 65): background, then the new face.
    const DecodedPng open = readPng(before), closed = readPng(after);
    EXPECT_EQ(open.rgb(50, 65), 0xffffffu);
    EXPECT_NE(closed.rgb(50, 65), 0xffffffu);
    // Row 20 lies above the hole's tip at (2, 2), on a face that was there from the start. An
    // equal shade means the new face is wound the same way as its neighbours.
    EXPECT_EQ(closed.rgb(50, 65), closed.rgb(50, 20)); // lit as the faces around it
    // Once the hole is closed its three edges have a face on both sides and lose the boundary
    // colour. Only a drop is asked for, not a count, which would depend on how lines are drawn.
    EXPECT_GT(pixelsOfColour(open, 0xe61e1e), pixelsOfColour(closed, 0xe61e1e));
}

// The size limit is on the product of the sides, so one very long side is allowed: 1000001 x 1 is
// far below 2^28 pixels. Only the size is checked, not what such a thin picture shows.
TEST(PictureRuns, PictureWiderThanAMillionPixels) {
    ScratchDir dir;
    const std::string in = dir.write("square.wrl", kSquare);
    const RunResult r = polymend({"-render", "1000001", "1", in, dir.file("a.png")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    const DecodedPng png = readPng(dir.file("a.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 1000001);
    EXPECT_EQ(png.height, 1);
}

TEST(PictureRuns, SettingsAndTracesOfRender) {
    ScratchDir dir;
    const std::string in = dir.write("square.wrl", kSquare);
    const std::string out = dir.file("a.png");
    // With -d the trace goes to the error output even when the run succeeds, so the text is
    // compared whole: reading first, then writing, each closed by its own OK.
    const RunResult r =
        polymend({"-d", "-show-boundary", "-view", "z", "-render", "100", "100", in, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "reading input file \"" + in + "\" {\nOK }\nwriting output file \"" +
                                 out + "\" {\nOK }\n");
    // Each side is 90 pixels long; asking for more than 80 of each, 320 in all, leaves room for
    // the shared corners.
    EXPECT_GT(pixelsOfColour(readPng(out), 0xe61e1e), 4 * 80); // the square's four sides
    // The last -view given decides.
    EXPECT_EQ(polymend({"-view", "x", "-view", "z", "-render", "100", "100", in, out}).status, 0);
    // Seen along x the square is edge-on and could not cover 90 x 90 pixels, so this count shows
    // that the earlier -view x had no effect.
    const DecodedPng png = readPng(out);
    EXPECT_EQ(pixelsOfColour(png, png.rgb(50, 50)), 90 * 90);
}

// One failing command line. The name appears in the failure message through SCOPED_TRACE, and
// errorOutput is the error line alone, without the cause after it.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args; // "IN" and "OUT" stand for the scratch files
    std::string errorOutput;
};

TEST(PictureRuns, ErrorsLeaveTheOldFile) {
    // The sizes sit at the edges of the checks. 16385 x 16384 is 268451840, just 16384 above 2^28,
    // and 65536 x 65536 is 2^32, which a 32-bit product would turn into 0 and let pass. 1e39 is
    // beyond the largest float, about 3.4e38; it is reported when the output is saved, not as a
    // wrong size.
    const ErrorCase cases[] = {
        {"zero width", {"-render", "0", "5", "IN", "OUT"}, "error : render image size\n"},
        {"negative height", {"-render", "5", "-1", "IN", "OUT"}, "error : render image size\n"},
        {"more than 2^28 pixels",
         {"-render", "16385", "16384", "IN", "OUT"},
         "error : render image size\n"},
        {"size wrapping to 0 in 32 bits",
         {"-render", "65536", "65536", "IN", "OUT"},
         "error : render image size\n"},
        {"range grid too large",
         {"-range-png", "65536", "65536", "4", "4", "IN", "OUT"},
         "error : range image size\n"},
        {"range grid of zero width",
         {"-range-png", "0", "4", "4", "4", "IN", "OUT"},
         "error : range image size\n"},
        {"infinite range extent",
         {"-range-png", "4", "4", "1e39", "4", "IN", "OUT"},
         "error : saving output file\n"},
        {"unknown view",
         {"-view", "top", "-render", "5", "5", "IN", "OUT"},
         "error : view argument\n"},
        {"view without its value", {"-view"}, "error : view argument\n"},
        {"missing picture name", {"-render", "5", "5", "IN"}, "error : fileOut.png argument\n"},
        {"missing grid picture name",
         {"-range-png", "5", "5", "1", "1", "IN"},
         "error : fileOut.png argument\n"},
        {"missing input", {"-render", "5", "5", "MISSING", "OUT"}, "error : reading input file\n"},
        {"output in a missing folder",
         {"-render", "5", "5", "IN", "NOFOLDER"},
         "error : saving output file\n"},
        {"output that is a folder",
         {"-render", "5", "5", "IN", "DIR"},
         "error : saving output file\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so a file left by one cannot hide a failure in the next.
        ScratchDir dir;
        const std::string in = dir.write("square.wrl", kSquare);
        const std::string out = dir.write("old.png", "old");
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            // Only a whole argument is replaced, so options and numbers pass through as they are.
            // MISSING and NOFOLDER name paths that are never created, and DIR gives the scratch
            // folder itself as the output.
            args.push_back(a == "IN"         ? in
                           : a == "OUT"      ? out
                           : a == "MISSING"  ? dir.file("missing.wrl")
                           : a == "NOFOLDER" ? dir.file("missing/a.png")
                           : a == "DIR"      ? dir.path()
                                             : a);
        }
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), c.errorOutput); // a cause line follows
        // Checked in the cases that do not name this file too: no failing run may touch it.
        EXPECT_EQ(readFile(out), "old");
    }
}

// On the slope z is x + 3, whatever y is. Eight columns over a width of 4 are 0.5 apart, with
// centres from -1.75 to 1.75, so the depths run from 1.25 to 4.75, the two values stored as text
// in the PNG.
TEST(PictureRuns, RangePngWritesTheGridAndRangeKeepsItsText) {
    ScratchDir dir;
    const std::string in = dir.write("slope.wrl", kSlope);
    EXPECT_EQ(polymend({"-range-png", "8", "4", "4", "4", in, dir.file("r.png")}).status, 0);
    const DecodedPng png = readPng(dir.file("r.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.channels, 1);
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.height, 4);
    // Samples run against depth: the smallest depth becomes 65535 and the largest 1. Any row would
    // do, as the slope does not change along y.
    EXPECT_EQ(png.sample(0, 2), 65535u); // the nearest column
    EXPECT_EQ(png.sample(7, 2), 1u);     // the farthest
    EXPECT_EQ(png.text.at("smallest depth"), "1.25");
    EXPECT_EQ(png.text.at("largest depth"), "4.75");

    // -range writes its text whatever the output's name.
    EXPECT_EQ(polymend({"-range", "8", "4", "4", "4", in, dir.file("t.png")}).status, 0);
    // rfind from position 0 compared with 0 tests how the text begins: the grid's columns and
    // rows, its width and height, then the first depth, the same 1.25 as in the picture.
    EXPECT_EQ(readFile(dir.file("t.png")).rfind("8\n4\n    4.00\n    4.00\n  1.25 ", 0), 0u);

    // At a debug level above 0 the companion mesh comes as for -range.
    const RunResult r =
        polymend({"-d", "-range-png", "8", "4", "4", "4", in, dir.file("d.png")}, dir.path());
    EXPECT_EQ(r.status, 0);
    // The debug level adds a file but must not change a byte of the picture.
    EXPECT_EQ(readFile(dir.file("d.png")), readFile(dir.file("r.png")));
    // rng.wrl is looked for in the scratch folder because the run above was started there.
    EXPECT_NE(readFile(dir.file("rng.wrl")).find("IndexedFaceSet"), std::string::npos);
}

} // namespace
