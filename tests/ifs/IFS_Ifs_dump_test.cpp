// The record's dump: its summary lines and the messages of the consistency check.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testfiles::dumpText;

// Advances by one character after a match, so overlapping matches count too. The tests compare the
// result with 1, which catches a line printed twice as well as a missing one.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Smallest valid record: nine floats make three vertices, and -1 closes the single face. The cases
// start from it and then break or add one property, so an error can be traced to that change.
void triangle(IFS_Ifs& ifs) {
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1};
}

// One record and what its dump must hold. The error count is kept apart from the lines so that an
// unexpected extra message fails the case even when every listed line is present.
struct DumpCase {
    const char* name;
    std::function<void(IFS_Ifs&)> build;
    std::vector<std::string> lines; // each must appear exactly once
    int errors;                     // number of "ERROR" lines
};

// Shared by the dump test and the check() test, so a case added here is held to both.
const DumpCase kCases[] = {
    {"vertex number past the end",
     [](IFS_Ifs& m) {
         triangle(m);
         // Two -1 entries give two faces, and the other four entries are corners. Both 3 and 4 are
         // past the last vertex, 2, yet one error is expected: only the first bad entry is
         // reported, with its position.
         m.getCoordIndex() = {0, 1, 3, -1, 4, -1};
     },
     {"  nFaces           = 2\n", "  nCorners         = 4\n", "  ERROR : coordIndex[2]=3>=nV=3\n"},
     1},
    {"per-vertex normals that fit",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getNormal() = {0, 0, 1, 0, 0, 1, 0, 0, 1};
     },
     {"  normal binding   = PER_VERTEX\n", "    nNormal        = 3\n", "    nNormalIndex   = 0\n"},
     0},
    {"per-vertex normals too few",
     [](IFS_Ifs& m) {
         triangle(m);
         // Sizes in the messages count whole normals, not floats: six floats are 2 normals against
         // 3 vertices.
         m.getNormal() = {0, 0, 1, 0, 0, 1};
     },
     {"  ERROR : normal.size()=2!=nVertices\n"},
     1},
    {"indexed face colours out of range",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getCoordIndex() = {0, 1, 2, -1, 2, 1, 0, -1};
         m.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
         // One entry for each of the two faces, so the size fits. Entry 5 is past the three
         // colours, and the message for it gives no position.
         m.getColorIndex() = {0, 5};
         m.setColorPerVertex(false);
     },
     {"  color binding    = PER_FACE INDEXED\n", "    nColor         = 3\n",
      "    nColorIndex    = 2\n", "  ERROR : in colorIndex\n"},
     1},
    {"face colours without index, wrong count",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getColor() = {1, 0, 0, 0, 1, 0};
         // Binds colours to faces. Without an index there must be one colour per face, and here 2
         // colours meet 1 face.
         m.setColorPerVertex(false);
     },
     {"  color binding    = PER_FACE\n", "  ERROR : color.size()=2!=nFaces\n"},
     1},
    {"face colour index short: size message, entries tested only where held",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getCoordIndex() = {0, 1, 2, -1, 2, 1, 0, -1};
         m.getColor() = {1, 0, 0};
         // One entry for two faces. The entry held, 0, is valid, so the size message must stand
         // alone.
         m.getColorIndex() = {0};
         m.setColorPerVertex(false);
     },
     {"  ERROR : colorIndex.size()=1!=nFaces\n"},
     1},
    {"corner texture coordinates that fit",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getTexCoord() = {0, 0, 1, 0, 0, 1};
         // A corner index runs parallel to coordIndex, face ends included: 1 face + 3 corners = 4
         // entries. Texture coordinates are pairs, so the six floats above make 3.
         m.getTexCoordIndex() = {0, 1, 2, -1};
     },
     {"  texCoord binding = PER_CORNER\n", "    nTexCoord      = 3\n", "    nTexCoordIndex = 4\n"},
     0},
    {"corner face ends not lined up",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getTexCoord() = {0, 0, 1, 0, 0, 1};
         // Length and values both fit, but -1 stands at position 2 where coordIndex has it at
         // position 3.
         m.getTexCoordIndex() = {0, 1, -1, 2};
     },
     {"  ERROR : in texCoordIndex\n"},
     1},
    {"corner index long and past the values",
     [](IFS_Ifs& m) {
         triangle(m);
         m.getNormal() = {0, 0, 1};
         // Two separate faults: 5 entries instead of 4, and entry 1 where the only normal is
         // number 0. A wrong size does not stop the entries from being tested.
         m.getNormalIndex() = {0, 0, 1, -1, 0};
     },
     {"  ERROR : normalIndex.size()=5!=nFaces+nCorners\n", "  ERROR : in normalIndex\n"},
     2},
    {"index without values",
     [](IFS_Ifs& m) {
         triangle(m);
         // With no normals the binding is NONE, and then the index has to be empty.
         m.getNormalIndex() = {0, 1, 2, -1};
     },
     {"  normal binding   = NONE\n", "  ERROR : normalIndex.size()=4!=0\n"},
     1},
};

} // namespace

TEST(RecordDump, NewRecord) {
    IFS_Ifs ifs;
    // Compared whole, which also shows that a property without values prints its binding but no
    // count lines.
    EXPECT_EQ(dumpText(ifs), "IFS_Ifs {\n"
                             "  ccw              = TRUE\n"
                             "  convex           = TRUE\n"
                             "  solid            = TRUE\n"
                             "  creaseAngle      =     0.000000\n"
                             "  nVertices        = 0\n"
                             "  nFaces           = 0\n"
                             "  nCorners         = 0\n"
                             "  normal binding   = NONE\n"
                             "  color binding    = NONE\n"
                             "  texCoord binding = NONE\n"
                             "}\n");
}

TEST(RecordDump, FlagsAndCounts) {
    IFS_Ifs ifs;
    triangle(ifs);
    ifs.setCcw(false);
    ifs.setSolid(false);
    ifs.setCreaseAngle(1.5f);
    const std::string text = dumpText(ifs);
    EXPECT_EQ(countOf(text, "  ccw              = FALSE\n"), 1);
    EXPECT_EQ(countOf(text, "  convex           = TRUE\n"), 1);
    EXPECT_EQ(countOf(text, "  solid            = FALSE\n"), 1);
    EXPECT_EQ(countOf(text, "  creaseAngle      =     1.500000\n"), 1);
    EXPECT_EQ(countOf(text, "  nVertices        = 3\n"), 1);
    EXPECT_EQ(countOf(text, "ERROR"), 0);
}

TEST(RecordDump, ReportsInconsistencies) {
    for (const DumpCase& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        c.build(ifs);
        const std::string text = dumpText(ifs);
        for (const std::string& line : c.lines)
            EXPECT_EQ(countOf(text, line), 1) << line << "in\n" << text;
        EXPECT_EQ(countOf(text, "ERROR"), c.errors) << text;
        // The closing brace must still come last after errors have been reported.
        EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    }
}

// check() reports exactly the dump's messages, in the dump's order, and appends them.
TEST(RecordCheck, AgreesWithTheDump) {
    for (const DumpCase& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        c.build(ifs);
        std::string expected;
        const std::string text = dumpText(ifs);
        // Relies on the dump ending in a newline: without one, end would be npos, end + 1 would
        // wrap to 0 and the scan would start again.
        for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            const std::string line = text.substr(at, end + 1 - at);
            // Searching backwards from position 0 can match only there, so this is a prefix test.
            if (line.rfind("  ERROR : ", 0) == 0)
                expected += line;
        }
        std::vector<std::string> problems = {"earlier"};
        // The result speaks only for this call: a consistent record gives true although the list
        // already holds an entry.
        EXPECT_EQ(ifs.check(problems), c.errors == 0);
        ASSERT_EQ(static_cast<int>(problems.size()), 1 + c.errors);
        EXPECT_EQ(problems[0], "earlier");
        std::string got;
        // Starts after the earlier entry and restores the prefix and newline that the dump puts
        // around each message.
        for (std::size_t i = 1; i < problems.size(); ++i)
            got += "  ERROR : " + problems[i] + "\n";
        EXPECT_EQ(got, expected);
    }
}

// Several problems at once come in the dump's order: vertices, normals, colours, texture
// coordinates.
TEST(RecordCheck, ReportsEveryPropertyInOrder) {
    IFS_Ifs ifs;
    triangle(ifs);
    ifs.getCoordIndex() = {0, 1, 7, -1};
    ifs.getNormal() = {0, 0, 1};
    ifs.getColor() = {1, 0, 0};
    ifs.setColorPerVertex(false);
    // One entry for one face, so the size is right and only the value 3, past the single colour,
    // is wrong.
    ifs.getColorIndex() = {3};
    ifs.getTexCoordIndex() = {0};
    std::vector<std::string> problems;
    EXPECT_FALSE(ifs.check(problems));
    EXPECT_EQ(problems,
              (std::vector<std::string>{"coordIndex[2]=7>=nV=3", "normal.size()=1!=nVertices",
                                        "in colorIndex", "texCoordIndex.size()=1!=0"}));
}
