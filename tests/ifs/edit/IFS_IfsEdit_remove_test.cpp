// Deleting faces, vertices and components, and dropping flagged property entries.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using edittest::consistencyErrors;
using edittest::numberedCoord;
using edittest::xOf;

using Flags = std::vector<unsigned char>;

struct RemoveFacesCase {
    std::string name;
    std::vector<int> coordIndex;
    int nVertices;
    // One flag per face; a nonzero flag deletes the face.
    Flags flags;
    std::vector<int> coordIndexAfter;
    // The x coordinates left over. As numberedCoord gives each vertex its own number as x, this
    // list names the old vertices that were kept.
    std::vector<float> xAfter;
};

// Deleting the middle face keeps vertex 3, since the last face still uses it. In the third case
// vertices 0 and 6 belong to no face and go along with 4 and 5, so 1 2 3 becomes 0 1 2. In the
// fourth the lone -1 is a face of its own and needs its own flag: three faces, three flags.
const RemoveFacesCase kRemoveFacesCases[] = {
    {"middle face of three",
     {0, 1, 2, -1, 1, 3, 2, -1, 2, 3, 4, -1},
     5,
     {0, 1, 0},
     {0, 1, 2, -1, 2, 3, 4, -1},
     {0, 1, 2, 3, 4}},
    {"vertices of removed faces go",
     {0, 1, 2, -1, 3, 4, 5, -1},
     6,
     {1, 0},
     {0, 1, 2, -1},
     {3, 4, 5}},
    {"vertices no face used go too",
     {1, 2, 3, -1, 3, 4, 5, -1},
     7,
     {0, 1},
     {0, 1, 2, -1},
     {1, 2, 3}},
    {"an empty face is kept as a terminator",
     {0, 1, 2, -1, -1, 2, 3, 0, -1},
     4,
     {0, 0, 1},
     {0, 1, 2, -1, -1},
     {0, 1, 2}},
    {"every face flagged empties the record", {0, 1, 2, -1}, 3, {1}, {}, {}},
};

TEST(RemoveFaces, KeepsUnflaggedFacesAndTheirVertices) {
    for (const RemoveFacesCase& c : kRemoveFacesCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, numberedCoord(c.nVertices), c.coordIndex);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(edit.removeFaces(c.flags));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(xOf(ifs.getCoord()), c.xAfter);
        // The mesh held by the editor must describe the record as it is after the edit, not as it
        // was when the editor was made.
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

// Both a short and a long flag list are refused, and the two triangles are still complete
// afterwards. All-zero flags of the right length succeed and change nothing.
TEST(RemoveFaces, RejectsAFlagCountOtherThanTheFaceCount) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(4), {0, 1, 2, -1, 0, 2, 3, -1});
    IFS_IfsEdit edit(ifs);
    EXPECT_FALSE(edit.removeFaces({1}));
    EXPECT_FALSE(edit.removeFaces({1, 0, 0}));
    EXPECT_TRUE(edit.removeFaces({0, 0}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
    EXPECT_EQ(ifs.getNumberOfVertices(), 4);
}

TEST(RemoveFaces, CompactsEveryPropertyBinding) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(5), {0, 1, 2, -1, 1, 3, 2, -1, 2, 3, 4, -1});
    ifs.setTexFname("kept.png");
    ifs.setColorPerVertex(false); // PER_FACE with an index: loses the index
    ifs.getColor() = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    // Face 0 uses colour 2, face 1 colour 0 and face 2 colour 1. With face 1 gone the values are
    // written out in face order, 2 then 1, which makes the index needless.
    ifs.getColorIndex() = {2, 0, 1};
    ifs.getNormal() = {0, 0, 1, 0, 1, 0, 1, 0, 0}; // PER_CORNER, values repeated
    ifs.getNormalIndex() = {2, 2, 1, -1, 0, 0, 0, -1, 1, 2, 2, -1};
    ifs.getTexCoord() = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}; // PER_VERTEX
    // The result is compared with this list rather than with an empty one, so the test asks that
    // the edit neither adds nor clears a complaint.
    const auto errorsBefore = consistencyErrors(ifs);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.removeFaces({0, 1, 0}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 2, 3, 4, -1}));
    EXPECT_EQ(ifs.getColorIndex(), (std::vector<int>{}));
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{2, 2, 2, 1, 1, 1}));
    // The normals that remain, each once and in ascending order.
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 1, 0, 1, 0, 0}));
    // Only normals 1 and 2 are still named; they become 0 and 1, so 2 2 1 turns into 1 1 0 and 1 2
    // 2 into 0 1 1.
    EXPECT_EQ(ifs.getNormalIndex(), (std::vector<int>{1, 1, 0, -1, 0, 1, 1, -1}));
    EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(consistencyErrors(ifs), errorsBefore);

    // Two flags fit now because two faces were left by the first call. Removing them all resets
    // the bindings, and colorPerVertex returns to true although it was set to false above, while
    // the texture file name stays.
    ASSERT_TRUE(edit.removeFaces({1, 1}));
    EXPECT_EQ(ifs.getNumberOfVertices(), 0);
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::NONE);
    EXPECT_TRUE(ifs.getColorPerVertex());
    EXPECT_STREQ(ifs.getTexFname(), "kept.png");
}

struct ComponentCase {
    std::string name;
    std::vector<int> coordIndex;
    int nVertices;
    // A component with fewer vertices than this is dropped; one with exactly this many stays.
    int minVertices;
    std::vector<int> coordIndexAfter;
    std::vector<float> xAfter;
};

// In the first case vertex 0 counts as a component of one and face 4 5 as one of two, both below
// 3. In the last, triangle 0 1 2 has three vertices and goes, while the pair sharing edge 3-5 has
// four and stays, renumbered from 0.
const ComponentCase kComponentCases[] = {
    {"isolated vertex and two-corner face go, triangle stays",
     {1, 2, 3, -1, 4, 5, -1},
     6,
     3,
     {0, 1, 2, -1},
     {1, 2, 3}},
    {"unused vertices after the last index are isolated too",
     {0, 1, 2, -1},
     5,
     3,
     {0, 1, 2, -1},
     {0, 1, 2}},
    {"a minimum of 4 takes the lone triangle",
     {0, 1, 2, -1, 3, 4, 5, -1, 3, 5, 6, -1},
     7,
     4,
     {0, 1, 2, -1, 0, 2, 3, -1},
     {3, 4, 5, 6}},
};

TEST(RemoveComponents, DropsComponentsBelowTheMinimum) {
    for (const ComponentCase& c : kComponentCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, numberedCoord(c.nVertices), c.coordIndex);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(edit.removeSmallComponents(c.minVertices));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndexAfter);
        EXPECT_EQ(xOf(ifs.getCoord()), c.xAfter);
        EXPECT_TRUE(consistencyErrors(ifs).empty());
    }
}

TEST(RemoveComponents, DropsFlaggedComponentsAndVertices) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(6), {0, 1, 2, -1, 3, 4, 5, -1});
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.removeComponents({1})); // missing flags count as false
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(xOf(ifs.getCoord()), (std::vector<float>{3, 4, 5}));
    // The remaining triangle is now 0 1 2 with x values 3, 4, 5. Removing vertex 1 takes the face
    // with it, but the other two vertices stay although no face uses them, unlike after
    // removeFaces.
    ASSERT_TRUE(edit.removeVertices({0, 1}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{}));
    EXPECT_EQ(xOf(ifs.getCoord()), (std::vector<float>{3, 5}));
    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), 0);
}

TEST(RemoveProperties, DropsFlaggedEntriesOnly) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, numberedCoord(4), {0, 1, 2, -1, 0, 2, 3, -1});
    ifs.getColor() = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}; // PER_VERTEX
    ifs.setNormalPerVertex(false);
    ifs.getNormal() = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    ifs.getNormalIndex() = {2, 0}; // PER_FACE with an index
    ifs.getTexCoord() = {0, 0, 1, 1};
    ifs.getTexCoordIndex() = {0, 1, 0, -1, 1, 1, 0, -1};
    IFS_IfsEdit edit(ifs);

    ASSERT_TRUE(edit.removeVertexProperties({0, 1}));
    EXPECT_EQ(xOf(ifs.getCoord()), (std::vector<float>{0, 2, 3}));
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{0, 0, 0, 2, 2, 2, 3, 3, 3}));
    // Only the entries bound to vertices are dropped. The face list is not renumbered and still
    // names vertex 3 with three coordinates left, so renumbering is up to the caller.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));

    EXPECT_FALSE(edit.removeFaceProperties({1}));
    ASSERT_TRUE(edit.removeFaceProperties({1, 0}));
    // Face 1 is the one kept and its index entry was 0, so normal 0 is the single value left and
    // no index is needed.
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1}));
    EXPECT_TRUE(ifs.getNormalIndex().empty());

    // Corner flags run parallel to coordIndex, terminators included: two triangles need 8 flags,
    // so 7 are refused. Flagging the last four drops the second triangle's entries together with
    // its -1.
    EXPECT_FALSE(edit.removeCornerProperties(Flags(7, 0)));
    ASSERT_TRUE(edit.removeCornerProperties({0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(ifs.getTexCoordIndex(), (std::vector<int>{0, 1, 0, -1}));
}

} // namespace
