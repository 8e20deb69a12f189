// The Inventor writer: the layout it writes, the meshes it refuses, write errors, and
// files that read back to the same arrays.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::exists;
using testfiles::isConsistent;
using testfiles::readFile;
using testfiles::ScratchDir;

namespace {

// Everything up to the first coordinate row. It ends inside the open point list, so a test appends
// its rows, then kFaceSetOpen, the index rows and kFooter to get a complete file.
const std::string kHeader = "#Inventor V2.0 ascii\n"
                            "\n"
                            "Separator {\n"
                            "  Material {\n"
                            "     ambientColor 0 0 0\n"
                            "     diffuseColor 0.7 0.7 0.7\n"
                            "     specularColor 0 0 0\n"
                            "     shininess 0.1\n"
                            "     transparency 0\n"
                            "  }\n"
                            "  Coordinate3 {\n"
                            "    point [\n";
// Closes the point list and its node, then opens the index list. A file with texture coordinates
// has its texture blocks between these two nodes, so this piece does not fit there.
const std::string kFaceSetOpen = "    ]\n"
                                 "  }\n"
                                 "  IndexedFaceSet {\n"
                                 "    coordIndex [\n";
const std::string kFooter = "    ]\n"
                            "  }\n"
                            "}\n";

// Sets only the coordinates and the face; texture coordinates are left to the caller.
void triangle(IFS_Ifs& ifs) {
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1};
}

} // namespace

TEST(IvWriter, WritesSingleTriangle) {
    ScratchDir dir;
    IFS_Ifs ifs;
    triangle(ifs);
    ASSERT_TRUE(ifs.save(dir.file("t.iv").c_str()));
    // The whole file is compared, so spacing counts too. Commas separate the rows and the last row
    // of a list has none; coordinates carry four decimals.
    EXPECT_EQ(readFile(dir.file("t.iv")), kHeader +
                                              "        0.0000   0.0000   0.0000,\n"
                                              "        1.0000   0.0000   0.0000,\n"
                                              "        0.0000   1.0000   0.0000\n" +
                                              kFaceSetOpen + "      0,      1,      2,     -1\n" +
                                              kFooter);
}

TEST(IvWriter, WritesEmptyRecord) {
    ScratchDir dir;
    IFS_Ifs ifs;
    // A record without vertices or faces is not refused: both lists are written, with no rows in
    // them.
    ASSERT_TRUE(ifs.writeIV(dir.file("e.iv").c_str()));
    EXPECT_EQ(readFile(dir.file("e.iv")), kHeader + kFaceSetOpen + kFooter);
}

TEST(IvWriter, WritesTextureBlocks) {
    ScratchDir dir;
    IFS_Ifs ifs;
    triangle(ifs);
    ifs.getTexCoord() = {0, 0, 1, 0, 0.5f, 1};
    ASSERT_TRUE(ifs.writeIV(dir.file("t.iv").c_str()));
    const std::string text = readFile(dir.file("t.iv"));
    // Only the part around the texture blocks is searched for. It starts with the brace closing
    // Coordinate3 and ends at IndexedFaceSet, which fixes the order of the nodes. The Texture2
    // node is written with an empty file name because the record has texture coordinates but no
    // name was set.
    EXPECT_NE(text.find("  }\n"
                        "  Texture2 {\n"
                        "    filename \"\"\n"
                        "  }\n"
                        "  TextureCoordinate2 {\n"
                        "    point [\n"
                        "        0.0000   0.0000,\n"
                        "        1.0000   0.0000,\n"
                        "        0.5000   1.0000\n"
                        "    ]\n"
                        "  }\n"
                        "  IndexedFaceSet {\n"),
              std::string::npos)
        << text;
}

TEST(IvWriter, ClosesUnterminatedLastFace) {
    ScratchDir dir;
    IFS_Ifs ifs;
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1, 1, 3, 2};
    ASSERT_TRUE(ifs.writeIV(dir.file("t.iv").c_str()));
    // Writing changes the record itself: the seven values become eight when the missing -1 is
    // added, so a caller finds its last face closed afterwards.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 1, 3, 2, -1}));
    EXPECT_NE(readFile(dir.file("t.iv"))
                  .find("      0,      1,      2,     -1,\n      1,      3,      2,     -1\n    ]"),
              std::string::npos);
}

TEST(IvWriter, RefusesWithoutTouchingFiles) {
    struct Case {
        const char* name;
        std::vector<int> coordIndex;
        std::vector<float> texCoord;
    };
    // Each mesh breaks one rule. The quadrilateral uses valid vertices, 0 to 3, but is not a
    // triangle; six texture values make three pairs for four vertices; the second -1 in a row ends
    // a face with no vertices.
    const Case cases[] = {
        {"quadrilateral", {0, 1, 2, 3, -1}, {}},
        {"texture points not one per vertex", {0, 1, 2, -1}, {0, 0, 1, 0, 0, 1}},
        {"empty face", {0, 1, 2, -1, -1}, {}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        ifs.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        ifs.getCoordIndex() = c.coordIndex;
        ifs.getTexCoord() = c.texCoord;
        // The mesh must be checked before the file is opened, because opening for writing would
        // already create new.iv, or empty old.iv in the second half of the loop.
        EXPECT_FALSE(ifs.writeIV(dir.file("new.iv").c_str()));
        EXPECT_FALSE(exists(dir.file("new.iv")));
        dir.write("old.iv", "old");
        EXPECT_FALSE(ifs.writeIV(dir.file("old.iv").c_str()));
        EXPECT_EQ(readFile(dir.file("old.iv")), "old");
    }
}

TEST(IvWriter, WriteErrorsFail) {
    ScratchDir dir;
    IFS_Ifs ifs;
    triangle(ifs);
    // The directory "missing" was never created, so the file cannot be opened.
    EXPECT_FALSE(ifs.writeIV(dir.file("missing/t.iv").c_str()));
    // On Linux this device opens normally but every write to it fails for lack of space. Output is
    // buffered, so such an error may show only when the file is flushed or closed, and the writer
    // has to notice it there too.
    EXPECT_FALSE(ifs.writeIV("/dev/full"));
}

TEST(IvReader, ReadsBackWhatWasWritten) {
    ScratchDir dir;
    IFS_Ifs ifs;
    // Exact comparison works because none of these values needs more than four decimals: 0.0625
    // and -0.0001 are written in full. A value such as 0.00001 would come back as 0.
    ifs.getCoord() = {0.0625f, -1.5f, 2, 1000.25f, 0, -0.0001f, 3, 3, 3, 4, 4.5f, 5};
    ifs.getCoordIndex() = {0, 1, 2, -1, 2, 3, 0, -1, 1, 3, 2, -1};
    ifs.getTexCoord() = {0, 0, 1, 0.25f, 0.5f, 1, 0.75f, 0.125f};
    ifs.setTexFname("wood.rgb");
    ASSERT_TRUE(ifs.save(dir.file("m.iv").c_str()));
    IFS_Ifs back;
    // Only the load is captured, so the single texFname line expected below comes from the reader
    // storing the name.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(back.load(dir.file("m.iv").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "texFname=\"wood.rgb\"\n");
    EXPECT_EQ(back.getCoord(), ifs.getCoord());
    EXPECT_EQ(back.getCoordIndex(), ifs.getCoordIndex());
    EXPECT_EQ(back.getTexCoord(), ifs.getTexCoord());
    EXPECT_STREQ(back.getTexFname(), "wood.rgb");
    EXPECT_TRUE(isConsistent(back));
}
