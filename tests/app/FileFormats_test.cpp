// Whole-process runs of polymend on STL and Inventor files: conversions, a tool round
// trip of an Inventor file, inputs that do not load, and the formats the help lists.
#include "ifs/io/IFS_Formats.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToolRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::readFile;
using testfiles::ScratchDir;

using testfiles::polymendIn;

namespace {

} // namespace

// STL stores three corners for a facet and has no shared vertices. The two facets therefore give
// six points, with (2, 0, 0) and (1, 1, 0) listed twice: the conversion does not merge equal
// points. The shift by 1 in x is already included.
TEST(FileFormatsRun, ConvertsStlToInventor) {
    ScratchDir dir;
    const testfiles::RunResult r = polymendIn(
        dir, {"-translate", "1", "0", "0", dataFile("stl/capital-keywords.stl"), "out.iv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    const std::string text = readFile(dir.file("out.iv"));
    EXPECT_NE(text.find("    point [\n"
                        "        1.0000   0.0000   0.0000,\n"
                        "        2.0000   0.0000   0.0000,\n"
                        "        1.0000   1.0000   0.0000,\n"
                        "        2.0000   0.0000   0.0000,\n"
                        "        2.0000   1.0000   0.0000,\n"
                        "        1.0000   1.0000   0.0000\n"
                        "    ]\n"),
              std::string::npos)
        << text;
    // With nothing merged, the indices simply count from 0 to 5, with -1 closing a face and no
    // comma after the last entry.
    EXPECT_NE(text.find("      0,      1,      2,     -1,\n      3,      4,      5,     -1\n"),
              std::string::npos);
}

// The source file may be laid out differently from the tool's own output, so it is not compared.
// The first run puts it into that layout, and the second must reproduce it exactly.
TEST(FileFormatsRun, InventorRoundTripIsByteForByte) {
    ScratchDir dir;
    ASSERT_EQ(
        polymendIn(dir, {"-translate", "0", "0", "0", dataFile("iv/triangle-strips.iv"), "a.iv"})
            .status,
        0);
    const testfiles::RunResult r = polymendIn(dir, {"-translate", "0", "0", "0", "a.iv", "b.iv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorOutput, "");
    // Two empty results would also compare equal, so this rules that out first.
    EXPECT_FALSE(readFile(dir.file("a.iv")).empty());
    EXPECT_EQ(readFile(dir.file("a.iv")), readFile(dir.file("b.iv")));
}

// What the tool writes it reads again: an empty mesh as Inventor, and faces closed by
// -2 (which any negative entry may do in VRML) carried into an Inventor file.
TEST(FileFormatsRun, InventorOutputReadsBack) {
    ScratchDir dir;
    dir.write("empty.stl", "solid empty\nendsolid empty\n");
    dir.write("minus-two.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n"
                               " coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] }\n"
                               " coordIndex [ 0 1 2 -2 ] } }\n");
    // Both inputs go through the same o.iv and b.wrl. The check after the loop looks at what the
    // last input left in b.wrl, so minus-two.wrl must stay last in this list.
    for (const char* input : {"empty.stl", "minus-two.wrl"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(polymendIn(dir, {"-translate", "0", "0", "0", input, "o.iv"}).status, 0);
        const testfiles::RunResult r =
            polymendIn(dir, {"-translate", "0", "0", "0", "o.iv", "b.wrl"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorOutput, "");
    }
    EXPECT_NE(readFile(dir.file("b.wrl")).find("0 1 2 -2 \n"), std::string::npos);
}

// The quadrilateral brings a message from the parser ahead of the usual error line, while the
// broken facet gives the error line alone.
TEST(FileFormatsRun, InputsThatDoNotLoad) {
    struct Case {
        const char* name;
        std::string input;
        std::string errorOutput;
    };
    const Case cases[] = {
        {"Inventor quadrilateral", dataFile("iv/quad-face.iv"),
         "Error parsing IndexedFaceSet\nerror : reading input file\n"},
        {"broken STL facet", dataFile("stl/bad-coordinate.stl"), "error : reading input file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case means that an out.wrl found below can come from this run
        // alone.
        ScratchDir dir;
        const testfiles::RunResult r =
            polymendIn(dir, {"-translate", "0", "0", "0", c.input, "out.wrl"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        EXPECT_FALSE(testfiles::exists(dir.file("out.wrl")));
    }
}

// --help lists every row of the format table with what is read and written, so that the
// help (and the man page made from it) follows the table.
TEST(FileFormatsRun, HelpNamesEveryFormatOfTheTable) {
    ScratchDir dir;
    const testfiles::RunResult r = polymendIn(dir, {"--help"});
    ASSERT_EQ(r.status, 0);
    std::string words; // the help with every run of white space made one space
    for (const char c : r.output) {
        if (c != ' ' && c != '\n')
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    for (const IFS_Format& format : IFS_formats()) {
        SCOPED_TRACE(format.extension);
        ASSERT_TRUE(format.name && (format.reads || !format.read) &&
                    (format.writes || !format.write));
        const std::string read = format.read ? std::string("Read: ") + format.reads : "Not read.";
        const std::string written =
            format.write ? std::string("Written: ") + format.writes : "Not written.";
        EXPECT_NE(words.find(std::string(" .") + format.extension + " " + format.name + " " + read +
                             " " + written + " "),
                  std::string::npos)
            << r.output;
    }
}
