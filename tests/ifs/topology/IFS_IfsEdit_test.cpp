// The edit context and merge: coordinates and faces, and every combination of property
// bindings on both sides.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Concatenation of value arrays, to write the expected values as pieces.
std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One optional property of a record: values, index and (for normals and colours) the
// per-vertex flag.
struct Property {
    std::vector<float> values{};
    std::vector<int> index{};
    // The defaults describe an absent property. They are also what the merge cases expect after a
    // property is dropped: no values, no index and the flag at true, even where this side came in
    // with per-face values.
    bool perVertex = true;
};

// One input record of a merge. The coordinates follow from the vertex count, and coordIndex may
// lack its last terminator.
struct Side {
    int vertices = 0;
    std::vector<int> coordIndex{};
    Property normal{};
    Property color{};
    Property texCoord{};
};

// Replaces the arrays through the references the getters return. The perVertex of texCoord is not
// used, since texture coordinates are given by values and index alone.
void fill(IFS_Ifs& ifs, const Side& side) {
    ifs.clear();
    ifs.getCoord() = edittest::numberedCoord(side.vertices);
    ifs.getCoordIndex() = side.coordIndex;
    ifs.getNormal() = side.normal.values;
    ifs.getNormalIndex() = side.normal.index;
    ifs.setNormalPerVertex(side.normal.perVertex);
    ifs.getColor() = side.color.values;
    ifs.getColorIndex() = side.color.index;
    ifs.setColorPerVertex(side.color.perVertex);
    ifs.getTexCoord() = side.texCoord.values;
    ifs.getTexCoordIndex() = side.texCoord.index;
}

// n items of k floats each, item i holding the value `first + i` in every float.
std::vector<float> items(int n, int k, float first) {
    // For example, items(2, 3, 5) gives 5 5 5 6 6 6. With different starting numbers on the two
    // sides, an expected array shows where each value came from.
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.insert(values.end(), k, first + static_cast<float>(i));
    return values;
}

const std::vector<int> kTriangle{0, 1, 2, -1};
const std::vector<int> kTwoFaces{0, 1, 2, -1, 2, 1, 3, -1};

struct MergeCase {
    const char* name;
    Side first;
    Side second;
    std::vector<int> coordIndex;
    Property normal{}; // expected afterwards
    Property color{};
    Property texCoord{};
};

// Vertex numbers shift by this side's vertex count, property indices by its item count. In the
// per-corner normals case the face 0 1 2 becomes 4 5 6, while the normal index 2 1 0 becomes 4 3
// 2, because this side has two normals. When only one side has a per-face index, the other side's
// faces are numbered in order: in the last case this side's two faces get 0 1, and the other's
// index 1 shifts by two values to 3.
const MergeCase kMergeCases[] = {
    {"two triangles", {3, kTriangle}, {3, kTriangle}, {0, 1, 2, -1, 3, 4, 5, -1}},
    {"unterminated faces are closed", {3, {0, 1, 2}}, {3, {0, 1, 2}}, {0, 1, 2, -1, 3, 4, 5, -1}},
    {"terminators below -1 arrive as -1",
     {3, kTriangle},
     {4, {0, 1, -7, 2, 3, -2}},
     {0, 1, 2, -1, 3, 4, -1, 5, 6, -1}},
    {"faces join a record without faces", {2, {}}, {3, kTriangle}, {2, 3, 4, -1}},
    {"faces of a record without coordinates", {0, {}}, {3, {0, 1, 2}}, {0, 1, 2, -1}},
    {"other without faces adds coordinates only", {3, kTriangle}, {5, {}}, kTriangle},
    {"per-vertex normals on both sides",
     {3, kTriangle, {items(3, 3, 0)}},
     {3, kTriangle, {items(3, 3, 10)}},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {{0, 0, 0, 1, 1, 1, 2, 2, 2, 10, 10, 10, 11, 11, 11, 12, 12, 12}}},
    {"per-vertex colours against none are dropped",
     {3, kTriangle, {}, {items(3, 3, 0)}},
     {3, kTriangle},
     {0, 1, 2, -1, 3, 4, 5, -1}},
    {"per-face colours against per-vertex ones are dropped",
     {3, kTriangle, {}, {items(1, 3, 0), {}, false}},
     {3, kTriangle, {}, {items(3, 3, 0)}},
     {0, 1, 2, -1, 3, 4, 5, -1}},
    {"per-corner normals against per-vertex ones are dropped",
     {3, kTriangle, {items(1, 3, 0), {0, 0, 0, -1}}},
     {3, kTriangle, {items(3, 3, 0)}},
     {0, 1, 2, -1, 3, 4, 5, -1}},
    {"per-face normals against none are dropped",
     {3, kTriangle, {items(1, 3, 0), {}, false}},
     {3, kTriangle},
     {0, 1, 2, -1, 3, 4, 5, -1}},
    {"per-corner normals shift the other's index",
     {4, kTwoFaces, {items(2, 3, 0), {0, 1, 1, -1, 1, 0, 0, -1}}},
     {3, kTriangle, {items(3, 3, 5), {2, 1, 0, -1}}},
     {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1},
     {items(2, 3, 0) + items(3, 3, 5), {0, 1, 1, -1, 1, 0, 0, -1, 4, 3, 2, -1}}},
    {"indexed texture coordinates shift by the pair count",
     {3, kTriangle, {}, {}, {items(4, 2, 0), {3, 2, 1, -1}}},
     {3, kTriangle, {}, {}, {items(2, 2, 9), {0, 1, 1}}},
     {0, 1, 2, -1, 3, 4, 5, -1},
     {},
     {},
     {items(4, 2, 0) + items(2, 2, 9), {3, 2, 1, -1, 4, 5, 5, -1}}},
    {"per-face values without indices stay in face order",
     {4, kTwoFaces, {items(2, 3, 0), {}, false}},
     {3, kTriangle, {items(1, 3, 7), {}, false}},
     {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1},
     {items(2, 3, 0) + items(1, 3, 7), {}, false}},
    {"per-face indices on both sides shift without terminators",
     {4, kTwoFaces, {}, {items(1, 3, 0), {0, 0}, false}},
     {4, kTwoFaces, {}, {items(2, 3, 4), {1, 0}, false}},
     {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1, 6, 5, 7, -1},
     {},
     {items(1, 3, 0) + items(2, 3, 4), {0, 0, 2, 1}, false}},
    {"per-face index on this side only numbers the other's faces",
     {4, kTwoFaces, {items(3, 3, 0), {2, 0}, false}},
     {4, kTwoFaces, {items(2, 3, 5), {}, false}},
     {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1, 6, 5, 7, -1},
     {items(3, 3, 0) + items(2, 3, 5), {2, 0, 3, 4}, false}},
    {"per-face index on the other side only numbers this side's faces",
     {4, kTwoFaces, {items(2, 3, 0), {}, false}},
     {3, kTriangle, {items(2, 3, 5), {1}, false}},
     {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1},
     {items(2, 3, 0) + items(2, 3, 5), {0, 1, 3}, false}},
};

} // namespace

TEST(Merge, AppendsFacesAndPropertiesBoundAlike) {
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs first;
        IFS_Ifs second;
        fill(first, c.first);
        fill(second, c.second);
        // Constructed after both fills, because the context closes the face list and notes the
        // vertex count on construction.
        IFS_IfsEdit edit(first);
        EXPECT_TRUE(edit.merge(second));
        EXPECT_EQ(first.getNumberOfVertices(), c.first.vertices + c.second.vertices);
        // The x values restart at the seam, 0 1 2 0 1 2 for two triangles: coincident vertices
        // stay separate, with this side's first.
        EXPECT_EQ(edittest::xOf(first.getCoord()),
                  edittest::xOf(edittest::numberedCoord(c.first.vertices) +
                                edittest::numberedCoord(c.second.vertices)));
        EXPECT_EQ(first.getCoordIndex(), c.coordIndex);
        EXPECT_EQ(first.getNormal(), c.normal.values);
        EXPECT_EQ(first.getNormalIndex(), c.normal.index);
        EXPECT_EQ(first.getNormalPerVertex(), c.normal.perVertex);
        EXPECT_EQ(first.getColor(), c.color.values);
        EXPECT_EQ(first.getColorIndex(), c.color.index);
        EXPECT_EQ(first.getColorPerVertex(), c.color.perVertex);
        EXPECT_EQ(first.getTexCoord(), c.texCoord.values);
        EXPECT_EQ(first.getTexCoordIndex(), c.texCoord.index);
        EXPECT_TRUE(edittest::consistencyErrors(first).empty());
    }
}

// Each flag is changed on one side only, so the result tells whose value survived: ccw stays false
// from the first record, while the second's solid and crease angle must not come across.
TEST(Merge, ClosesTheOtherRecordAndKeepsThisRecordsFlags) {
    IFS_Ifs first;
    IFS_Ifs second;
    fill(first, {3, {0, 1, 2}});
    fill(second, {3, {0, 1, 2}});
    first.setCcw(false);
    second.setSolid(false);
    second.setCreaseAngle(0.5f);
    IFS_IfsEdit edit(first);
    EXPECT_EQ(first.getCoordIndex(), kTriangle); // closed by the context itself
    EXPECT_TRUE(edit.merge(second));
    // The merge also changes its argument: the second record's open face 0 1 2 gets its
    // terminator.
    EXPECT_EQ(second.getCoordIndex(), kTriangle);
    EXPECT_FALSE(first.getCcw());
    EXPECT_TRUE(first.getSolid());
    EXPECT_EQ(first.getCreaseAngle(), 0.0f);
}

TEST(Merge, LeavesTheMeshDescribingTheMergedFaces) {
    struct Case {
        const char* name;
        bool meshBeforeMerge;
    };
    // Both paths must end in the same mesh: one where getMesh is first called after the merge, and
    // one where a mesh of the old faces already exists and would be stale if kept.
    for (const Case c : {Case{"mesh built lazily", false}, Case{"mesh rebuilt", true}}) {
        SCOPED_TRACE(c.name);
        IFS_Ifs first;
        IFS_Ifs second;
        fill(first, {6, kTriangle}); // 3 vertices that no face uses
        fill(second, {3, kTriangle});
        IFS_IfsEdit edit(first);
        if (c.meshBeforeMerge) {
            EXPECT_EQ(edit.getMesh().getNumberOfVertices(), 6);
            EXPECT_EQ(edit.getMesh().getNumberOfConnectedComponents(), 4);
        }
        EXPECT_TRUE(edit.merge(second));
        IFS_Mesh& mesh = edit.getMesh();
        EXPECT_EQ(mesh.getNumberOfFaces(), 2);
        EXPECT_EQ(mesh.getNumberOfVertices(), 9); // the largest index plus one, no minimum
        // Two triangles, 0 1 2 and 6 7 8, and the unused vertices 3, 4 and 5. The six boundary
        // edges are three for each triangle.
        EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 5);
        EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), 6);
    }
}

TEST(Merge, BuildsTheMeshWithTheRecordsVertexCount) {
    IFS_Ifs ifs;
    fill(ifs, {5, {0, 1, 2}});
    IFS_IfsEdit edit(ifs);
    // The resize counts floats, so one vertex is left while the mesh still reports 5: the face's 0
    // to 2 and the isolated 3 and 4.
    ifs.getCoord().resize(3); // the minimum is the count at construction
    EXPECT_EQ(edit.getMesh().getNumberOfVertices(), 5);
    EXPECT_EQ(edit.getMesh().getNumberOfIsolatedVertices(), 2);
    EXPECT_EQ(&edit.getIfs(), &ifs);
}

TEST(Merge, AppendIndexedShiftsByTheItemCount) {
    std::vector<float> values{0, 0, 1, 1, 2}; // two whole pairs: offset 2
    std::vector<int> index{0, 1};
    std::vector<int> otherIndex{0, -3, 1};
    // Both open index arrays are closed with -1, the other's in place. The offset is 5 / 2 = 2, so
    // 0 and 1 arrive as 2 and 3. The -3 is appended as -1 but stays -3 in otherIndex.
    IFS_IfsEdit::appendIndexed(values, index, {7, 7}, otherIndex, 2);
    EXPECT_EQ(values, (std::vector<float>{0, 0, 1, 1, 2, 7, 7}));
    EXPECT_EQ(index, (std::vector<int>{0, 1, -1, 2, -1, 3, -1}));
    EXPECT_EQ(otherIndex, (std::vector<int>{0, -3, 1, -1}));
    std::vector<int> empty;
    IFS_IfsEdit::appendIndexed(values, empty, {}, otherIndex, 2);
    EXPECT_TRUE(empty.empty()); // nothing is indexed when this side has no index
}

// Source and destination are the same arrays here, so the amount to append and the offset must be
// those from before anything grows. A loop up to the live end would go on reading what it had just
// added.
TEST(Merge, MergesARecordWithItself) {
    IFS_Ifs ifs;
    fill(ifs, {3, kTriangle, {items(1, 3, 4), {}, false}, {items(3, 3, 0)}});
    IFS_IfsEdit edit(ifs);
    EXPECT_TRUE(edit.merge(ifs));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1}));
    EXPECT_EQ(edittest::xOf(ifs.getCoord()), (std::vector<float>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(ifs.getNormal(), items(1, 3, 4) + items(1, 3, 4));
    EXPECT_EQ(ifs.getColor(), items(3, 3, 0) + items(3, 3, 0));
    EXPECT_TRUE(edittest::consistencyErrors(ifs).empty());

    // The same aliasing for an indexed property: with one float per item the offset is 2, so 0 1
    // -1 is appended as 2 3 -1.
    std::vector<float> values{1, 2};
    std::vector<int> index{0, 1, -1};
    IFS_IfsEdit::appendIndexed(values, index, values, index, 1);
    EXPECT_EQ(values, (std::vector<float>{1, 2, 1, 2}));
    EXPECT_EQ(index, (std::vector<int>{0, 1, -1, 2, 3, -1}));
}
