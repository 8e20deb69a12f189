// Whole-process runs on the kinds of broken and unusual files found among public sample
// meshes: what -repair makes of T-junctions, a panel written twice, a polygon with a hole
// and a file of lines and points, judged as a slicer reads the result back (vertices at
// the same position joined); the OFF and UTF-16 forms the later command lines read and
// the original ones still refuse; and the causes of refused text STL files.
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using testfiles::polymendIn;
using testfiles::RunResult;
using testfiles::ScratchDir;

nlohmann::json infoOf(const ScratchDir& dir, const std::vector<std::string>& steps,
                      const std::string& file) {
    std::vector<std::string> args = {"-json"};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"-info", file});
    const RunResult r = polymendIn(dir, args);
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    return r.status == 0 ? nlohmann::json::parse(r.output) : nlohmann::json::object();
}

TEST(RealFileRepair, ComesOutAsASlicerReadsIt) {
    const struct {
        const char* fixture;
        nlohmann::json step;     // counts the repair's report must hold
        int boundary;            // edges of one face after writing STL and joining
        bool solid;              // outward with a volume, else an open sheet
        double area;             // of the result
    } cases[] = {
        {"t-junction-box.off", {{"tJunctions", 2}, {"holesFilled", 0}, {"faces", {7, 7}}}, 0,
         true, 6.0},
        {"panel-twice.obj", {{"duplicateFaces", 1}, {"openSheets", 1}, {"faces", {3, 2}}}, 4,
         false, 1.0},
        {"keyhole.obj", {{"keyholePolygons", 1}, {"openSheets", 1}, {"faces", {1, 8}}}, 8, false,
         8.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        const std::string in = testfiles::dataFile(std::string("repair/") + c.fixture);
        const nlohmann::json repaired = infoOf(dir, {"-repair"}, in);
        ASSERT_TRUE(repaired.contains("steps"));
        const nlohmann::json& step = repaired["steps"][0];
        for (const auto& [key, value] : c.step.items())
            EXPECT_EQ(step[key], value) << key;
        const RunResult written = polymendIn(dir, {"-repair", "-ascii", "-convert", in, "out.stl"});
        ASSERT_EQ(written.status, 0) << written.errorOutput;
        const nlohmann::json joined = infoOf(dir, {"-weld", "0"}, "out.stl");
        EXPECT_EQ(joined["edgeClasses"]["boundary"], c.boundary);
        EXPECT_EQ(joined["edgeClasses"]["singular"], 0);
        EXPECT_NEAR(joined["area"].get<double>(), c.area, 1e-5);
        if (c.solid) {
            EXPECT_NEAR(joined["volume"].get<double>(), 1.0, 1e-5);
        }
    }
}

// Lines and points are no faces: the repair leaves the points as they are instead of
// joining them into a face.
TEST(RealFileRepair, KeepsPointsWithoutFaces) {
    ScratchDir dir;
    const nlohmann::json j =
        infoOf(dir, {"-repair"}, testfiles::dataFile("repair/lines-and-points.obj"));
    EXPECT_EQ(j["faces"], 0);
    EXPECT_EQ(j["points"], 4);
    EXPECT_EQ(j["steps"][0]["faces"], nlohmann::json({0, 0}));
    EXPECT_EQ(j["steps"][0]["holesFilled"], 0);
}

// UTF-16 text, either byte order, from its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char c : text) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST(RealFileForms, LaterCommandLinesReadWhatOriginalOnesRefuse) {
    const std::string box = "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 0 0 1\r\n"
                            "f 1 3 2\r\nf 1 2 4\r\nf 1 4 3\r\nf 2 3 4\r\n";
    const struct {
        const char* name;
        std::string text;
        int faces;
    } cases[] = {
        {"hyper.off", "4OFF\n4 4 0\n0 0 0 2\n2 0 0 2\n0 2 0 2\n0 0 2 2\n"
                      "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
         4},
        {"bare.off", "4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3 7\n", 1},
        {"dressed.off", "appearance {\n  +texturing\n}\nOFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         1},
        {"big.obj", utf16(box, true), 4},
        {"little.obj", utf16(box, false), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.name, c.text);
        const nlohmann::json j = infoOf(dir, {}, c.name);
        EXPECT_EQ(j["faces"], c.faces);
        EXPECT_EQ(polymendIn(dir, {"-convert", c.name, "out.ply"}).status, 0);
        // An original command line reads as it always did.
        const RunResult original = polymendIn(dir, {"-translate", "0", "0", "0", c.name, "out.wrl"});
        if (std::string(c.name).ends_with(".obj")) {
            // The OBJ reader skips the lines it cannot make out: an empty mesh.
            EXPECT_EQ(original.status, 0) << original.errorOutput;
        } else {
            EXPECT_NE(original.status, 0);
            EXPECT_EQ(testfiles::errorLine(original.errorOutput), "error : reading input file\n");
            EXPECT_EQ(testfiles::causeOf(original.errorOutput), "");
        }
    }
}

TEST(RealFileForms, RefusedTextStlSaysWhereItStopped) {
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                              "vertex 0 1 0\nendloop\nendfacet\n";
    const struct {
        const char* name;
        std::string text;
        const char* cause;
    } cases[] = {
        {"empty", "", "no complete solid after 0 facets (the file holds no words)"},
        {"no solid", "hello world\n", "(it begins with \"hello\", not \"solid\")"},
        {"a word for a number", "solid s\n" + facet + "facet normal 0 0 1\nouter loop\n"
                                "vertex 0 0 blah\n",
         "no complete solid after 1 facets (facet 2 stops at \"blah\")"},
        {"four vertices", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                          "vertex 0 1 0\nvertex 1 1 0\nendloop\nendfacet\n",
         "(facet 1 stops at \"vertex\")"},
        {"a control byte", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 \x10 0\n",
         "(facet 1 stops at \"\\x10\")"},
        {"cut short", "solid s\n" + facet + "facet normal 0 0 1\nouter", "(the file ends inside facet 2)"},
        {"end without solid", "solid s\n" + facet + "end s\n",
         "(after facet 1 an \"end\" is not followed by \"solid\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("in.stl", c.text);
        const RunResult r = polymendIn(dir, {"-repair", "-convert", "in.stl", "out.ply"});
        EXPECT_NE(r.status, 0);
        const std::string cause = testfiles::causeOf(r.errorOutput);
        EXPECT_NE(cause.find("in.stl: text STL: "), std::string::npos) << cause;
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    }
}

} // namespace
