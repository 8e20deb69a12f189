// The record: defaults, counts, bindings, clearing, copy and exchange.
#include "ifs/IFS_Ifs.h"

#include <gtest/gtest.h>

#include <vector>

// Checks the record through its public accessors. The array getters hand out references that the
// tests fill directly, and counts and bindings are then read back as values worked out from those
// arrays and the per-vertex flags. Clearing, assignment and swap act on the arrays and flags but
// leave the texture name with its object, so those tests set a name first and compare it last.
TEST(Record, NewRecordIsEmpty) {
    IFS_Ifs ifs;
    EXPECT_EQ(ifs.getNumberOfVertices(), 0);
    EXPECT_EQ(ifs.getNumberOfFaces(), 0);
    EXPECT_EQ(ifs.getCoordBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::NONE);
    EXPECT_STREQ(ifs.getTexFname(), "");
}

TEST(Record, CountsFaces) {
    // A face is counted for each negative entry, not for each run of corners: the trailing 2 3 0
    // has no terminator and adds nothing, two terminators in a row make an empty face, and -2 ends
    // a face just as -1 does.
    const struct {
        std::vector<int> coordIndex;
        int faces;
    } cases[] = {{{0, 1, 2, -1, 2, 3, 0}, 1}, {{0, 1, 2, -1, -1}, 2}, {{-2, -1}, 2}, {{}, 0}};
    for (const auto& c : cases) {
        IFS_Ifs ifs;
        ifs.getCoordIndex() = c.coordIndex;
        EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
    }
    IFS_Ifs ifs;
    // Eight floats hold two whole vertices; the incomplete third one is dropped by the division by
    // three.
    ifs.getCoord() = {0, 0, 0, 1, 1, 1, 2, 2};
    EXPECT_EQ(ifs.getNumberOfVertices(), 2);
}

// One combination of filled arrays and flag, with the binding it must give and the name printed
// for it.
struct BindingCase {
    const char* name;
    bool values;
    bool perVertex;
    bool index;
    IFS_Ifs::Binding binding;
    const char* shown;
};

// Without values the index and the flag have no effect. With per-face values an index leaves the
// binding at PER_FACE and changes only the printed name.
const BindingCase kBindingCases[] = {
    {"no values", false, true, false, IFS_Ifs::NONE, "NONE"},
    {"index without values", false, true, true, IFS_Ifs::NONE, "NONE"},
    {"index without values, per face", false, false, true, IFS_Ifs::NONE, "NONE"},
    {"per vertex", true, true, false, IFS_Ifs::PER_VERTEX, "PER_VERTEX"},
    {"per corner", true, true, true, IFS_Ifs::PER_CORNER, "PER_CORNER"},
    {"per face", true, false, false, IFS_Ifs::PER_FACE, "PER_FACE"},
    {"per face indexed", true, false, true, IFS_Ifs::PER_FACE, "PER_FACE INDEXED"},
};

TEST(Record, DerivesBindings) {
    for (const BindingCase& c : kBindingCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        if (c.values) {
            // The record has no vertices or faces here, so the binding must follow from which
            // arrays are filled and not from their lengths matching the mesh.
            ifs.getNormal() = {0, 0, 1};
            ifs.getColor() = {1, 0, 0};
            ifs.getTexCoord() = {0, 0};
        }
        if (c.index) {
            ifs.getNormalIndex() = {0};
            ifs.getColorIndex() = {0};
            ifs.getTexCoordIndex() = {0, -1};
        }
        ifs.setNormalPerVertex(c.perVertex);
        ifs.setColorPerVertex(c.perVertex);
        EXPECT_EQ(ifs.getNormalBinding(), c.binding);
        EXPECT_EQ(ifs.getColorBinding(), c.binding);
        EXPECT_STREQ(IFS_Ifs::getBindingName(ifs.getColorBinding(), !ifs.getColorIndex().empty()),
                     c.shown);
        // Texture coordinates ignore the per-vertex flags and are never per face.
        const IFS_Ifs::Binding tex =
            !c.values ? IFS_Ifs::NONE : (c.index ? IFS_Ifs::PER_CORNER : IFS_Ifs::PER_VERTEX);
        EXPECT_EQ(ifs.getTexCoordBinding(), tex);
    }
    EXPECT_STREQ(IFS_Ifs::getBindingName(static_cast<IFS_Ifs::Binding>(9)), "???");
}

TEST(Record, ClearingKeepsTheTextureName) {
    IFS_Ifs ifs;
    ifs.setTexFname("tex.rgb");
    // Both values differ from the defaults, so the checks after clear() can tell a reset from a
    // setting that was left alone.
    ifs.setCcw(false);
    ifs.setCreaseAngle(2);
    ifs.getCoord() = {0, 0, 0};
    ifs.getColor() = {1, 0, 0};
    ifs.setColorPerVertex(false);
    ifs.getTexCoord() = {0, 0};
    ifs.clearColorIfBound(IFS_Ifs::PER_VERTEX); // bound per face: nothing happens
    EXPECT_EQ(ifs.getColor().size(), 3u);
    // Clearing a bound colour also puts the per-vertex flag back to true, as the checks below
    // require.
    ifs.clearColorIfBound(IFS_Ifs::PER_FACE);
    EXPECT_TRUE(ifs.getColor().empty());
    EXPECT_TRUE(ifs.getColorPerVertex());
    ifs.clearTexCoord();
    EXPECT_TRUE(ifs.getTexCoord().empty());
    EXPECT_STREQ(ifs.getTexFname(), "tex.rgb");
    ifs.clear();
    EXPECT_TRUE(ifs.getCcw());
    EXPECT_EQ(ifs.getCreaseAngle(), 0.0f);
    EXPECT_TRUE(ifs.getCoord().empty());
    EXPECT_STREQ(ifs.getTexFname(), "tex.rgb");
    ifs.setTexFname(nullptr); // an absent name changes nothing
    EXPECT_STREQ(ifs.getTexFname(), "tex.rgb");
    ifs.setTexFname("");
    EXPECT_STREQ(ifs.getTexFname(), "");
}

TEST(Record, CopyAndSwapLeaveTheTextureName) {
    IFS_Ifs a, b;
    a.setTexFname("a.rgb");
    b.setTexFname("b.rgb");
    a.getCoord() = {1, 2, 3};
    a.getCoordIndex() = {0, 0, 0, -1};
    a.setSolid(false);
    b.getNormal() = {0, 0, 1};
    b.swap(a);
    EXPECT_EQ(b.getCoord(), (std::vector<float>{1, 2, 3}));
    EXPECT_FALSE(b.getSolid());
    EXPECT_EQ(a.getNormal(), (std::vector<float>{0, 0, 1}));
    EXPECT_STREQ(a.getTexFname(), "a.rgb");
    EXPECT_STREQ(b.getTexFname(), "b.rgb");
    // Assignment replaces the whole content: the normal that a received in the swap must vanish,
    // because b has none.
    a = b;
    EXPECT_EQ(a.getCoordIndex(), b.getCoordIndex());
    EXPECT_TRUE(a.getNormal().empty());
    EXPECT_STREQ(a.getTexFname(), "a.rgb");
    a = static_cast<IFS_Ifs&>(a); // self-assignment changes nothing
    a.swap(a);
    EXPECT_EQ(a.getCoord(), (std::vector<float>{1, 2, 3}));
}
