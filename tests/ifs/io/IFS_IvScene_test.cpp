// The Inventor scene reader: small scenes of each kind of node, the binary form of a
// fixture against its text form, the triangle reader's results kept where it reads a
// file, refusals with their reasons, every prefix of the fixtures, and the face-set
// writer read back.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_IvScene.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testfiles::dataFile;
using testfiles::readFile;

namespace {

// The directory is made on the first call and shared by all later ones, so each call overwrites
// the same scene.iv and reads it back at once. The text goes to disk as a std::string of known
// length, which lets the binary scenes with their zero bytes pass through here too.
bool readScene(const std::string& text, IFS_Ifs& ifs) {
    static const testfiles::ScratchDir dir;
    return IFS_readIvScene(ifs, dir.write("scene.iv", text).c_str());
}

// Text scenes need this first line: without it the reader refuses the file with "no Inventor
// header", as a case below checks. Binary scenes build their own header and don't come through
// here.
std::string withHeader(const std::string& body) { return "#Inventor V2.1 ascii\n" + body; }

// The square only sets the current points and draws nothing. Placed before a shape it supplies the
// points that the shape's coordIndex picks from, counter-clockwise as seen from +z.
const std::string kSquare = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n";
// This face names no points of its own, so it takes those in force where it stands. That is why
// the scenes put kSquare, and then the transform under test, ahead of it.
const std::string kFace = "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n";

// Coordinates rounded to 1e-4, so that turned points compare exactly.
std::vector<float> rounded(const std::vector<float>& v) {
    std::vector<float> out;
    // A quarter turn leaves a cosine of some 1e-8 instead of 0; times 1e4 it rounds to 0. Adding
    // 0.0f turns a -0 into +0, so a failing comparison prints no puzzling minus sign.
    for (float x : v)
        out.push_back(std::round(x * 1e4f) / 1e4f + 0.0f);
    return out;
}

} // namespace

// The expected lists follow the reader's numbering: within a shape a point gets its number at its
// first use, and the next shape starts with fresh numbers even for the same positions. So two
// square faces give 0 to 3 and then 4 to 7, and a reversed face still has the indices 0, 1, 2, 3
// while its coordinates come in reverse order.
TEST(IvScene, TransformsGroupsAndShapes) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<int> coordIndex;
        std::vector<float> coord; // empty: not compared
    };
    // For the Transform, point (0,0,0) less the centre (1,0,0) is (-1,0,0), doubled (-2,0,0),
    // turned a quarter (0,-2,0), and with the centre and the translation added (1,-2,1), the first
    // point expected. In the strip of four, the second triangle swaps its first two corners, 2, 1,
    // 3, so both face the same way. The QuadMesh's first face visits grid points 0, 3, 4, 1, which
    // get the numbers 0 to 3; its second reuses 3 and 2 along the shared edge.
    const Case cases[] = {
        {"a Separator ends its translation",
         kSquare + "Separator { Translation { translation 5 0 0 } " + kFace + "}\n" + kFace,
         {0, 1, 2, 3, -1, 4, 5, 6, 7, -1},
         {5, 0, 0, 6, 0, 0, 6, 1, 0, 5, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
        {"a Group shares it with what follows",
         kSquare + "Group { Translation { translation 0 0 2 } }\n" + kFace,
         {0, 1, 2, 3, -1},
         {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2}},
        {"a Transform scales about its centre, then turns and moves",
         kSquare + "Transform { translation 0 0 1 rotation 0 0 1 1.5707963 scaleFactor 2 2 2 "
                   "center 1 0 0 }\n" + kFace,
         {0, 1, 2, 3, -1},
         {1, -2, 1, 1, 0, 1, -1, 0, 1, -1, -2, 1}},
        {"a mirroring Scale turns the faces over",
         kSquare + "Scale { scaleFactor -1 1 1 }\n" + kFace,
         {0, 1, 2, 3, -1},
         {0, 1, 0, -1, 1, 0, -1, 0, 0, 0, 0, 0}},
        {"clockwise faces are turned to counter-clockwise",
         kSquare + "ShapeHints { vertexOrdering CLOCKWISE }\n" + kFace,
         {0, 1, 2, 3, -1},
         {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"ResetTransform forgets the transforms above it",
         kSquare + "Translation { translation 5 5 5 } ResetTransform { }\n" + kFace,
         {0, 1, 2, 3, -1},
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
        {"a Switch draws its chosen child",
         kSquare + "Switch { whichChild 1 IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n" + kFace +
             "}\n",
         {0, 1, 2, 3, -1},
         {}},
        {"a Switch of -2 takes the choice of the Switch before it",
         kSquare + "Switch { whichChild 1 }\nSwitch { whichChild -2 " +
             "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n" + kFace + "}\n",
         {0, 1, 2, 3, -1},
         {}},
        {"USE draws a shape again",
         kSquare + "DEF face IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\nUSE face\n",
         {0, 1, 2, -1, 3, 4, 5, -1},
         {}},
        {"strips alternate their winding, a repeated vertex kept",
         "TriangleStripSet { numVertices [ 4 ] vertexProperty VertexProperty { vertex "
         "[ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } }\n"
         "IndexedTriangleStripSet { vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, "
         "0 1 0 ] } coordIndex [ 0, 1, 2, 0, -1 ] }\n",
         {0, 1, 2, -1, 2, 1, 3, -1, 4, 5, 6, -1, 6, 5, 4, -1},
         {}},
        {"a QuadMesh makes rows of quadrilaterals",
         "Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0, 2 1 0 ] }\n"
         "QuadMesh { verticesPerColumn 2 verticesPerRow 3 }\n",
         {0, 1, 2, 3, -1, 3, 2, 4, 5, -1},
         {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 2, 1, 0, 2, 0, 0}},
        {"a face naming a point that is not there is left out",
         kSquare + "IndexedFaceSet { coordIndex [ 0, 1, 9, -1, 0, 1, 2, -1 ] }\n",
         {0, 1, 2, -1},
         {}},
        {"an Array draws its children once per element",
         kSquare + "Array { numElements1 3 separation1 0 0 1 " + kFace + "}\n",
         {0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // A failed read leaves the whole test at this point, so the cases after it don't run; a
        // wrong value below lets them go on.
        ASSERT_TRUE(readScene(withHeader(c.body), ifs));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
        if (!c.coord.empty()) {
            EXPECT_EQ(rounded(ifs.getCoord()), c.coord);
        }
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }
}

// Faces of each primitive at the default resolution and at the least.
TEST(IvScene, PrimitivesTakeTheComplexity) {
    // The body serves as the label in a failure message as well, since each one is short and
    // unlike the others.
    struct Case {
        const char* body;
        int faces;
    };
    // The patch has 5 control points and 9 knots along u, hence order 4, and the inner knot 0.5
    // splits u into 2 spans; v has 4 points and 8 knots, so 1 span. At 8 steps a span that makes
    // 16 by 8, or 128 faces. Triangles at a sphere's poles count as faces like the quadrilaterals
    // between them.
    const Case cases[] = {
        {"Cube { }", 6},
        {"Sphere { }", 15 * 14},                // 15 slices by 14 bands
        {"Cone { }", 20 + 1},                   // 20 sides and the bottom
        {"Cylinder { }", 20 + 2},               // 20 sides and both caps
        {"Cylinder { parts (SIDES | TOP) }", 21},
        {"Complexity { value 0 } Sphere { }", 4 * 2},
        {"Complexity { value 0 } Cone { parts SIDES }", 4},
        // A bicubic patch: 8 steps each way per knot span, 2 spans along u.
        {"Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0, 0 1 0, 1 1 1, 2 1 1, 3 1 1, "
         "4 1 0, 0 2 0, 1 2 1, 2 2 1, 3 2 1, 4 2 0, 0 3 0, 1 3 0, 2 3 0, 3 3 0, 4 3 0 ] } "
         "NurbsSurface { numUControlPoints 5 numVControlPoints 4 uKnotVector [ 0 0 0 0 0.5 1 1 1 "
         "1 ] vKnotVector [ 0 0 0 0 1 1 1 1 ] }",
         2 * 8 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        IFS_Ifs ifs;
        ASSERT_TRUE(readScene(withHeader(c.body), ifs));
        EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }
    // A primitive is closed and its faces look outward: its volume is positive.
    IFS_Ifs cube;
    ASSERT_TRUE(readScene(withHeader("Cube { width 2 height 4 depth 6 }"), cube));
    const std::vector<float>& p = cube.getCoord();
    // Each triangle adds the signed volume of the tetrahedron it forms with the origin, a · (b ×
    // c) / 6. The sum is 2 * 4 * 6 = 48 when the faces look outward and would be -48 with all of
    // them turned over, so the sign checks the winding and the size together.
    double volume = 0;
    const std::vector<int>& f = cube.getCoordIndex();
    // The stride of 5 relies on a cube's faces having four corners and a closing -1 each: six
    // faces fill 30 entries, and the last one starts at 25. The inner loop fans a face into
    // corners 0, 1, 2 and 0, 2, 3.
    for (std::size_t i = 0; i + 4 < f.size(); i += 5) {
        for (int k = 1; k + 1 < 4; ++k) {
            const float* a = &p[3 * f[i]];
            const float* b = &p[3 * f[i + k]];
            const float* c = &p[3 * f[i + k + 1]];
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        }
    }
    EXPECT_NEAR(volume, 48, 1e-4);
}

TEST(IvScene, ColoursNormalsAndTextureCoordinates) {
    // Five points carry a square and a triangle that share the edge from 1 to 2. Points 1 and 2
    // therefore have a corner in both faces, which is what separates a value per vertex from a
    // value per corner.
    const std::string twoFaces = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0 ] }\n";
    const std::string faces = "coordIndex [ 0, 1, 2, 3, -1, 1, 4, 2, -1 ]";
    struct Case {
        const char* name;
        std::string body;
        IFS_Ifs::Binding colorBinding;
        std::vector<float> color;
        std::vector<int> colorIndex;
    };
    // The reader may settle on another binding than the scene names. One colour over all is copied
    // to each face. Indexed by vertex without a materialIndex, the colours follow coordIndex and
    // stay per vertex. In the corner case point 1 is red in the square and green in the triangle,
    // so no single value per vertex fits: the result has 7 colours, one a corner, and an index
    // that counts through them with a -1 after each face.
    const Case cases[] = {
        {"a colour per face", twoFaces + "Material { diffuseColor [ 1 0 0, 0 1 0 ] } "
             "MaterialBinding { value PER_FACE } IndexedFaceSet { " + faces + " }",
         IFS_Ifs::PER_FACE, {1, 0, 0, 0, 1, 0}, {}},
        {"a colour per face through materialIndex", twoFaces +
             "Material { diffuseColor [ 1 0 0, 0 1 0 ] } MaterialBinding { value PER_FACE_INDEXED } "
             "IndexedFaceSet { " + faces + " materialIndex [ 1, 0 ] }",
         IFS_Ifs::PER_FACE, {0, 1, 0, 1, 0, 0}, {}},
        {"one colour over all", twoFaces + "BaseColor { rgb 0 0 1 } IndexedFaceSet { " + faces + " }",
         IFS_Ifs::PER_FACE, {0, 0, 1, 0, 0, 1}, {}},
        {"a colour per vertex", twoFaces +
             "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1, 1 1 1, 0 0 0 ] } "
             "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { " + faces + " }",
         IFS_Ifs::PER_VERTEX, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {}},
        {"a colour per corner", twoFaces + "Material { diffuseColor [ 1 0 0, 0 1 0 ] } "
             "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { " + faces +
             " materialIndex [ 0, 0, 0, 0, -1, 1, 1, 0, -1 ] }",
         IFS_Ifs::PER_CORNER, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0},
         {0, 1, 2, 3, -1, 4, 5, 6, -1}},
        {"packed colours of a vertex property, per face",
         "IndexedFaceSet { vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, "
         "2 0 0 ] orderedRGBA [ 0xff0000ff, 0x0000ffff ] materialBinding PER_FACE } " + faces + " }",
         IFS_Ifs::PER_FACE, {1, 0, 0, 0, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        ASSERT_TRUE(readScene(withHeader(c.body), ifs));
        EXPECT_EQ(ifs.getColorBinding(), c.colorBinding);
        // Colours are compared without rounding: the values used are 0 and 1, and a packed byte of
        // 0xff has to come out as exactly 1. The alpha byte has no place in the three floats per
        // colour.
        EXPECT_EQ(ifs.getColor(), c.color);
        EXPECT_EQ(ifs.getColorIndex(), c.colorIndex);
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }

    // Normals turn with the shape; texture coordinates follow their index.
    IFS_Ifs ifs;
    // A quarter turn about X takes the normal (0,0,1) to (0,-1,0), and the single overall normal
    // is repeated for both faces. Point 1 has texture coordinate 1 in the square but 0 in the
    // triangle, so the pairs must be kept per corner: 7 pairs, 14 floats.
    ASSERT_TRUE(readScene(withHeader(twoFaces + "RotationXYZ { axis X angle 1.5707963 }\n"
                                     "Normal { vector [ 0 0 1 ] } NormalBinding { value OVERALL }\n"
                                     "TextureCoordinate2 { point [ 0 0, 1 1 ] }\n"
                                     "IndexedFaceSet { " + faces +
                                     " textureCoordIndex [ 0, 1, 1, 0, -1, 0, 0, 0, -1 ] }"),
                          ifs));
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(rounded(ifs.getNormal()), (std::vector<float>{0, -1, 0, 0, -1, 0}));
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::PER_CORNER);
    EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(testfiles::isConsistent(ifs));
}

// The binary fixture is the text fixture written by ivcat -b: the same record, values
// included, from both; a node the format does not define reads by its descriptions.
TEST(IvScene, BinaryReadsAsItsText) {
    IFS_Ifs text, binary;
    ASSERT_TRUE(IFS_readIvScene(text, dataFile("iv/scene.iv").c_str()));
    ASSERT_TRUE(IFS_readIvScene(binary, dataFile("iv/scene-binary.iv").c_str()));
    // The dumped records are compared first, then coordinates and colours by value; only the
    // coordinates need rounding.
    EXPECT_EQ(testfiles::dumpText(binary), testfiles::dumpText(text));
    EXPECT_EQ(rounded(binary.getCoord()), rounded(text.getCoord())); // float angles in binary
    EXPECT_EQ(binary.getColor(), text.getColor());
    // 2 quadrilaterals twice, the cone's bottom, 4 sides of 2 cylinders, 2 quadrilaterals
    // of the mesh and 2 triangles of each strip set: 50 triangles, as the format's own
    // library counts them.
    EXPECT_EQ(text.getNumberOfFaces(), 4 + 1 + 8 + 2 + 2 + 2);
    EXPECT_TRUE(testfiles::isConsistent(binary));
}

// Where the triangle reader reads a file, IFS_readInventor gives its record and its
// lines; where it refuses a file, the scene reader's record and no line.
TEST(IvScene, FallsBackOnlyWhereTheTriangleReaderRefuses) {
    for (const char* fixture : {"iv/exported-triangle-mesh.iv", "iv/textured.iv",
                                "iv/triangle-strips.iv", "iv/two-nodes-each.iv",
                                "iv/vertex-property-quads.iv"}) {
        SCOPED_TRACE(fixture);
        const std::string path = dataFile(fixture);
        IFS_Ifs triangles, inventor;
        bool first = false, second = false;
        // The triangle reader's own output is recorded first as the measure. Its result is kept in
        // a variable and checked after the capture has ended.
        const std::string expected =
            testfiles::captureStandardError([&] { first = IFS_readIv(triangles, path.c_str()); });
        const std::string trace =
            testfiles::captureStandardError([&] { second = IFS_readInventor(inventor, path.c_str()); });
        // A fixture that the triangle reader refuses would prove nothing about keeping its
        // results, so the test stops here instead of comparing further.
        ASSERT_TRUE(first);
        EXPECT_TRUE(second);
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(testfiles::dumpText(inventor), testfiles::dumpText(triangles));
        // Exact equality is right here, without rounding, because both records should come from
        // the same reader over the same file.
        EXPECT_EQ(inventor.getCoord(), triangles.getCoord());
        EXPECT_EQ(inventor.getTexCoord(), triangles.getTexCoord());
    }
    const std::string quad = dataFile("iv/quad-face.iv");
    IFS_Ifs refused, scene;
    std::string trace;
    trace = testfiles::captureStandardError([&] { EXPECT_FALSE(IFS_readIv(refused, quad.c_str())); });
    EXPECT_EQ(trace, "Error parsing IndexedFaceSet\n");
    // The line that the triangle reader prints for this file must not reach the user when the
    // scene reader then succeeds, so the expected output is empty.
    trace = testfiles::captureStandardError([&] { EXPECT_TRUE(IFS_readInventor(scene, quad.c_str())); });
    EXPECT_EQ(trace, "");
    EXPECT_EQ(scene.getCoordIndex(), (std::vector<int>{0, 1, 2, 3, -1}));
}

TEST(IvScene, RefusesWithTheReasonAtADebugLevel) {
    // The two blanks bring the header line, newline included, to 24 bytes, a multiple of four like
    // the words and padded strings that follow it.
    const std::string binaryHeader = std::string("#Inventor V2.1 binary  \n");
    // Writes a 32-bit value with its highest byte first: word(5) gives the bytes 0, 0, 0, 5. The
    // braces build the string from four characters, so zero bytes don't end it early.
    auto word = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
    };
    // The length word counts the characters without their padding, then zero bytes fill up to a
    // multiple of four. "Group" takes 4 bytes for the length 5 and 8 for the text; "Cube" needs no
    // padding.
    auto string = [&](const std::string& s) {
        std::string padded = s;
        padded.resize((s.size() + 3) / 4 * 4, '\0');
        return word(static_cast<unsigned>(s.size())) + padded;
    };
    struct Case {
        const char* name;
        std::string file;
        std::string reason;
    };
    // Each of the 300 groups promises one child, and the file stops after the last. The depth
    // limit has to strike before the reader gets to that end, otherwise the reason would be that
    // the file ends too early.
    std::string deep = binaryHeader;
    for (int i = 0; i < 300; ++i)
        deep += string("Group") + word(2) + word(0) + word(1); // flags, fields, children
    // A count of 2^30 points would need 12 GiB for its floats, so the reader has to weigh the
    // count against the file before it makes room. In the last case a string claims 200 bytes
    // where 4 follow. The file with only an Info node parses without error but is still refused,
    // since no shape came of it.
    const Case cases[] = {
        {"no header", "Separator { }", "no Inventor header"},
        {"binary groups nested too deep", deep, "nodes nested too deep"},
        {"text groups nested too deep", withHeader([] {
             std::string t;
             for (int i = 0; i < 300; ++i)
                 t += "Group { ";
             return t;
         }()),
         "nodes nested too deep"},
        {"USE before DEF", withHeader("USE nothing"), "USE of an undefined name"},
        {"the file ends inside a node", withHeader("Separator { Cube {"), "the file ends inside"},
        {"an unterminated string", withHeader("Info { string \"open"), "unterminated string"},
        {"only nodes without faces", withHeader("Separator { Info { } }"), "no shape in the file"},
        {"a binary field of no known type",
         binaryHeader + string("Cube") + word(0) + word(1) + string("colour") + word(0),
         "the field colour of Cube has no known type"},
        {"a binary count beyond the file",
         binaryHeader + string("Coordinate3") + word(0) + word(1) + string("point") +
             word(1u << 30),
         "a count larger than the file"},
        {"a binary string beyond the file", binaryHeader + word(200) + "Cube",
         "the file ends inside a string"},
    };
    // The debug level is static and so shared with the other tests in the program; it is raised to
    // let the reasons be printed and put back after the loop. Keep to EXPECT inside the loop: a
    // failing ASSERT would leave the test before the old level is restored.
    const int debugLevel = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // Starting from true means that the check below passes only if the read ran and returned
        // false.
        bool ok = true;
        const std::string trace = testfiles::captureStandardError([&] { ok = readScene(c.file, ifs); });
        EXPECT_FALSE(ok);
        EXPECT_NE(trace.find("Inventor scene reader: " + c.reason), std::string::npos) << trace;
    }
    IFS_Ifs::debugLevel = debugLevel;
}

// A version 2.0 binary file has no flag words after node types, and a node type without
// fields (Group) writes no field count; values still end with a flag word.
TEST(IvScene, BinaryOfVersion20) {
    auto word = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
    };
    auto string = [&](const std::string& s) {
        std::string padded = s;
        padded.resize((s.size() + 3) / 4 * 4, '\0');
        return word(static_cast<unsigned>(s.size())) + padded;
    };
    // Copies the bits of each float into an unsigned of the same size and writes them highest byte
    // first: 1.0f is 0x3f800000 and becomes the bytes 3f 80 00 00.
    auto floats = [&](std::initializer_list<float> values) {
        std::string out;
        for (float f : values) {
            unsigned u = 0;
            std::memcpy(&u, &f, sizeof u);
            out += word(u);
        }
        return out;
    };
    // The Separator has 0 fields and 2 children, the Coordinate3 and the Group. A reader that took
    // the 1 after Group for a field count would read "IndexedFaceSet" as a field's name. The four
    // values of coordIndex are 0, 1, 2 and 0xffffffff, which is -1, and the last zero is the flag
    // word that closes the field.
    const std::string file =
        "#Inventor V2.0 binary  \n" + string("Separator") + word(0) + word(2) + // no fields
        string("Coordinate3") + word(1) + string("point") + word(3) +
        floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + word(0) + // a flag word after the value
        string("Group") + word(1) +                      // no field count, 1 child
        string("IndexedFaceSet") + word(1) + string("coordIndex") + word(4) + word(0) + word(1) +
        word(2) + word(0xffffffff) + word(0);
    IFS_Ifs ifs;
    ASSERT_TRUE(readScene(file, ifs));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST(IvScene, EveryPrefixOfTheFixturesLoadsOrFails) {
    const testfiles::ScratchDir dir;
    for (const char* fixture : {"iv/scene.iv", "iv/scene-binary.iv"}) {
        SCOPED_TRACE(fixture);
        const std::string good = readFile(dataFile(fixture));
        // readFile giving an empty string would leave just the prefix of length 0, and the test
        // would pass without trying anything.
        ASSERT_FALSE(good.empty());
        // Every prefix is written out and parsed from its start, so the work grows with the square
        // of the size. Above 4000 bytes only each third length is tried; as 3 and 4 share no
        // factor, the cuts still fall at all four offsets within a 4-byte word.
        const std::size_t step = good.size() > 4000 ? 3 : 1;
        for (std::size_t n = 0; n <= good.size(); n += step) {
            const std::string path = dir.write("prefix.iv", good.substr(0, n));
            IFS_Ifs ifs;
            testfiles::captureStandardError([&] {
                // Either outcome is accepted for a cut file; what must hold is that a record
                // reported as loaded is consistent. The capture keeps the many refusals out of the
                // test's output.
                if (IFS_readInventor(ifs, path.c_str())) {
                    EXPECT_TRUE(testfiles::isConsistent(ifs)) << n;
                }
            });
        }
    }
}

// Polygons with values per face and per corner write as a face set that reads back with
// the same faces and values; a triangle mesh keeps the triangle writer's bytes.
TEST(IvScene, FaceSetWriterReadsBack) {
    const testfiles::ScratchDir dir;
    IFS_Ifs mesh;
    // The faces use the points in the order 0 to 4, so the reader's numbering by first use gives
    // back the same lists and they can be compared directly.
    mesh.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0};
    mesh.getCoordIndex() = {0, 1, 2, 3, -1, 1, 4, 2, -1};
    mesh.getColor() = {1, 0, 0, 0, 0, 1};
    // The two colours belong to the faces this way: red to the square, blue to the triangle.
    mesh.setColorPerVertex(false);
    mesh.getNormal() = {0, 0, 1, 0, 0, -1};
    // The normals agree wherever the faces share a point, so they could come back per vertex. The
    // texture coordinates can't: point 1 has the pair 1 in the square and 0 in the triangle.
    mesh.getNormalIndex() = {0, 0, 0, 1, -1, 0, 0, 0, -1};
    mesh.getTexCoord() = {0, 0, 1, 0, 1, 1};
    mesh.getTexCoordIndex() = {0, 1, 2, 0, -1, 0, 1, 2, -1};
    ASSERT_TRUE(testfiles::isConsistent(mesh));
    // The triangle writer refuses this mesh because of its square, so the write that succeeds
    // below has to go by way of the face set.
    EXPECT_FALSE(IFS_writeIv(mesh, dir.file("refused.iv").c_str(), IFS_WriteOptions()));
    const std::string path = dir.file("polygons.iv");
    ASSERT_TRUE(IFS_writeInventor(mesh, path.c_str(), IFS_WriteOptions()));
    IFS_Ifs back;
    ASSERT_TRUE(IFS_readInventor(back, path.c_str()));
    EXPECT_EQ(back.getCoord(), mesh.getCoord());
    EXPECT_EQ(back.getCoordIndex(), mesh.getCoordIndex());
    EXPECT_EQ(back.getColorBinding(), IFS_Ifs::PER_FACE);
    EXPECT_EQ(back.getColor(), mesh.getColor());
    // The value at each corner, whatever binding the reading chose.
    auto at = [](const IFS_Ifs& ifs, IFS_Ifs::PropertyKind kind, int position, int face) {
        const IFS_Ifs::ConstProperty p = ifs.properties()[static_cast<int>(kind)];
        // Turns a corner into the item number its binding calls for: the face, the point named at
        // that corner, or the corner's own position in coordIndex, where the -1 entries count too.
        const int item = p.binding == IFS_Ifs::PER_FACE     ? face
                         : p.binding == IFS_Ifs::PER_VERTEX ? ifs.getCoordIndex()[position]
                                                            : position;
        const float* v = kind == IFS_Ifs::PropertyKind::Normal ? ifs.normalAt(item)
                                                              : ifs.texCoordAt(item);
        const int n = kind == IFS_Ifs::PropertyKind::Normal ? 3 : 2;
        // A missing value gives an empty vector. The loop below rejects an empty one from the file
        // read back, because two missing values would otherwise compare as equal.
        return v ? std::vector<float>(v, v + n) : std::vector<float>();
    };
    // Positions 4 and 8 are left out, as they hold the -1 that ends each face and have no value.
    for (int position : {0, 1, 2, 3, 5, 6, 7}) {
        SCOPED_TRACE(position);
        const int face = position < 4 ? 0 : 1;
        for (IFS_Ifs::PropertyKind kind : {IFS_Ifs::PropertyKind::Normal, IFS_Ifs::PropertyKind::TexCoord}) {
            EXPECT_FALSE(at(back, kind, position, face).empty());
            EXPECT_EQ(at(back, kind, position, face), at(mesh, kind, position, face));
        }
    }
    EXPECT_TRUE(testfiles::isConsistent(back));
    // The format's own tools read it too, where they are installed.
    if (::access("/usr/bin/ivcat", X_OK) == 0) {
        const testfiles::RunResult r = testfiles::run("/usr/bin/ivcat", {path});
        EXPECT_EQ(r.status, 0) << r.errorOutput;
        EXPECT_NE(r.output.find("IndexedFaceSet"), std::string::npos);
    }

    IFS_Ifs triangle;
    triangle.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    triangle.getCoordIndex() = {0, 1, 2, -1};
    ASSERT_TRUE(IFS_writeIv(triangle, dir.file("a.iv").c_str(), IFS_WriteOptions()));
    ASSERT_TRUE(IFS_writeInventor(triangle, dir.file("b.iv").c_str(), IFS_WriteOptions()));
    EXPECT_EQ(readFile(dir.file("b.iv")), readFile(dir.file("a.iv")));
}

// A File node's name comes from the file: it reads files beside the including one or
// below it, and nothing that an absolute name or ".." points at elsewhere, nor a pipe.
TEST(IvScene, IncludesOnlyFilesBesideTheIncludingOne) {
    const testfiles::ScratchDir dir;
    const std::string cube = withHeader("Cube { }\n");
    // This file is a valid scene that could be read, so a count of no cubes shows that the name
    // was turned down and not that the file was absent or broken.
    dir.write("outside.iv", cube);
    ASSERT_EQ(::mkdir(dir.file("models").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("models/parts").c_str(), 0755), 0);
    dir.write("models/parts/below.iv", cube);
    ASSERT_EQ(::mkfifo(dir.file("models/pipe.iv").c_str(), 0644), 0);
    struct Case {
        std::string name;
        int cubes; // included: 6 faces each
    };
    // A name that can't be followed as written is cut to its last part and looked for in models
    // itself. That gives nothing for parts/below.iv by its absolute name either: the file lies
    // under models, but there is no models/below.iv.
    const std::vector<Case> cases = {
        {"parts/below.iv", 1},
        {"../outside.iv", 0},               // climbs out: looked for beside, not there
        {dir.file("outside.iv"), 0},        // absolute: likewise
        {dir.file("models/parts/below.iv"), 0},
        {"pipe.iv", 0},                     // would wait for a writer for ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string main = dir.write(
            "models/main.iv", withHeader(kSquare + kFace + "File { name \"" + c.name + "\" }\n"));
        IFS_Ifs ifs;
        // A File node that brings in nothing doesn't fail the scene around it: the read still
        // succeeds and keeps the main file's own face, the 1 in the count below.
        ASSERT_TRUE(IFS_readIvScene(ifs, main.c_str()));
        EXPECT_EQ(ifs.getNumberOfFaces(), 1 + 6 * c.cubes);
    }
    // An absolute name whose last part lies beside the including file reads that file,
    // as files moved from the machine that wrote them need.
    dir.write("models/outside.iv", cube);
    // The copy of outside.iv may enter models only after the loop, since two of the cases there
    // end in that name and would find it. The expected 7 faces are the scene's own one and the 6
    // of the cube.
    const std::string main = dir.write(
        "models/main.iv", withHeader(kSquare + kFace + "File { name \"/elsewhere/outside.iv\" }\n"));
    IFS_Ifs ifs;
    ASSERT_TRUE(IFS_readIvScene(ifs, main.c_str()));
    EXPECT_EQ(ifs.getNumberOfFaces(), 7);
}
