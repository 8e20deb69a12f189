// The OFF and PLY readers: what each header form and property maps to in the record,
// the failures that name their reason, counts that the file cannot hold, and every
// prefix of every fixture.
#include "ifs/IFS_Ifs.h"
#include "tests/support/ReaderRefusals.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The extension comes without its dot. It selects the reader, so the same helper serves both
// formats.
bool loadText(const std::string& text, const char* extension, IFS_Ifs& ifs) {
    testfiles::ScratchDir dir;
    const std::string path = dir.write(std::string("mesh.") + extension, text);
    return ifs.load(path.c_str());
}

// Runs the action with the given debug level and returns what it wrote to standard error. The
// level is shared by all records, so the old one is put back instead of assuming it was 0.
std::string withDebug(int level, const std::function<void()>& action) {
    const int old = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = level;
    const std::string text = testfiles::captureStandardError(action);
    IFS_Ifs::debugLevel = old;
    return text;
}

TEST(OffReader, Fixtures) {
    IFS_Ifs cube;
    ASSERT_TRUE(cube.load(testfiles::dataFile("off/colour-cube-comments.off").c_str()));
    EXPECT_EQ(cube.getNumberOfVertices(), 8);
    EXPECT_EQ(cube.getNumberOfFaces(), 6);
    EXPECT_EQ(cube.getColorBinding(), IFS_Ifs::PER_VERTEX);
    // Twelve floats are the colours of the first four of the eight vertices.
    EXPECT_EQ(std::vector<float>(cube.getColor().begin(), cube.getColor().begin() + 12),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}));
    // One face with four corners takes five entries, the last being the -1 that closes it.
    EXPECT_EQ(std::vector<int>(cube.getCoordIndex().begin(), cube.getCoordIndex().begin() + 5),
              (std::vector<int>{0, 3, 2, 1, -1}));

    IFS_Ifs faces;
    ASSERT_TRUE(faces.load(testfiles::dataFile("off/face-colours.off").c_str()));
    EXPECT_EQ(faces.getColorBinding(), IFS_Ifs::PER_FACE);
    // Two colours of three floats, one for each face.
    EXPECT_EQ(faces.getColor(), (std::vector<float>{1, 0, 0, 0, 0.5f, 1}));

    IFS_Ifs both;
    ASSERT_TRUE(both.load(testfiles::dataFile("off/normals-texture.off").c_str()));
    EXPECT_EQ(both.getNormalBinding(), IFS_Ifs::PER_VERTEX);
    // Three normals of three floats, matching the three texture pairs checked next.
    EXPECT_EQ(both.getNormal().size(), 9u);
    EXPECT_EQ(both.getTexCoord(), (std::vector<float>{0, 0, 1, 0, 0, 1}));
    for (const IFS_Ifs* ifs : {&cube, &faces, &both})
        EXPECT_TRUE(testfiles::isConsistent(*ifs));
}

TEST(OffPlyReaders, FailuresNameTheirReason) {
    for (const testfiles::ReaderRefusal& c : testfiles::offPlyRefusals()) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // Starts as true so that the check below can pass only if the load ran and returned false.
        bool ok = true;
        const std::string trace = withDebug(1, [&]() { ok = loadText(c.text, c.extension, ifs); });
        EXPECT_FALSE(ok);
        EXPECT_NE(trace.find(c.reason), std::string::npos) << trace;
        // Without the debug switch a failure is silent.
        EXPECT_EQ(withDebug(0, [&]() { ok = loadText(c.text, c.extension, ifs); }), "");
    }
}

TEST(PlyReader, Fixtures) {
    IFS_Ifs text;
    ASSERT_TRUE(text.load(testfiles::dataFile("ply/ascii-colours-extra-element.ply").c_str()));
    EXPECT_EQ(text.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    // Two triangles that share the edge between vertices 0 and 2.
    EXPECT_EQ(text.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
    EXPECT_EQ(text.getColorBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(text.getColor(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}));

    IFS_Ifs little, big;
    ASSERT_TRUE(little.load(testfiles::dataFile("ply/binary-little-endian.ply").c_str()));
    ASSERT_TRUE(big.load(testfiles::dataFile("ply/binary-big-endian.ply").c_str()));
    // Both byte orders must give the same record. The floats are compared exactly, since binary
    // values are copied without passing through text, and a value read in the wrong order would be
    // far off.
    for (const IFS_Ifs* ifs : {&little, &big}) {
        EXPECT_EQ(ifs->getCoord()[0], 0.1f);
        EXPECT_EQ(ifs->getCoord()[2], 1e-7f);
        EXPECT_EQ(ifs->getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
        EXPECT_EQ(ifs->getNormalBinding(), IFS_Ifs::PER_VERTEX);
        EXPECT_EQ(ifs->getTexCoord(), (std::vector<float>{0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f}));
        EXPECT_EQ(ifs->getColorBinding(), IFS_Ifs::PER_FACE);
        EXPECT_EQ(ifs->getColor(), (std::vector<float>{1, 0, 0, 0, 0.2f, 1}));
        EXPECT_TRUE(testfiles::isConsistent(*ifs));
    }
    // The loop looks at single coordinates only; these two lines compare the whole arrays and
    // cover the normals' values, which it does not check.
    EXPECT_EQ(little.getCoord(), big.getCoord());
    EXPECT_EQ(little.getNormal(), big.getNormal());

    // No vertices at all, in the binary form whose arrays then have no storage.
    IFS_Ifs empty;
    EXPECT_TRUE(loadText("ply\nformat binary_little_endian 1.0\nelement vertex 0\n"
                         "property double x\nproperty double y\nproperty double z\n"
                         "property float nx\nproperty float ny\nproperty float nz\n"
                         "element face 0\nproperty list uchar int vertex_indices\nend_header\n",
                         "ply", empty));
    EXPECT_EQ(empty.getNumberOfVertices(), 0);

    // Free text in the header, as some exporters write it without "comment".
    IFS_Ifs annotated;
    // The load must succeed and also report the line it skipped. The message appears only with the
    // debug switch on, so the load runs at level 1 and its result is checked inside the action.
    const std::string trace = withDebug(1, [&]() {
        EXPECT_TRUE(loadText("ply\nformat ascii 1.0\nCreated by an exporter, source file: \n"
                             "element vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\n"
                             "property list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                             "ply", annotated));
    });
    EXPECT_EQ(annotated.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_NE(trace.find("passing over header line \"Created by"), std::string::npos) << trace;
}

// Blanks may follow the last element of a binary file, as a text editor or a transfer
// leaves them; a text file is read by its words, and what follows its last element is
// passed over as it always was.
// Value words at the edge of what a number is, in a float and an int property of a text
// PLY vertex and in an OFF vertex: the value they give, or a refusal.
TEST(OffPlyReaders, NumberWords) {
    // An int place takes no point or exponent, so "1.5" and "2e1" count as floats only. "+-2" is
    // accepted as -2. "3e39" is beyond the largest float, about 3.4e38, and is refused. 2147483648
    // is one more than a 32-bit signed int can hold, yet it is accepted in an int place and keeps
    // its value, which a float holds exactly as a power of two; the twenty-digit number is refused
    // there.
    const struct {
        const char* word;
        bool asFloat, asInt; // accepted in a float / in an int place
        float value;
    } cases[] = {
        {"1.5", true, false, 1.5f},  {"+2", true, true, 2},       {"+-2", true, true, -2},
        {"-0", true, true, 0},       {"007", true, true, 7},      {"2e1", true, false, 20},
        {".5", true, false, 0.5f},   {"5.", true, false, 5},      {"inf", false, false, 0},
        {"-nan", false, false, 0},   {"1e", false, false, 0},     {"3e39", false, false, 0},
        {"0x1", false, false, 0},    {"+", false, false, 0},      {"1#", false, false, 0},
        {"2147483648", true, true, 2147483648.0f},
        {"99999999999999999999", true, false, 1e20f},
    };
    // Only z is declared int, so the place number does two jobs: it says which word of the vertex
    // line is under test and which coordinate to read back. Place 0 is the float x and place 2 the
    // int z.
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                                "property float y\nproperty int z\nend_header\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string w = c.word;
        for (const int place : {0, 2}) {
            const bool ok = place == 0 ? c.asFloat : c.asInt;
            IFS_Ifs ifs;
            const std::string line = place == 0 ? w + " 0 0\n" : "0 0 " + w + "\n";
            // ASSERT stops the test on a mismatch, so a coordinate is read only from a record that
            // did load.
            ASSERT_EQ(ok, loadText(plyHead + line, "ply", ifs)) << "place " << place;
            if (ok) {
                EXPECT_EQ(c.value, ifs.getCoord()[place]) << "place " << place;
            }
        }
        IFS_Ifs off;
        // OFF coordinates follow the rules of the float place, so a word such as "1.5" must be
        // accepted here and "inf" refused.
        ASSERT_EQ(c.asFloat, loadText("OFF\n1 0 0\n" + w + " 0 0\n", "off", off));
        if (c.asFloat) {
            EXPECT_EQ(c.value, off.getCoord()[0]);
        }
    }
}

TEST(PlyReader, WhatFollowsTheLastElement) {
    // The header declares three vertices and one face, and exactly that many lines follow.
    const std::string text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                             "property float y\nproperty float z\nelement face 1\n"
                             "property list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // The binary cases allow only blanks after the last element: "end" fails the file even with
    // newlines before it. The text case adds a well-formed second face beyond the declared count,
    // and the load still succeeds.
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"nothing", testfiles::binaryPly(false, 3, 2, 3, 2), true},
        {"a newline", testfiles::binaryPly(true, 3, 2, 3, 2, "\n"), true},
        {"blanks of every kind", testfiles::binaryPly(false, 3, 2, 3, 2, " \r\n\t\n"), true},
        {"a word after the blanks", testfiles::binaryPly(false, 3, 2, 3, 2, "\n\nend\n"), false},
        {"text: a face past the count", text + "3 0 2 1\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        EXPECT_EQ(loadText(c.text, "ply", ifs), c.ok);
        if (c.ok) {
            EXPECT_EQ(ifs.getNumberOfVertices(), 3);
            // The text case yields one triangle because the header's count decides, not the number
            // of lines. The binary files hold two, so the expected list is chosen by comparing the
            // case's text.
            EXPECT_EQ(ifs.getCoordIndex(), c.text == text + "3 0 2 1\n"
                                               ? (std::vector<int>{0, 1, 2, -1})
                                               : (std::vector<int>{0, 1, 2, -1, 1, 2, 0, -1}));
        }
    }
}

// Every prefix of each fixture fails or reads a record that passes the check.
void expectEveryPrefixFailsOrIsConsistent(std::initializer_list<const char*> fixtures) {
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const std::string good = testfiles::readFile(testfiles::dataFile(fixture));
        // An empty string here would make the prefix loop run zero times and pass without testing
        // anything.
        ASSERT_FALSE(good.empty());
        // The first three characters of the fixture's path serve as the extension. This works
        // because the fixtures lie in folders named off/ and ply/; one from a folder with another
        // name would go to the wrong reader.
        const std::string extension = std::string(fixture).substr(0, 3);
        testfiles::ScratchDir dir;
        const std::string path = dir.file("prefix." + extension);
        // Runs from the empty file to one byte short of the whole. Each step writes and loads a
        // file, so the bytes written grow with the square of the size: a fixture of 1000 bytes
        // means 1000 loads and about 500,000 bytes. Fixtures used here should stay small.
        for (std::size_t n = 0; n < good.size(); ++n) {
            dir.write("prefix." + extension, good.substr(0, n));
            // A new record for each prefix, so nothing read from a shorter one can affect the
            // check.
            IFS_Ifs ifs;
            // Success is allowed, since a cut may remove only something the reader can do without,
            // such as a final newline. What matters is that an accepted prefix never leaves a
            // record that fails the check.
            if (ifs.load(path.c_str())) {
                EXPECT_TRUE(testfiles::isConsistent(ifs)) << n;
            }
        }
        // The full text must load. Without this, a reader that refused everything would pass the
        // loop above.
        IFS_Ifs whole;
        EXPECT_TRUE(whole.load(dir.write("whole." + extension, good).c_str()));
    }
}

TEST(OffReader, EveryPrefixFailsOrIsConsistent) {
    expectEveryPrefixFailsOrIsConsistent(
        {"off/colour-cube-comments.off", "off/face-colours.off", "off/normals-texture.off"});
}

TEST(PlyReader, EveryPrefixOfTextFailsOrIsConsistent) {
    expectEveryPrefixFailsOrIsConsistent({"ply/ascii-colours-extra-element.ply"});
}

// In these files a cut can also fall inside the bytes of a single value, not just between words.
TEST(PlyReader, EveryPrefixOfBinaryFailsOrIsConsistent) {
    expectEveryPrefixFailsOrIsConsistent(
        {"ply/binary-little-endian.ply", "ply/binary-big-endian.ply"});
}

} // namespace
