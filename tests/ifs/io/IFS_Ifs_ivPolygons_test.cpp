// Inventor 2.1 face sets: vertices in a VertexProperty and polygons of any size, in files
// that say they are of that version.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool loadText(const std::string& text, IFS_Ifs& ifs, std::string& trace) {
    // The directory is static, so it outlives the call and serves every load in this file. Each
    // call writes its text to the same mesh.iv in it.
    static const testfiles::ScratchDir dir;
    const std::string path = dir.write("mesh.iv", text);
    bool ok = false;
    // The lambda sets ok by reference while standard error is being captured, so the result and
    // the messages come from one single load.
    trace = testfiles::captureStandardError([&]() { ok = ifs.load(path.c_str()); });
    return ok;
}

TEST(IvPolygons, VertexPropertyAndQuadrilaterals) {
    const std::string text =
        testfiles::readFile(testfiles::dataFile("iv/vertex-property-quads.iv"));
    IFS_Ifs ifs;
    std::string trace;
    ASSERT_TRUE(loadText(text, ifs, trace));
    EXPECT_EQ(trace, "");
    // Fifteen floats make five vertices, numbered 0 to 4; the ten texture values below give each
    // of them one pair.
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, 3, -1, 0, 1, 4, -1}));
    EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 1}));
    EXPECT_TRUE(testfiles::isConsistent(ifs));

    // Vertices after a Coordinate3 node are numbered from the node's own first one.
    IFS_Ifs after;
    // The Coordinate3 point takes number 0, so the four points of the VertexProperty become 1 to 4
    // and the written face 0 1 2 3 is stored as 1 2 3 4. The text has no -1 after the face, yet
    // the record ends with one.
    ASSERT_TRUE(loadText("#Inventor V2.1 ascii\nCoordinate3 { point [ 5 5 5 ] }\n"
                         "IndexedFaceSet { vertexProperty VertexProperty { vertex [ 0 0 0 1 0 "
                         "0 1 1 0 0 1 0 ] } coordIndex [ 0 1 2 3 ] }\n",
                         after, trace));
    EXPECT_EQ(after.getCoordIndex(), (std::vector<int>{1, 2, 3, 4, -1}));
}

// Only a file that says it is of version 2.1, and that the triangle grammar refuses or
// reads from other fields than coordIndex, is read as polygons; any other file gives the
// triangle grammar's record and messages (words taken as vertex 0 included).
TEST(IvPolygons, OtherFilesReadAsBefore) {
    const std::string quad = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
                             "IndexedFaceSet { coordIndex [ 0 1 2 3 -1 ] }\n";
    // The expected coordIndex and trace hold for failed loads too: a refused file leaves behind
    // the faces read before the error. With the quadrilateral under a 2.0 header, 0 1 2 is kept as
    // a triangle and the leftover 3 fails as a face of its own.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<int> coordIndex;
        std::string trace;
    };
    // In the 2.0 VertexProperty case the nine stored vertex numbers are three words taken as 0,
    // then the six numbers of the vertex list, 0 0 0 1 0 0. The face's real coordIndex, 0 1 2,
    // does not reach the record.
    const Case cases[] = {
        {"a quadrilateral under a 2.0 header",
         "#Inventor V2.0 ascii\n" + quad,
         false,
         {0, 1, 2, -1},
         "Error parsing IndexedFaceSet\n"},
        {"a quadrilateral under a 2.1 header",
         "#Inventor V2.1 ascii\n" + quad,
         true,
         {0, 1, 2, 3, -1},
         ""},
        {"six values make two triangles under either header",
         "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
         "IndexedFaceSet { coordIndex [ 0 1 2 1 3 2 -1 ] }\n",
         true,
         {0, 1, 2, -1, 1, 3, 2, -1},
         ""},
        {"a VertexProperty under a 2.0 header reads as the triangle grammar read it",
         "#Inventor V2.0 ascii\nCoordinate3 { point [ 5 5 5 ] }\nIndexedFaceSet { "
         "vertexProperty VertexProperty { vertex [ 0 0 0 1 0 0 ] } coordIndex [ 0 1 2 ] }\n",
         true,
         {0, 0, 0, -1, 0, 0, 0, -1, 1, 0, 0, -1},
         ""},
        {"a face of two fails both ways",
         "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
         "IndexedFaceSet { coordIndex [ 0 1 -1 ] }\n",
         false,
         {},
         "Error parsing IndexedFaceSet\n"},
        {"a transform fails both ways",
         "#Inventor V2.1 ascii\nTransform { translation 1 0 0 rotation 0 0 1 0 }\n" + quad,
         false,
         {0, 1, 2, -1},
         "Error parsing IndexedFaceSet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        std::string trace;
        // This must run first, because loadText fills both the record and the trace that the next
        // two checks read.
        EXPECT_EQ(loadText(c.text, ifs, trace), c.ok);
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
        EXPECT_EQ(trace, c.trace);
    }
}

TEST(IvPolygons, EveryPrefixFailsOrIsConsistent) {
    const std::string good =
        testfiles::readFile(testfiles::dataFile("iv/vertex-property-quads.iv"));
    // n = 0 gives an empty file, and the loop stops one byte short of the full text, which
    // VertexPropertyAndQuadrilaterals loads whole.
    for (std::size_t n = 0; n < good.size(); ++n) {
        IFS_Ifs ifs;
        std::string trace;
        // A cut may still leave a readable file, so success is allowed; only then must the record
        // be consistent.
        if (loadText(good.substr(0, n), ifs, trace)) {
            EXPECT_TRUE(testfiles::isConsistent(ifs)) << n;
        }
    }
}

} // namespace
