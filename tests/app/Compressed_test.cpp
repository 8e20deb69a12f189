// Whole-process runs on files compressed with gzip: a compressed input converts exactly
// as the plain one, from a file or from standard input, a compressed output holds the
// plain output's bytes, and a broken stream ends the run with the reading error.
#include "tests/support/Gzip.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::readFile;
using testfiles::RunResult;
using testfiles::ScratchDir;

using testfiles::polymendIn;
using testfiles::shellIn;

namespace {

// The run on the plain file and on its compressed forms: same status, messages and bytes.
TEST(CompressedRun, ConvertsExactlyAsThePlainFile) {
    const struct {
        const char* fixture;
        const char* extension;
        std::vector<std::string> options;
    } cases[] = {
        {"wrl/exported-scene.wrl", "wrl", {}},
        {"wrl/index-without-brackets.wrl", "wrl", {}},
        {"wrl/instanced-transforms.wrl", "wrl", {"-all-shapes"}},
        {"stl/two-solids.stl", "stl", {}},
        {"stl/binary-solid-header.stl", "stl", {"-ascii"}},
        {"obj/exported-parts.obj", "obj", {}},
        {"off/face-colours.off", "off", {}},
        {"ply/binary-big-endian.ply", "ply", {}},
        {"iv/textured.iv", "iv", {}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string bytes = readFile(dataFile(c.fixture));
        ASSERT_FALSE(bytes.empty()) << c.fixture;
        const std::string plain = std::string("in.") + c.extension;
        dir.write(plain, bytes);
        std::vector<std::string> inputs = {plain + ".gz", "IN." + std::string(c.extension) + ".GZ"};
        if (std::string(c.extension) == "wrl")
            inputs.push_back("in.wrz");
        for (const std::string& name : inputs)
            dir.write(name, testfiles::gzip(bytes));
        for (const std::string& out : {std::string("out.wrl"), std::string("out.") + c.extension}) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"-convert", plain, "want-" + out});
            const RunResult want = polymendIn(dir, args);
            ASSERT_EQ(want.status, 0) << c.fixture << want.errorOutput;
            for (const std::string& name : inputs) {
                SCOPED_TRACE(std::string(c.fixture) + " as " + name + " to " + out);
                args[args.size() - 2] = name;
                args.back() = out;
                const RunResult got = polymendIn(dir, args);
                EXPECT_EQ(got.status, 0);
                EXPECT_EQ(got.errorOutput, want.errorOutput);
                EXPECT_EQ(readFile(dir.file(out)), readFile(dir.file("want-" + out)));
            }
            // Written compressed: the same bytes inside.
            args[args.size() - 2] = plain;
            args.back() = out + ".gz";
            ASSERT_EQ(polymendIn(dir, args).status, 0) << c.fixture;
            EXPECT_EQ(testfiles::gunzip(readFile(dir.file(out + ".gz"))),
                      readFile(dir.file("want-" + out)))
                << c.fixture << " to " << out;
        }
    }
}

// Standard input may be compressed, through a pipe or a redirected file; input that only
// starts like gzip (a binary STL header may) is read as it always was.
TEST(CompressedRun, StandardInputMayBeCompressed) {
    ScratchDir dir;
    const std::string stl = readFile(dataFile("stl/two-solids.stl"));
    dir.write("in.stl", stl);
    dir.write("in.stl.gz", testfiles::gzip(stl));
    std::string binary = readFile(dataFile("stl/binary-solid-header.stl"));
    binary[0] = '\x1f';
    binary[1] = '\x8b';
    dir.write("magic.stl", binary);
    std::string cut = testfiles::gzip(stl);
    cut.resize(cut.size() - 4);
    dir.write("cut.gz", cut);
    const std::string tool = POLYMEND_BINARY;
    ASSERT_EQ(polymendIn(dir, {"-convert", "in.stl", "want.wrl"}).status, 0);
    ASSERT_EQ(polymendIn(dir, {"-convert", "magic.stl", "want-magic.wrl"}).status, 0);
    const struct {
        std::string command;
        std::string want; // the file the output must equal
    } cases[] = {
        {tool + " -convert stl:- out.wrl < in.stl.gz", "want.wrl"},
        {"cat in.stl.gz | " + tool + " -convert stl:- out.wrl", "want.wrl"},
        {"cat in.stl | " + tool + " -convert stl:- out.wrl", "want.wrl"},
        {"cat magic.stl | " + tool + " -convert stl:- out.wrl", "want-magic.wrl"},
        {tool + " -convert stl:- out.wrl < magic.stl", "want-magic.wrl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult r = shellIn(dir, c.command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        EXPECT_EQ(readFile(dir.file("out.wrl")), readFile(dir.file(c.want)));
    }
    // A stream cut short is no gzip input: read as it is, it is no STL either, and the
    // cause is the STL reader's.
    const RunResult cutRun = shellIn(dir, "cat cut.gz | " + tool + " -convert stl:- cut.wrl");
    EXPECT_EQ(cutRun.status, 255);
    EXPECT_EQ(
        cutRun.errorOutput.rfind("error : reading input file\npolymend: stl:-: binary STL", 0), 0u)
        << cutRun.errorOutput;
    // The compressed VRML format compresses standard output.
    const RunResult wrz = shellIn(dir, tool + " -convert in.stl wrz:- > piped.wrz");
    EXPECT_EQ(wrz.status, 0);
    EXPECT_EQ(testfiles::gunzip(readFile(dir.file("piped.wrz"))), readFile(dir.file("want.wrl")));
}

// A broken compressed input ends the run with the reading error and its cause, and writes
// nothing; at -verbose the reason is traced first. The original operations print the
// error line alone. A failed compressed output leaves the old file.
TEST(CompressedRun, BrokenStreamsEndTheRun) {
    ScratchDir dir;
    const std::string wrl = readFile(dataFile("wrl/exported-scene.wrl"));
    const std::string good = testfiles::gzip(wrl);
    dir.write("cut.wrl.gz", good.substr(0, good.size() - 1));
    std::string flipped = good;
    flipped[20] = static_cast<char>(flipped[20] ^ 0x55);
    dir.write("flipped.wrl.gz", flipped);
    dir.write("plain.wrl.gz", wrl);
    dir.write("after.wrl.gz", good + "x");
    const struct {
        const char* input;
        const char* cause;
    } cases[] = {
        {"cut.wrl.gz", "gzip: the compressed stream ends too soon"},
        {"flipped.wrl.gz", "gzip: a corrupt compressed stream, or no gzip file"},
        {"plain.wrl.gz", "gzip: a corrupt compressed stream, or no gzip file"},
        {"after.wrl.gz", "gzip: bytes after the end of the compressed stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        dir.write("out.wrl", "old");
        const std::string cause = std::string("polymend: ") + c.input + ": " + c.cause + "\n";
        const RunResult r = polymendIn(dir, {"-convert", c.input, "out.wrl"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, "error : reading input file\n" + cause);
        const RunResult verbose = polymendIn(dir, {"-verbose", "2", "-convert", c.input, "out.wrl"});
        EXPECT_EQ(verbose.errorOutput,
                  std::string(c.cause) + "\nerror : reading input file\n" + cause);
        // -verbose alone says the reason once, after the error line.
        EXPECT_EQ(polymendIn(dir, {"-verbose", "-convert", c.input, "out.wrl"}).errorOutput,
                  "error : reading input file\n" + cause);
        const RunResult original =
            polymendIn(dir, {"-translate", "0", "0", "0", c.input, "out.wrl"});
        EXPECT_EQ(original.errorOutput, "error : reading input file\n");
        EXPECT_EQ(readFile(dir.file("out.wrl")), "old");
    }
    // A reader's reason names the compressed file, not where its bytes were inflated.
    dir.write("far.obj.gz", testfiles::gzip("v 0 0 0\nv 1 0 0\nf 1 2 9\n"));
    const RunResult far = polymendIn(dir, {"-convert", "far.obj.gz", "out.wrl"});
    EXPECT_NE(far.errorOutput.find("polymend: far.obj.gz: OBJ \"far.obj.gz\""), std::string::npos)
        << far.errorOutput;
    dir.write("in.wrl", wrl);
    dir.write("out.stl.gz", "old");
    const RunResult r = polymendIn(dir, {"-translate", "1e39", "0", "0", "in.wrl", "out.stl.gz"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errorOutput, "error : saving output file\n");
    const std::string noFormat = "out." + testfiles::extensionNoFormatHas() + ".gz";
    const RunResult unknown = polymendIn(dir, {"-convert", "in.wrl", noFormat});
    EXPECT_EQ(unknown.errorOutput, "error : saving output file\npolymend: " + noFormat +
                                       ": no format writes files of this name's extension\n");
    EXPECT_EQ(readFile(dir.file("out.stl.gz")), "old");
}

} // namespace
