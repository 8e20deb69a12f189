// OBJ: corner forms, relative indices, skipped lines and continuations, how corner
// indices become bindings, refused indices, and round trips through the writer.
#include "ifs/IFS_Ifs.h"
#include "tests/support/ReaderRefusals.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::isConsistent;
using testfiles::ScratchDir;

namespace {

// Writes the text under a name ending in .obj, because the extension picks the reader, and returns
// what load returned. The record belongs to the caller, who can compare its arrays afterwards.
bool loadObj(const std::string& text, IFS_Ifs& ifs) {
    ScratchDir dir;
    return ifs.load(dir.write("mesh.obj", text).c_str());
}

TEST(ObjReader, ExportedPartsWithRelativeIndicesAndContinuation) {
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(dataFile("obj/exported-parts.obj").c_str()));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, 3, -1, 4, 6, 5, -1}));
    // Element 14 is the z of vertex 4, since 3 * 4 + 2 = 14.
    EXPECT_EQ(ifs.getCoord()[14], 1.5e-3f);
    // Corners of a vertex share their values here, but vertices 4-6 all use the same
    // texture coordinate and normal: PER_VERTEX, with the values copied per vertex.
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(ifs.getTexCoord(),
              (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_VERTEX);
    // Seven normals for vertices 0 to 6, to match the seven texture pairs above: a value shared in
    // the file is repeated for each vertex that uses it.
    EXPECT_EQ(ifs.getNumberOfNormals(), 7);
    EXPECT_TRUE(isConsistent(ifs));
}

TEST(ObjReader, CornerIndicesBecomeBindings) {
    // Four positions, two texture coordinates and two normals come before each case's faces. OBJ
    // counts each of these lists from 1.
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
                             "vn 0 0 -1\n";
    // The binding follows from how the corners agree. In "a vertex with two normals", vertices 1
    // and 3 use normal 1 in one face and normal 2 in the other, so one value per vertex cannot
    // hold them and PER_CORNER results. In "an unused vertex", vertex 4 has no texture coordinate
    // to store, which also gives PER_CORNER. In "some corners without", corners 3 and 4 name
    // neither kind, and both kinds are dropped for the whole mesh.
    const struct {
        const char* name;
        std::string faces;
        IFS_Ifs::Binding tex, normal;
    } cases[] = {
        {"plain corners", "f 1 2 3 4\n", IFS_Ifs::NONE, IFS_Ifs::NONE},
        {"one normal for a face", "f 1//1 2//1 3//1 4//1\n", IFS_Ifs::NONE, IFS_Ifs::PER_VERTEX},
        {"a vertex with two normals", "f 1//1 2//1 3//1\nf 1//2 3//2 4//2\n", IFS_Ifs::NONE,
         IFS_Ifs::PER_CORNER},
        {"an unused vertex", "f 1/1 2/2 3/1\n", IFS_Ifs::PER_CORNER, IFS_Ifs::NONE},
        {"some corners without", "f 1/1/1 2/2/1 3 4\n", IFS_Ifs::NONE, IFS_Ifs::NONE},
        {"all three forms", "f 1/1/1 2/2/2 3/1/1 4/2/2\n", IFS_Ifs::PER_VERTEX,
         IFS_Ifs::PER_VERTEX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        ASSERT_TRUE(loadObj(quad + c.faces, ifs));
        EXPECT_EQ(ifs.getTexCoordBinding(), c.tex);
        EXPECT_EQ(ifs.getNormalBinding(), c.normal);
        EXPECT_TRUE(isConsistent(ifs));
    }
}

TEST(ObjReader, RefusedFiles) {
    for (const testfiles::ReaderRefusal& c : testfiles::objRefusals()) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // The level is a static member shared by all records. At 1 a failing reader prints its
        // reason; it goes back to 0 below so that later tests stay silent. The lambda uses EXPECT,
        // so a wrong result does not skip that reset.
        IFS_Ifs::debugLevel = 1;
        const std::string trace =
            testfiles::captureStandardError([&] { EXPECT_FALSE(loadObj(c.text, ifs)); });
        IFS_Ifs::debugLevel = 0;
        EXPECT_NE(trace.find(c.reason), std::string::npos) << trace;
    }
}

TEST(ObjReader, SkippedAndOddLines) {
    IFS_Ifs ifs;
    // Lines end in CR LF throughout. The backslash after the third vertex joins it to an empty
    // line, which adds nothing to it, and the vp and cstype lines leave no trace in the record.
    // The last face has only two corners and is kept as 2, 1, -1.
    ASSERT_TRUE(
        loadObj("# c\r\nmtllib a.mtl\r\ng g1 g2\r\nv 0 0 0 1\r\nv +1 0 0.e+0x # w missing\r\n"
                "v 0 1 0\\\r\n\r\nvp 0 0\r\ncstype bezier\r\nf 1 2 3\r\nf 3 2\r\n",
                ifs));
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 2, 1, -1}));
    EXPECT_TRUE(ifs.getColor().empty()); // one number after x y z is w, no colour
    IFS_Ifs colored;
    // Six numbers on a vertex line are a position and a colour, unlike the single extra number
    // above.
    ASSERT_TRUE(loadObj("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n", colored));
    EXPECT_EQ(colored.getColorBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(colored.getColor(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// Corner words at the edge of the four forms, each as the third corner of a triangle:
// accepted with the vertex it names, or refused.
TEST(ObjReader, CornerWords) {
    // There is one texture coordinate and one normal, so 1 is the only positive index that a
    // corner can use for either.
    const std::string values = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    // A negative index counts back from the latest vertex: with three read, -1 is the third,
    // stored as 2. An empty part after a slash counts as absent, so "3/" and "3/1/" are accepted.
    // "3 /1" splits into two words, and the second names no vertex. Zero is refused because
    // counting starts at 1, and the last word is too large for an int.
    const struct {
        const char* word;
        bool ok;
        int vertex;
    } cases[] = {
        {"3", true, 2},      {"+3", true, 2},     {"-1", true, 2},    {"3/", true, 2},
        {"3//", true, 2},    {"3/1", true, 2},    {"3//1", true, 2},  {"3/1/1", true, 2},
        {"3/1/", true, 2},   {"3\t", true, 2},    {"3\r", true, 2},   {"003", true, 2},
        {"/1", false, 0},    {"3/1/1/", false, 0}, {"3/1/1/1", false, 0}, {"3x", false, 0},
        {"3/x", false, 0},   {"3//x", false, 0},  {"-", false, 0},    {"+", false, 0},
        {"--1", false, 0},   {"+-1", false, 0},    {"3 /1", false, 0}, {"0", false, 0},
        {"1234567890123456789", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        IFS_Ifs ifs;
        EXPECT_EQ(c.ok, loadObj(values + "f 1 2 " + c.word + "\n", ifs));
        // The vertex field has no meaning for refused words, where the table just holds 0.
        if (c.ok) {
            EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, c.vertex, -1}));
        }
    }
}

// Every binding the writer meets reads back to the same values at every corner.
TEST(ObjWriter, RoundTripsKeepEveryCornersValues) {
    // Each attribute is bound differently: four colours for four vertices, texture coordinates
    // through their own index, and two normals for two faces. Vertex 0 uses texture coordinate 0
    // in the first face and 3 in the second, so the texture binding has to come back as
    // PER_CORNER.
    IFS_Ifs mesh;
    mesh.getCoord() = {0, 0, 0, 0.1f, 0, 0, 1, 1, 1e-20f, 0, 1, -3e38f};
    mesh.getCoordIndex() = {0, 1, 2, 3, -1, 0, 2, 1, -1};
    mesh.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    mesh.getTexCoord() = {0, 0, 1, 0, 1, 1, 0.25f, 0.75f};
    mesh.getTexCoordIndex() = {0, 1, 2, 3, -1, 3, 2, 1, -1};
    mesh.setNormalPerVertex(false);
    mesh.getNormal() = {0, 0, 1, 0, 0, -1};
    ScratchDir dir;
    const std::string path = dir.file("out.obj");
    ASSERT_TRUE(mesh.save(path.c_str()));
    IFS_Ifs back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_EQ(back.getCoord(), mesh.getCoord());
    EXPECT_EQ(back.getCoordIndex(), mesh.getCoordIndex());
    EXPECT_EQ(back.getColor(), mesh.getColor());
    ASSERT_EQ(back.getTexCoordBinding(), IFS_Ifs::PER_CORNER);
    ASSERT_EQ(back.getNormalBinding(), IFS_Ifs::PER_CORNER); // faces become corners
    // These are positions in the coordinate index; 4 and 8 are left out because they hold the -1
    // that ends a face.
    for (int p : {0, 1, 2, 3, 5, 6, 7}) {
        const int face = p < 4 ? 0 : 1;
        EXPECT_EQ(std::vector<float>(back.texCoordAt(p), back.texCoordAt(p) + 2),
                  std::vector<float>(mesh.texCoordAt(p), mesh.texCoordAt(p) + 2));
        // The mesh looks up its normal by face and the reloaded record by corner position, so the
        // two calls take different arguments for the same value.
        EXPECT_EQ(std::vector<float>(back.normalAt(p), back.normalAt(p) + 3),
                  std::vector<float>(mesh.normalAt(face), mesh.normalAt(face) + 3));
    }
    EXPECT_TRUE(isConsistent(back));
    // The text holds the shortest forms.
    const std::string text = testfiles::readFile(path);
    // This is vertex 2 with its colour after the position. In the face line below it, the third
    // number is 1 at all four corners, as they share the first face's normal.
    EXPECT_NE(text.find("v 1 1 1e-20 0 0 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("f 1/1/1 2/2/1 3/3/1 4/4/1\n"), std::string::npos) << text;
}

TEST(ObjWriter, RefusesCornersThatNameNothing) {
    IFS_Ifs mesh;
    mesh.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.getCoordIndex() = {0, 1, 2, -1};
    mesh.getNormal() = {0, 0, 1};
    // The second corner asks for normal 1, but three floats make a single normal, number 0. Once
    // that index is corrected the same mesh saves, which shows that it was the cause of the
    // refusal.
    mesh.getNormalIndex() = {0, 1, 0, -1};
    ScratchDir dir;
    EXPECT_FALSE(mesh.save(dir.file("out.obj").c_str()));
    mesh.getNormalIndex() = {0, 0, 0, -1};
    EXPECT_TRUE(mesh.save(dir.file("out.obj").c_str()));
    // Three vertices allow indices 0 to 2, so 3 is refused. The save goes to a new name because
    // out.obj already exists from the call above and would defeat the check that no file was left.
    mesh.getCoordIndex() = {0, 1, 3, -1};
    EXPECT_FALSE(mesh.save(dir.file("bad.obj").c_str()));
    EXPECT_FALSE(testfiles::exists(dir.file("bad.obj")));
}

} // namespace
