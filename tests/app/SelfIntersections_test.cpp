// Whole-process runs that report intersecting faces and remove them: the report lines and
// JSON keys that count them, the removal step and the flat fill on request.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using testfiles::run;
using testfiles::RunResult;

RunResult polymend(const std::vector<std::string>& args) {
    return run(POLYMEND_BINARY, args);
}

std::string fixture(const std::string& name) {
    return testfiles::dataFile("steps/" + name);
}

// A sphere of 352 triangles with one vertex pushed through to the far side: 14 face pairs
// intersect there.
const std::string kDented = "dented-sphere.off";

TEST(SelfIntersectionsRun, ReportsCountIntersectingPairs) {
    const RunResult text = polymend({"-info", fixture(kDented)});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("  EnclosedVolume              = 3.7774\n"
                               "  IntersectingFacePairs       = 14\n"),
              std::string::npos)
        << text.output;
    // The same on several threads, to the byte.
    EXPECT_EQ(polymend({"-threads", "4", "-info", fixture(kDented)}).output, text.output);
    const nlohmann::json info =
        nlohmann::json::parse(polymend({"-json", "-info", fixture(kDented)}).output);
    EXPECT_EQ(info["selfIntersections"], 14);
    const RunResult check = polymend({"-json", "-check", "-info", fixture(kDented)});
    EXPECT_EQ(check.status, 0); // intersections are no inconsistency
    const nlohmann::json checked =
        nlohmann::json::parse(check.output.substr(0, check.output.find('\n')));
    EXPECT_EQ(checked["selfIntersections"], 14);
    EXPECT_EQ(checked["consistent"], true);
    // A clean mesh: the count is 0 in JSON, and the text shows no line for it.
    const RunResult clean = polymend({"-json", "-info", fixture("octahedron.wrl")});
    EXPECT_EQ(nlohmann::json::parse(clean.output)["selfIntersections"], 0);
}

TEST(SelfIntersectionsRun, RemovalStepLeavesNoneAndClosesItsHoles) {
    const struct {
        std::vector<std::string> args;
        std::string stepLine;
    } cases[] = {
        {{"-remove-self-intersections"},
         "  remove-self-intersections V=178->174 F=352->344 intersections=14->0 rounds=1 "
         "removedFaces=48\n"},
        {{"-flat-fill", "-remove-self-intersections", "1"},
         "  remove-self-intersections V=178->164 F=352->324 intersections=14->0 rounds=1 "
         "removedFaces=48\n"},
    };
    double volume[2];
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-info", fixture(kDented)});
        const RunResult text = polymend(args);
        EXPECT_EQ(text.status, 0);
        EXPECT_NE(text.output.find("steps {\n" + c.stepLine + "}\n"), std::string::npos)
            << text.output;
        args.insert(args.end() - 2, "-json");
        const nlohmann::json j = nlohmann::json::parse(polymend(args).output);
        EXPECT_EQ(j["selfIntersections"], 0);
        EXPECT_EQ(j["boundaryLoops"], 0);
        EXPECT_EQ(j["orientedManifold"], true);
        EXPECT_EQ(j["steps"][0]["holesLeft"], nlohmann::json::object());
        volume[k++] = j["volume"].get<double>();
    }
    // The faired patch bulges with the sphere; the flat lid cuts into it.
    EXPECT_GT(volume[0], volume[1] + 0.03);
    const RunResult bad = polymend({"-remove-self-intersections", "0", "-info", fixture(kDented)});
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.errorOutput.rfind("error : rounds argument\n", 0), 0u) << bad.errorOutput;
}

// -repair removes crossings only where that keeps the shape (the enclosed volume within
// 2 %); the dent of this coarse sphere would change it by 5 %, so it is counted and kept,
// and the step removes it on request.
TEST(SelfIntersectionsRun, RepairKeepsTheShapeTheStepRemovesOnRequest) {
    const nlohmann::json kept =
        nlohmann::json::parse(polymend({"-repair", "-json", "-info", fixture(kDented)}).output);
    EXPECT_EQ(kept["selfIntersections"], 14);
    EXPECT_EQ(kept["boundaryLoops"], 0);
    EXPECT_EQ(kept["orientedManifold"], true);
    const nlohmann::json removed = nlohmann::json::parse(
        polymend({"-repair", "-remove-self-intersections", "-json", "-info", fixture(kDented)})
            .output);
    EXPECT_EQ(removed["selfIntersections"], 0);
    EXPECT_EQ(removed["boundaryLoops"], 0);
    EXPECT_EQ(removed["orientedManifold"], true);
}

// A closed prism whose top is split along the diagonal outside its base, so that the two
// top triangles fold onto each other: -repair flips that diagonal, which removes nothing
// and keeps the volume, and says so in its line and JSON; on a mesh without intersections
// the line has no word for them and the JSON counts 0.
TEST(SelfIntersectionsRun, RepairFlipsAFoldAway) {
    const std::vector<std::string> args = {"-repair", "-info", fixture("folded-prism.off")};
    const RunResult text = polymend(args);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("  repair             V=8->8 F=12->12 weldedVertices=0 "
                               "degenerateFaces=0 duplicateFaces=0 flippedFaces=0 "
                               "nonOrientable=0 holesFilled=0 holesLeft=0 "
                               "intersections=4->0\n"),
              std::string::npos)
        << text.output;
    EXPECT_EQ(polymend({"-threads", "8", "-repair", "-info", fixture("folded-prism.off")}).output,
              text.output);
    const nlohmann::json j = nlohmann::json::parse(
        polymend({"-repair", "-json", "-info", fixture("folded-prism.off")}).output);
    EXPECT_EQ(j["selfIntersections"], 0);
    EXPECT_EQ(j["volume"], 6.0);
    EXPECT_EQ(j["orientedManifold"], true);
    EXPECT_EQ(j["steps"][0]["intersections"], nlohmann::json::array({4, 0}));
    EXPECT_EQ(j["steps"][0]["shellCrossings"], 0);
    const RunResult clean = polymend({"-repair", "-info", fixture("octahedron.wrl")});
    EXPECT_EQ(clean.output.find("intersections="), std::string::npos) << clean.output;
    const nlohmann::json cleanJson = nlohmann::json::parse(
        polymend({"-repair", "-json", "-info", fixture("octahedron.wrl")}).output);
    EXPECT_EQ(cleanJson["steps"][0]["intersections"], nlohmann::json::array({0, 0}));
}

} // namespace
