// The Inventor reader: realistic files, triangle strips, the node grammars, their
// failures and the end-of-file checks.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::isConsistent;
using testfiles::readFile;
using testfiles::ScratchDir;

namespace {

// Reads `text` as an Inventor file; the standard error text goes to `trace`.
bool readText(IFS_Ifs& ifs, const std::string& text, std::string& trace, int debug = 0) {
    // The directory belongs to this one call, so no file is shared between reads.
    ScratchDir dir;
    const std::string path = dir.write("mesh.iv", text);
    // debugLevel is static and so shared by all records. It is set just before the load and put
    // back to 0 afterwards, so that a traced case does not add messages to the tests that follow.
    IFS_Ifs::debugLevel = debug;
    testing::internal::CaptureStderr();
    const bool ok = ifs.load(path.c_str());
    trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    return ok;
}

// Four vertices, so numbers 0 to 3 are valid. This must stay above kReadCases, which builds its
// texts from it: namespace-scope objects in one file are initialized in the order of their
// definitions.
const std::string kPoints = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n";

// One text and all that reading it must leave behind. coordIndex is compared after failures as
// well, so it lists the triangles stored before the error, and trace is the complete standard
// error output at the given debug level.
struct IvReadCase {
    const char* name;
    std::string text;
    int debug;
    bool ok;
    std::vector<int> coordIndex;
    std::string trace;
};

// Grammar errors are printed even at debug level 0, whereas the checks made at the end of the file
// print only at level 1, as the two empty-file cases show. A triangle counts as soon as its three
// vertices are read, so 0 1 2 3 ] keeps 0 1 2 and fails on the 3. In the NUL case the Transform
// after the byte would bring the "cannot apply transform" message; the empty trace shows that it
// is not reached.
const IvReadCase kReadCases[] = {
    {"optional -1 after triangles",
     kPoints + "IndexedFaceSet { coordIndex [ 0 1 2 1 3 2 ] }",
     0,
     true,
     {0, 1, 2, -1, 1, 3, 2, -1},
     ""},
    {"face of two",
     kPoints + "IndexedFaceSet { coordIndex [ 0 1 2 -1 0 1 -1 ] }",
     0,
     false,
     {0, 1, 2, -1},
     "Error parsing IndexedFaceSet\n"},
    {"face cut short by the closing bracket",
     kPoints + "IndexedFaceSet { coordIndex [ 0 1 2 3 ] }",
     0,
     false,
     {0, 1, 2, -1},
     "Error parsing IndexedFaceSet\n"},
    {"negative vertex number",
     kPoints + "IndexedFaceSet { coordIndex [ 0 -2 1 ] }",
     0,
     false,
     {},
     "Error parsing IndexedFaceSet\n"},
    {"face set without triangles",
     kPoints + "IndexedFaceSet { coordIndex [ -1 ] }",
     0,
     false,
     {},
     "Error parsing IndexedFaceSet\n"},
    {"face set cut by the end of the file",
     kPoints + "IndexedFaceSet { coordIndex [ 0 1 2",
     0,
     false,
     {0, 1, 2, -1},
     "Error parsing IndexedFaceSet\n"},
    {"coordinates cut by the end of the file",
     "Coordinate3 { point [ 0 0 0 1",
     0,
     false,
     {},
     "Error parsing Coordinate3 node\n"},
    {"coordinate list closed inside a point",
     "Coordinate3 { point [ 0 0 0 1 ] }",
     0,
     false,
     {},
     "Error parsing Coordinate3 node\n"},
    {"texture coordinates cut short",
     kPoints + "TextureCoordinate2 { point [ 0 0 1 ]",
     0,
     false,
     {},
     "Error parsing TextureCoordinate2 node\n"},
    {"strip without triangles",
     kPoints + "IndexedTriangleStripSet { coordIndex [ ] }",
     0,
     false,
     {},
     "Error parsing IndexedTriangleStripSet node\n"},
    {"strip of fewer than three vertices",
     kPoints + "IndexedTriangleStripSet { coordIndex [ 0 1 -1 2 3 -1 ] }",
     0,
     false,
     {},
     "Error parsing IndexedTriangleStripSet node\n"},
    {"strip closed by the bracket after its first vertex",
     kPoints + "IndexedTriangleStripSet { coordIndex [ 0 1 2 -1 3 ] }",
     0,
     false,
     {1, 2, 0, -1},
     "Error parsing IndexedTriangleStripSet node\n"},
    {"lenient numbers",
     "Coordinate3 { point [ 0 0 0 1x 0 0 0 1 0 ] }\n"
     "IndexedFaceSet { coordIndex [ 0 1 2abc -1 ] }",
     0,
     true,
     {0, 1, 2, -1},
     ""},
    {"comments skipped",
     "# Coordinate3 in a comment\n" + kPoints +
         "IndexedFaceSet { coordIndex [ 0 1 2 # 9 9 9\n -1 ] }",
     0,
     true,
     {0, 1, 2, -1},
     ""},
    {"NUL byte stops the scan early",
     kPoints + "IndexedFaceSet { coordIndex [ 0 1 2 ] }\n" + std::string(1, '\0') +
         " Transform { translation 1 0 0 rotation 0 0 1 0 }",
     1,
     false,
     {0, 1, 2, -1},
     ""},
    {"empty file, traced", "", 1, false, {}, "Could not find Coordinate3 node\n"},
    {"empty file, silent", "", 0, false, {}, ""},
    {"no triangles", kPoints, 1, false, {}, "Could not find triangles\n"},
    {"texture count differs from vertex count",
     kPoints + "Texture2 { filename \"t.rgb\" }\nTextureCoordinate2 { point [ 0 0 ] }\n"
               "IndexedFaceSet { coordIndex [ 0 1 2 ] }",
     1,
     false,
     {0, 1, 2, -1},
     "Number of texture coord not same as vertex coord\n"},
    {"texture coordinates without Texture2 pass",
     kPoints + "TextureCoordinate2 { point [ 0 0 ] }\nIndexedFaceSet { coordIndex [ 0 1 2 ] }",
     1,
     true,
     {0, 1, 2, -1},
     ""},
    {"identity transform still fails after the whole file",
     "Transform { translation 0 0 0 rotation 0 0 1 0 }\n" + kPoints +
         "IndexedFaceSet { coordIndex [ 0 1 2 ] }",
     1,
     false,
     {0, 1, 2, -1},
     "cannot apply transform or scaling yet\n"},
    {"scale fails",
     kPoints + "Scale { scaleFactor 1 1 1 }\nIndexedFaceSet { coordIndex [ 0 1 2 ] }",
     1,
     false,
     {0, 1, 2, -1},
     "cannot apply transform or scaling yet\n"},
    {"translation alone swallows the nodes up to a later rotation",
     "Transform { translation 1 2 3 }\n" + kPoints + "IndexedFaceSet { coordIndex [ 0 1 2 ] }",
     1,
     false,
     {},
     "Could not find Coordinate3 node\n"},
};

} // namespace

TEST(IvReader, ReadsFixtures) {
    // vertices and coordIndex are also checked for the fixture that fails: quad-face.iv keeps its
    // four vertices and the first triangle.
    struct Case {
        const char* fixture;
        bool ok;
        int vertices;
        std::vector<int> coordIndex;
        std::string trace;
    };
    // In triangle-strips.iv a strip of n vertices gives n - 2 triangles, so vertices 0 to 5 give
    // four and 6 to 8 give one. Every second triangle is turned round to keep one orientation
    // along the strip: 0 1 2 is stored as 1 2 0, the same cycle, but 1 2 3 as 1 3 2, the reverse.
    // The texFname line for textured.iv appears although the debug level is 0.
    const Case cases[] = {
        {"exported-triangle-mesh.iv", true, 4, {0, 1, 2, -1, 0, 2, 3, -1}, ""},
        {"triangle-strips.iv",
         true,
         9,
         {1, 2, 0, -1, 1, 3, 2, -1, 3, 4, 2, -1, 3, 5, 4, -1, 7, 8, 6, -1},
         ""},
        {"two-nodes-each.iv", true, 8, {0, 1, 2, -1, 4, 5, 6, -1, 7, 5, 6, -1}, ""},
        {"quad-face.iv", false, 4, {0, 1, 2, -1}, "Error parsing IndexedFaceSet\n"},
        {"textured.iv", true, 3, {0, 1, 2, -1}, "texFname=\"tex.rgb\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        IFS_Ifs ifs;
        std::string trace;
        // readText gets the fixture's contents, not its path, and copies them to a scratch file
        // with the .iv extension, by which load picks the reader.
        EXPECT_EQ(readText(ifs, readFile(dataFile(std::string("iv/") + c.fixture)), trace), c.ok);
        EXPECT_EQ(ifs.getNumberOfVertices(), c.vertices);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
        EXPECT_EQ(trace, c.trace);
        if (c.ok) {
            EXPECT_TRUE(isConsistent(ifs));
        }
    }
}

TEST(IvReader, ClampsTextureCoordinatesAndStripsQuotes) {
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(dataFile("iv/textured.iv").c_str()));
    // Three vertices with one pair each, every value within 0 to 1.
    EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 0, 1, 0, 0.25f, 0.75f}));
    EXPECT_STREQ(ifs.getTexFname(), "tex.rgb");
}

TEST(IvReader, KeepsTextureNameUnlessTheFileGivesOne) {
    IFS_Ifs ifs;
    // The capture drops whatever setTexFname prints. It has to end before readText is called,
    // since gtest allows only one capture of standard error at a time.
    testing::internal::CaptureStderr();
    ifs.setTexFname("kept.rgb");
    testing::internal::GetCapturedStderr();
    std::string trace;
    // All three reads below go into the same record, so the name set above has to survive each of
    // them.
    EXPECT_TRUE(readText(ifs, readFile(dataFile("iv/exported-triangle-mesh.iv")), trace));
    EXPECT_STREQ(ifs.getTexFname(), "kept.rgb");
    // The last Texture2 decides, and one without a name stores nothing.
    EXPECT_TRUE(readText(ifs,
                         kPoints + "Texture2 { filename \"a.rgb\" }\nTexture2 { filename x }\n"
                                   "TextureCoordinate2 { point [ 0 0 0 0 0 0 0 0 ] }\n"
                                   "IndexedFaceSet { coordIndex [ 0 1 2 ] }",
                         trace));
    EXPECT_EQ(trace, "");
    EXPECT_STREQ(ifs.getTexFname(), "kept.rgb");
    // A failed read stores nothing either.
    EXPECT_FALSE(readText(ifs, kPoints + "Texture2 { filename \"b.rgb\" }", trace));
    EXPECT_STREQ(ifs.getTexFname(), "kept.rgb");
}

TEST(IvReader, FollowsNodeGrammars) {
    for (const IvReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        std::string trace;
        EXPECT_EQ(readText(ifs, c.text, trace, c.debug), c.ok);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
        EXPECT_EQ(trace, c.trace);
        // This holds for failed reads too: a list cut inside a point, such as 0 0 0 1, must not
        // leave a stray number in the record.
        EXPECT_EQ(ifs.getCoord().size() % 3, 0u);
        EXPECT_EQ(ifs.getTexCoord().size() % 2, 0u);
    }
}

TEST(IvReader, MissingFileFailsSilently) {
    IFS_Ifs ifs;
    // Level 1 makes the silence below meaningful: a file that cannot be opened gives no message
    // even when tracing is on.
    IFS_Ifs::debugLevel = 1;
    testing::internal::CaptureStderr();
    // readIV is called directly, without load's choice of a reader by extension.
    EXPECT_FALSE(ifs.readIV(dataFile("iv/no-such-file.iv").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    IFS_Ifs::debugLevel = 0;
}

TEST(IvReader, EveryPrefixIsSafe) {
    ScratchDir dir;
    for (const char* fixture : {"triangle-strips.iv", "textured.iv"}) {
        SCOPED_TRACE(fixture);
        const std::string text = readFile(dataFile(std::string("iv/") + fixture));
        ASSERT_FALSE(text.empty());
        testing::internal::CaptureStderr();
        // The bound is inclusive, so the run goes from the empty file to the complete fixture.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            IFS_Ifs ifs;
            const bool ok = ifs.load(dir.write("prefix.iv", text.substr(0, n)).c_str());
            ASSERT_EQ(ifs.getCoord().size() % 3, 0u) << n;
            // A stored face is three vertices and a -1, four values in all. The size must stay a
            // multiple of four even when the read fails in the middle of a face or strip.
            ASSERT_EQ(ifs.getCoordIndex().size() % 4, 0u) << n;
            if (ok) {
                ASSERT_TRUE(isConsistent(ifs)) << n;
            }
        }
        // The messages of the failing prefixes are collected over the whole loop and thrown away;
        // only the state of the records matters here.
        testing::internal::GetCapturedStderr();
    }
}
