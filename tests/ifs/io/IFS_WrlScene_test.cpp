// Every IndexedFaceSet of a VRML scene with its Transform nodes applied: instancing
// through DEF and USE, nested and mirroring transforms, prototypes and routes passed
// over, and scenes built to exhaust the reader.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool readScene(const std::string& text, IFS_Ifs& ifs) {
    static const testfiles::ScratchDir dir;
    const std::string path = dir.write("scene.wrl", text);
    ifs.clear();
    return IFS_readWrlScene(ifs, path.c_str());
}

TEST(VrmlScene, InstancesWithTheirTransforms) {
    IFS_Ifs ifs;
    const std::string path = testfiles::dataFile("wrl/instanced-transforms.wrl");
    ASSERT_TRUE(IFS_readWrlScene(ifs, path.c_str()));
    const std::vector<float>& c = ifs.getCoord();
    ASSERT_EQ(c.size(), 27u);
    // The second copy: turned a quarter about z, then moved by 10 along x.
    EXPECT_NEAR(c[9], 10, 1e-6);
    EXPECT_NEAR(c[12], 10, 1e-6);
    EXPECT_NEAR(c[13], 1, 1e-6);
    EXPECT_NEAR(c[15], 9, 1e-6);
    // The third: scaled by 2 about x = 1, then mirrored in x.
    EXPECT_EQ(std::vector<float>(c.begin() + 18, c.end()),
              (std::vector<float>{1, 0, 0, -1, 0, 0, 1, 2, 0}));
    // The mirrored copy is turned back over, so that all three face the same way.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1, 8, 7, 6, -1}));
    EXPECT_TRUE(testfiles::isConsistent(ifs));

    IFS_Ifs first; // the table's reader still reads the first set alone
    ASSERT_TRUE(first.load(path.c_str()));
    EXPECT_EQ(first.getNumberOfVertices(), 3);
}

TEST(VrmlScene, PropertiesMergeAsMergeDoes) {
    const std::string shape = "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 "
                              "0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 -1 ] ";
    IFS_Ifs ifs;
    // Both coloured per vertex: the colours are kept; one without: none are.
    ASSERT_TRUE(readScene("#VRML V2.0 utf8\n" + shape +
                              "color Color { color [ 1 0 0 0 1 0 0 0 1 ] } } }\n" + shape +
                              "color Color { color [ 1 1 1 1 1 1 1 1 1 ] } } }\n",
                          ifs));
    EXPECT_EQ(ifs.getColor().size(), 18u);
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
    ASSERT_TRUE(readScene("#VRML V2.0 utf8\n" + shape +
                              "color Color { color [ 1 0 0 0 1 0 0 0 1 ] } } }\n" + shape + "} }\n",
                          ifs));
    EXPECT_TRUE(ifs.getColor().empty());
    EXPECT_TRUE(testfiles::isConsistent(ifs));
}

TEST(VrmlScene, HostileScenes) {
    // Each level of USE doubles the shapes: forty levels would be 2^40 triangles.
    std::string doubling = "#VRML V2.0 utf8\nDEF G0 Shape { geometry IndexedFaceSet { coord "
                           "Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ] } }\n";
    for (int i = 1; i <= 40; ++i)
        doubling += "DEF G" + std::to_string(i) + " Group { children [ USE G" +
                    std::to_string(i - 1) + " USE G" + std::to_string(i - 1) + " ] }\n";
    std::string deep = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 100000; ++i)
        deep += "Group { children [ ";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"copies beyond what the file justifies", doubling},
        {"nesting a hundred thousand deep", deep},
        {"a vertex without coordinates",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] "
         "} coordIndex [ 0 1 2 ] } }\n"},
        {"no set with faces", "#VRML V2.0 utf8\nShape { }\n"},
        {"cut inside a node", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex ["},
        {"a VRML 1 header", "#VRML V1.0 ascii\nSeparator { }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        EXPECT_FALSE(readScene(c.text, ifs));
    }
}

TEST(VrmlScene, EveryPrefixFailsOrIsConsistent) {
    for (const char* fixture : {"wrl/instanced-transforms.wrl", "wrl/exported-scene.wrl"}) {
        SCOPED_TRACE(fixture);
        const std::string good = testfiles::readFile(testfiles::dataFile(fixture));
        for (std::size_t n = 0; n <= good.size(); ++n) {
            IFS_Ifs ifs;
            if (readScene(good.substr(0, n), ifs)) {
                EXPECT_TRUE(testfiles::isConsistent(ifs)) << n;
            }
        }
    }
}

} // namespace
