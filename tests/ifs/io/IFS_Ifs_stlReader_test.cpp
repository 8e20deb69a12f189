// The ASCII STL reader: realistic files, several solids, case of keywords, normals,
// damaged files and the traces.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::isConsistent;
using testfiles::ScratchDir;

namespace {

// Ends at endfacet with no closing line, so a case can add an ending of its own or a second facet.
const char* kOneFacet = "solid one\n"
                        "facet normal 0 0 1\n"
                        " outer loop\n"
                        "  vertex 0 0 0\n"
                        "  vertex 1 0 0\n"
                        "  vertex 0 1 0\n"
                        " endloop\n"
                        "endfacet\n";

// One fixture and the record it must leave, also when ok is false; the face index and binding
// expected follow from faces alone.
struct StlFileCase {
    const char* name;
    const char* fixture;
    bool ok;
    std::vector<float> coord;
    std::vector<float> normal;
    int faces;
};

// A facet contributes nine coordinates and three normal values. The damaged file still leaves its
// one complete facet in the record, although load reports failure.
const StlFileCase kFileCases[] = {
    {"CAD export: tabs, CRLF, scientific notation",
     "cad-export-crlf-tabs.stl",
     true,
     {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 5, 10, 0, 5, 0, 10, 5},
     {0, 0, -1, 0, 0, 1},
     2},
    {"two solids, normal scaled, zero normal from the triangle, two-word end solid",
     "two-solids.stl",
     true,
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1},
     {0, 0, 1, 0, 0, -1},
     2},
    {"keywords in capitals and mixed case",
     "capital-keywords.stl",
     true,
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
     {0, 0, 1, 0, 0, 1},
     2},
    {"no closing line", "no-closing-line.stl", true, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}, 1},
    {"bad coordinate keeps the facets before it",
     "bad-coordinate.stl",
     false,
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 0, 1},
     1},
};

struct StlTextCase {
    const char* name;
    std::string text;
    bool ok;
    int faces;
};

// The solid header has 19 characters and 61 spaces, 80 bytes in all. With a count of 2, 84 + 100
// bytes match and the file is binary; a count of 3 would need 234, so that file is refused. The
// name with a control byte is split into two literals because the b after \x03 would otherwise
// count as a hex digit. The nan case stops inside its facet, which is refused whatever the normal
// reads as. NUL bytes may pad the end but not stand between facets.
const StlTextCase kTextCases[] = {
    {"only solid and a name", "solid empty\n", true, 0},
    {"empty file", "", false, 0},
    {"first token not solid", "facet normal 0 0 1\n", false, 0},
    {"binary-looking header without solid", "\x01\x02\x03 garbage", false, 0},
    {"comment before solid", "# exported\nsolid a\nendsolid a\n", true, 0},
    {"end followed by other than solid", std::string(kOneFacet) + "end part\n", false, 1},
    {"endsolid with name then more text", std::string(kOneFacet) + "endsolid one\n", true, 1},
    {"end of file inside a facet", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n", false,
     0},
    {"missing endloop",
     "solid a\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 "
     "vertex 0 1 0 endfacet\n",
     false, 0},
    {"missing endfacet",
     "solid a\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 "
     "vertex 0 1 0 endloop endsolid a\n",
     false, 0},
    {"facet joined to normal is skipped",
     "solid a\nfacetnormal 0 0 1 outer loop vertex 0 0 0 "
     "vertex 1 0 0 vertex 0 1 0 endloop endfacet\n",
     true, 0},
    {"binary file whose header begins with solid",
     "solid binary export" + std::string(61, ' ') + std::string("\x02\0\0\0", 4) +
         std::string(100, '\x3f'),
     true, 2}, // 84 + 50 x 2 bytes: read as binary
    {"binary header whose count disagrees with the size",
     "solid binary export" + std::string(61, ' ') + std::string("\x03\0\0\0", 4) +
         std::string(100, '\x3f'),
     false, 0},
    {"control byte in a name",
     "solid a\x03"
     "b\n",
     false, 0},
    {"NUL byte between facets", std::string(kOneFacet) + std::string(1, '\0') + kOneFacet, false,
     1},
    {"NUL padding at the end", std::string(kOneFacet) + std::string(3, '\0'), true, 1},
    {"nan is no number", "solid a\nfacet normal nan 0 1\n", false, 0},
};

} // namespace

TEST(StlReader, ReadsFiles) {
    for (const StlFileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        EXPECT_EQ(ifs.load(dataFile(std::string("stl/") + c.fixture).c_str()), c.ok);
        EXPECT_EQ(ifs.getCoord(), c.coord);
        EXPECT_EQ(ifs.getNormal(), c.normal);
        std::vector<int> index;
        // Facet f uses vertices 3f to 3f + 2, none shared: f = 1 gives 3, 4, 5, -1.
        for (int f = 0; f < c.faces; ++f)
            index.insert(index.end(), {3 * f, 3 * f + 1, 3 * f + 2, -1});
        EXPECT_EQ(ifs.getCoordIndex(), index);
        EXPECT_EQ(ifs.getNormalBinding(), c.faces > 0 ? IFS_Ifs::PER_FACE : IFS_Ifs::NONE);
        EXPECT_TRUE(isConsistent(ifs));
    }
}

TEST(StlReader, ReadsShortTexts) {
    ScratchDir dir;
    for (const StlTextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        EXPECT_EQ(ifs.load(dir.write("mesh.stl", c.text).c_str()), c.ok);
        EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
        EXPECT_EQ(ifs.getNumberOfVertices(), 3 * c.faces);
        EXPECT_TRUE(isConsistent(ifs));
        // Holds for refused texts too, even with no facet read.
        EXPECT_FALSE(ifs.getNormalPerVertex());
    }
}

TEST(StlReader, MissingFileFails) {
    IFS_Ifs ifs;
    // readSTL is called directly here, past the choice by extension.
    EXPECT_FALSE(ifs.readSTL(dataFile("stl/no-such-file.stl").c_str()));
    // On Linux a folder can be opened for reading and the failure comes with the first read, so a
    // successful open is not enough.
    EXPECT_FALSE(ifs.readSTL(POLYMEND_TEST_DATA)); // a folder
    EXPECT_EQ(ifs.getNumberOfVertices(), 0);
}

TEST(StlReader, EveryPrefixIsSafe) {
    const std::string text = testfiles::readFile(dataFile("stl/cad-export-crlf-tabs.stl"));
    ASSERT_FALSE(text.empty());
    ScratchDir dir;
    // The bound is inclusive, so the last round reads the whole file, the one length that must
    // load. Shorter texts may load too, as a missing closing line is accepted.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        IFS_Ifs ifs;
        const bool ok = ifs.load(dir.write("prefix.stl", text.substr(0, n)).c_str());
        ASSERT_TRUE(isConsistent(ifs)) << n;
        // A facet cut off midway leaves no vertices behind: the count stays at three per finished
        // face.
        ASSERT_EQ(ifs.getNumberOfVertices(), 3 * ifs.getNumberOfFaces()) << n;
        if (n == text.size()) {
            EXPECT_TRUE(ok);
        }
    }
}

TEST(StlReader, TracesDotsPerHundredFacets) {
    std::string text = "solid many\n";
    for (int i = 0; i < 12000; ++i)
        text += "facet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
                "endloop endfacet\n";
    ScratchDir dir;
    const std::string path = dir.write("many.stl", text);
    IFS_Ifs ifs;
    // The level outlives the test, so it returns to 0 before the checks.
    IFS_Ifs::debugLevel = 1;
    testing::internal::CaptureStderr();
    const bool ok = ifs.readSTL(path.c_str());
    const std::string trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    EXPECT_TRUE(ok);
    // One dot per 100 facets, so 12000 give 120, in rows of 50: 50, 50 and 20.
    const std::string dots =
        std::string(50, '.') + "\n" + std::string(50, '.') + "\n" + std::string(20, '.') + "\n";
    EXPECT_EQ(trace, "IFS_Ifs::readSTL(\"" + path + "\") {\n  file is open\n" + dots +
                         " nFacet = 12000 }\n");
    EXPECT_EQ(ifs.getNumberOfFaces(), 12000);
}

TEST(StlReader, TracesEachStepAboveLevelOne) {
    ScratchDir dir;
    // The first end closes the solid; the second is followed by x where solid must stand, so the
    // read fails after one finished facet.
    const std::string path = dir.write("one.stl", std::string(kOneFacet) + "end solid\nend x\n");
    IFS_Ifs ifs;
    IFS_Ifs::debugLevel = 2;
    testing::internal::CaptureStderr();
    const bool ok = ifs.readSTL(path.c_str());
    const std::string trace = testing::internal::GetCapturedStderr();
    IFS_Ifs::debugLevel = 0;
    EXPECT_FALSE(ok);
    // Facets are numbered from 0 in the steps, while nFacet counts those finished. One facet is
    // too few for a dot.
    EXPECT_EQ(trace, "IFS_Ifs::readSTL(\"" + path +
                         "\") {\n  file is open\n  solid\n    facet 0\n    endfacet\n"
                         "  end solid\n  end solid NOT FOUND\n nFacet = 1 }\n");
}
