// Whole-process runs with -precision: the default keeps the writers' "%8.4f" bytes, N
// decimals give "%{N+4}.Nf", and "max" writes numbers that read back bit for bit.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using testfiles::readFile;
using testfiles::ScratchDir;

namespace {

// These nine floats form three vertices and are picked for what rounding does to them: 1e-7
// vanishes at 4 decimals but prints as 0.000000100 at 9, and 100000.1 outgrows a field of 8
// characters.
const std::vector<float> kCoord = {0.0001234f, -1234.5678f, 3.14159265f, 1e-7f,   2.5f,
                                   -0.00005f,  1.0f / 3,    100000.1f,   0.99995f};

// The VRML file a run should write for kCoord at `precision` decimals.
std::string expectedWrl(int precision) {
    std::string text = "#VRML V2.0 utf8\nShape {\n appearance Appearance {\n  material Material {\n"
                       "   ambientIntensity  0.5\n   diffuseColor      0.7 0.7 0.7\n  }\n }\n"
                       " geometry IndexedFaceSet {\n  coordIndex [\n0 1 2 -1 \n    ]\n"
                       "  coord Coordinate {\n   point [\n";
    // A space follows each number and a newline each third one, so a vertex takes one line. The
    // width is only a minimum: 3.14159265 gives "   3" at 0 decimals and "  3.1416" at 4, while
    // longer numbers widen the line.
    for (std::size_t i = 0; i < kCoord.size(); ++i) {
        char number[64];
        std::snprintf(number, sizeof number, "%*.*f ", precision + 4, precision, kCoord[i]);
        text += number;
        if (i % 3 == 2)
            text += "\n";
    }
    return text + "    ]\n  }\n }\n}\n";
}

TEST(PrecisionRun, FixedDecimalsAndTheDefault) {
    ScratchDir dir;
    IFS_Ifs mesh;
    mesh.getCoord() = kCoord;
    mesh.getCoordIndex() = {0, 1, 2, -1};
    // Checks expectedWrl against the library's own writer first, so a later mismatch points at the
    // tool's runs. The runs read exact.wrl instead, because this file is already rounded to 4
    // decimals and could not satisfy the 9-decimal case.
    ASSERT_TRUE(mesh.writeWRL(dir.file("in.wrl").c_str())); // the default, "%8.4f"
    ASSERT_EQ(readFile(dir.file("in.wrl")), expectedWrl(4));
    IFS_WriteOptions exact;
    exact.precision = -1;
    ASSERT_TRUE(mesh.save(dir.file("exact.wrl").c_str(), exact));
    struct Case {
        std::vector<std::string> precision;
        int decimals;
    };
    // The empty list runs the tool without the option, which must give the same bytes as an
    // explicit 4.
    const Case cases[] = {{{}, 4},
                          {{"-precision", "4"}, 4},
                          {{"-precision", "0"}, 0},
                          {{"-precision", "9"}, 9},
                          {{"-precision", "2"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals);
        std::vector<std::string> args = c.precision;
        args.insert(args.end(), {"-translate", "0", "0", "0", "exact.wrl", "out.wrl"});
        const testfiles::RunResult r = testfiles::run(POLYMEND_BINARY, args, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        EXPECT_EQ(readFile(dir.file("out.wrl")), expectedWrl(c.decimals));
    }
}

TEST(PrecisionRun, MaxReadsBackBitForBit) {
    ScratchDir dir;
    IFS_Ifs mesh;
    mesh.getCoord() = kCoord;
    mesh.getCoordIndex() = {0, 1, 2, -1};
    mesh.getTexCoord() = {0.1f, 0.2f, 0.3f, 1.0f / 3, 0.999999f, 1e-9f};
    IFS_WriteOptions exact;
    exact.precision = -1;
    ASSERT_TRUE(mesh.save(dir.file("in.wrl").c_str(), exact));
    for (const char* out : {"out.wrl", "out.iv"}) {
        SCOPED_TRACE(out);
        const testfiles::RunResult r = testfiles::run(
            POLYMEND_BINARY, {"-precision", "max", "-convert", "in.wrl", out}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errorOutput;
        IFS_Ifs back;
        ASSERT_TRUE(back.load(dir.file(out).c_str()));
        // The floats are compared exactly, with no tolerance, so a single lost digit in either
        // text format fails the test.
        EXPECT_EQ(back.getCoord(), kCoord);
        EXPECT_EQ(back.getTexCoord(), mesh.getTexCoord());
    }
}

TEST(PrecisionRun, BadValues) {
    ScratchDir dir;
    // 10 is one past the largest count accepted above, and "MAX" shows that the keyword is
    // case-sensitive. This folder has no in.wrl, yet the expected error is about the option, so
    // the value must be rejected before a missing input is reported.
    for (const char* value : {"10", "-1", "x", "MAX"}) {
        SCOPED_TRACE(value);
        const testfiles::RunResult r = testfiles::run(
            POLYMEND_BINARY, {"-precision", value, "-convert", "in.wrl", "out.wrl"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), "error : digits argument\n");
        EXPECT_NE(testfiles::causeOf(r.errorOutput), "") << r.errorOutput;
    }
}

} // namespace
