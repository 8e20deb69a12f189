// Whole-process runs of polymend with 3MF and glTF files: conversions that keep the faces
// and bounds, damaged inputs, outputs the writers refuse, and the causes they name.
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::readFile;
using testfiles::ScratchDir;

using testfiles::polymendIn;

namespace {

// The "faces" and "boundingBox" members of the JSON report of `file`.
std::string facesAndBounds(const ScratchDir& dir, const std::string& file) {
    // Callers compare the returned text as it stands, so two files agree only when the report
    // prints their face count and bounds with the same characters.
    const testfiles::RunResult r = polymendIn(dir, {"-json", "-info", file});
    EXPECT_EQ(r.status, 0) << file << ": " << r.errorOutput;
    const std::size_t faces = r.output.find("\"faces\""), box = r.output.find("\"boundingBox\"");
    // An empty result stands for a report that lacks either member. The caller must rule it out
    // once for its reference value, or two failed reports would compare equal.
    if (faces == std::string::npos || box == std::string::npos)
        return "";
    // The first slice runs from the key up to the next comma, the second up to the first closing
    // brace, both ends left out.
    return r.output.substr(faces, r.output.find(',', faces) - faces) +
           r.output.substr(box, r.output.find('}', box) - box);
}

TEST(ThreeMfGltfRun, ConversionsKeepFacesAndBounds) {
    ScratchDir dir;
    const std::string source = dataFile("stl/capital-keywords.stl");
    const std::string expected = facesAndBounds(dir, source);
    // Without this check, empty reports on both sides would satisfy each comparison below.
    ASSERT_FALSE(expected.empty());
    for (const char* out : {"a.3mf", "a.glb", "a.gltf"}) {
        SCOPED_TRACE(out);
        const testfiles::RunResult r = polymendIn(dir, {"-convert", source, out});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        EXPECT_EQ(facesAndBounds(dir, out), expected);
    }
    // A glTF file names its kind by its content, whatever the extension says.
    ASSERT_EQ(polymendIn(dir, {"-convert", "a.glb", "b.gltf"}).status, 0);
    EXPECT_EQ(facesAndBounds(dir, "b.gltf"), expected);
    // This run and the one before it read the a.glb that the loop left in the scratch folder, so
    // they must stay after it.
    const testfiles::RunResult split =
        polymendIn(dir, {"-object-per-component", "-convert", "a.glb", "c.3mf"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(facesAndBounds(dir, "c.3mf"), expected);
}

TEST(ThreeMfGltfRun, DamagedInputsAreNotRead) {
    ScratchDir dir;
    // The damaged files are cut from outputs of the tool itself: STL to good.glb, then good.glb to
    // good.3mf. Both steps are asserted because nothing below means anything without them.
    ASSERT_EQ(
        polymendIn(dir, {"-convert", dataFile("stl/capital-keywords.stl"), "good.glb"}).status, 0);
    ASSERT_EQ(polymendIn(dir, {"-convert", "good.glb", "good.3mf"}).status, 0);
    const std::string glb = readFile(dir.file("good.glb")), zip = readFile(dir.file("good.3mf"));
    // A GLB header states the total length, so dropping the last 4 bytes leaves the file shorter
    // than it claims.
    dir.write("truncated.glb", glb.substr(0, glb.size() - 4));
    std::string corrupt = zip;
    // Overwrites 16 bytes in the middle with 16 others, so the length stays the same and only the
    // content is damaged.
    corrupt.replace(corrupt.size() / 2, 16, 16, 'x');
    dir.write("corrupt.3mf", corrupt);
    // A 3MF file is a zip archive, whose directory stands at the end; the first half alone has
    // lost it.
    dir.write("short.3mf", zip.substr(0, zip.size() / 2));
    const struct {
        const char* in;
        const char* cause;
    } cases[] = {
        {"truncated.glb", "truncated.glb: glTF reader: "},
        {"corrupt.3mf", "corrupt.3mf: 3MF reader: not a readable 3MF file: "},
        {"short.3mf", "short.3mf: 3MF reader: not a readable 3MF file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const testfiles::RunResult r = polymendIn(dir, {"-convert", c.in, "out.stl"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), "error : reading input file\n");
        // rfind with position 0 tests for a prefix: the file name and the reader are fixed, the
        // rest of the reason may vary.
        EXPECT_EQ(testfiles::causeOf(r.errorOutput).rfind(c.cause, 0), 0u) << r.errorOutput;
        EXPECT_FALSE(testfiles::exists(dir.file("out.stl")));
    }
}

TEST(ThreeMfGltfRun, RefusalsNameTheirCause) {
    ScratchDir dir;
    // Three vertices and no faces: the file reads without error, so the refusal comes from the
    // writer and the error line speaks of saving.
    dir.write("points.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n");
    dir.write("draco.gltf", R"({"asset":{"version":"2.0"},)"
                            R"("extensionsRequired":["KHR_draco_mesh_compression"]})");
    const struct {
        std::vector<std::string> args;
        std::string error, cause;
    } cases[] = {
        {{"-convert", "points.off", "out.3mf"},
         "error : saving output file\n",
         "out.3mf: 3MF writer: no faces to write"},
        {{"-convert", "points.off", "out.glb"},
         "error : saving output file\n",
         "out.glb: glTF writer: no faces to write"},
        {{"-convert", "draco.gltf", "out.stl"},
         "error : reading input file\n",
         "draco.gltf: glTF reader: compressed with KHR_draco_mesh_compression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        const testfiles::RunResult r = polymendIn(dir, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), c.error);
        EXPECT_EQ(testfiles::causeOf(r.errorOutput), c.cause);
        // At -verbose 2 the reader's or writer's trace comes first as well; -verbose says
        // the reason once, on the cause line.
        for (const char* level : {"1", "2"}) {
            std::vector<std::string> verbose = {"-verbose", level};
            verbose.insert(verbose.end(), c.args.begin(), c.args.end());
            const testfiles::RunResult told = polymendIn(dir, verbose);
            EXPECT_EQ(told.status, 255);
            // Drops the file name by cutting after the first space: "out.3mf: 3MF writer: no faces
            // to write" gives "3MF writer: no faces to write". The output names in the cases must
            // therefore hold no space.
            const std::string trace = c.cause.substr(c.cause.find(' ') + 1) + "\n";
            // The trace must stand directly before the error line at level 2, and must not at
            // level 1.
            EXPECT_EQ(told.errorOutput.find(trace + c.error) != std::string::npos,
                      level[0] == '2') << told.errorOutput;
            const std::string last = "polymend: " + c.cause + "\n";
            // Compares the tail of the output. The min keeps the subtraction from wrapping below
            // zero when the output is shorter than the expected line, so that case fails as a
            // plain mismatch instead of throwing.
            EXPECT_EQ(told.errorOutput.substr(told.errorOutput.size() - std::min(told.errorOutput.size(), last.size())), last);
        }
    }
}

} // namespace
