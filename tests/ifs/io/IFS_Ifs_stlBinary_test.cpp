// Binary STL: told by its size whatever its header says, normals mended, counts that
// disagree with the size refused; and the STL writer in both forms, read back exactly.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using testfiles::dataFile;
using testfiles::isConsistent;
using testfiles::ScratchDir;

namespace {

// Builds a file from an 80-byte header, a four-byte count and 50 bytes per facet: twelve floats
// for normal and corners (48) and two attribute bytes. The count is a parameter of its own, not
// facets.size(), so a test can make it disagree with the data. The header is padded with spaces,
// or cut, to 80.
std::string binaryStl(const std::vector<std::vector<float>>& facets, std::uint32_t count,
                      const std::string& header = "") {
    std::string bytes = header;
    bytes.resize(80, ' ');
    // Lowest byte first: a count of 7 gives 07 00 00 00.
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<char>(count >> (8 * b)));
    for (const std::vector<float>& f : facets) {
        for (const float v : f) {
            char raw[4];
            std::memcpy(raw, &v, 4); // the test machine is little-endian
            bytes.append(raw, 4);
        }
        bytes.append("\x01\x02", 2); // attribute bytes are ignored
    }
    return bytes;
}

TEST(StlBinaryReader, FixtureWithSolidHeader) {
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(dataFile("stl/binary-solid-header.stl").c_str()));
    // Vertices are not merged: facet f gets 3f, 3f + 1 and 3f + 2.
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1}));
    // A NaN normal and a zero one come from their triangles; (0, 0, 2) is made unit.
    EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 0, -1, 0, 0, 1}));
    const std::vector<float> expected = {0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         1,
                                         1,
                                         1,
                                         0,
                                         1,
                                         0.1f,
                                         0.2f,
                                         0.3f,
                                         1e-7f,
                                         3.4028234e38f,
                                         -0.0f,
                                         1,
                                         1,
                                         1};
    EXPECT_EQ(ifs.getCoord(), expected); // bit-exact: no text in between
    // Entry 23 is the z of vertex 7. Float comparison takes -0 and 0 as equal, so the sign needs a
    // check of its own.
    EXPECT_TRUE(std::signbit(ifs.getCoord()[23]));
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::PER_FACE);
    EXPECT_TRUE(isConsistent(ifs));
}

TEST(StlBinaryReader, SizeDecides) {
    const std::vector<float> facet = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A file of n facets takes exactly 84 + 50n bytes. Two facets make 184, but a count of 1 asks
    // for 134; 25 extra bytes give 159, which matches no count; 83 bytes do not even hold the
    // count. The product needs 64 bits: for 4294967295 facets, 32-bit arithmetic would wrap to 34,
    // less than the 134 bytes present.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        int faces;
    } cases[] = {
        {"no facets", binaryStl({}, 0), true, 0},
        {"two facets", binaryStl({facet, facet}, 2, "any header"), true, 2},
        {"count says 10^9 in a small file", binaryStl({facet}, 1000000000u), false, 0},
        {"count says 4294967295", binaryStl({facet}, 0xffffffffu), false, 0},
        {"count one short", binaryStl({facet, facet}, 1), false, 0},
        {"half a facet more", binaryStl({facet}, 1) + std::string(25, '\0'), false, 0},
        {"header cut short", binaryStl({}, 0).substr(0, 83), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        IFS_Ifs ifs;
        EXPECT_EQ(ifs.load(dir.write("mesh.stl", c.bytes).c_str()), c.ok);
        EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
    }
}

TEST(StlBinaryReader, FailureNamesItsReason) {
    ScratchDir dir;
    const std::string path =
        dir.write("mesh.stl", binaryStl({{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}, 7));
    IFS_Ifs ifs;
    IFS_Ifs::debugLevel = 1;
    const std::string trace =
        testfiles::captureStandardError([&] { EXPECT_FALSE(ifs.load(path.c_str())); });
    IFS_Ifs::debugLevel = 0;
    // 84 + 7 * 50 = 434 bytes needed, 84 + 50 = 134 present.
    EXPECT_NE(trace.find("binary STL of 7 facets needs 434 bytes, file has 134"), std::string::npos)
        << trace;
}

// A fan of a pentagon and a triangle, with per-face normals on the first face only
// through an index.
void polygonMesh(IFS_Ifs& ifs) {
    // Six vertices, the first five a pentagon, the sixth used by the triangle. The normals are
    // left to the caller. Assigning whole arrays lets a second call undo changes made to the
    // coordinates and the index.
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 1.5f, 1, 0, 0.5f, 2, 0, -0.5f, 1, 0, 0.1f, 0.2f, 0.3f};
    ifs.getCoordIndex() = {0, 1, 2, 3, 4, -1, 0, 5, 1, -1};
    ifs.getColor() = {1, 0, 0, 0, 1, 0}; // dropped
}

TEST(StlWriter, FansAndNormalsReadBackExactlyInBothForms) {
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        ScratchDir dir;
        IFS_Ifs mesh;
        polygonMesh(mesh);
        mesh.setNormalPerVertex(false);
        // The pentagon winds counterclockwise, so a computed normal would be (0, 0, 1); storing -1
        // shows that the given normal is written. Both normals have length 1, so making them unit
        // on reading leaves them alone.
        mesh.getNormal() = {0, 0, -1, 0.6f, 0.8f, 0}; // face 0 keeps its (odd) normal
        IFS_WriteOptions options;
        options.ascii = ascii;
        const std::string path = dir.file("out.stl");
        ASSERT_TRUE(mesh.save(path.c_str(), options));
        const std::string bytes = testfiles::readFile(path);
        // The binary header must not begin with solid, the word that opens the text form.
        EXPECT_EQ(bytes.compare(0, 5, "solid") == 0, ascii);
        IFS_Ifs back;
        ASSERT_TRUE(back.load(path.c_str()));
        const std::vector<float>& c = mesh.getCoord();
        std::vector<float> expected;
        // A polygon of n corners becomes n - 2 triangles around its first corner: 0 1 2 3 4 gives
        // 0 1 2, 0 2 3 and 0 3 4. With the triangle that makes 4 facets of three unshared
        // vertices.
        for (const int v : {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 5, 1})
            expected.insert(expected.end(), c.begin() + 3 * v, c.begin() + 3 * v + 3);
        EXPECT_EQ(back.getCoord(), expected);
        EXPECT_EQ(back.getNumberOfFaces(), 4);
        const std::vector<float>& n = back.getNormal();
        ASSERT_EQ(n.size(), 12u);
        // The pentagon's normal is repeated on its three triangles, giving the first nine floats.
        EXPECT_EQ(std::vector<float>(n.begin(), n.begin() + 9),
                  (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1}));
        EXPECT_EQ(std::vector<float>(n.begin() + 9, n.end()), (std::vector<float>{0.6f, 0.8f, 0}));
        EXPECT_TRUE(back.getColor().empty());
        EXPECT_TRUE(isConsistent(back));
    }
}

TEST(StlWriter, ComputedNormalsAndShortestText) {
    ScratchDir dir;
    IFS_Ifs mesh;
    mesh.getCoord() = {0, 0, 0, 0.1f, 0, 0, 0, 0.3f, 0, 1e-30f, 3e38f, -3e38f};
    mesh.getCoordIndex() = {0, 1, 2, -1, 0, 1, 3}; // the last face is not terminated
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    const std::string path = dir.file("out.stl");
    ASSERT_TRUE(mesh.save(path.c_str(), ascii));
    const std::string text = testfiles::readFile(path);
    // The edges (0.1, 0, 0) and (0, 0.3, 0) have the cross product (0, 0, 0.03), which becomes (0,
    // 0, 1) at unit length.
    EXPECT_NE(text.find("facet normal 0 0 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vertex 0.1 0 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vertex 1e-30 3e+38 -3e+38\n"), std::string::npos) << text;
    IFS_Ifs back;
    ASSERT_TRUE(back.load(path.c_str()));
    ASSERT_EQ(back.getNumberOfFaces(), 2);
    // Entry 16 is the y of vertex 5, the last corner of the second facet. That facet's cross
    // product has parts near 3e37, whose squares overflow a float, so its length cannot be worked
    // out in plain float arithmetic.
    EXPECT_EQ(back.getCoord()[16], 3e38f);
    for (const float v : back.getNormal())
        EXPECT_TRUE(std::isfinite(v)); // huge coordinates, yet a unit normal
}

TEST(StlWriter, RefusesWhatStlCannotHold) {
    ScratchDir dir;
    const std::string path = dir.file("out.stl");
    IFS_Ifs mesh;
    polygonMesh(mesh);
    // It follows the last -1 and so starts a new face; valid indices here are 0 to 5.
    mesh.getCoordIndex().push_back(9); // names no vertex
    EXPECT_FALSE(mesh.save(path.c_str()));
    polygonMesh(mesh);
    mesh.getCoord()[4] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(mesh.save(path.c_str()));
    // Checked before the empty mesh is saved, as that save creates the file.
    EXPECT_FALSE(testfiles::exists(path));
    IFS_Ifs empty;
    ASSERT_TRUE(empty.save(path.c_str()));
    // No facets leave just the header and the count: 80 + 4 bytes.
    EXPECT_EQ(testfiles::readFile(path).size(), 84u);
    EXPECT_TRUE(empty.load(path.c_str()));
}

} // namespace

namespace {

// Sets this thread's thread count and a tiny piece size for one scope, so that even a
// one-facet file goes through the readers' threaded paths.
class OnThreads {
public:
    explicit OnThreads(int threads) : before(IFS_Threads::count()) {
        IFS_Threads::setCount(threads);
        IFS_Threads::setChunkBytes(threads > 1 ? 16 : 0);
    }
    ~OnThreads() {
        IFS_Threads::setCount(before);
        IFS_Threads::setChunkBytes(0);
    }
    OnThreads(const OnThreads&) = delete;
    OnThreads& operator=(const OnThreads&) = delete;

private:
    int before;
};

// Exporters write nan or inf for the normal of a degenerate or tiny facet; the facet
// is kept with the triangle's normal. A word that is neither still fails the file, and
// a number too large for a float is an infinite one, recomputed the same way, while the
// largest float is still a direction.
TEST(StlTextReader, NonFiniteNormalWordsAreRecomputed) {
    const auto facet = [](const std::string& normal) {
        return "solid s\nfacet normal " + normal +
               "\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
               "endsolid s\n";
    };
    for (const int threads : {1, 4}) {
        OnThreads setting(threads);
        for (const char* words : {"nan nan nan", "-nan(ind) 0 0", "0 INF -Infinity", "NaN 1 +inf",
                                  "1e39 0 0", "0 -1e39 0", "3.5e38 1 1", "0 0 1e400"}) {
            SCOPED_TRACE(std::string(words) + " on " + std::to_string(threads));
            ScratchDir dir;
            IFS_Ifs ifs;
            ASSERT_TRUE(ifs.load(dir.write("m.stl", facet(words)).c_str()));
            EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1}));
            EXPECT_TRUE(ifs.save(dir.file("m.wrl").c_str())); // no inf left to refuse
        }
        ScratchDir dir;
        IFS_Ifs ifs;
        EXPECT_FALSE(ifs.load(dir.write("m.stl", facet("nanx 0 0")).c_str()));
        EXPECT_TRUE(ifs.load(dir.write("m.stl", facet("1e39 0 0")).c_str()));
        ASSERT_TRUE(ifs.load(dir.write("m.stl", facet("3.4028234e38 0 0")).c_str()));
        EXPECT_EQ(ifs.getNormal(), (std::vector<float>{1, 0, 0}));
    }
}

// A binary normal with any component infinite or NaN comes from the triangle as a zero
// one does; one component is enough.
TEST(StlBinaryReader, NonFiniteNormalsAreRecomputed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> normals = {
        {0, 0, inf}, {-inf, 0, 0}, {0, nan, 0}, {0, 0, 0}, {inf, inf, inf}};
    for (const int threads : {1, 4}) {
        OnThreads setting(threads);
        for (const std::vector<float>& n : normals) {
            SCOPED_TRACE(std::to_string(n[0]) + " " + std::to_string(n[1]) + " " +
                         std::to_string(n[2]) + " on " + std::to_string(threads));
            std::vector<float> facet = n;
            facet.insert(facet.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
            ScratchDir dir;
            IFS_Ifs ifs;
            ASSERT_TRUE(ifs.load(dir.write("m.stl", binaryStl({facet, facet}, 2)).c_str()));
            EXPECT_EQ(ifs.getNormal(), (std::vector<float>{0, 0, 1, 0, 0, 1}));
            EXPECT_TRUE(ifs.save(dir.file("m.wrl").c_str()));
        }
    }
}

} // namespace
