// Whole-process runs on a point cloud (vertices, no faces): the reports count its points
// beside the topology's own counts, the formats that hold points write them, and STL,
// which cannot, refuses it.
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using testfiles::readFile;
using testfiles::RunResult;
using testfiles::ScratchDir;

using testfiles::polymendIn;

namespace {

const std::string kPoints = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                            "property float y\nproperty float z\nend_header\n"
                            "0 0 0\n1 0 0\n0 2 0\n0 0 3\n";

TEST(PointCloudRun, ReportsCountThePoints) {
    ScratchDir dir;
    dir.write("points.ply", kPoints);
    const RunResult text = polymendIn(dir, {"-info", "points.ply"});
    ASSERT_EQ(text.status, 0);
    // The topology's summary counts what faces use, as it always did.
    EXPECT_NE(text.output.find("  NumberOfVertices            = 0\n"), std::string::npos);
    EXPECT_NE(text.output.find("geometry {\n  NumberOfPoints              = 4\n"),
              std::string::npos)
        << text.output;
    const RunResult json = polymendIn(dir, {"-json", "-info", "points.ply"});
    ASSERT_EQ(json.status, 0);
    const nlohmann::json j = nlohmann::json::parse(json.output);
    EXPECT_EQ(j["vertices"], 0);
    EXPECT_EQ(j["points"], 4);
    EXPECT_EQ(j["boundingBox"]["max"], nlohmann::json({1.0, 2.0, 3.0}));
    // A mesh whose faces use its vertices has neither the line nor the key.
    dir.write("tri.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                         "property float y\nproperty float z\nelement face 1\n"
                         "property list uchar int vertex_indices\nend_header\n"
                         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    EXPECT_EQ(polymendIn(dir, {"-info", "tri.ply"}).output.find("NumberOfPoints"),
              std::string::npos);
    EXPECT_FALSE(nlohmann::json::parse(polymendIn(dir, {"-json", "-info", "tri.ply"}).output)
                     .contains("points"));
}

// PLY, OFF and OBJ hold the points, in every form, and read back with all of them.
TEST(PointCloudRun, PointFormatsWriteThePoints) {
    ScratchDir dir;
    dir.write("points.ply", kPoints);
    for (const char* extension : {"ply", "off", "obj"}) {
        for (const bool ascii : {false, true}) {
            SCOPED_TRACE(std::string(extension) + (ascii ? " text" : ""));
            const std::string out = std::string("out.") + extension;
            std::vector<std::string> args = {"-convert", "points.ply", out};
            if (ascii)
                args.insert(args.begin(), "-ascii");
            ASSERT_EQ(polymendIn(dir, args).status, 0);
            const RunResult back = polymendIn(dir, {"-json", "-info", out});
            ASSERT_EQ(back.status, 0);
            EXPECT_EQ(nlohmann::json::parse(back.output)["points"], 4);
        }
    }
}

// STL has no place for points: it refuses them rather than write an empty file, with the
// cause at -verbose, and leaves the old file (standard output gets nothing). A record
// with nothing at all still writes as an empty STL file.
TEST(PointCloudRun, StlRefusesPoints) {
    ScratchDir dir;
    dir.write("points.ply", kPoints);
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "text" : "binary");
        for (const char* out : {"out.stl", "out.stl.gz"}) {
            dir.write(out, "old");
            std::vector<std::string> args = {"-convert", "points.ply", out};
            if (ascii)
                args.insert(args.begin(), "-ascii");
            const RunResult r = polymendIn(dir, args);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.errorOutput, std::string("error : saving output file\npolymend: ") + out +
                                         ": STL writer: no faces to write\n");
            EXPECT_EQ(readFile(dir.file(out)), "old");
        }
    }
    const RunResult verbose =
        polymendIn(dir, {"-verbose", "-translate", "0", "0", "0", "points.ply", "out.stl"});
    EXPECT_EQ(verbose.errorOutput, "error : saving output file\n"
                                   "polymend: out.stl: STL writer: no faces to write\n");
    const RunResult traced =
        polymendIn(dir, {"-verbose", "2", "-translate", "0", "0", "0", "points.ply", "out.stl"});
    EXPECT_EQ(traced.errorOutput, "STL writer: no faces to write\nerror : saving output file\n"
                                  "polymend: out.stl: STL writer: no faces to write\n");
    const RunResult original =
        polymendIn(dir, {"-translate", "0", "0", "0", "points.ply", "out.stl"});
    EXPECT_EQ(original.errorOutput, "error : saving output file\n");
    const RunResult piped = polymendIn(dir, {"-convert", "points.ply", "stl:-"});
    EXPECT_EQ(piped.status, 255);
    EXPECT_EQ(piped.output, "");
    dir.write("empty.stl", "solid empty\nendsolid empty\n");
    const RunResult empty = polymendIn(dir, {"-convert", "empty.stl", "again.stl"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(readFile(dir.file("again.stl")).size(), 84u);
}

} // namespace
