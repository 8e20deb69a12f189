// The record's editing support: deleting vertices and locating property values.
#include "ifs/IFS_Ifs.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using edittest::consistencyErrors;
using edittest::numberedCoord;
using edittest::xOf;

// Four triangles of a closed tetrahedron over vertices 0..3.
const std::vector<int> kTetrahedron = {0, 1, 2, -1, 0, 3, 1, -1, 1, 3, 2, -1, 0, 2, 3, -1};

// One deletion: the mesh before, the vertices to drop, and the faces and vertices expected to
// remain.
struct DeleteCase {
    std::string name;
    std::vector<int> coordIndex;
    int nVertices;
    // A nonzero byte deletes the vertex at that position. The list may be shorter than the vertex
    // count, and vertices past its end are kept.
    std::vector<unsigned char> flags;
    std::vector<int> coordIndexAfter;
    std::vector<float> xAfter; // old numbers of the surviving vertices
};

// A face goes when it uses a flagged vertex, and the rest are renumbered. Without vertex 1 only
// face 0 2 3 of the tetrahedron remains, and 0, 2, 3 become 0, 1, 2. In the short-face case the
// flagged vertex 4 is used by no face, yet the two-corner and the empty face still go.
const DeleteCase kDeleteCases[] = {
    {"one vertex of a tetrahedron", kTetrahedron, 4, {0, 1}, {0, 1, 2, -1}, {0, 2, 3}},
    {"no flag copies everything", kTetrahedron, 4, {}, kTetrahedron, {0, 1, 2, 3}},
    {"unused vertices survive", {1, 2, 3, -1}, 5, {0, 0, 0, 0, 1}, {1, 2, 3, -1}, {0, 1, 2, 3}},
    {"short faces go once a vertex is flagged",
     {0, 1, -1, -1, 1, 2, 3, -1},
     5,
     {0, 0, 0, 0, 1},
     {1, 2, 3, -1},
     {0, 1, 2, 3}},
    {"faces of vertices without coordinates go",
     {0, 1, 2, -1, 0, 1, 7, -1},
     3,
     {0, 0, 1},
     {},
     {0, 1}},
};

TEST(RecordEditing, DeletesFlaggedVertices) {
    for (const DeleteCase& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, numberedCoord(c.nVertices), c.coordIndex);
        // The record is both source and destination, so the deletion must work in place.
        ASSERT_TRUE(ifs.deleteVertices(c.flags, ifs));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(xOf(ifs.getCoord()), c.xAfter);
    }
}

TEST(RecordEditing, DeletingVerticesCarriesEveryBinding) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(4), kTetrahedron);
    ifs.setTexFname("wood.png");
    ifs.setCreaseAngle(0.5f);
    ifs.setNormalPerVertex(false); // PER_FACE without an index: becomes indexed
    // The three components of a value repeat its number, so the results show which values
    // survived.
    ifs.getNormal() = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    ifs.getColor() = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}; // PER_VERTEX
    ifs.getTexCoord() = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};    // PER_CORNER, value 4 unused
    ifs.getTexCoordIndex() = {3, 3, 3, -1, 0, 0, 0, -1, 2, 2, 1, -1, 1, 1, 1, -1};
    // The errors found beforehand are the baseline: deletion must leave the same list, not
    // necessarily an empty one.
    const auto errorsBefore = consistencyErrors(ifs);
    IFS_Ifs out;
    ASSERT_TRUE(ifs.deleteVertices({0, 0, 0, 1}, out)); // faces 1, 2, 3 use vertex 3
    EXPECT_EQ(out.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(out.getNormalIndex(), (std::vector<int>{0}));
    EXPECT_EQ(out.getNormal(), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(out.getColor(), (std::vector<float>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    // The corners of the surviving face all used texture value 3. It is the only value still
    // selected, so it is kept alone and renumbered 0.
    EXPECT_EQ(out.getTexCoordIndex(), (std::vector<int>{0, 0, 0, -1}));
    EXPECT_EQ(out.getTexCoord(), (std::vector<float>{3, 3}));
    EXPECT_EQ(out.getCreaseAngle(), 0.5f);
    EXPECT_FALSE(out.getNormalPerVertex());
    // A separate destination receives the crease angle and the bindings but not the texture file
    // name.
    EXPECT_STREQ(out.getTexFname(), "");
    EXPECT_EQ(consistencyErrors(out), errorsBefore);
    EXPECT_EQ(ifs.getNumberOfFaces(), 4); // the source is untouched

    ASSERT_TRUE(ifs.deleteVertices({0, 0, 0, 1}, ifs));
    EXPECT_EQ(ifs.getCoordIndex(), out.getCoordIndex());
    EXPECT_STREQ(ifs.getTexFname(), "wood.png"); // stays with the record
}

TEST(RecordEditing, LocatesValuesOnlyInsideTheirArrays) {
    IFS_Ifs ifs;
    ifs.getNormal() = {1, 2, 3, 4, 5, 6};
    ifs.getNormalIndex() = {1, -1, 7};
    ifs.getTexCoord() = {1, 2, 3, 4, 5};
    // Entry 0 of the index selects normal 1, which starts 3 * 1 floats into the array.
    EXPECT_EQ(ifs.normalAt(0), ifs.getNormal().data() + 3);
    EXPECT_EQ(ifs.normalAt(1), nullptr); // a terminator selects nothing
    EXPECT_EQ(ifs.normalAt(2), nullptr); // past the values
    EXPECT_EQ(ifs.normalAt(3), nullptr); // past the index
    EXPECT_EQ(ifs.normalAt(-1), nullptr);
    // Without a texture index the position selects the value directly, here the pair at float 2.
    EXPECT_EQ(ifs.texCoordAt(1), ifs.getTexCoord().data() + 2);
    EXPECT_EQ(ifs.texCoordAt(2), nullptr); // the fifth float is half a pair
    EXPECT_EQ(ifs.colorAt(0), nullptr);
    EXPECT_TRUE(ifs.hasPerCornerProperty());
    ifs.clearNormal();
    // The texture coordinates are still there, but without an index of their own they do not count
    // as a per-corner property.
    EXPECT_FALSE(ifs.hasPerCornerProperty());
}

} // namespace
