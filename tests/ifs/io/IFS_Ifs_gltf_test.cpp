// The glTF reader and writer: index types and primitive modes, the node hierarchy,
// attribute encodings, buffers in other files, the files it refuses with their reasons,
// round trips through .glb and .gltf, and every prefix of a written file.
#include "ifs/IFS_Ifs.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit digits, the highest
// first. A last group of n bytes is filled with zero bits and gives n + 1 digits, then '=' up to
// four: the single byte "M" (77) gives the digits 19 and 16, so "TQ==".
std::string base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Copies the values as they lie in memory, so the bytes have the host's order; glTF buffers are
// little-endian, and the cases count on a host that is too. Callers name T themselves, since plain
// literals such as 0 would otherwise be taken as int and have the wrong width.
template <typename T> std::string bytesOf(std::initializer_list<T> values) {
    std::string out;
    for (const T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// A .gltf file: `members` (accessors, meshes, nodes, ... without the braces) and one
// buffer of `bytes`, embedded as a data URI unless `uri` names where it lies.
std::string gltfText(const std::string& members, const std::string& bytes,
                     const std::string& uri = "") {
    // With a `uri` the bytes are not embedded and only their count enters the text, so a test that
    // expects the load to succeed must write that file itself.
    const std::string where =
        uri.empty() ? "data:application/octet-stream;base64," + base64(bytes) : uri;
    // A comma follows the buffers, so `members` must hold at least one member and must not begin
    // with a comma of its own.
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" +
           std::to_string(bytes.size()) + R"(,"uri":")" + where + "\"}]," + members + "}";
}

// The square (0,0,0) (1,0,0) (1,1,0) (0,1,0) as float positions at offset 0, then `rest`.
const std::string kSquare = bytesOf<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
// Four positions of three 4-byte floats fill the 48 bytes of view 0 exactly. This string and
// kSquare must stay above the tables that use them: objects at namespace scope in one file are
// initialized in the order of their definitions.
const std::string kPositions = R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"})";

// Members for one mesh of one primitive of `mode` over the square, with indices of
// `indexType` (none when 0) taken from the bytes after the square.
std::string squareMembers(int mode, int indexType, int indexCount, int indexBytes,
                          const std::string& nodes = R"([{"mesh":0}])",
                          const std::string& scenes = R"("scene":0,"scenes":[{"nodes":[0]}])") {
    // View 0 and accessor 0 are the positions; view 1 and accessor 1 exist only with an index
    // type, which is why the primitive names "indices":1 under the same condition. indexCount and
    // indexBytes are separate so that a case can ask for more indices than its view holds.
    std::string m = R"("bufferViews":[{"buffer":0,"byteLength":48})";
    if (indexType)
        m += R"(,{"buffer":0,"byteOffset":48,"byteLength":)" + std::to_string(indexBytes) + "}";
    m += "],\"accessors\":[" + kPositions;
    if (indexType)
        m += R"(,{"bufferView":1,"componentType":)" + std::to_string(indexType) + R"(,"count":)" +
             std::to_string(indexCount) + R"(,"type":"SCALAR"})";
    m += R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":)" +
         std::to_string(mode) + (indexType ? ",\"indices\":1" : "") + "}]}],\"nodes\":" + nodes +
         "," + scenes;
    return m;
}

// The extension in `name` decides which format reads the text. The scratch directory must outlive
// the load, so the loading is done here and only its result is returned.
bool loadText(const std::string& text, IFS_Ifs& ifs, const char* name = "mesh.gltf") {
    testfiles::ScratchDir dir;
    const std::string path = dir.write(name, text);
    return ifs.load(path.c_str());
}

// Runs the action with tracing on and returns what it wrote to standard error. debugLevel is
// shared by all records, so the old value is put back for the tests that follow. The action's own
// result has to leave through a variable it captures.
std::string withDebug(const std::function<void()>& action) {
    const int old = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = 1;
    const std::string text = testfiles::captureStandardError(action);
    IFS_Ifs::debugLevel = old;
    return text;
}

// The corners of every face, three coordinates each, in order.
std::vector<float> cornerCoordinates(const IFS_Ifs& ifs) {
    // Looks each index up instead of comparing indices, so a case fixes where the corners lie and
    // in which order, but not how the reader numbers or shares its vertices. The -1 that ends a
    // face is skipped: {0, 1, 2, -1} gives nine floats.
    std::vector<float> out;
    for (const int v : ifs.getCoordIndex()) {
        if (v >= 0)
            out.insert(out.end(), ifs.getCoord().begin() + 3 * v,
                       ifs.getCoord().begin() + 3 * v + 3);
    }
    return out;
}

// One file that must load and the corners it must give. The order of the corners counts, as it
// holds the orientation of the triangles.
struct TriangleCase {
    const char* name;
    std::string file;
    std::vector<float> corners; // three coordinates per corner, three corners per face
};

// The square cut along its diagonal, as corners 0 1 2 and 0 2 3.
const std::vector<float> kTwoTriangles = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
const std::string kSixIndices8 = bytesOf<std::uint8_t>({0, 1, 2, 0, 2, 3});

// In the strip 0 1 3 2 the second triangle, 1 3 2, is expected as 1 2 3, so both face the same
// way. The fan 0 1 2 3 gives 1 2 0 and 2 3 0, starting each triangle at its outer edge. Without
// indices the four vertices make one triangle and the fourth is left over. Under the moved parent,
// (1, 0, 0) is first doubled and then shifted to (12, 0, 0); the other order would give 22. The
// mirror's triangle comes back as 0 2 1, which keeps its outer side outside.
const TriangleCase kTriangleCases[] = {
    {"unsigned byte indices", gltfText(squareMembers(4, 5121, 6, 6), kSquare + kSixIndices8),
     kTwoTriangles},
    {"unsigned short indices",
     gltfText(squareMembers(4, 5123, 6, 12), kSquare + bytesOf<std::uint16_t>({0, 1, 2, 0, 2, 3})),
     kTwoTriangles},
    {"unsigned int indices",
     gltfText(squareMembers(4, 5125, 6, 24), kSquare + bytesOf<std::uint32_t>({0, 1, 2, 0, 2, 3})),
     kTwoTriangles},
    {"no indices: whole triangles of the vertices in order",
     gltfText(squareMembers(4, 0, 0, 0), kSquare),
     {0, 0, 0, 1, 0, 0, 1, 1, 0}},
    {"strip: every other triangle turned",
     gltfText(squareMembers(5, 5121, 4, 4), kSquare + bytesOf<std::uint8_t>({0, 1, 3, 2})),
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
    {"fan around the first index",
     gltfText(squareMembers(6, 5121, 4, 4), kSquare + bytesOf<std::uint8_t>({0, 1, 2, 3})),
     {1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}},
    {"lines make no faces", gltfText(squareMembers(1, 0, 0, 0), kSquare), {}},
    {"translation of the parent after the child's scale",
     gltfText(
         squareMembers(4, 0, 0, 0,
                       R"([{"translation":[10,0,0],"children":[1]},{"scale":[2,2,2],"mesh":0}])"),
         kSquare),
     {10, 0, 0, 12, 0, 0, 12, 2, 0}},
    {"column-major matrix: a quarter turn about z, then up by 3",
     gltfText(squareMembers(4, 0, 0, 0,
                            R"([{"matrix":[0,1,0,0, -1,0,0,0, 0,0,1,0, 0,0,3,1],"mesh":0}])"),
              kSquare),
     {0, 0, 3, 0, 1, 3, -1, 1, 3}},
    {"rotation quaternion: a half turn about x",
     gltfText(squareMembers(4, 0, 0, 0, R"([{"rotation":[1,0,0,0],"mesh":0}])"), kSquare),
     {0, 0, 0, 1, 0, 0, 1, -1, 0}},
    {"a mirror turns the triangles",
     gltfText(squareMembers(4, 0, 0, 0, R"([{"scale":[-1,1,1],"mesh":0}])"), kSquare),
     {0, 0, 0, -1, 1, 0, -1, 0, 0}},
    {"the default scene is the one read",
     gltfText(squareMembers(4, 0, 0, 0, R"([{"mesh":0},{"translation":[0,0,7],"mesh":0}])",
                            R"("scene":1,"scenes":[{"nodes":[0]},{"nodes":[1]}])"),
              kSquare),
     {0, 0, 7, 1, 0, 7, 1, 1, 7}},
    {"without a scene, every mesh once",
     gltfText(squareMembers(4, 0, 0, 0, "[]", R"("x":0)"), kSquare),
     {0, 0, 0, 1, 0, 0, 1, 1, 0}},
};

TEST(GltfReader, TrianglesOfEveryIndexTypeModeAndNode) {
    for (const TriangleCase& c : kTriangleCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        ASSERT_TRUE(loadText(c.file, ifs));
        // Exact comparison works because the transforms give small whole numbers, and a -0 left by
        // a rotation still equals 0.
        EXPECT_EQ(cornerCoordinates(ifs), c.corners);
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }
}

// Checks face counts and bounding boxes only. The strip and fan file has two nodes with four
// triangles each, hence 8. The bounds of the polygon files are those of the vertices in
// makePolygons below.
TEST(GltfReader, Fixtures) {
    const struct {
        const char* file;
        int faces;
        std::vector<float> bounds; // min, then max
    } cases[] = {
        // Two nodes under one moved by (10, 0, 0): one scaled by 2, one turned a quarter
        // about z and lifted by 3; each holds a strip and a fan of two triangles.
        {"gltf/nodes-strip-fan.gltf", 8, {9, 0, 0, 12, 2, 3}},
        // A quad, a triangle and a pentagon with per-face colours, as the writer gives them.
        {"gltf/polygons-face-colours.glb", 5, {-1, 0, -2, 2, 2, 1}},
        {"gltf/polygons-face-colours.gltf", 5, {-1, 0, -2, 2, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IFS_Ifs ifs;
        ASSERT_TRUE(ifs.load(testfiles::dataFile(c.file).c_str()));
        EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
        // Starts inverted, minima high and maxima low, so the first vertex replaces all six
        // values; k % 3 is the axis. A record without vertices would keep these values and fail
        // the comparison.
        std::vector<float> bounds = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
        for (std::size_t k = 0; k < ifs.getCoord().size(); ++k) {
            bounds[k % 3] = std::min(bounds[k % 3], ifs.getCoord()[k]);
            bounds[3 + k % 3] = std::max(bounds[3 + k % 3], ifs.getCoord()[k]);
        }
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }
}

// Mode 0 draws points: all four vertices must survive although no face refers to them, which the
// corner comparison of the table above could not show.
TEST(GltfReader, PointsKeepTheirVertices) {
    IFS_Ifs ifs;
    ASSERT_TRUE(loadText(gltfText(squareMembers(0, 0, 0, 0), kSquare), ifs));
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_TRUE(ifs.getCoordIndex().empty());
}

// The accessor and the stride are pasted into the JSON as they are, so a stride has to bring its
// own leading comma.
struct ColourCase {
    const char* name;
    std::string accessor; // the COLOR_0 accessor, over buffer view 1
    std::string stride;   // that view's byteStride, or ""
    std::string bytes;    // its values for the three vertices
};

// All three encodings stand for the same colours, so one expected list serves them: 51, 102 and
// 153 over 255 are 0.2, 0.4 and 0.6, and so are 13107, 26214 and 39321 over 65535. The alpha of 9
// must not show up in the record, which keeps three values per colour. Three shorts take 6 bytes,
// and the fourth is padding up to the stride of 8.
const ColourCase kColourCases[] = {
    {"float rgb", R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"})", "",
     bytesOf<float>({1, 0, 0, 0, 1, 0, 0.2f, 0.4f, 0.6f})},
    {"normalized unsigned byte rgba",
     R"({"bufferView":1,"componentType":5121,"normalized":true,"count":3,"type":"VEC4"})", "",
     bytesOf<std::uint8_t>({255, 0, 0, 9, 0, 255, 0, 9, 51, 102, 153, 9})},
    {"normalized unsigned short rgb (padded to 4 bytes)",
     R"({"bufferView":1,"componentType":5123,"normalized":true,"count":3,"type":"VEC3"})",
     R"(,"byteStride":8)",
     bytesOf<std::uint16_t>({65535, 0, 0, 0, 0, 65535, 0, 0, 13107, 26214, 39321, 0})},
};

TEST(GltfReader, PerVertexValuesOfEveryEncoding) {
    // A quarter turn about z: normals turn with the vertices; v runs down, t up.
    const std::string normals = bytesOf<float>({1, 0, 0, 1, 0, 0, 0, 0, 1});
    // The record's v is 1 - t, so (1, 0.25) is expected as (1, 0.75) and (0.5, 1) as (0.5, 0).
    // These fractions are exact in binary, which allows the plain equality below.
    const std::string texCoords = bytesOf<float>({0, 0, 1, 0.25f, 0.5f, 1});
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(c.name);
        // The buffer holds 36 bytes of positions (three corners of the square), the colours, 36
        // bytes of normals and 24 of texture coordinates. The colours take 36, 12 or 24 bytes,
        // multiples of 4, so the floats after them stay aligned as glTF demands.
        const std::string bytes = kSquare.substr(0, 36) + c.bytes + normals + texCoords;
        const std::size_t colourBytes = c.bytes.size(), n = 36 + colourBytes;
        // The primitive has neither a mode nor indices, so glTF's default applies: triangles from
        // the vertices in order, here a single one.
        const std::string members =
            R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":)" +
            std::to_string(colourBytes) + c.stride + R"(},{"buffer":0,"byteOffset":)" +
            std::to_string(n) + R"(,"byteLength":36},{"buffer":0,"byteOffset":)" +
            std::to_string(n + 36) +
            R"(,"byteLength":24}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)" +
            c.accessor +
            R"(,{"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":3,"componentType":5126,"count":3,"type":"VEC2"}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"COLOR_0":1,"NORMAL":2,"TEXCOORD_0":3}}]}],)"
            R"("nodes":[{"rotation":[0,0,0.70710678,0.70710678],"mesh":0}],"scenes":[{"nodes":[0]}])";
        IFS_Ifs ifs;
        ASSERT_TRUE(loadText(gltfText(members, bytes), ifs));
        ASSERT_EQ(ifs.getColorBinding(), IFS_Ifs::PER_VERTEX);
        const std::vector<float> expected = {1, 0, 0, 0, 1, 0, 0.2f, 0.4f, 0.6f};
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(ifs.getColor()[i], expected[i], 1e-6) << i;
        ASSERT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_VERTEX);
        // The turn takes x to y, so (1, 0, 0) becomes (0, 1, 0) while the normal along the axis
        // stays. The quaternion is given in rounded decimals, hence the tolerance.
        const std::vector<float> turned = {0, 1, 0, 0, 1, 0, 0, 0, 1};
        for (std::size_t i = 0; i < turned.size(); ++i)
            EXPECT_NEAR(ifs.getNormal()[i], turned[i], 1e-6) << i;
        EXPECT_EQ(ifs.getTexCoord(), (std::vector<float>{0, 1, 1, 0.75f, 0.5f, 0}));
        EXPECT_TRUE(testfiles::isConsistent(ifs));
    }
}

struct RefusalCase {
    const char* name;
    std::string file;
    const char* reason; // part of the trace at -verbose
};

// One triangle over the square. The position accessor still counts four vertices, so index 3 would
// be valid and 4 is the first that is not.
const std::string kTriangleMembers = squareMembers(4, 5121, 3, 3);
const std::string kTriangleBytes = kSquare + bytesOf<std::uint8_t>({0, 1, 2});

// The data itself is plain and readable, so the refusal can only come from the extension's name.
// glTF wants a required extension listed among the used ones as well, so it appears in both.
std::string requiring(const char* extension) {
    return gltfText(kTriangleMembers + R"(,"extensionsRequired":[")" + extension +
                        R"("],"extensionsUsed":[")" + extension + "\"]",
                    kTriangleBytes);
}

// Each file aims at a single fault. Six 4-byte indices need 24 bytes where the view has 8, while
// the "xx" brings the buffer to 48 + 8 bytes so that the view itself fits. The cycle starts at
// node 0, the scene's root, and returns to it through node 1. The two buffer paths must be refused
// for where they point, as the expected reason shows.
const RefusalCase kRefusals[] = {
    {"Draco compression", requiring("KHR_draco_mesh_compression"),
     "compressed with KHR_draco_mesh_compression"},
    {"meshopt compression", requiring("EXT_meshopt_compression"),
     "compressed with EXT_meshopt_compression"},
    {"an index past the vertices",
     gltfText(kTriangleMembers, kSquare + bytesOf<std::uint8_t>({0, 1, 4})), "names a vertex"},
    {"an accessor past its buffer view",
     gltfText(squareMembers(4, 5125, 6, 8), kSquare + kSixIndices8 + "xx"), "outside its buffer"},
    {"nodes in a cycle",
     gltfText(squareMembers(4, 0, 0, 0, R"([{"children":[1]},{"children":[0],"mesh":0}])"),
              kSquare),
     "reached twice"},
    {"glTF 1.0", R"({"asset":{"version":"1.0"}})", "not glTF 2.0"},
    {"not JSON", "{\"asset\":", ""},
    {"a buffer above the folder", gltfText(kTriangleMembers, kTriangleBytes, "../mesh.bin"),
     "outside the file's folder"},
    {"a buffer at an absolute path", gltfText(kTriangleMembers, kTriangleBytes, "/etc/mesh.bin"),
     "outside the file's folder"},
};

TEST(GltfReader, RefusesWithItsReason) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // Starts as true so that EXPECT_FALSE passes only if the load ran and returned false.
        bool loaded = true;
        const std::string trace = withDebug([&] { loaded = loadText(c.file, ifs); });
        EXPECT_FALSE(loaded);
        EXPECT_NE(trace.find(c.reason), std::string::npos) << trace;
    }
}

TEST(GltfReader, BuffersInTheFilesFolderOrBelow) {
    testfiles::ScratchDir dir;
    // Makes both folders before anything is written into them; the later steps depend on them, so
    // a failure ends the test here.
    ASSERT_EQ(std::system(("mkdir -p " + dir.file("sub/deeper")).c_str()), 0);
    dir.write("sub/deeper/mesh.bin", kTriangleBytes);
    // Serves two files: here.gltf reads it from its own folder, and up.gltf points at it from
    // below. Because it exists, the refusal of up.gltf cannot be put down to a missing buffer.
    dir.write("sub/mesh.bin", kTriangleBytes);
    const std::string inFolder =
        dir.write("sub/here.gltf", gltfText(kTriangleMembers, kTriangleBytes, "mesh.bin"));
    const std::string below =
        dir.write("sub/below.gltf", gltfText(kTriangleMembers, kTriangleBytes, "deeper/mesh.bin"));
    const std::string escaped =
        dir.write("sub/deeper/up.gltf", gltfText(kTriangleMembers, kTriangleBytes, "../mesh.bin"));
    IFS_Ifs ifs;
    for (const std::string& path : {inFolder, below}) {
        ASSERT_TRUE(ifs.load(path.c_str())) << path;
        EXPECT_EQ(ifs.getNumberOfFaces(), 1);
    }
    EXPECT_FALSE(ifs.load(escaped.c_str()));
}

// A quad, a triangle and a pentagon with per-face colours, plus per-vertex texture
// coordinates: the writers cut the polygons into fans and split vertices where values
// change between faces.
void makePolygons(IFS_Ifs& ifs) {
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0.5f, 1, -1, 0.5f, -2, -1, 2, 0};
    // The faces have 4, 3 and 4 corners, so their fans have 2 + 1 + 2 = 5 triangles. They share
    // vertices 0 to 3, and each has its own colour, so a writer with colours per vertex has to
    // repeat the shared ones.
    ifs.getCoordIndex() = {0, 1, 2, 3, -1, 1, 4, 2, -1, 0, 3, 6, 5, -1};
    ifs.getColor() = {1, 0, 0, 0, 0.5f, 1, 0.2f, 0.2f, 0.2f};
    ifs.setColorPerVertex(false);
}

TEST(GltfWriter, RoundTripsFacesBoundsAndColours) {
    for (const char* name : {"mesh.glb", "mesh.gltf"}) {
        SCOPED_TRACE(name);
        testfiles::ScratchDir dir;
        const std::string path = dir.file(name);
        IFS_Ifs source;
        makePolygons(source);
        ASSERT_TRUE(source.save(path.c_str()));
        IFS_Ifs back;
        ASSERT_TRUE(back.load(path.c_str()));
        EXPECT_EQ(back.getNumberOfFaces(), 5); // 2 + 1 + 2 fan triangles
        // Every corner of a face's triangles has the face's colour and place.
        const std::vector<int> faceOf = {0, 0, 1, 2, 2};
        // The fans spelled out: 0 1 2 and 0 2 3, then 1 4 2, then 0 3 6 and 0 6 5. Entry k belongs
        // to triangle k / 3, whose source face is faceOf[k / 3].
        const std::vector<int> sourceCorners = {0, 1, 2, 0, 2, 3, 1, 4, 2, 0, 3, 6, 0, 6, 5};
        ASSERT_EQ(back.getColorBinding(), IFS_Ifs::PER_VERTEX);
        int k = 0;
        for (const int v : back.getCoordIndex()) {
            if (v < 0)
                continue;
            // k counts corners without the -1 entries, and f is read before k moves on. At k = 7,
            // f is faceOf[2] = 1 and s is 4, so the vertex read back must lie at (2, 0.5, 1) and
            // have the second face's colour (0, 0.5, 1).
            const int f = faceOf[k / 3], s = sourceCorners[k++];
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(back.getCoord()[3 * v + c], source.getCoord()[3 * s + c]);
                EXPECT_EQ(back.getColor()[3 * v + c], source.getColor()[3 * f + c]);
            }
        }
        EXPECT_TRUE(testfiles::isConsistent(back));
    }
}

// Every vertex has one normal, one colour and one texture coordinate whatever face uses it, so
// nothing needs splitting and even the indices must come back unchanged.
TEST(GltfWriter, PerVertexValuesKeepTheVertices) {
    IFS_Ifs source;
    source.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    source.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1};
    source.getNormal() = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1, 1, 0, 0};
    source.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    // v is turned over on writing and again on reading; quarters come through 1 - (1 - v) without
    // rounding, so exact equality holds.
    source.getTexCoord() = {0, 0, 1, 0, 1, 1, 0.25f, 0.75f};
    testfiles::ScratchDir dir;
    for (const char* name : {"mesh.glb", "mesh.gltf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(source.save(path.c_str()));
        IFS_Ifs back;
        ASSERT_TRUE(back.load(path.c_str()));
        EXPECT_EQ(back.getCoord(), source.getCoord());
        EXPECT_EQ(back.getCoordIndex(), source.getCoordIndex());
        EXPECT_EQ(back.getNormal(), source.getNormal());
        EXPECT_EQ(back.getColor(), source.getColor());
        EXPECT_EQ(back.getTexCoord(), source.getTexCoord());
    }
}

TEST(GltfWriter, PerFaceNormalsAreLeftToTheReader) {
    // Flat shading is what a glTF reader does without normals: the vertices stay shared.
    IFS_Ifs source;
    source.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    source.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1};
    // Opposite normals for two faces that share an edge: keeping them would take six vertices, so
    // the four that come back show that the writer left them out.
    source.getNormal() = {0, 0, 1, 0, 0, -1};
    source.setNormalPerVertex(false);
    testfiles::ScratchDir dir;
    const std::string path = dir.file("flat.glb");
    ASSERT_TRUE(source.save(path.c_str()));
    IFS_Ifs back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_EQ(back.getCoord(), source.getCoord());
    EXPECT_EQ(back.getCoordIndex(), source.getCoordIndex());
    EXPECT_EQ(back.getNormalBinding(), IFS_Ifs::NONE);
}

TEST(GltfWriter, RefusesWhatItCannotWrite) {
    testfiles::ScratchDir dir;
    IFS_Ifs points;
    points.getCoord() = {0, 0, 0, 1, 0, 0};
    IFS_Ifs infinite;
    makePolygons(infinite);
    // Value 4 is the y of vertex 1, which the first two faces use. The other record is refused for
    // having no faces.
    infinite.getCoord()[4] = std::numeric_limits<float>::infinity();
    for (IFS_Ifs* ifs : {&points, &infinite}) {
        const std::string path = dir.file("refused.glb");
        bool saved = true;
        const std::string trace = withDebug([&] { saved = ifs->save(path.c_str()); });
        EXPECT_FALSE(saved);
        // A refused save must not leave a file behind; both records use the same path, so a
        // leftover of the first would show up here too.
        EXPECT_FALSE(testfiles::exists(path));
        EXPECT_NE(trace.find("glTF writer: "), std::string::npos);
    }
}

TEST(GltfReader, EveryPrefixOfAWrittenFileFails) {
    testfiles::ScratchDir dir;
    IFS_Ifs source;
    makePolygons(source);
    for (const char* name : {"good.glb", "good.gltf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(source.save(path.c_str()));
        const std::string good = testfiles::readFile(path);
        // Takes the extension over from `name`, so each prefix goes to the reader of the file it
        // was cut from.
        const std::string prefix = dir.file(std::string("prefix") + std::strchr(name, '.'));
        IFS_Ifs ifs;
        for (std::size_t n = 0; n < good.size(); ++n) {
            // dir.write wants a name relative to the directory, so the directory's path and the
            // separator after it are cut off again.
            dir.write(prefix.substr(dir.path().size() + 1), good.substr(0, n));
            // A text file still reads without its final line end.
            const bool whole = good.find_first_not_of(" \r\n", n) == std::string::npos;
            // A prefix counts as whole when only blanks and line ends were cut: of "{}" and a line
            // end, two bytes must load and one must fail. ASSERT stops at the first wrong length
            // instead of reporting thousands.
            ASSERT_EQ(ifs.load(prefix.c_str()), whole) << n;
        }
    }
}

} // namespace
