// Whole-process runs of the steps, reports and settings: what each step does to a small
// mesh, its failures, its place in a chain, the text and JSON reports, --help and
// --version, and running out of memory.
#include "app/Options.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testfiles::readFile;
using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// Every test but two goes through here; those start another program around the binary or fork it
// by hand. A cwd matters where a test looks for stray files, as the -info test does.
RunResult polymend(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run(POLYMEND_BINARY, args, cwd);
}

std::string fixture(const std::string& name) {
    return testfiles::dataFile("steps/" + name);
}

// The header and closing brace are part of the text searched for, so a match means the report
// listed exactly these steps in this order. Each line passed in needs its own two-space indent and
// newline.
std::string stepsBlock(const std::string& lines) {
    return "steps {\n" + lines + "}\n";
}

// The text of a saved VRML file between "point [" and its closing bracket.
std::string points(const std::string& text) {
    // The marker is 8 characters with its newline, hence the 8 added and subtracted below: the
    // result starts at the first coordinate line.
    const std::size_t start = text.find("point [\n");
    // Without this return, npos + 8 would wrap round to 7 and the helper would hand back nearly
    // the whole file as if it were coordinates.
    if (start == std::string::npos)
        return "";
    // The four spaces belong to the saved layout of the closing bracket. If it is absent, end is
    // npos, the count stays huge, and substr runs to the end of the text, so the comparison fails
    // with the excess shown.
    const std::size_t end = text.find("    ]", start);
    return text.substr(start + 8, end - start - 8);
}

// Compared character for character, column padding included. The figures follow from corners at
// distance 1 on each axis: 8 equilateral faces of side sqrt 2 have area 8 * 0.866025 = 6.9282, the
// volume is 4/3, and V-E+F is 6-12+8 = 2.
const std::string kOctahedronReport = "IFS_Mesh {\n"
                                      "  isOrientedManifold          = YES\n"
                                      "  NumberOfVertices            = 6\n"
                                      "  NumberOfEdges               = 12\n"
                                      "  NumberOfFaces               = 8\n"
                                      "  NumberOfConnectedComponents = 1\n"
                                      "  NumberOfIsolatedVertices    = 0\n"
                                      "  NumberOfRegularVertices     = 6\n"
                                      "  NumberOfSingularVertices    = 0\n"
                                      "  NumberOfIsolatedEdges       = 0\n"
                                      "  NumberOfBoundaryEdges       = 0\n"
                                      "  NumberOfRegularEdges        = 12\n"
                                      "  NumberOfSingularEdges       = 0\n"
                                      "  connected components {\n"
                                      "    V=     6 E=    12 F=     8 V-E+F=  2 T=     8 cc=000\n"
                                      "  }\n"
                                      "}\n"
                                      "geometry {\n"
                                      "  NumberOfBoundaryLoops       = 0\n"
                                      "  BoundingBoxMin              = -1 -1 -1\n"
                                      "  BoundingBoxMax              = 1 1 1\n"
                                      "  SurfaceArea                 = 6.9282\n"
                                      "  EnclosedVolume              = 1.33333\n"
                                      "  normal   binding            = NONE\n"
                                      "  color    binding            = NONE\n"
                                      "  texCoord binding            = NONE\n"
                                      "}\n";

TEST(StepsRun, InfoWritesTheReportAndNoFile) {
    ScratchDir dir;
    // Running inside the empty scratch directory makes a file written under a relative name
    // visible to the is_empty check below.
    const RunResult r = polymend({"-info", fixture("octahedron.wrl")}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    EXPECT_EQ(r.output, kOctahedronReport);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Each step on a mesh it changes, as the report's step list shows it.
TEST(StepsRun, EachStepChangesItsMesh) {
    // The V and F pairs are counts before and after the step. For example the two separate
    // triangles of soup.wrl have 6 corners, and welding at distance 0 joins the coinciding ones to
    // leave 4 vertices, 2 faces and a single boundary loop.
    const struct {
        std::vector<std::string> step;
        const char* mesh;
        // Held without indent and newline, which the loop adds. The step name is padded to a fixed
        // column, so a longer step name in the program could shift every one of these strings.
        std::string change;
        // Ties the counts to a geometric effect. Scaling triangle.wrl by 2 multiplies its area 4.5
        // by 4, giving 18; turning it by -90 degrees about x carries the corner (0, 3, 0) to (0,
        // 0, -3), which becomes the box minimum.
        std::string reportLine; // a line of the report after the step
    } cases[] = {
        {{"-weld", "0"}, "soup.wrl", "weld               V=6->4 F=2->2",
         "  NumberOfBoundaryLoops       = 1\n"},
        {{"-fill-holes"}, "open-tetrahedron.wrl", "fill-holes         V=4->4 F=3->4",
         "  EnclosedVolume              = 0.166667\n"},
        {{"-fill-holes", "5"}, "open-tetrahedron.wrl", "fill-holes         V=4->4 F=3->4",
         "  NumberOfBoundaryEdges       = 0\n"},
        {{"-manifold"}, "bowtie.wrl", "manifold           V=5->6 F=2->2",
         "  NumberOfSingularVertices    = 0\n"},
        {{"-oriented-manifold"}, "flipped.wrl", "oriented-manifold  V=4->6 F=2->2",
         "  NumberOfConnectedComponents = 2\n"},
        {{"-cut-labels"}, "two-colours.wrl", "cut-labels         V=4->6 F=2->2",
         "  NumberOfConnectedComponents = 2\n"},
        {{"-remove-small", "4"}, "dust-and-tetrahedron.wrl", "remove-small       V=7->4 F=5->4",
         "  NumberOfConnectedComponents = 1\n"},
        {{"-remove-order3"}, "order3.wrl", "remove-order3      V=7->6 F=10->8",
         "  NumberOfRegularEdges        = 12\n"},
        // The library answers false after removing vertices: no failure.
        {{"-remove-order4"}, "order4.wrl", "remove-order4      V=8->6 F=8->2",
         "    V=     6 E=     7 F=     2 V-E+F=  1 T=     4 cc=000\n"},
        {{"-simplify", "1"}, "cluster.wrl", "simplify           V=5->4 F=3->2",
         "  SurfaceArea                 = 0.9\n"},
        {{"-color-labels", "3"}, "octahedron.wrl", "color-labels       V=6->6 F=8->8",
         "  color    binding            = PER_FACE INDEXED\n"},
        {{"-color-components"}, "dust-and-tetrahedron.wrl", "color-components   V=7->7 F=5->5",
         "  color    binding            = PER_FACE INDEXED\n"},
        {{"-smooth", "4"}, "octahedron.wrl", "smooth             V=6->6 F=8->8",
         "  NumberOfFaces               = 8\n"},
        {{"-center"}, "triangle.wrl", "center             V=3->3 F=1->1",
         "  BoundingBoxMin              = -1.5 -1.5 0\n"},
        {{"-scale", "2"}, "triangle.wrl", "scale              V=3->3 F=1->1",
         "  SurfaceArea                 = 18\n"},
        {{"-rotate-axis", "1", "0", "0", "-90"}, "triangle.wrl",
         "rotate-axis        V=3->3 F=1->1", "  BoundingBoxMin              = 0 0 -3\n"},
    };
    for (const auto& c : cases) {
        // All rows share the same assertion lines, so the trace is what tells which step failed.
        SCOPED_TRACE(c.step[0]);
        std::vector<std::string> args = c.step;
        // The step has to stand before -info, and the mesh name directly after it.
        args.insert(args.end(), {"-info", fixture(c.mesh)});
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        // Searching for the whole block, not just the line, also fails if the report lists a
        // second step.
        EXPECT_NE(r.output.find(stepsBlock("  " + c.change + "\n")), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.reportLine), std::string::npos) << r.output;
    }
}

// Checks the saved file rather than the report, so it covers the coordinates after they are
// rounded to four decimals. Zeros must come out without a minus sign, even after a factor of -1 or
// a quarter turn.
TEST(StepsRun, PlacementStepsWriteTheirCoordinates) {
    ScratchDir dir;
    const std::string out = dir.file("out.wrl");
    const std::string triangle = fixture("triangle.wrl");
    const struct {
        // For -smooth the first corner's x starts at 0 with neighbours 3 and 0: 0 + 0.5 * (1.5 -
        // 0) = 0.75. The others become 1.5 and 0.75, so the second pass gives 0.75 - 0.5 * (1.125
        // - 0.75) = 0.5625. The -rotate-axis row uses an axis of length 2 to show that its length
        // does not alter the result.
        std::vector<std::string> steps;
        std::string points;
        // Used by the mirroring row: the factors 2, 1, -1 have a negative product, which reverses
        // the winding of the faces, and the file must then say ccw FALSE.
        std::string extra; // more of the file that must be there
    } cases[] = {
        // Two umbrella steps, lambda 0.5 then mu -0.5, each vertex pulled toward (or
        // pushed from) the mean of the two others.
        {{"-smooth", "2", "0.5", "-0.5"},
         "  0.5625   0.5625   0.0000 \n  1.8750   0.5625   0.0000 \n  0.5625   1.8750   0.0000 \n",
         ""},
        {{"-center"},
         " -1.5000  -1.5000   0.0000 \n  1.5000  -1.5000   0.0000 \n -1.5000   1.5000   0.0000 \n",
         ""},
        {{"-scale", "2", "1", "-1"},
         "  0.0000   0.0000   0.0000 \n  6.0000   0.0000   0.0000 \n  0.0000   3.0000   0.0000 \n",
         "  ccw FALSE\n"},
        {{"-rotate-axis", "0", "0", "2", "90"},
         "  0.0000   0.0000   0.0000 \n  0.0000   3.0000   0.0000 \n -3.0000   0.0000   0.0000 \n",
         ""},
        // Steps run in order: scaling after centring scales about the origin.
        {{"-center", "-scale", "2"},
         " -3.0000  -3.0000   0.0000 \n  3.0000  -3.0000   0.0000 \n -3.0000   3.0000   0.0000 \n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps[0]);
        std::vector<std::string> args = c.steps;
        args.insert(args.end(), {"-convert", triangle, out});
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 0);
        // Neither -info nor -stats is asked for, so both streams must stay silent; joining them
        // checks the two at once.
        EXPECT_EQ(r.errorOutput + r.output, "");
        const std::string text = readFile(out);
        EXPECT_EQ(points(text), c.points) << text;
        EXPECT_NE(text.find(c.extra), std::string::npos) << text;
    }
}

// Under uneven scaling a normal is divided by the factors and normalised again, not multiplied by
// them. Here (1, 1, 0) becomes (0.5, 1, 0), or (0.4472, 0.8944, 0) at unit length; multiplying
// would give the first two numbers swapped.
TEST(StepsRun, NormalsFollowScaleAndRotation) {
    ScratchDir dir;
    // A triangle in the plane x + y = 1 with its normal (1, 1, 0) / sqrt 2.
    const std::string in =
        dir.write("in.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n"
                            " coordIndex [ 0 1 2 -1 ]\n"
                            " coord Coordinate { point [ 1 0 0 0 1 0 0 1 1 ] }\n"
                            " normalPerVertex FALSE\n"
                            " normal Normal { vector [ 0.70710678 0.70710678 0 ] }\n} }\n");
    // Both runs read the untouched input and overwrite this file, so the rotation starts from the
    // original normal and not from the scaled one.
    const std::string out = dir.file("out.wrl");
    // Scaling x by 2 gives the plane x / 2 + y = 1, of normal (1, 2, 0) / sqrt 5.
    ASSERT_EQ(polymend({"-scale", "2", "1", "1", "-convert", in, out}).status, 0);
    EXPECT_NE(readFile(out).find("vector [\n  0.4472   0.8944   0.0000 \n"), std::string::npos)
        << readFile(out);
    ASSERT_EQ(polymend({"-rotate-axis", "0", "0", "1", "-90", "-convert", in, out}).status, 0);
    // A turn of -90 degrees about z maps (x, y) to (y, -x), so only the second component changes
    // sign. A rotation keeps the length, and no rescaling shows.
    EXPECT_NE(readFile(out).find("vector [\n  0.7071  -0.7071   0.0000 \n"), std::string::npos)
        << readFile(out);
}

TEST(StepsRun, ColourStepsBindOneColourPerFace) {
    ScratchDir dir;
    const std::string out = dir.file("out.wrl");
    // The mesh has two components: a lone triangle as face 0, then the four faces of a
    // tetrahedron.
    ASSERT_EQ(polymend({"-color-components", "-convert", fixture("dust-and-tetrahedron.wrl"), out})
                  .status,
              0);
    const std::string text = readFile(out);
    // One contiguous match pins the binding, the two-entry palette and the index list together.
    // The list 0 1 1 1 1 holds one entry per face, and faces of the same component share a colour.
    EXPECT_NE(text.find("  colorPerVertex FALSE\n  color Color {\n   color [\n"
                        "  0.0000   0.7500   0.0000 \n  0.0000   0.0000   1.0000 \n    ]\n  }\n"
                        "  colorIndex [\n0 1 1 1 1     ]\n"),
              std::string::npos)
        << text;
}

// The label operations print a line per face whatever the library's switch; the steps
// that use them print nothing.
TEST(StepsRun, LabelStepsAreQuiet) {
    // Only standard error is checked for silence, since -info fills standard output with its
    // report.
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"-color-labels", "5"}, {"-simplify", "2"}}) {
        SCOPED_TRACE(step[0]);
        std::vector<std::string> args = step;
        args.insert(args.end(), {"-info", fixture("octahedron.wrl")});
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
    }
}

TEST(StepsRun, FailedStepsWriteNothing) {
    ScratchDir dir;
    // The two paths cover both ways a failed run could leave a trace: replacing a file that was
    // there, and creating one that was not. Both are checked after each row, whichever of them the
    // row names.
    const std::string old = dir.write("old.wrl", "keep me");
    const std::string missing = dir.file("new.wrl");
    const struct {
        std::vector<std::string> args;
        std::string errorOutput;
        std::string output;
    } cases[] = {
        // No colours bound per face: nothing to cut by.
        {{"-cut-labels", "-convert", fixture("flipped.wrl"), old}, "error : cut-labels failed\n",
         ""},
        // Per-vertex normals short of the vertices: the clustering refuses the record.
        {{"-simplify", "2", "-convert", fixture("short-normals.wrl"), old},
         "error : simplify failed\n", ""},
        {{"-check", "-convert", fixture("short-normals.wrl"), old}, "error : check failed\n",
         "ERROR : normal.size()=2!=nVertices\n"},
        {{"-stats", "-check", "-stats", "-convert", fixture("short-normals.wrl"), missing},
         "error : check failed\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorOutput);
        const RunResult r = polymend(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        // Only some rows state their standard output. The -stats row prints a long report before
        // it fails and is examined separately after the loop.
        if (!c.output.empty()) {
            EXPECT_EQ(r.output, c.output);
        }
        EXPECT_EQ(readFile(old), "keep me");
        EXPECT_FALSE(testfiles::exists(missing));
    }
    // The second case's first report came before the check, the second never ran.
    const RunResult r = polymend(cases[3].args);
    // Offset 0 shows that the first -stats ran before the check; the search from offset 1 shows
    // that the chain stopped there, because the second -stats would have printed another report.
    // The check's findings go to standard output, while the error line goes to standard error.
    EXPECT_EQ(r.output.find("IFS_Mesh {"), 0u);
    EXPECT_EQ(r.output.find("IFS_Mesh {", 1), std::string::npos);
    EXPECT_NE(r.output.find("ERROR : normal.size()=2!=nVertices\n"), std::string::npos);
}

TEST(StepsRun, BadStepValuesStopBeforeAnyFile) {
    // The limits are probed from just outside: 100001 iterations and 1073741825 (2^30 + 1) edges
    // or vertices are refused, while LargestCountsRun accepts the values one below. The larger
    // numbers pass 2^31 - 1, 32 bits and, with 10^20, 64 bits, so a conversion that wrapped or
    // clipped them could not slip by.
    const struct {
        std::vector<std::string> args;
        // 255 goes with an error line. 1 goes with the usage text, shown when -h is met or when
        // the arguments hold steps and reports but no operation.
        int status;
        // The name tells which value was missed. An optional value is taken only if it reads as a
        // number, so in "-fill-holes in.wrl" the word counts as an input file. -smooth with a
        // lambda also needs a mu, and -scale takes one factor or three, never two.
        std::string errorOutput;
    } cases[] = {
        {{"-remove-small"}, 255, "error : minVertices argument\n"},
        {{"-remove-small", "x", "-info", "a.wrl"}, 255, "error : minVertices argument\n"},
        {{"-remove-small", "-1"}, 255, "error : minVertices argument\n"},
        {{"-weld", "x"}, 255, "error : distance argument\n"},
        {{"-weld", "-1"}, 255, "error : distance argument\n"},
        {{"-simplify", "0"}, 255, "error : bits argument\n"},
        {{"-simplify", "31"}, 255, "error : bits argument\n"},
        {{"-color-labels", "1"}, 255, "error : level argument\n"},
        {{"-fill-holes", "2"}, 255, "error : maxEdges argument\n"},
        {{"-smooth", "0"}, 255, "error : iterations argument\n"},
        // Counts past what a run can reach, the int range included, are refused too.
        {{"-smooth", "100001"}, 255, "error : iterations argument\n"},
        {{"-smooth", "2147483648"}, 255, "error : iterations argument\n"},
        {{"-smooth", "99999999999"}, 255, "error : iterations argument\n"},
        {{"-smooth", "100000000000000000000"}, 255, "error : iterations argument\n"},
        {{"-fill-holes", "1073741825"}, 255, "error : maxEdges argument\n"},
        {{"-fill-holes", "99999999999"}, 255, "error : maxEdges argument\n"},
        {{"-remove-small", "1073741825"}, 255, "error : minVertices argument\n"},
        {{"-remove-small", "99999999999"}, 255, "error : minVertices argument\n"},
        {{"-smooth", "5", "0.5"}, 255, "error : mu argument\n"},
        {{"-smooth", "5", "0.5", "x"}, 255, "error : mu argument\n"},
        {{"-scale", "2", "3"}, 255, "error : sz argument\n"},
        {{"-scale", "inf"}, 255, "error : sx argument\n"},
        {{"-rotate-axis", "0", "0", "1"}, 255, "error : degrees argument\n"},
        {{"-convert", "a.wrl"}, 255, "error : fileOut argument\n"},
        {{"-info"}, 255, "error : fileIn argument\n"},
        {{"-fill-holes", "in.wrl"}, 255, "error : too many input files\n"},
        {{"-weld", "0", "-x"}, 255, "error : unknown option\n"},
        {{"-verbose", "x"}, 255, "error : too many input files\n"},
        {{"-json", "--helpx"}, 255, "error : unknown option\n"},
        // Steps are no operation.
        {{"-stats", "-fill-holes", "-json"}, 1, ""},
        {{"-weld", "0", "-h", "-info", "a.wrl"}, 1, ""},
    };
    for (const auto& c : cases) {
        // Many rows share an option, so its value is added to the trace when there is one.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const RunResult r = polymend(c.args);
        EXPECT_EQ(r.status, c.status);
        // A refusal must give a reason besides the fixed error line; the wording of the reason is
        // left open. The usage text is recognised by its opening rule alone, so edits to its body
        // do not break this test.
        if (c.status == 255) {
            EXPECT_EQ(testfiles::errorLine(r.errorOutput), c.errorOutput);
            EXPECT_NE(testfiles::causeOf(r.errorOutput), "") << r.errorOutput;
        } else
            EXPECT_EQ(r.errorOutput.substr(0, 20), " -------------------");
        // Holds for the usage rows too: that text goes to standard error.
        EXPECT_EQ(r.output, "");
    }
}

// The largest counts are values like any other, and quick on a small mesh.
TEST(StepsRun, LargestCountsRun) {
    // The order keeps the work small and still real: smoothing runs its 100000 passes on 3
    // vertices, and only the last step, whose minimum no component can reach, empties the mesh.
    // -info must then cope with nothing left.
    const RunResult r = polymend({"-smooth", "100000", "-fill-holes", "1073741824", "-remove-small",
                                  "1073741824", "-info", fixture("triangle.wrl")});
    EXPECT_EQ(r.status, 0) << r.errorOutput;
}

// Steps run on the record the operation produced, before it is written.
TEST(StepsRun, StepsFollowTheOperation) {
    ScratchDir dir;
    // Written by the translation first and later by the merge; each result is examined before the
    // next run.
    const std::string out = dir.file("out.wrl");
    // Translated, then centred back.
    ASSERT_EQ(polymend({"-translate", "5", "5", "5", fixture("triangle.wrl"), out, "-center"})
                  .status,
              0);
    // These numbers prove the order. Had -center run first, the translation by 5 would have left
    // coordinates between 3.5 and 6.5. The step also stands after the file names here, so a step's
    // place relative to the operation does not decide when it runs.
    EXPECT_EQ(points(readFile(out)),
              " -1.5000  -1.5000   0.0000 \n  1.5000  -1.5000   0.0000 \n -1.5000   1.5000   0.0000 \n");
    // The two halves of a square, merged, share two vertices once welded.
    const std::string a = dir.write("a.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {"
                                             " coordIndex [ 0 1 2 -1 ] coord Coordinate {"
                                             " point [ 0 0 0 1 0 0 1 1 0 ] } } }\n");
    // Shares the corners (0, 0, 0) and (1, 1, 0) with the first triangle, so 3 + 3 vertices weld
    // to 4.
    const std::string b = dir.write("b.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {"
                                             " coordIndex [ 0 1 2 -1 ] coord Coordinate {"
                                             " point [ 0 0 0 1 1 0 0 1 0 ] } } }\n");
    // -weld stands before -merge on the command line, yet its count starts at 6, the vertices of
    // both inputs together. -stats is there to print the step list.
    const RunResult merged = polymend({"-weld", "0", "-stats", "-merge", a, b, out});
    EXPECT_EQ(merged.status, 0);
    EXPECT_NE(merged.output.find(stepsBlock("  weld               V=6->4 F=2->2\n")),
              std::string::npos)
        << merged.output;
    // Range: the grid is made from the scaled mesh (depth 3, not 1).
    const std::string raised = dir.write("raised.wrl", "#VRML V2.0 utf8\nShape { geometry "
                                                       "IndexedFaceSet { coordIndex [ 0 1 2 -1 ]"
                                                       " coord Coordinate { point [ 0 0 1 3 0 1"
                                                       " 0 3 1 ] } } }\n");
    const std::string rng = dir.file("out.rng");
    ASSERT_EQ(polymend({"-scale", "1", "1", "3", "-range", "2", "2", "4", "4", raised, rng}).status,
              0);
    // The one cell that meets the triangle holds 3.00, the z of 1 times the factor 3; the other
    // three keep -1.00 for no surface.
    EXPECT_EQ(readFile(rng), "2\n2\n    4.00\n    4.00\n -1.00  -1.00 \n -1.00   3.00 \n");
}

// A report lists the steps run since the report before it, so -stats both prints the list and
// starts a new one.
TEST(StepsRun, ReportsShowTheChangeOfEachStep) {
    const RunResult r = polymend(
        {"-stats", "-remove-small", "4", "-weld", "0", "-stats", "-info",
         fixture("dust-and-tetrahedron.wrl")});
    ASSERT_EQ(r.status, 0);
    // Three reports: before the steps, after them, and the one of -info.
    std::vector<std::size_t> at;
    // Each report opens with this text, so its offsets mark where to cut the output. Searching on
    // from p + 1 keeps the loop from finding the same report again.
    for (std::size_t p = r.output.find("IFS_Mesh {"); p != std::string::npos;
         p = r.output.find("IFS_Mesh {", p + 1))
        at.push_back(p);
    // Stops the test here, because the cuts below index all three offsets.
    ASSERT_EQ(at.size(), 3u) << r.output;
    const std::string before = r.output.substr(0, at[1]);
    const std::string after = r.output.substr(at[1], at[2] - at[1]);
    const std::string info = r.output.substr(at[2]);
    EXPECT_NE(before.find("  NumberOfVertices            = 7\n"), std::string::npos);
    EXPECT_EQ(before.find("steps {"), std::string::npos);
    EXPECT_NE(after.find("  NumberOfVertices            = 4\n"), std::string::npos);
    // The weld line starts from 4 vertices, not 7: each step is measured against the result of the
    // one before. The lone triangle of 3 vertices fell below the minimum of 4, while the
    // tetrahedron with exactly 4 stayed.
    EXPECT_NE(after.find(stepsBlock("  remove-small       V=7->4 F=5->4\n"
                                    "  weld               V=4->4 F=4->4\n")),
              std::string::npos)
        << after;
    EXPECT_EQ(info.find("steps {"), std::string::npos); // nothing changed since
}

// The numbers of the text report, by the name before " = ".
double textValue(const std::string& report, const std::string& name) {
    // Finds the first occurrence only, so the caller must pass a single report and not the whole
    // output of a run that printed several.
    const std::size_t at = report.find("  " + name);
    // No count is negative, so a name missing from the report shows up as a mismatch instead of an
    // exception from stod.
    if (at == std::string::npos)
        return -1;
    return std::stod(report.substr(report.find('=', at) + 1));
}

// Runs the same chain twice, differing only in -json, and takes the text report as the reference
// for the JSON numbers.
TEST(StepsRun, JsonAgreesWithTheText) {
    const std::string mesh = fixture("dust-and-tetrahedron.wrl");
    const RunResult text = polymend({"-stats", "-weld", "0", "-info", mesh});
    const RunResult json = polymend({"-stats", "-weld", "0", "-json", "-info", mesh});
    ASSERT_EQ(text.status, 0);
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.errorOutput, "");
    // With -json each report is one line, which lets them be split without a streaming parser.
    std::istringstream lines(json.output);
    std::vector<nlohmann::json> reports;
    for (std::string line; std::getline(lines, line);)
        reports.push_back(nlohmann::json::parse(line)); // throws, failing the test, if not JSON
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["report"], "stats");
    EXPECT_EQ(reports[1]["report"], "info");
    // The search starts at 1 to skip the header at offset 0 and find the second report, where the
    // first one ends.
    const std::string firstText = text.output.substr(0, text.output.find("IFS_Mesh {", 1));
    const nlohmann::json& j = reports[0];
    EXPECT_EQ(j["vertices"], textValue(firstText, "NumberOfVertices"));
    EXPECT_EQ(j["edges"], textValue(firstText, "NumberOfEdges"));
    EXPECT_EQ(j["faces"], textValue(firstText, "NumberOfFaces"));
    EXPECT_EQ(j["connectedComponents"], textValue(firstText, "NumberOfConnectedComponents"));
    EXPECT_EQ(j["edgeClasses"]["boundary"], textValue(firstText, "NumberOfBoundaryEdges"));
    EXPECT_EQ(j["vertexClasses"]["regular"], textValue(firstText, "NumberOfRegularVertices"));
    EXPECT_EQ(j["boundaryLoops"], textValue(firstText, "NumberOfBoundaryLoops"));
    // The text carries about six significant digits, so it can only be matched within a tolerance:
    // 0.166667 differs from 1/6 by about 3e-7, inside the 1e-6 allowed for the volume. The counts
    // above are compared exactly.
    EXPECT_NEAR(j["area"].get<double>(), textValue(firstText, "SurfaceArea"), 1e-5);
    EXPECT_NEAR(j["volume"].get<double>(), textValue(firstText, "EnclosedVolume"), 1e-6);
    EXPECT_EQ(j["bindings"]["normal"], "NONE");
    EXPECT_EQ(j["boundingBox"]["min"], nlohmann::json({0.0, 0.0, 0.0}));
    EXPECT_EQ(j["boundingBox"]["max"], nlohmann::json({6.0, 6.0, 5.0}));
    ASSERT_EQ(j["components"].size(), 2u);
    // The open triangle encloses nothing, so its volume is null rather than 0. Its Euler number is
    // 3 - 3 + 1 = 1.
    EXPECT_EQ(j["components"][0], nlohmann::json::parse(R"({"V":3,"E":3,"F":1,"euler":1,
        "triangles":1,"closed":false,"oriented":false,"volume":null})"));
    EXPECT_EQ(j["components"][1]["euler"], 2);
    // Tighter than the text allows: 0.166667 would miss 1/6 by more than 1e-7, so the JSON has to
    // carry more digits.
    EXPECT_NEAR(j["components"][1]["volume"].get<double>(), 1.0 / 6, 1e-7);
    // A report before any step still has the key, with an empty array, so a reader need not test
    // for its presence.
    EXPECT_EQ(j["steps"], nlohmann::json::array());
    // Each pair is the count before and after. No vertices coincide in this mesh, so the weld is
    // listed although it changed nothing.
    EXPECT_EQ(reports[1]["steps"], nlohmann::json::parse(
                                       R"([{"step":"weld","vertices":[7,7],"faces":[5,5]}])"));
    // An empty mesh has no box and no volume.
    const RunResult empty =
        polymend({"-remove-small", "100", "-json", "-info", fixture("octahedron.wrl")});
    const nlohmann::json e = nlohmann::json::parse(empty.output);
    // The octahedron's 6 vertices are fewer than 100, so it is removed whole. Values without a
    // meaning become null, while counts stay numbers.
    EXPECT_TRUE(e["boundingBox"].is_null());
    EXPECT_TRUE(e["volume"].is_null());
    EXPECT_EQ(e["vertices"], 0);
}

TEST(StepsRun, CheckReportsInJson) {
    const RunResult good = polymend({"-json", "-check", "-info", fixture("triangle.wrl")});
    EXPECT_EQ(good.status, 0);
    // A passing check lets the run go on to -info, so a second report follows on the next line and
    // has to be cut off before parsing.
    const std::string firstLine = good.output.substr(0, good.output.find('\n'));
    EXPECT_EQ(nlohmann::json::parse(firstLine),
              nlohmann::json::parse(R"({"report":"check","consistent":true,"problems":[]})"));
    const RunResult bad = polymend({"-json", "-check", "-info", fixture("short-normals.wrl")});
    EXPECT_EQ(bad.status, 255);
    // The whole output is parsed as one document, which also proves that -info printed nothing
    // after the failed check: a second report would make the parse throw.
    EXPECT_EQ(nlohmann::json::parse(bad.output)["problems"],
              nlohmann::json({"ERROR : normal.size()=2!=nVertices"}));
}

TEST(StepsRun, HelpAndVersion) {
    const RunResult help = polymend({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errorOutput, "");
    EXPECT_NE(help.output.find("Mending a scan"), std::string::npos);
    // The rows come from the program's own option table, so an option added there without its help
    // entry fails here. The newline and indent before the name demand an entry of its own, not a
    // mention inside another description.
    for (const OptionRow& row : optionTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(help.output.find("\n  " + std::string(row.name)), std::string::npos);
        EXPECT_NE(help.output.find(std::string("Example: ") + row.example), std::string::npos);
    }
    // Help wins over what follows, as -h does; a bad argument before it still stops.
    EXPECT_EQ(polymend({"--help", "-x"}).output, help.output);
    EXPECT_EQ(polymend({"-x", "--help"}).errorOutput, "error : unknown option\n");
    const RunResult version = polymend({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("polymend ") + POLYMEND_VERSION + "\n");
    EXPECT_EQ(version.errorOutput, "");
}

// -verbose gives reasons (the cause lines) and progress; from -verbose 2 on the readers
// trace how they parse.
TEST(StepsRun, VerboseLetsTheReaderTrace) {
    const std::string mesh = fixture("triangle.wrl");
    EXPECT_EQ(polymend({"-info", mesh}).errorOutput, "");
    // The level may be left out. Standard error is not a terminal here, so no progress line shows
    // either.
    EXPECT_EQ(polymend({"-verbose", "-info", mesh}).errorOutput, "");
    const RunResult r = polymend({"-verbose", "2", "-info", mesh});
    EXPECT_EQ(r.status, 0);
    // The first 24 characters are the reader's opening trace line; what follows it is not fixed by
    // this test.
    EXPECT_EQ(r.errorOutput.substr(0, 24), "parsing IndexedFaceSet {");
    // The tool's own traces stay with -d.
    EXPECT_EQ(r.errorOutput.find("reading input file"), std::string::npos);
    EXPECT_EQ(polymend({"-verbose", "0", "-info", mesh}).errorOutput, "");
}

// Standard error on a terminal: each step shows a progress line, erased when it is done.
TEST(StepsRun, ProgressLinesOnlyOnATerminal) {
    ScratchDir dir;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process,
    // where it could deliver signals to it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt must both succeed before the other end can be opened, which the child
    // does below.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a static buffer, so the name is copied before anything else can overwrite
    // it.
    const std::string terminal = ptsname(master);
    const std::string out = dir.file("out.wrl");
    const pid_t pid = fork();
    if (pid == 0) {
        // Only descriptor 2 is moved to the terminal. Standard output stays that of the test
        // process, so the -stats report does not mix with the progress text read back below.
        const int slave = open(terminal.c_str(), O_RDWR);
        // _exit leaves the child without running the exit handlers or flushing the buffers it
        // inherited from the test process, which would otherwise print pending test output twice.
        if (slave < 0 || dup2(slave, 2) < 0)
            _exit(127);
        execl(POLYMEND_BINARY, POLYMEND_BINARY, "-weld", "0", "-stats", "-convert",
              fixture("soup.wrl").c_str(), out.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails, since on success it does not return. The parent then sees
        // 127 and the exit check fails.
        _exit(127);
    }
    int status = 0;
    // Waiting before reading works because the child writes only a few dozen bytes, which the
    // terminal buffers. Output large enough to fill that buffer would block the child, and this
    // call with it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string shown;
    pollfd ready = {master, POLLIN, 0};
    char buffer[256];
    // The child is gone, so all it wrote is already waiting and a timeout of 0 is enough. The loop
    // ends when no input is left, even if poll still reports the hang-up of the other end.
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    // The carriage return goes back to the start of the line and ESC [ K erases to its end. There
    // is no newline, so the line leaves nothing on the screen.
    EXPECT_EQ(shown, "polymend: weld ...\r\033[K"); // no line for the report
    // Not a terminal: nothing (every other test shows it).
    EXPECT_EQ(polymend({"-weld", "0", "-convert", fixture("soup.wrl"), out}).errorOutput, "");
}

#if defined(__SANITIZE_ADDRESS__)
// A compiler that does not define this macro under the sanitizer takes the other branch, and the
// memory test then runs.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(StepsRun, OutOfMemoryIsAnErrorLine) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer cannot run in a small address space";
    // prlimit sets the limit on itself and then becomes the program it is given, so only that run
    // is confined and not the test process.
    if (!testfiles::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "no prlimit";
    ScratchDir dir;
    const std::string old = dir.write("old.rng", "keep me");
    // A grid of 2^28 cells needs 1 GiB; the process may have 256 MiB.
    const RunResult r = run("/usr/bin/prlimit",
                            {"--as=268435456", POLYMEND_BINARY, "-range", "16384", "16384", "1",
                             "1", fixture("triangle.wrl"), old});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errorOutput, "error : out of memory\n");
    // The run fails before its output file is replaced, so the old content must survive.
    EXPECT_EQ(readFile(old), "keep me");
    // Counts the directory entries: old.rng must be the only one, so a temporary file left behind
    // by the failed run would be noticed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
