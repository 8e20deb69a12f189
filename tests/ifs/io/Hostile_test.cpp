// The readers on hostile files: every prefix of a good file, tokens and lines of any
// length, NUL bytes, deep runs of brackets, huge and non-finite numbers, millions of
// empty faces. Every case must end in true or false, never in a crash or a hang.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kHeader = "#VRML V2.0 utf8\n";

// A VRML file whose IndexedFaceSet holds `fields`, closed the way the writer closes it.
std::string wrlWith(const std::string& fields) {
    return kHeader + "Shape { geometry IndexedFaceSet {\n" + fields + "\n }\n}\n";
}

bool loadText(const std::string& text, const char* extension, IFS_Ifs& ifs) {
    testfiles::ScratchDir dir;
    const std::string path = dir.write(std::string("mesh.") + extension, text);
    return ifs.load(path.c_str());
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// What the STL reader must say about a prefix of good.stl: the first word must be a
// complete "solid", a facet whose keyword was read must be complete, and so must an
// "end solid". A truncated file never passes for a shorter mesh.
bool stlPrefixReads(const std::string& prefix) {
    const std::vector<std::string> words = wordsOf(prefix);
    if (words.empty() || words[0] != "solid")
        return false;
    bool open = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "facet")
            open = true;
        else if (words[i] == "endfacet")
            open = false;
        else if (words[i] == "end" && (i + 1 == words.size() || words[i + 1] != "solid"))
            return false; // "end" must be followed by "solid"
    }
    return !open;
}

struct PrefixCase {
    const char* fixture;
    const char* extension;
    int vertices; // of the whole file
    int faces;
};

const PrefixCase kPrefixCases[] = {
    {"wrl/exported-scene.wrl", "wrl", 4, 2},
    {"hostile/good.iv", "iv", 4, 4},
    {"hostile/good.stl", "stl", 6, 2},
};

TEST(HostileReaders, EveryPrefixOfAGoodFileLoadsOrFails) {
    for (const PrefixCase& c : kPrefixCases) {
        SCOPED_TRACE(c.fixture);
        const std::string good = testfiles::readFile(testfiles::dataFile(c.fixture));
        ASSERT_FALSE(good.empty());
        testfiles::ScratchDir dir;
        const std::string path = dir.file(std::string("prefix.") + c.extension);
        for (std::size_t n = 0; n <= good.size(); ++n) {
            dir.write(std::string("prefix.") + c.extension, good.substr(0, n));
            IFS_Ifs ifs;
            const bool ok = ifs.load(path.c_str());
            if (std::string(c.extension) == "stl") {
                EXPECT_EQ(ok, stlPrefixReads(good.substr(0, n))) << n;
            }
            if (n == good.size()) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(ifs.getNumberOfVertices(), c.vertices);
                EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
            }
        }
    }
}

// A truncated ASCII STL ends in a failed read, wherever it was cut, and keeps only the
// facets that were complete.
TEST(HostileReaders, TruncatedStlKeepsOnlyWholeFacets) {
    const std::string good = testfiles::readFile(testfiles::dataFile("hostile/good.stl"));
    const std::size_t second = good.find("facet", good.find("endfacet") + 8);
    const std::size_t cuts[] = {good.find("vertex 1 0 0"), good.find("vertex 0 1 0", second),
                                good.find("endloop", second) + 3};
    for (const std::size_t cut : cuts) {
        IFS_Ifs ifs;
        EXPECT_FALSE(loadText(good.substr(0, cut), "stl", ifs)) << cut;
        EXPECT_EQ(ifs.getNumberOfVertices() % 3, 0) << cut;
        EXPECT_EQ(ifs.getNumberOfFaces() * 3, ifs.getNumberOfVertices()) << cut;
    }
}

// Files around the sizes at which the read buffer changes.
TEST(HostileReaders, FilesAroundBufferSizes) {
    const std::string body = wrlWith("coordIndex [ 0 1 2 -1 ]");
    for (const std::size_t size :
         {4094u, 4095u, 4096u, 4097u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (2u << 20) + 3}) {
        // Pad with a comment before the header's end so that the last byte is the brace.
        std::string text = kHeader + "#" + std::string(size - body.size() - 2, 'p') + "\n" +
                           body.substr(kHeader.size());
        ASSERT_EQ(text.size(), size);
        IFS_Ifs ifs;
        EXPECT_TRUE(loadText(text, "wrl", ifs)) << size;
        EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1})) << size;
    }
}

// One hundred megabytes in one token or one comment line: the reader goes through them
// in linear time and reads what follows.
TEST(HostileTokens, HundredMegabyteTokensAndLines) {
    const std::size_t big = 100u << 20;
    struct Case {
        const char* name;
        std::string text;
        bool result;
        std::vector<int> coordIndex;
    };
    const Case cases[] = {
        {"word before the node",
         kHeader + std::string(big, 'x') + " " +
             wrlWith("coordIndex [ 0 1 2 -1 ]").substr(kHeader.size()),
         true,
         {0, 1, 2, -1}},
        {"comment line",
         kHeader + "# " + std::string(big, 'c') + "\n" +
             wrlWith("coordIndex [ 0 1 2 -1 ]").substr(kHeader.size()),
         true,
         {0, 1, 2, -1}},
        {"integer of 100M digits saturates",
         wrlWith("coordIndex [ 0 " + std::string(big, '7') + " 2 -1 ]"),
         true,
         {0, INT_MAX, 2, -1}},
        {"field name ends the loop", wrlWith(std::string(big, 'f')), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        EXPECT_EQ(loadText(c.text, "wrl", ifs), c.result);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
    }
}

TEST(HostileTokens, HundredMegabyteNumbers) {
    const std::size_t big = 100u << 20;
    IFS_Ifs ifs;
    EXPECT_TRUE(loadText(wrlWith("coord Coordinate { point [ " + std::string(big, '9') + " 0." +
                                 std::string(big, '5') + " 1" + std::string(big, '0') + "e-" +
                                 std::to_string(big) + " ] }"),
                         "wrl", ifs));
    ASSERT_EQ(ifs.getCoord().size(), 3u);
    EXPECT_TRUE(std::isinf(ifs.getCoord()[0]));
    EXPECT_NEAR(ifs.getCoord()[1], 0.5555556f, 1e-6f);
    EXPECT_EQ(ifs.getCoord()[2], 1.0f);
}

// NUL bytes are token characters that end a token's text; they never stop the reader.
TEST(HostileTokens, NulBytes) {
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string text;
        const char* extension;
        bool result;
    };
    const Case cases[] = {
        {"a megabyte of NULs after the header", kHeader + std::string(1u << 20, '\0'), "wrl",
         false},
        {"NUL inside a field name", wrlWith("coordIndex" + nul + "x [ 0 1 2 -1 ]"), "wrl", true},
        {"NUL inside a number", wrlWith("coordIndex [ 0 1" + nul + "9 2 -1 ]"), "wrl", true},
        {"NULs only", std::string(4096, '\0'), "wrl", false},
        {"NULs only", std::string(4096, '\0'), "iv", false},
        {"NULs only", std::string(4096, '\0'), "stl", false},
        {"NUL inside the STL opening word", "solid" + nul + "x\n", "stl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ." + c.extension);
        IFS_Ifs ifs;
        EXPECT_EQ(loadText(c.text, c.extension, ifs), c.result);
    }
}

// The readers do not recurse, so no depth of brackets or braces exhausts the stack.
TEST(HostileTokens, DeepBracketsAndBraces) {
    std::string brackets;
    std::string braces;
    for (int i = 0; i < 1000000; ++i) {
        brackets += "[ ";
        braces += "{ ";
    }
    const std::string joined(10u << 20, '[');
    struct Case {
        std::string text;
        const char* extension;
        bool result;
    };
    const Case cases[] = {
        {kHeader + brackets, "wrl", false},
        {wrlWith("coordIndex " + brackets), "wrl", false},
        {kHeader + braces + "IndexedFaceSet " + braces, "wrl", false},
        {wrlWith(joined), "wrl", true}, // an unknown field ends the loop; "}" follows
        {"Coordinate3 { point [ " + brackets, "iv", false},
        {"IndexedFaceSet { coordIndex [ " + braces, "iv", false},
        {"solid x " + brackets + braces, "stl", true}, // tokens between facets are ignored
        {"solid x facet normal " + joined, "stl", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " ." + c.extension);
        IFS_Ifs ifs;
        EXPECT_EQ(loadText(c.text, c.extension, ifs), c.result);
    }
}

// 1e39 does not fit a float and becomes infinite; "nan" and "inf" are not numbers of
// the grammar.
TEST(HostileNumbers, HugeAndNonFiniteCoordinates) {
    struct Case {
        const char* name;
        std::string text;
        const char* extension;
        std::size_t coords;
        bool result;
    };
    const Case cases[] = {
        {"1e39", wrlWith("coord Coordinate { point [ 1e39 -1e39 1e-50 ] }"), "wrl", 3, true},
        {"nan ends the list", wrlWith("coord Coordinate { point [ 0 nan 1 ] }"), "wrl", 1, false},
        {"inf ends the list", wrlWith("coord Coordinate { point [ 0 0 inf ] }"), "wrl", 2, false},
        {"Inventor",
         "Coordinate3 { point [ 1e39 nan -inf ] } IndexedFaceSet { coordIndex [ 0 0 0 ] }", "iv", 3,
         true},
        {"STL",
         "solid x facet normal 1e39 1e39 0 outer loop vertex 1e39 0 0 vertex 0 -1e39 0 "
         "vertex 0 0 1e39 endloop endfacet",
         "stl", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        const bool ok = loadText(c.text, c.extension, ifs);
        EXPECT_EQ(ifs.getCoord().size(), c.coords);
        EXPECT_EQ(ok, c.result);
    }
}

// No format the tool reads has a word for infinity or NaN, so a record holding one where
// the writer would put it is not saved: the save fails and an old file stays.
TEST(HostileNumbers, NonFiniteValuesAreNeverWritten) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*spoil)(IFS_Ifs&, float);
        float value;
        bool wrl; // whether the VRML save must fail
        bool iv;  // whether the Inventor save must fail
    };
    const Case cases[] = {
        {"coordinate", [](IFS_Ifs& m, float v) { m.getCoord()[4] = v; }, inf, true, true},
        {"coordinate", [](IFS_Ifs& m, float v) { m.getCoord()[0] = v; }, -inf, true, true},
        {"coordinate", [](IFS_Ifs& m, float v) { m.getCoord()[8] = v; }, nan, true, true},
        {"normal",
         [](IFS_Ifs& m, float v) {
             m.getNormal() = {0, 0, v};
         },
         nan, true, false},
        {"colour",
         [](IFS_Ifs& m, float v) {
             m.getColor() = {v, 0, 0};
         },
         inf, true, false},
        {"texture coordinate", [](IFS_Ifs& m, float v) { m.getTexCoord() = {0, 0, 1, 0, 0, v}; },
         nan, true, true},
        {"crease angle", [](IFS_Ifs& m, float v) { m.setCreaseAngle(v); }, inf, true, false},
        {"nothing", [](IFS_Ifs&, float) {}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        IFS_Ifs ifs;
        ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        ifs.getCoordIndex() = {0, 1, 2, -1};
        c.spoil(ifs, c.value);
        testfiles::ScratchDir dir;
        const std::string wrl = dir.write("old.wrl", "old");
        const std::string iv = dir.write("old.iv", "old");
        EXPECT_EQ(ifs.save(wrl.c_str()), !c.wrl);
        EXPECT_EQ(ifs.save(iv.c_str()), !c.iv);
        EXPECT_EQ(testfiles::readFile(wrl) == "old", c.wrl);
        EXPECT_EQ(testfiles::readFile(iv) == "old", c.iv);
    }
}

// A file name as long as a folder entry may be (255 bytes) is saved like any other: the
// temporary file beside it must not need a longer name.
TEST(HostileNames, LongestFileNameSaves) {
    IFS_Ifs ifs;
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1};
    testfiles::ScratchDir dir;
    for (const char* ext : {"wrl", "iv"}) {
        const std::string name = std::string(255 - 1 - std::strlen(ext), 'n') + "." + ext;
        ASSERT_EQ(name.size(), 255u);
        const std::string path = dir.write(name, "old");
        EXPECT_TRUE(ifs.save(path.c_str())) << ext;
        EXPECT_NE(testfiles::readFile(path), "old") << ext;
    }
}

// Ten million "-1" entries are ten million empty faces: read in linear time.
TEST(HostileNumbers, TenMillionEmptyFaces) {
    std::string list;
    list.reserve(30000000);
    for (int i = 0; i < 10000000; ++i)
        list += "-1 ";
    IFS_Ifs ifs;
    EXPECT_TRUE(loadText(wrlWith("coordIndex [ " + list + "]"), "wrl", ifs));
    EXPECT_EQ(ifs.getNumberOfFaces(), 10000000);
    testfiles::ScratchDir dir;
    EXPECT_TRUE(ifs.save(dir.file("out.wrl").c_str()));
}

} // namespace
