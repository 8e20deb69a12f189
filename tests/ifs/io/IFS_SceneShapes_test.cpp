// IFS_sceneMayHoldSeveralShapes: which files a shape count may pass over.
#include "ifs/io/IFS_SceneShapes.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/Gzip.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using testfiles::ScratchDir;

namespace {

// One triangle without a file header, so that a test can append the set repeatedly after a single
// header and choose the number of shapes.
const char kWrlSet[] = "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, "
                       "0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";
const char kIvSet[] = "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                      " IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n";

} // namespace

// The expected answer is false only where the text shows at most one shape. Whatever leaves doubt
// must give true: a second set, another shape node, a reused or copied shape, an included file, a
// binary or unreadable file, another format.
TEST(SceneShapes, OnlyFilesOfOneShapeArePassedOver) {
    const std::string wrl = std::string("#VRML V2.0 utf8\n") + kWrlSet;
    const std::string iv = std::string("#Inventor V2.1 ascii\n") + kIvSet;
    struct Case {
        const char* name;
        std::string text;
        bool several;
    };
    const Case cases[] = {
        {"one.wrl", wrl, false},
        {"none.wrl", "#VRML V2.0 utf8\nShape { }\n", false},
        {"two.wrl", wrl + kWrlSet, true},
        {"use.wrl", "#VRML V2.0 utf8\nDEF S " + std::string(kWrlSet) + "Transform { children USE S }\n",
         true},
        // A word in a comment counts: the check never parses.
        {"comment.wrl", wrl + "# IndexedFaceSet\n", true},
        {"one.iv", iv, false},
        {"two.iv", iv + kIvSet, true},
        {"cube.iv", iv + "Cube { }\n", true},
        {"faces.iv", "#Inventor V2.1 ascii\nFaceSet { numVertices [ 3 ] }\n", true},
        {"strip.iv", "#Inventor V2.1 ascii\nIndexedTriangleStripSet { }\n", true},
        {"copies.iv", "#Inventor V2.1 ascii\nMultipleCopy { " + std::string(kIvSet) + "}\n", true},
        {"kit.iv", "#Inventor V2.1 ascii\nShapeKit { }\n" + std::string(kIvSet), true},
        {"file.iv", iv + "File { name \"more.iv\" }\n", true},
        {"binary.iv", "#Inventor V2.1 binary\n", true},
        {"other.off", "OFF\n0 0 0\n", true},
        // Compressed files are judged by what they inflate to.
        {"one.iv.gz", testfiles::gzip(iv), false},
        {"two.wrz", testfiles::gzip(wrl + kWrlSet), true},
        {"broken.wrl.gz", "not gzip", true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        // Each case is written under its own name, so plain and compressed endings alike reach the
        // check.
        const std::string path = dir.write(c.name, c.text);
        EXPECT_EQ(IFS_sceneMayHoldSeveralShapes(path.c_str()), c.several) << c.name;
    }
    // A file that does not exist counts as doubtful too, so the answer is true.
    EXPECT_TRUE(IFS_sceneMayHoldSeveralShapes(dir.file("missing.wrl").c_str()));
}

// Windows of a few bytes on three threads: a word across two windows counts once.
TEST(SceneShapes, WordsAcrossWindowsCountOnce) {
    ScratchDir dir;
    // Blanks keep the set well away from the header and, in the second file, the two sets apart.
    const std::string padding(200, ' ');
    const std::string one = dir.write("one.wrl", "#VRML V2.0 utf8\n" + padding + kWrlSet + padding);
    const std::string two =
        dir.write("two.wrl", "#VRML V2.0 utf8\n" + padding + kWrlSet + padding + kWrlSet);
    IFS_Threads::setCount(3);
    // "IndexedFaceSet" has 14 letters, so even a window of 7 bytes cannot hold it whole. The first
    // file shows that a cut word is not counted twice, the second that it is not lost.
    for (const std::size_t bytes : {1, 3, 7}) {
        IFS_Threads::setChunkBytes(bytes);
        EXPECT_FALSE(IFS_sceneMayHoldSeveralShapes(one.c_str())) << bytes;
        EXPECT_TRUE(IFS_sceneMayHoldSeveralShapes(two.c_str())) << bytes;
    }
    // The settings outlive the test body, so they are put back for the tests that follow.
    IFS_Threads::setChunkBytes(0);
    IFS_Threads::setCount(1);
}
