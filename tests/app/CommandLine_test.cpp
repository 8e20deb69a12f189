// Whole-process runs of polymend: usage, argument errors, exit statuses, traces and
// the bytes of the output file.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testfiles::run;
using testfiles::RunResult;

// Expected in full on the error stream, together with status 1, so a changed space or line in the
// tool's usage text fails every case that asks for it.
const std::string kUsage =
    " -----------------------------------------------------------------------\n"
    " \n"
    "  USAGE polymend [options] [inputFiles] [outputFile]\n"
    " \n"
    "    -h           help (this message)\n"
    "    -d           sets debug level to 1 (default= 0)\n"
    "    -d<D>        sets debug level to D\n"
    " \n"
    "    -translate x y z fileIn.wrl fileOut.wrl\n"
    "    -rotate srx sry srz fileIn.wrl fileOut.wrl\n"
    "    -transform srx sry srz x y z fileIn.wrl fileOut.wrl\n"
    "    -color r g b fileIn.wrl fileOut.wrl\n"
    "    -merge fileIn1.wrl fileIn2.wrl fileOut.wrl\n"
    " \n"
    " -----------------------------------------------------------------------\n";

// One face over the unit points of the three axes. Its normal is given as the x axis, not the
// face's geometric normal, so an output shows whether the file's normal was kept and turned or
// computed anew. Along x it also changes visibly under a turn about z.
const std::string kTriangle = "#VRML V2.0 utf8\n"
                              "Shape { geometry IndexedFaceSet {\n"
                              " coordIndex [ 0 1 2 -1 ]\n"
                              " coord Coordinate { point [ 1 0 0 0 1 0 0 0 1 ] }\n"
                              " normalPerVertex FALSE\n"
                              " normal Normal { vector [ 1 0 0 ] }\n"
                              "} }\n";

// What the tool writes before the face list. The input has no appearance, so the material values
// come from the tool itself, and the tests that compare a whole output file put this in front of
// their own expected part.
const std::string kHeader = "#VRML V2.0 utf8\n"
                            "Shape {\n"
                            " appearance Appearance {\n"
                            "  material Material {\n"
                            "   ambientIntensity  0.5\n"
                            "   diffuseColor      0.7 0.7 0.7\n"
                            "  }\n"
                            " }\n"
                            " geometry IndexedFaceSet {\n";

RunResult polymend(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run(POLYMEND_BINARY, args, cwd);
}

// The name serves only to label a failure. Status 1 goes with the usage text and 255 with a single
// error line; both texts are compared whole.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errorOutput;
};

// Pins which argument gets the blame. Values are taken strictly by position: in "-translate 1 2
// in.wrl out.wrl" the file name lands in the third number's place, so the error names tz and not a
// missing file.
TEST(CommandLine, RejectsBadArguments) {
    // Some cases fix less obvious rules. For -range, "1.5x" gets past the first number and the
    // error falls on the "y" after it, while "inf" is refused as dx. Help wins even after a
    // complete operation. The rotation 0.8 0.8 0 has squared length 1.28, yet the reading error is
    // expected, because the absent in.wrl is met before the length is checked.
    const ArgumentCase cases[] = {
        {"no arguments", {}, 1, kUsage},
        {"only -d", {"-d"}, 1, kUsage},
        {"help after an operation",
         {"-translate", "1", "0", "0", "a.wrl", "b.wrl", "-h"},
         1,
         kUsage},
        {"-help", {"-help"}, 1, kUsage},
        {"missing number",
         {"-translate", "1", "2", "in.wrl", "out.wrl"},
         255,
         "error : tz argument\n"},
        {"missing output",
         {"-translate", "1", "2", "3", "in.wrl"},
         255,
         "error : fileOut.wrl argument\n"},
        {"missing input", {"-rotate", "0", "0", "0"}, 255, "error : fileIn.wrl argument\n"},
        {"transform sixth value",
         {"-transform", "0", "0", "0", "1", "2", "x"},
         255,
         "error : tz argument\n"},
        {"color", {"-color", "1"}, 255, "error : g argument\n"},
        {"merge", {"-merge", "a.wrl", "b.wrl"}, 255, "error : fileOut.wrl argument\n"},
        {"merge second", {"-m", "a.wrl"}, 255, "error : fileIn2.wrl argument\n"},
        {"range integer", {"-range", "1.5x", "y"}, 255, "error : height argument\n"},
        {"range dx", {"-range", "4", "4", "inf"}, 255, "error : dx argument\n"},
        {"range output",
         {"-range", "4", "4", "1", "1", "in.wrl"},
         255,
         "error : fileOut.rng argument\n"},
        {"range input", {"-range", "4", "4", "1", "1"}, 255, "error : fileIn1.wrl argument\n"},
        {"unknown option", {"-x"}, 255, "error : unknown option\n"},
        {"-dx is unknown", {"-dx"}, 255, "error : unknown option\n"},
        {"extra file",
         {"-translate", "1", "0", "0", "a.wrl", "b.wrl", "c.wrl"},
         255,
         "error : too many input files\n"},
        {"first bad argument wins", {"-x", "-translate"}, 255, "error : unknown option\n"},
        {"long rotation vector",
         {"-rotate", "0.8", "0.8", "0", "in.wrl", "out.wrl"},
         255,
         "error : reading input file\n"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = polymend(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        // Usage and errors belong on the error stream alone; standard output must stay empty.
        EXPECT_EQ(r.output, "");
    }
}

// The leading minus of "-1" must be read as a number, not as an option. The first point goes from
// (1, 0, 0) to (0, 0, 2.5), while the normal stays as it was, since a direction does not move with
// the mesh.
TEST(CommandLine, TranslateWritesTheMovedMesh) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    const RunResult r = polymend({"-translate", "-1", "0", "2.5", in, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    // Comparing the whole file also pins the layout: numbers are padded to eight characters with
    // four decimals, and each is followed by a space.
    EXPECT_EQ(testfiles::readFile(out),
              kHeader + "  coordIndex [\n0 1 2 -1 \n    ]\n"
                        "  coord Coordinate {\n   point [\n"
                        "  0.0000   0.0000   2.5000 \n"
                        " -1.0000   1.0000   2.5000 \n"
                        " -1.0000   0.0000   3.5000 \n    ]\n  }\n"
                        "  normalPerVertex FALSE\n  normal Normal {\n   vector [\n"
                        "  1.0000   0.0000   0.0000 \n    ]\n  }\n }\n}\n");
}

// The vector 0 0 1 has length 1 and gives a quarter turn about z: (1, 0, 0) becomes (0, 1, 0), (0,
// 1, 0) becomes (-1, 0, 0), and the point on the z axis stays put.
TEST(CommandLine, RotationTurnsCoordinatesAndNormals) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    // Asserted, since after a failed run there would be no output text worth searching.
    ASSERT_EQ(polymend({"-rotate", "0", "0", "1", in, out}).status, 0);
    const std::string text = testfiles::readFile(out);
    EXPECT_NE(text.find("point [\n  0.0000   1.0000   0.0000 \n"
                        " -1.0000   0.0000   0.0000 \n"
                        "  0.0000   0.0000   1.0000 \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("vector [\n  0.0000   1.0000   0.0000 \n"), std::string::npos) << text;
}

// Turning comes before moving: (1, 0, 0) turns to (0, 1, 0) and then moves by (5, 6, 7) to (5, 7,
// 7). In the other order it would end at (-6, 6, 7).
TEST(CommandLine, TransformTurnsNormalsWithoutMovingThem) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    ASSERT_EQ(polymend({"-transform", "0", "0", "1", "5", "6", "7", in, out}).status, 0);
    const std::string text = testfiles::readFile(out);
    EXPECT_NE(text.find("point [\n  5.0000   7.0000   7.0000 \n"), std::string::npos) << text;
    // A normal that was moved as well would read 5 7 7. The closing bracket in the pattern makes
    // sure that this is the only normal in the list.
    EXPECT_NE(text.find("vector [\n  0.0000   1.0000   0.0000 \n    ]"), std::string::npos)
        << text;
}

// The squared length may reach 1 but not pass it. On paper both 0.6, 0.8 and 0.28, 0.96 give
// exactly 1, but the first pair is expected to be refused: its rounded sum lands just above 1, and
// that of the second does not. Changing the precision of the numbers or of the sum can therefore
// flip these cases.
TEST(CommandLine, RotationVectorLength) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    const struct {
        const char* srx;
        const char* sry;
        int status;
    } cases[] = {{"0.8", "0.8", 255}, {"0.6", "0.8", 255}, {"0.28", "0.96", 0}, {"1", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.srx) + " " + c.sry);
        const RunResult r = polymend({"-rotate", c.srx, c.sry, "0", in, out});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errorOutput, c.status ? "error : srx*srx+sry*sry+srz*srz>1\n" : "");
        EXPECT_EQ(testfiles::exists(out), c.status == 0);
        // The cases share one output name, so a file left by an accepted rotation would spoil the
        // existence check of a later refused one. After a refusal there is nothing to remove and
        // the failed call does no harm.
        unlink(out.c_str());
    }
}

// Components are clamped to the range 0 to 1, so 2, -1, 0.5 is written as 1, 0, 0.5. The normal of
// the input is not carried into the coloured output.
TEST(CommandLine, ColorGivesEveryFaceOneColour) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    ASSERT_EQ(polymend({"-color", "2", "-1", "0.5", in, out}).status, 0);
    EXPECT_EQ(testfiles::readFile(out), kHeader +
                                            "  coordIndex [\n0 1 2 -1 \n    ]\n"
                                            "  coord Coordinate {\n   point [\n"
                                            "  1.0000   0.0000   0.0000 \n"
                                            "  0.0000   1.0000   0.0000 \n"
                                            "  0.0000   0.0000   1.0000 \n    ]\n  }\n"
                                            "  colorPerVertex FALSE\n  color Color {\n   color [\n"
                                            "  1.0000   0.0000   0.5000 \n    ]\n  }\n }\n}\n");
}

// The load is traced only at levels above 0, the transform and the write at any level other than
// 0; hence -d-1 shows the last two without the first. A number after -d is read as far as it goes,
// so -d3x counts as 3, and -debug behaves like plain -d.
TEST(CommandLine, TracesByDebugLevel) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string out = dir.file("out.wrl");
    const std::string load = "reading input file \"" + in + "\" {\nOK }\n";
    const std::string transform = "transforming { (    0.000000     0.000000     0.000000)\n"
                                  "               (    1.000000     2.000000     3.000000) }\n";
    const std::string write = "writing output file \"" + out + "\" {\nOK }\n";
    const struct {
        const char* flag;
        std::string errorOutput;
    } cases[] = {
        {"-d0", ""},
        {"-d", load + transform + write},
        {"-debug", load + transform + write},
        {"-d2", load + transform + write},
        {"-d-1", transform + write},
        {"-d3x", load + transform + write},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const RunResult r = polymend({c.flag, "-translate", "1", "2", "3", in, out});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
    }
}

// The first operation names an input that does not exist, so carrying it out would end the run
// with an error. Status 0 together with the absent b.wrl shows that it was dropped in favour of
// the second.
TEST(CommandLine, LastOperationDecides) {
    testfiles::ScratchDir dir;
    const std::string c = dir.write("c.wrl", kTriangle);
    const RunResult r = polymend({"-rotate", "0", "0", "0", dir.file("a.wrl"), dir.file("b.wrl"),
                                  "-translate", "1", "0", "0", c, dir.file("d.wrl")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(testfiles::exists(dir.file("d.wrl")));
    EXPECT_FALSE(testfiles::exists(dir.file("b.wrl")));
}

TEST(CommandLine, FailedLoadIsFatal) {
    testfiles::ScratchDir dir;
    const std::string out = dir.file("out.wrl");
    const std::string bad = dir.write("bad.wrl", "#VRML V1.0 ascii\n");
    // Well-formed VRML, but the face names vertex 3 while the three points are numbered 0 to 2. It
    // therefore gets an error of its own instead of the general reading error.
    const std::string wild = dir.write("wild.wrl", "#VRML V2.0 utf8\nShape { geometry "
                                                   "IndexedFaceSet { coordIndex [ 0 1 3 -1 ] "
                                                   "coord Coordinate { point [ 0 0 0 1 0 0 0 1 "
                                                   "0 ] } } }\n");
    const struct {
        std::vector<std::string> args;
        std::string errorOutput;
    } cases[] = {
        {{"-translate", "1", "0", "0", dir.file("missing.wrl"), out},
         "error : reading input file\n"},
        {{"-d", "-translate", "1", "0", "0", bad, out},
         "reading input file \"" + bad + "\" {\nERROR }\nerror : reading input file\n"},
        {{"-translate", "1", "0", "0", dir.path(), out}, "error : reading input file\n"},
        {{"-translate", "1", "0", "0", "/dev/null", out}, "error : reading input file\n"},
        {{"-color", "1", "0", "0", dir.file("MESH.WRL"), out}, "error : reading input file\n"},
        {{"-translate", "1", "0", "0", wild, out}, "error : vertex index out of range\n"},
    };
    for (const auto& c : cases) {
        // Each argument list ends with the input and then the output, so the last but one names
        // the file that is meant to fail.
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const RunResult r = polymend(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        // One output name can serve all the cases because no failed load may create it.
        EXPECT_FALSE(testfiles::exists(out));
    }
}

// The input is good throughout, so each failure must come from the saving step: an extension that
// no format has, no extension at all, a device that reports itself full, a missing folder, and a
// folder in place of a file.
TEST(CommandLine, SaveFailuresAreReported) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string old = dir.write("old.wrl", "keep me");
    const std::string noFormat = dir.file("out." + testfiles::extensionNoFormatHas());
    const struct {
        std::string output;
        std::string errorOutput;
    } cases[] = {
        {noFormat, "error : saving output file\n"},
        {dir.file("out"), "error : saving output file\n"},
        {"/dev/full", "error : saving output file\n"},
        {dir.file("missing/out.wrl"), "error : saving output file\n"},
        {dir.path(), "error : saving output file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult r = polymend({"-translate", "1", "0", "0", in, c.output});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
    }
    EXPECT_FALSE(testfiles::exists(noFormat));
    EXPECT_EQ(testfiles::readFile(old), "keep me");
    // With tracing on, loading and transforming finish first, and the write block closes with
    // ERROR before the error line follows.
    const RunResult traced = polymend({"-d", "-translate", "1", "0", "0", in, "/dev/full"});
    EXPECT_EQ(traced.errorOutput, "reading input file \"" + in +
                                      "\" {\nOK }\ntransforming { (    0.000000     0.000000  "
                                      "   0.000000)\n               (    1.000000     0.000000 "
                                      "    0.000000) }\nwriting output file \"/dev/full\" "
                                      "{\nERROR }\nerror : saving output file\n");
}

TEST(CommandLine, ReplacingKeepsLinksAndPermissions) {
    testfiles::ScratchDir dir;
    const std::string in = dir.write("in.wrl", kTriangle);
    const std::string target = dir.write("target.wrl", "old");
    // Set explicitly so that the expected mode does not depend on the umask of whoever runs the
    // tests.
    chmod(target.c_str(), 0640);
    const std::string link = dir.file("link.wrl");
    // The link's target is relative and resolves against the folder that holds the link, not the
    // current one.
    ASSERT_EQ(symlink("target.wrl", link.c_str()), 0);
    ASSERT_EQ(polymend({"-translate", "1", "0", "0", in, link}).status, 0);
    struct stat info;
    // lstat looks at the link itself, where stat would follow it. Had the output been renamed over
    // the link, a regular file would stand here.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(testfiles::readFile(target).substr(0, 15), "#VRML V2.0 utf8");
    // Input and output the same file.
    ASSERT_EQ(polymend({"-translate", "1", "0", "0", target, target}).status, 0);
    // The first run moved the point from x = 1 to 2, and this one reads that result and moves it
    // to 3. The input must be read completely before its file is replaced.
    EXPECT_NE(testfiles::readFile(target).find("  3.0000   0.0000   0.0000"), std::string::npos);
    // A link to a device is written through, never renamed over.
    const std::string device = dir.file("null.wrl");
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    EXPECT_EQ(polymend({"-translate", "1", "0", "0", in, device}).status, 0);
    ASSERT_EQ(lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// Runs the example mesh from the source tree, reached by climbing two folders up from the test
// data. Only a quiet success is asked for; the output's content is not compared.
TEST(CommandLine, ExampleMeshRuns) {
    testfiles::ScratchDir dir;
    const std::string out = dir.file("out.wrl");
    const RunResult r =
        polymend({"-transform", "0", "0", "1", "1", "0", "0",
                  std::string(POLYMEND_TEST_DATA) + "/../../examples/tetrahedron.wrl", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
}

} // namespace
