// The VRML 2.0 writer's exact layout and the reader's grammar, traces and round trip.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks the VRML writer byte by byte against literal text, then the reader against stored sample
// files, cut-off files and its own trace output. The round trip joins the two: a filled record is
// saved, loaded into a second record and compared field by field. Since the layout is compared
// exactly, a changed blank or line break in the writer fails these tests even when the file would
// still read. This constant is the fixed start that the expected layouts build on.
const std::string kOpening = "#VRML V2.0 utf8\n"
                             "Shape {\n"
                             " appearance Appearance {\n"
                             "  material Material {\n"
                             "   ambientIntensity  0.5\n"
                             "   diffuseColor      0.7 0.7 0.7\n"
                             "  }\n"
                             " }\n"
                             " geometry IndexedFaceSet {\n";

// The check is EXPECT and not ASSERT, because an ASSERT in Google Test returns without a value and
// so cannot stand in a function that returns a string. The file is read before the scratch folder
// goes out of scope.
std::string written(const IFS_Ifs& ifs) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file("out.wrl");
    EXPECT_TRUE(ifs.writeWRL(path.c_str()));
    return testfiles::readFile(path);
}

TEST(VrmlWriter, EmptyRecord) {
    // The coordIndex and coord blocks are written even with nothing in them, while flags at their
    // defaults and the empty normal, color and texture blocks are left out.
    IFS_Ifs ifs;
    EXPECT_EQ(written(ifs), kOpening + "  coordIndex [\n    ]\n  coord Coordinate {\n"
                                       "   point [\n    ]\n  }\n }\n}\n");
}

TEST(VrmlWriter, EveryBlock) {
    IFS_Ifs ifs;
    ifs.setCcw(false);
    ifs.setConvex(false);
    ifs.setSolid(false);
    ifs.setCreaseAngle(0.5f);
    // These values probe the %8.4f layout. 1000.0000 needs nine characters, so it pushes past the
    // column instead of being cut, and -0.00004 rounds to zero but keeps its sign as -0.0000.
    ifs.getCoord() = {1.0f, -12.5f, 1000.0f, 0, 0, 0, -100.0f, 0.00004f, -0.00004f};
    // The index writer breaks the line after each -1. The trailing 2 1 has no end marker, so the
    // closing bracket's indent follows on the same line, giving "2 1     ]".
    ifs.getCoordIndex() = {0, 1, 2, -1, 2, 1};
    ifs.getNormal() = {0, 0, 1};
    ifs.getNormalIndex() = {0};
    ifs.setNormalPerVertex(false);
    // Four values do not fill a second row of three. The lone 0.5000 is still written, and the
    // closing bracket shares its line; the same happens with the third texture value, where rows
    // hold two.
    ifs.getColor() = {1, 0, 0, 0.5f};
    ifs.getTexCoord() = {0.25f, 0.75f, 1};
    ifs.getTexCoordIndex() = {0, 0, 0, -1};
    EXPECT_EQ(written(ifs), kOpening + "  ccw FALSE\n  convex FALSE\n  solid FALSE\n"
                                       "  creaseAngle   0.5000\n"
                                       "  coordIndex [\n0 1 2 -1 \n2 1     ]\n"
                                       "  coord Coordinate {\n   point [\n"
                                       "  1.0000 -12.5000 1000.0000 \n"
                                       "  0.0000   0.0000   0.0000 \n"
                                       "-100.0000   0.0000  -0.0000 \n    ]\n  }\n"
                                       "  normalPerVertex FALSE\n"
                                       "  normal Normal {\n   vector [\n"
                                       "  0.0000   0.0000   1.0000 \n    ]\n  }\n"
                                       "  normalIndex [\n0     ]\n"
                                       "  colorPerVertex TRUE\n"
                                       "  color Color {\n   color [\n"
                                       "  1.0000   0.0000   0.0000 \n  0.5000     ]\n  }\n"
                                       "  texCoord TextureCoordinate {\n   point [\n"
                                       "  0.2500   0.7500 \n  1.0000     ]\n  }\n"
                                       "  texCoordIndex [\n0 0 0 -1 \n    ]\n"
                                       " }\n}\n");
}

TEST(VrmlWriter, IndexWithoutValuesIsNotWritten) {
    IFS_Ifs ifs;
    ifs.getNormalIndex() = {0, 1};
    ifs.setNormalPerVertex(false);
    // Searching for the bare word covers normalPerVertex, normal and normalIndex at once: without
    // normal vectors, neither the index nor the changed flag may leave a trace in the file.
    EXPECT_EQ(written(ifs).find("normal"), std::string::npos);
}

TEST(VrmlWriter, MatchesPrintfForAwkwardValues) {
    const float values[] = {0.00005f,    -0.00005f, 0.12345f,  2.5e-5f,
                            123456.789f, 3.0e38f,   -7.99995f, 1.0f / 3.0f};
    IFS_Ifs ifs;
    std::string expected;
    for (const float v : values) {
        ifs.getCoord().push_back(v);
        char text[64];
        std::snprintf(text, sizeof text, "%8.4f ", v);
        expected += text;
    }
    const std::string file = written(ifs);
    // Each number takes eight characters and a blank, so 27 characters are the first row of three.
    // The writer starts a new line there, which the expected text does not contain.
    EXPECT_NE(file.find(expected.substr(0, 27)), std::string::npos) << file;
}

TEST(VrmlWriter, FailsOnAMissingFolderAndKeepsAnOldFile) {
    IFS_Ifs ifs;
    EXPECT_FALSE(ifs.writeWRL("/nonexistent-folder/out.wrl"));
    // On Linux this device can be opened, but writes to it fail for lack of space.
    EXPECT_FALSE(ifs.writeWRL("/dev/full"));
    testfiles::ScratchDir dir;
    const std::string path = dir.write("keep.wrl", "old");
    EXPECT_FALSE(ifs.writeWRL(dir.path().c_str())); // a folder is no file
    EXPECT_EQ(testfiles::readFile(path), "old");
}

TEST(VrmlReader, RoundTrip) {
    IFS_Ifs original;
    original.setSolid(false);
    original.setCreaseAngle(1.25f);
    original.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.123456f, 2, 3};
    original.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1};
    original.getColor() = {1, 0, 0, 0, 1, 0};
    original.getColorIndex() = {0, 1};
    original.setColorPerVertex(false);
    original.getNormal() = {0, 0, 1};
    // The normal index has the same length and the same -1 places as coordIndex, and normals stay
    // per vertex, which is what makes the binding PER_CORNER below. Colors are set per face with
    // one index for each of the two faces, giving PER_FACE.
    original.getNormalIndex() = {0, 0, 0, -1, 0, 0, 0, -1};
    original.getTexCoord() = {0, 0, 1, 1};
    original.getTexCoordIndex() = {0, 1, 0, -1, 1, 0, 1, -1};
    testfiles::ScratchDir dir;
    const std::string path = dir.file("round.wrl");
    ASSERT_TRUE(original.save(path.c_str()));
    IFS_Ifs back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_FALSE(back.getSolid());
    EXPECT_FLOAT_EQ(back.getCreaseAngle(), 1.25f);
    std::vector<float> rounded = original.getCoord();
    // The writer keeps four decimals, so 0.123456 comes back as 0.1235. Element 9 is the x of the
    // fourth vertex; the other coordinates are whole numbers and survive exactly.
    rounded[9] = 0.1235f;
    EXPECT_EQ(back.getCoord(), rounded);
    EXPECT_EQ(back.getCoordIndex(), original.getCoordIndex());
    EXPECT_EQ(back.getColor(), original.getColor());
    EXPECT_EQ(back.getColorIndex(), original.getColorIndex());
    EXPECT_FALSE(back.getColorPerVertex());
    EXPECT_EQ(back.getNormalIndex(), original.getNormalIndex());
    EXPECT_EQ(back.getTexCoordIndex(), original.getTexCoordIndex());
    EXPECT_EQ(back.getColorBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(back.getNormalBinding(), IFS_Ifs::PER_CORNER);
}

// The result and the index list are separate expectations, since a load can fail and still leave
// indices behind, or succeed with an empty list.
struct ReadCase {
    const char* file;
    bool result;
    std::vector<int> coordIndex;
};

const ReadCase kReadCases[] = {
    {"top-level-ifs.wrl", false, {0, 1, 2, -1}},
    {"geometry-before-appearance.wrl", false, {0, 1, 2, -1}},
    {"vrml1-header.wrl", false, {}},
    {"blank-line-before-header.wrl", false, {}},
    {"bad-flag-then-close.wrl", true, {}},
    {"coord-use.wrl", false, {}},
    {"index-without-brackets.wrl", true, {}},
    {"two-sets.wrl", true, {0, 1, 2, -1}},
    {"exported-scene.wrl", true, {0, 1, 2, -1, 0, 2, 3, -1}},
    {"missing.wrl", false, {}},
};

TEST(VrmlReader, Grammar) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.file);
        // A new record for each file keeps indices from an earlier case out of the comparison.
        IFS_Ifs ifs;
        EXPECT_EQ(ifs.load(testfiles::dataFile(std::string("wrl/") + c.file).c_str()), c.result);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
    }
}

TEST(VrmlReader, ExportedSceneFields) {
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(testfiles::dataFile("wrl/exported-scene.wrl").c_str()));
    EXPECT_FALSE(ifs.getSolid());
    EXPECT_FLOAT_EQ(ifs.getCreaseAngle(), 0.5f);
    EXPECT_EQ(ifs.getNumberOfVertices(), 4);
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::PER_VERTEX);
}

TEST(VrmlReader, EveryPrefixOfAGoodFileIsSafe) {
    const std::string good = testfiles::readFile(testfiles::dataFile("wrl/exported-scene.wrl"));
    testfiles::ScratchDir dir;
    // Starting at the first texCoord, the three searches step over three closing braces in turn:
    // the texture node, the face set and the shape. The result is the position just past the
    // third, so a prefix of that length is the shortest one that contains it. A change to the
    // nesting of the sample file after texCoord means changing these searches too.
    const std::string path = dir.file("prefix.wrl");
    // Once the brace that closes the shape is in, every longer prefix reads too.
    const std::size_t closing = good.find("}", good.find("texCoord")) + 1;
    const std::size_t shapeClosed = good.find("}", good.find("}", closing) + 1) + 1;
    // The range includes both ends, so the empty file and the complete file are tried as well.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        dir.write("prefix.wrl", good.substr(0, n));
        IFS_Ifs ifs;
        EXPECT_EQ(ifs.load(path.c_str()), n >= shapeClosed) << n;
    }
}

TEST(VrmlReader, Traces) {
    std::string list = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\ncoordIndex [\n";
    // 160000 values are 16 progress steps of 10000, which fills exactly two trace rows of eight.
    for (int i = 0; i < 160000; ++i)
        list += "0 ";
    list += "]\ncoord DEF C Coordinate { point [ 0 0 0 ] }\n} }\n";
    testfiles::ScratchDir dir;
    const std::string path = dir.write("big.wrl", list);
    IFS_Ifs ifs;
    bool ok = false;
    const std::string traced = testfiles::captureStandardError([&] {
        IFS_Ifs::debugLevel = 1;
        ok = ifs.load(path.c_str());
        IFS_Ifs::debugLevel = 0;
    });
    EXPECT_TRUE(ok);
    std::string expected = "parsing IndexedFaceSet {\nparsing coordIndex [\n";
    // A running count is traced after every 10000 values, eight to a row. Rows end at 80000 and
    // 160000, so the final total, again 160000, stands on a line of its own.
    for (int k = 1; k <= 16; ++k) {
        char count[16];
        std::snprintf(count, sizeof count, "%8d ", k * 10000);
        expected += count;
        if (k % 8 == 0)
            expected += "\n";
    }
    // The coord count is 3 because it counts numbers, not vertices. The DEF name in the text does
    // not show up in the trace.
    expected += "  160000 \n]\nparsing coord {\n       3 \n}\n}\n";
    EXPECT_EQ(traced, expected);
}

} // namespace
