// Whole-process runs of "-merge": counts add up, each combination of property
// bindings, the traces, and failures of either input.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A VRML file holding one IndexedFaceSet with the given fields (text inside the node).
std::string wrl(const std::string& fields) {
    // The fields go in unchecked, so a case can also describe a broken mesh, such as one with an
    // index out of range.
    return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n" + fields + "\n} }\n";
}

// Three points and one face: when this is the first input, the second's vertex indices shift by 3,
// from 0 1 2 to 3 4 5.
const std::string kTriangle = "coordIndex [ 0 1 2 -1 ] coord Coordinate { point [ 0 0 0 1 0 0 "
                              "0 1 0 ] }";
// Four points and two triangles sharing the edge 0-2. It gives the cases an input whose face count
// differs from its vertex count, and a shift of 4 when it comes first.
const std::string kQuadPair = "coordIndex [ 0 1 2 -1 0 2 3 -1 ] coord Coordinate { point [ 0 0 "
                              "0 1 0 0 1 1 0 0 1 0 ] }";

// One pair of inputs, given as the text inside their nodes, and what the merged file must hold
// once it is loaded again. An empty vector means that the property or its index must be absent.
struct MergeCase {
    const char* name;
    std::string first;
    std::string second;
    std::vector<int> coordIndex;
    IFS_Ifs::Binding colorBinding;
    std::vector<float> color;
    std::vector<int> colorIndex;
    IFS_Ifs::Binding normalBinding;
    std::vector<int> normalIndex;
};

TEST(Merge, BindingCombinations) {
    // The leading space lets these be appended straight to the other fields. One colour is enough
    // for the single face of kTriangle.
    const std::string red = " color Color { color [ 1 0 0 ] }";
    const std::string green = " color Color { color [ 0 1 0 ] }";
    // An index into the second input's colours or normals shifts by the first's count: with two
    // colours first, index 0 becomes 2. If just one side is indexed, the other gets a running
    // index: two colours used as [ 1 ], then two unindexed faces, give {1, 2, 3}. The -1 that ends
    // a face is not shifted, so normals 0 0 0 -1 after two others become 2 2 2 -1. Colours on one
    // side against none on the other are dropped.
    const MergeCase cases[] = {
        {"no properties",
         kTriangle,
         kTriangle,
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::NONE,
         {},
         {},
         IFS_Ifs::NONE,
         {}},
        {"per vertex colours on both",
         kTriangle + " color Color { color [ 1 0 0 1 0 0 1 0 0 ] }",
         kTriangle + " color Color { color [ 0 1 0 0 1 0 0 1 0 ] }",
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::PER_VERTEX,
         {1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
         {},
         IFS_Ifs::NONE,
         {}},
        {"per vertex against none",
         kTriangle + " color Color { color [ 1 0 0 1 0 0 1 0 0 ] }",
         kTriangle,
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::NONE,
         {},
         {},
         IFS_Ifs::NONE,
         {}},
        {"per face unindexed",
         kTriangle + " colorPerVertex FALSE" + red,
         kTriangle + " colorPerVertex FALSE" + green,
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::PER_FACE,
         {1, 0, 0, 0, 1, 0},
         {},
         IFS_Ifs::NONE,
         {}},
        {"per face indexed on both",
         kQuadPair + " colorPerVertex FALSE color Color { color [ 1 0 0 0 0 1 ] } "
                     "colorIndex [ 1 0 ]",
         kTriangle + " colorPerVertex FALSE" + green + " colorIndex [ 0 ]",
         {0, 1, 2, -1, 0, 2, 3, -1, 4, 5, 6, -1},
         IFS_Ifs::PER_FACE,
         {1, 0, 0, 0, 0, 1, 0, 1, 0},
         {1, 0, 2},
         IFS_Ifs::NONE,
         {}},
        {"per face indexed on the first only",
         kTriangle + " colorPerVertex FALSE color Color { color [ 1 0 0 0 0 1 ] } "
                     "colorIndex [ 1 ]",
         kQuadPair + " colorPerVertex FALSE color Color { color [ 0 1 0 1 1 1 ] }",
         {0, 1, 2, -1, 3, 4, 5, -1, 3, 5, 6, -1},
         IFS_Ifs::PER_FACE,
         {1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1},
         {1, 2, 3},
         IFS_Ifs::NONE,
         {}},
        {"per face indexed on the second only",
         kTriangle + " colorPerVertex FALSE" + red,
         kTriangle + " colorPerVertex FALSE color Color { color [ 0 1 0 0 0 1 ] } "
                     "colorIndex [ 1 ]",
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::PER_FACE,
         {1, 0, 0, 0, 1, 0, 0, 0, 1},
         {0, 2},
         IFS_Ifs::NONE,
         {}},
        {"per corner normals shift by the normal count",
         kTriangle + " normal Normal { vector [ 0 0 1 0 0 -1 ] } normalIndex [ 0 1 0 -1 ]",
         kTriangle + " normal Normal { vector [ 1 0 0 ] } normalIndex [ 0 0 0 -1 ]",
         {0, 1, 2, -1, 3, 4, 5, -1},
         IFS_Ifs::NONE,
         {},
         {},
         IFS_Ifs::PER_CORNER,
         {0, 1, 0, -1, 2, 2, 2, -1}},
        {"first without faces keeps the other's faces",
         "coord Coordinate { point [ 5 5 5 ] }",
         kTriangle,
         {1, 2, 3, -1},
         IFS_Ifs::NONE,
         {},
         {},
         IFS_Ifs::NONE,
         {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so an output left by an earlier one cannot be loaded by
        // mistake.
        testfiles::ScratchDir dir;
        const std::string a = dir.write("a.wrl", wrl(c.first));
        const std::string b = dir.write("b.wrl", wrl(c.second));
        const std::string out = dir.file("out.wrl");
        const testfiles::RunResult r = testfiles::run(POLYMEND_BINARY, {"-merge", a, b, out});
        ASSERT_EQ(r.status, 0) << r.errorOutput;
        IFS_Ifs merged;
        ASSERT_TRUE(merged.load(out.c_str()));
        // The inputs are loaded with the same reader to get their vertex counts, which keeps these
        // out of the table.
        IFS_Ifs first, second;
        ASSERT_TRUE(first.load(a.c_str()));
        ASSERT_TRUE(second.load(b.c_str()));
        // The counts must add up exactly, so points at the same place are not joined: two copies
        // of kTriangle give 6 vertices, not 3.
        EXPECT_EQ(merged.getNumberOfVertices(),
                  first.getNumberOfVertices() + second.getNumberOfVertices());
        EXPECT_EQ(merged.getCoordIndex(), c.coordIndex);
        EXPECT_EQ(merged.getColorBinding(), c.colorBinding);
        EXPECT_EQ(merged.getColor(), c.color);
        EXPECT_EQ(merged.getColorIndex(), c.colorIndex);
        EXPECT_EQ(merged.getNormalBinding(), c.normalBinding);
        EXPECT_EQ(merged.getNormalIndex(), c.normalIndex);
    }
}

TEST(Merge, TracesAndFailures) {
    testfiles::ScratchDir dir;
    const std::string a = dir.write("a.wrl", wrl(kTriangle));
    // Index 7 is out of range because the three points are numbered 0 to 2.
    const std::string bad = dir.write("bad.wrl", wrl("coordIndex [ 0 1 7 -1 ] coord Coordinate "
                                                     "{ point [ 0 0 0 1 0 0 0 1 0 ] }"));
    const std::string out = dir.file("out.wrl");
    // The same file serves as both inputs and is still read twice, hence two reading traces before
    // the union. -m is used here in place of -merge.
    const testfiles::RunResult traced = testfiles::run(POLYMEND_BINARY, {"-d", "-m", a, a, out});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.errorOutput,
              "reading input file \"" + a + "\" {\nOK }\nreading input file \"" + a +
                  "\" {\nOK }\nunion {\nOK }\nwriting output file \"" + out + "\" {\nOK }\n");
    // With -d-1 the two reading traces are gone, while those of the union and of writing stay.
    const testfiles::RunResult quiet = testfiles::run(POLYMEND_BINARY, {"-d-1", "-m", a, a, out});
    EXPECT_EQ(quiet.errorOutput, "union {\nOK }\nwriting output file \"" + out + "\" {\nOK }\n");
    // The runs above left a file here. It has to go, or the check below that a failed merge writes
    // no output would find the old one.
    unlink(out.c_str());
    const struct {
        std::string second;
        std::string errorOutput;
    } failures[] = {{dir.file("missing.wrl"), "error : reading input file\n"},
                    {bad, "error : vertex index out of range\n"}};
    // The first input is good both times, so each message comes from the second: one file that
    // does not exist, and one that exists but has a bad index.
    for (const auto& f : failures) {
        const testfiles::RunResult r =
            testfiles::run(POLYMEND_BINARY, {"-merge", a, f.second, out});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, f.errorOutput);
        EXPECT_FALSE(testfiles::exists(out));
    }
}

} // namespace
