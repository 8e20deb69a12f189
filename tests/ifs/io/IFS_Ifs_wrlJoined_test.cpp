// VRML files whose brackets and braces touch their neighbours, as exporters write them:
// they read like the separated form, while every file that read before reads as it did,
// traces included.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes VRML text to a scratch file, loads it into a fresh IFS_Ifs and compares what comes out:
// the return value, the value lists and the text traced to standard error. One helper gathers all
// of this and each test hands it different text, so joined and separated forms go down the same
// path. The debug level is static and thus shared by the whole process, so the helper raises it
// for one load and then puts it back.
const std::string kHeader = "#VRML V2.0 utf8\n";

struct Loaded {
    bool ok = false;
    std::vector<float> coord;
    std::vector<int> coordIndex;
    std::vector<float> color;
    std::string trace;
};

// The lists are copied whether or not the load succeeded, so a test can also check what a failed
// read leaves in the record.
Loaded load(const std::string& text) {
    testfiles::ScratchDir dir;
    const std::string path = dir.write("mesh.wrl", text);
    Loaded r;
    IFS_Ifs ifs;
    const int old = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = 1;
    r.trace = testfiles::captureStandardError([&]() { r.ok = ifs.load(path.c_str()); });
    IFS_Ifs::debugLevel = old;
    r.coord = ifs.getCoord();
    r.coordIndex = ifs.getCoordIndex();
    r.color = ifs.getColor();
    return r;
}

const std::string kSeparated = kHeader + "Shape { geometry IndexedFaceSet {\n"
                                         " coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] }\n"
                                         " color Color { color [ 1 0 0 ] }\n"
                                         " coordIndex [ 0 1 2 -1 ] } }\n";

TEST(VrmlJoinedBrackets, ReadLikeSeparatedOnes) {
    const Loaded want = load(kSeparated);
    ASSERT_TRUE(want.ok);
    // The last text ends right after ]}} with no newline, so the end of the file has to finish
    // that token.
    const std::string cases[] = {
        kHeader + "Shape{geometry IndexedFaceSet{coord Coordinate{point[0 0 0,1 0 0,0 1 0]}\n"
                  "color Color{color[1 0 0]}coordIndex[0,1,2,-1]}}\n",
        kHeader + "Shape { geometry IndexedFaceSet {\n coord Coordinate { point [0 0 0 1 0 0 0 1 "
                  "0]\n }\n color Color { color [1 0 0]}\n coordIndex [0 1 2 -1]\n }}\n",
        kHeader + "Shape { geometry IndexedFaceSet {\n coord Coordinate { point [ 0 0 0 1 0 0 "
                  "0 1 0 ]}\n color Color { color [ 1 0 0 ] }\n coordIndex [ 0 1 2 -1 ]}}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const Loaded got = load(text);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.coord, want.coord);
        EXPECT_EQ(got.coordIndex, want.coordIndex);
        EXPECT_EQ(got.color, want.color);
        EXPECT_EQ(got.trace, want.trace);
    }
}

// Joined brackets in files that read the old way: the result and the traces stay.
TEST(VrmlJoinedBrackets, FilesThatReadBeforeReadTheSame) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> coordIndex;
        std::string trace;
    };
    // In the second text the token -1] converts to -1, because conversion stops at the bracket.
    // The list then has 4 values and meets }, which ends both the list and the set, so the trace
    // has a count but no ] line.
    const Case cases[] = {
        {"a joined one-value list ends the fields; the brace after it closes the set",
         kHeader + "Shape { geometry IndexedFaceSet { coordIndex [0] } }\n",
         {},
         "parsing IndexedFaceSet {\nparsing coordIndex [\n}\n"},
        {"a closing bracket joined to the last value still converts",
         kHeader + "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1] }\n}\n",
         {0, 1, 2, -1},
         "parsing IndexedFaceSet {\nparsing coordIndex [\n       4 \n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded got = load(c.text);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.coordIndex, c.coordIndex);
        EXPECT_EQ(got.trace, c.trace);
    }
}

// A file that reads neither way keeps the first reading's record and traces.
TEST(VrmlJoinedBrackets, FailureKeepsTheFirstReading) {
    const Loaded got =
        load(kHeader + "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] x y\n");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.coordIndex, (std::vector<int>{0, 1, 2, -1}));
    // The final } is traced although the text never closes the set, so that line marks the end of
    // the fields and not a brace that was read.
    EXPECT_EQ(got.trace, "parsing IndexedFaceSet {\nparsing coordIndex [\n       4 \n]\n}\n");
}

} // namespace
