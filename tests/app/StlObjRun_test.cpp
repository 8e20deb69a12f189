// Whole-process runs with binary and text STL and OBJ: -ascii, format names in front of
// file names, standard input and output, extensions in capitals, refused inputs.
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

const std::string kObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

TEST(StlObjRun, AsciiBeforeOrAfterTheOperation) {
    ScratchDir dir;
    dir.write("quad.obj", kObj);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-ascii", "-translate", "0", "0", "1", "quad.obj", "a.stl"},
             {"-translate", "0", "0", "1", "quad.obj", "a.stl", "-ascii"}}) {
        const RunResult r = polymendIn(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
        EXPECT_EQ(readFile(dir.file("a.stl")).compare(0, 11, "solid mesh\n"), 0);
    }
    const RunResult binary = polymendIn(dir, {"-translate", "0", "0", "1", "a.stl", "b.STL"});
    EXPECT_EQ(binary.status, 0);
    EXPECT_EQ(readFile(dir.file("b.STL")).size(), 84u + 2 * 50); // two fan triangles
    const RunResult back = polymendIn(dir, {"-translate", "0", "0", "-2", "b.STL", "c.Obj"});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(readFile(dir.file("c.Obj")), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 0 0\nv 1 1 0\n"
                                           "v 0 1 0\nvn 0 0 1\nvn 0 0 1\nf 1//1 2//1 3//1\n"
                                           "f 4//2 5//2 6//2\n");
}

TEST(StlObjRun, FormatNamesInFrontAndStandardStreams) {
    ScratchDir dir;
    dir.write("quad.dat", kObj);
    // A name whose extension chooses a format keeps its meaning.
    RunResult r = polymendIn(dir, {"-translate", "0", "0", "0", "obj:quad.dat", "stl:out.wrl"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.file("stl:out.wrl")).compare(0, 15, "#VRML V2.0 utf8"), 0);
    r = shellIn(dir, std::string(POLYMEND_BINARY) +
                         " -translate 0 0 0 obj:- stl:- < quad.dat > piped.stl");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    EXPECT_EQ(readFile(dir.file("piped.stl")).size(), 84u + 2 * 50);
    r = shellIn(dir, "cat piped.stl | " + std::string(POLYMEND_BINARY) +
                         " -d -ascii -translate 0 0 0 stl:- obj:-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.compare(0, 8, "v 0 0 0\n"), 0) << r.output;
    EXPECT_NE(r.errorOutput.find("writing output file \"obj:-\" {\nOK }\n"), std::string::npos);
    // Text STL through a pipe, whose size shows only at its end.
    r = shellIn(dir, std::string(POLYMEND_BINARY) + " -ascii -convert obj:quad.dat stl:- | " +
                         POLYMEND_BINARY + " -convert stl:- obj:-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.compare(0, 8, "v 0 0 0\n"), 0) << r.output;
    // With the mesh on standard output, reports go to standard error.
    r = shellIn(dir, std::string(POLYMEND_BINARY) + " -stats -convert obj:quad.dat obj:-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.compare(0, 8, "v 0 0 0\n"), 0) << r.output;
    EXPECT_EQ(r.output.find("IFS_Mesh"), std::string::npos);
    EXPECT_NE(r.errorOutput.find("IFS_Mesh {"), std::string::npos) << r.errorOutput;
    // Standard input is sized by what was opened, never by a file named "-" beside it.
    dir.write("-", "tiny");
    dir.write("tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    r = shellIn(dir, std::string(POLYMEND_BINARY) + " -convert off:- piped.wrl < tri.off");
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    EXPECT_TRUE(testfiles::exists(dir.file("piped.wrl")));
    // A file named "-" is still that file when no format name stands in front.
    EXPECT_EQ(polymendIn(dir, {"-translate", "0", "0", "0", "quad.dat", "-"}).errorOutput,
              "error : reading input file\n");
}

TEST(StlObjRun, RefusedInputs) {
    ScratchDir dir;
    std::string huge(80, ' ');
    huge += std::string("\x00\xca\x9a\x3b", 4) + std::string(50, '\0'); // 10^9 facets
    dir.write("huge.stl", huge);
    dir.write("zero.obj", "v 0 0 0\nv 1 0 0\nf 0 1 2\n");
    dir.write("far.obj", "v 0 0 0\nv 1 0 0\nf 1 2 1000000000\n");
    for (const char* in : {"huge.stl", "zero.obj", "far.obj"}) {
        SCOPED_TRACE(in);
        const RunResult r = polymendIn(dir, {"-translate", "0", "0", "0", in, "out.wrl"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, "error : reading input file\n");
        EXPECT_FALSE(testfiles::exists(dir.file("out.wrl")));
    }
}

} // namespace
