// Whole-process runs of -orient, -fill-holes with a size and -remove-degenerate: what each
// does to a small mesh, as the text and JSON reports count it and the written file shows.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// No working folder is passed on, so files that a run must find or write are named through fixture
// or a ScratchDir.
RunResult polymend(const std::vector<std::string>& args) {
    return run(POLYMEND_BINARY, args);
}

std::string fixture(const std::string& name) {
    return testfiles::dataFile("steps/" + name);
}

// The JSON object of the step in a one-report -json -info run.
nlohmann::json stepEntry(const RunResult& r) {
    // parse throws on output that is not JSON and at(0) throws on an empty list, so callers check
    // the exit status first. Only the first entry comes back: in a run of two steps the second
    // would go unseen.
    const nlohmann::json report = nlohmann::json::parse(r.output);
    return report["steps"].at(0);
}

// Each case checks one step by its line in the text report and by facts of the mesh after it. The
// face counts can be worked out: the open box has five faces and one hole of four edges, which two
// triangles close, 5 + 2 = 7, while a limit of 3 leaves the hole and the count at 5. The strip
// loses one face for each of three causes, 7 - 3 = 4.
TEST(MendSteps, TextReportsCountWhatEachStepDid) {
    const struct {
        std::vector<std::string> args;
        const char* mesh;
        std::string stepLine;
        std::vector<std::string> reportLines;
    } cases[] = {
        {{"-orient"},
         "cube-three-flipped.wrl",
         "  orient             V=8->8 F=12->12 flippedFaces=3 patches=1 closedPatches=1 "
         "nonOrientable=0 outward=1\n",
         {"  isOrientedManifold          = YES\n", "  EnclosedVolume              = 1\n"}},
        {{"-orient"},
         "moebius.wrl",
         "  orient             V=16->16 F=8->8 flippedFaces=4 patches=1 closedPatches=0 "
         "nonOrientable=1 outward=0\n",
         {"  NumberOfBoundaryEdges       = 16\n"}},
        // Sizes of holes show in JSON only: the text line stays as it always was.
        {{"-fill-holes", "4"},
         "open-box.wrl",
         "  fill-holes         V=8->8 F=5->7\n",
         {"  isOrientedManifold          = YES\n", "  EnclosedVolume              = 1\n"}},
        {{"-fill-holes"},
         "open-box.wrl",
         "  fill-holes         V=8->8 F=5->7\n",
         {"  isOrientedManifold          = YES\n", "  EnclosedVolume              = 1\n"}},
        {{"-fill-holes", "3"},
         "open-box.wrl",
         "  fill-holes         V=8->8 F=5->5\n",
         {"  NumberOfBoundaryLoops       = 1\n"}},
        {{"-remove-degenerate"},
         "degenerate-strip.wrl",
         "  remove-degenerate  V=8->8 F=7->4 repeatedVertexFaces=1 zeroAreaFaces=1 "
         "duplicateFaces=1\n",
         {"  NumberOfFaces               = 4\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.mesh);
        std::vector<std::string> args = c.args;
        // The step goes before -info and the mesh comes last, so after a bare -fill-holes the next
        // word is -info, which must not be taken as its size.
        args.insert(args.end(), {"-info", fixture(c.mesh)});
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        // The search text includes the opening of the block and its closing brace, so the step
        // line must match whole and be the only one in the block.
        EXPECT_NE(r.output.find("steps {\n" + c.stepLine + "}\n"), std::string::npos) << r.output;
        for (const std::string& line : c.reportLines)
            EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    }
}

// In JSON, holesFilled and holesLeft map a number of edges to a count of holes. The box's one hole
// of four edges shows as "4":1 under holesFilled with a limit of 4, and under holesLeft with a
// limit of 3.
TEST(MendSteps, JsonReportsCountWhatEachStepDid) {
    const struct {
        std::vector<std::string> args;
        const char* mesh;
        const char* entry;
    } cases[] = {
        {{"-orient"},
         "cube-three-flipped.wrl",
         R"({"step":"orient","vertices":[8,8],"faces":[12,12],"flippedFaces":3,"patches":1,
             "closedPatches":1,"nonOrientable":0,"outward":1})"},
        {{"-fill-holes", "4"},
         "open-box.wrl",
         R"({"step":"fill-holes","vertices":[8,8],"faces":[5,7],"holesFilled":{"4":1},
             "holesLeft":{}})"},
        {{"-fill-holes", "3"},
         "open-box.wrl",
         R"({"step":"fill-holes","vertices":[8,8],"faces":[5,5],"holesFilled":{},
             "holesLeft":{"4":1}})"},
        {{"-remove-degenerate"},
         "degenerate-strip.wrl",
         R"({"step":"remove-degenerate","vertices":[8,8],"faces":[7,4],
             "repeatedVertexFaces":1,"zeroAreaFaces":1,"duplicateFaces":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.mesh);
        std::vector<std::string> args = {"-json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-info", fixture(c.mesh)});
        const RunResult r = polymend(args);
        // ASSERT rather than EXPECT, since stepEntry would throw on the empty or broken output of
        // a failed run.
        ASSERT_EQ(r.status, 0) << r.errorOutput;
        // Both sides are parsed, so spacing and key order do not count, but one key more or less
        // fails.
        EXPECT_EQ(stepEntry(r), nlohmann::json::parse(c.entry));
    }
    // The report's components say whether each is closed and oriented afterwards.
    const RunResult r = polymend({"-json", "-orient", "-info", fixture("cube-three-flipped.wrl")});
    const nlohmann::json component = nlohmann::json::parse(r.output)["components"].at(0);
    EXPECT_EQ(component["closed"], true);
    EXPECT_EQ(component["oriented"], true);
    EXPECT_EQ(component["volume"], 1.0);
}

// The written file: -orient turns exactly the three flipped triangles (each keeps its
// first corner), and the filled box keeps its per-face colours one per face.
TEST(MendSteps, WrittenMeshesAreRepaired) {
    ScratchDir dir;
    const std::string out = dir.file("out.wrl");
    RunResult r = polymend({"-orient", "-convert", fixture("cube-three-flipped.wrl"), out});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(out.c_str()));
    // Twelve triangles, each three corners and a closing -1. The whole list is compared, so a face
    // that changes place or starts at another corner fails even where the surface is the same.
    EXPECT_EQ(ifs.getCoordIndex(),
              (std::vector<int>{0, 2, 3, -1, 0, 3, 1, -1, 4, 5, 7, -1, 4, 7, 6, -1,
                                0, 1, 5, -1, 0, 5, 4, -1, 2, 6, 7, -1, 2, 7, 3, -1,
                                0, 4, 6, -1, 0, 6, 2, -1, 1, 3, 7, -1, 1, 7, 5, -1}));
    // This run writes over the cube of the run before, and the load below goes into the same ifs.
    // Seven faces show that nothing of the cube's twelve is left in either.
    r = polymend({"-fill-holes", "100", "-check", "-convert", fixture("open-box.wrl"), out});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    ASSERT_TRUE(ifs.load(out.c_str()));
    EXPECT_EQ(ifs.getNumberOfFaces(), 7);
    // The two new triangles take the colour of the face across the hole's first edge,
    // 4-5: the green front.
    const std::vector<float>& color = ifs.getColor();
    // Seven faces of three floats give 21. This must hold before the range below is formed, as
    // begin() + 15 would lie outside a shorter list.
    ASSERT_EQ(color.size(), 21u);
    // The five old faces take the first 15 floats, so the two new ones start at index 15.
    EXPECT_EQ(std::vector<float>(color.begin() + 15, color.end()),
              (std::vector<float>{0, 1, 0, 0, 1, 0}));
}

// Neither step takes a value, so the word after it counts as an input file beside a.wrl, one too
// many. The test never creates a.wrl: an error about the count, not about reading, shows that the
// arguments are judged first.
TEST(MendSteps, BadValuesStopBeforeAnyFile) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-orient", "3", "-info", "a.wrl"}, {"-remove-degenerate", "x", "-info", "a.wrl"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = polymend(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), "error : too many input files\n");
        EXPECT_NE(testfiles::causeOf(r.errorOutput), "") << r.errorOutput;
    }
}

} // namespace
