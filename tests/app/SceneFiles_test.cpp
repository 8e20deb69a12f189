// Whole-process runs on scene files: the line that says a file was read in part, the
// shapes in the JSON report, Inventor files only the scene reader takes, and polygons
// written as Inventor, each where the later operations run and not in the first ones.
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using testfiles::dataFile;
using testfiles::readFile;
using testfiles::ScratchDir;

using testfiles::polymendIn;

namespace {

const char kTwoShapes[] = "#VRML V2.0 utf8\n"
                          "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, "
                          "1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n"
                          "Transform { translation 5 0 0 children [ Shape { geometry "
                          "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 "
                          "0 ] } coordIndex [ 0 1 2 3 -1 ] } } ] }\n";

} // namespace

TEST(SceneFilesRun, APartialReadSaysSo) {
    ScratchDir dir;
    dir.write("two.wrl", kTwoShapes);
    const std::string notice = "polymend: two.wrl: read 1 of 2 shapes; -all-shapes reads them all\n";
    struct Case {
        std::vector<std::string> args;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"-convert", "two.wrl", "out.off"}, notice},
        {{"-all-shapes", "-convert", "two.wrl", "out.off"}, ""},
        {{"-translate", "0", "0", "0", "two.wrl", "out.wrl"}, ""},
        {{"-triangulate", "-translate", "0", "0", "0", "two.wrl", "out.wrl"}, notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const testfiles::RunResult r = polymendIn(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
    }
    const testfiles::RunResult part = polymendIn(dir, {"-json", "-info", "two.wrl"});
    EXPECT_NE(part.output.find("\"shapesFound\":2,\"shapesRead\":1"), std::string::npos)
        << part.output;
    const testfiles::RunResult all = polymendIn(dir, {"-json", "-all-shapes", "-info", "two.wrl"});
    EXPECT_NE(all.output.find("\"faces\":2,"), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("\"shapesFound\":2,\"shapesRead\":2"), std::string::npos);
}

// The later command lines read an Inventor file twice with the triangle reader (once more
// to count its shapes), so a texture's name is printed twice there, once where the first
// operations run and never by the scene reader.
TEST(SceneFilesRun, ATextureIsNamedOncePerRead) {
    ScratchDir dir;
    const std::string in = dataFile("iv/textured.iv");
    const std::string line = "texFname=\"tex.rgb\"\n";
    struct Case {
        std::vector<std::string> args;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"-info", in}, line + line},
        {{"-convert", in, "out.off"}, line + line},
        {{"-all-shapes", "-info", in}, ""},
        {{"-translate", "0", "0", "0", in, "out.iv"}, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const testfiles::RunResult r = polymendIn(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
    }
}

TEST(SceneFilesRun, LargeSceneFromTheTestModels) {
    const std::string model = "/usr/share/assimp/models/WRL/MotionCaptureROM.WRL";
    if (::access(model.c_str(), R_OK) != 0)
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ScratchDir dir;
    const testfiles::RunResult part = polymendIn(dir, {"-convert", model, "part.off"});
    EXPECT_EQ(part.status, 0);
    EXPECT_EQ(part.errorOutput,
              "polymend: " + model + ": read 1 of 24 shapes; -all-shapes reads them all\n");
    const testfiles::RunResult all = polymendIn(dir, {"-all-shapes", "-json", "-info", model});
    EXPECT_EQ(all.errorOutput, "");
    EXPECT_NE(all.output.find("\"faces\":2000,"), std::string::npos);
}

// The binary fixture is refused by the first operations, as it always was, and read by
// the later ones; polygons are written as Inventor only by the later ones.
TEST(SceneFilesRun, InventorBeyondTriangles) {
    ScratchDir dir;
    const std::string binary = dataFile("iv/scene-binary.iv");
    const testfiles::RunResult first = polymendIn(dir, {"-translate", "0", "0", "0", binary, "a.wrl"});
    EXPECT_EQ(first.status, 255);
    EXPECT_EQ(first.errorOutput, "error : reading input file\n");
    // -verbose says more but reads the same.
    const testfiles::RunResult verbose =
        polymendIn(dir, {"-verbose", "-translate", "0", "0", "0", binary, "a.wrl"});
    EXPECT_EQ(verbose.status, 255);
    EXPECT_EQ(testfiles::errorLine(verbose.errorOutput), "error : reading input file\n");
    const testfiles::RunResult later = polymendIn(dir, {"-json", "-info", binary});
    EXPECT_EQ(later.status, 0) << later.errorOutput;
    EXPECT_NE(later.output.find("\"faces\":19,"), std::string::npos) << later.output;

    dir.write("quad.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate "
                          "{ point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 3 -1 ] } }\n");
    const testfiles::RunResult refused = polymendIn(dir, {"-translate", "0", "0", "0", "quad.wrl", "q.iv"});
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.errorOutput, "error : saving output file\n");
    const testfiles::RunResult written = polymendIn(dir, {"-convert", "quad.wrl", "q.iv"});
    EXPECT_EQ(written.status, 0) << written.errorOutput;
    // Compressed, through the same writer and reader.
    EXPECT_EQ(polymendIn(dir, {"-convert", "quad.wrl", "q.iv.gz"}).status, 0);
    const testfiles::RunResult gzipped = polymendIn(dir, {"-json", "-info", "q.iv.gz"});
    EXPECT_NE(gzipped.output.find("\"faces\":1,"), std::string::npos) << gzipped.errorOutput;
    const testfiles::RunResult back = polymendIn(dir, {"-json", "-info", "q.iv"});
    EXPECT_NE(back.output.find("\"faces\":1,"), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("\"boundingBox\":{\"min\":[0.0,0.0,0.0],\"max\":[1.0,1.0,0.0]}"),
              std::string::npos);
}
