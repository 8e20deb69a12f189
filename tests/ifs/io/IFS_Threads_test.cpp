// Readers and writers on several threads against one: the same bytes, the same record,
// the same traces and the same verdict, with pieces small enough that a small file is
// cut in many places (inside numbers, comments and keywords).
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/GridMesh.h"
#include "tests/support/ReaderRefusals.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

namespace {

using testfiles::makeGrid;

// Sets this thread's thread count and the piece size for one scope.
class ThreadSetting {
public:
    ThreadSetting(int threads, std::size_t chunkBytes) : before(IFS_Threads::count()) {
        IFS_Threads::setCount(threads);
        IFS_Threads::setChunkBytes(chunkBytes);
    }
    ~ThreadSetting() {
        IFS_Threads::setCount(before);
        IFS_Threads::setChunkBytes(0);
    }

private:
    int before;
};

// The grid with normals and colours, per vertex or per face, and odd faces a cut may
// fall beside: an empty one, a pentagon, and an unterminated last one.
void makeDressedGrid(IFS_Ifs& ifs, int side, bool perFace) {
    makeGrid(ifs, side);
    std::vector<int>& index = ifs.getCoordIndex();
    index.insert(index.begin() + 40, {-1});
    index.insert(index.begin() + 80, {0, 1, 2, side + 2, side, -1});
    index.insert(index.end(), {side, side + 1, 2 * side + 1});
    const int items = perFace ? ifs.getNumberOfFaces() + 1 : ifs.getNumberOfVertices();
    for (int i = 0; i < items; ++i) {
        const float a = i * 0.61f;
        ifs.getNormal().insert(ifs.getNormal().end(), {std::cos(a), std::sin(a), 0.125f});
        ifs.getColor().insert(ifs.getColor().end(),
                              {(i % 7) / 7.0f, 0.5f, i % 3 == 0 ? 2.0f : 0.3f});
    }
    ifs.setNormalPerVertex(!perFace);
    ifs.setColorPerVertex(!perFace);
}

struct Written {
    bool ok = false;
    std::string bytes;
};

Written saveWith(IFS_Ifs& ifs, const char* extension, int threads, std::size_t chunk,
                 const IFS_WriteOptions& options = {}) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file(std::string("out.") + extension);
    ThreadSetting setting(threads, chunk);
    Written w;
    w.ok = ifs.save(path.c_str(), options);
    w.bytes = testfiles::readFile(path);
    return w;
}

// The whole record: the summary and every value of every array, floats bit for bit.
std::string recordText(const IFS_Ifs& ifs) {
    std::string text = testfiles::dumpText(ifs);
    const auto floats = [&](const char* name, const std::vector<float>& values) {
        text += name;
        for (const float v : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            text += ' ' + std::to_string(bits);
        }
        text += '\n';
    };
    const auto ints = [&](const char* name, const std::vector<int>& values) {
        text += name;
        for (const int v : values)
            text += ' ' + std::to_string(v);
        text += '\n';
    };
    floats("coord", ifs.getCoord());
    floats("normal", ifs.getNormal());
    floats("color", ifs.getColor());
    floats("texCoord", ifs.getTexCoord());
    ints("coordIndex", ifs.getCoordIndex());
    ints("normalIndex", ifs.getNormalIndex());
    ints("colorIndex", ifs.getColorIndex());
    ints("texCoordIndex", ifs.getTexCoordIndex());
    return text;
}

struct Loaded {
    bool ok = false;
    std::string record; // recordText
    std::string traces;
};

Loaded loadWith(const std::string& path, int threads, std::size_t chunk, int debug = 1) {
    ThreadSetting setting(threads, chunk);
    const int before = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = debug;
    Loaded l;
    IFS_Ifs ifs;
    l.traces = testfiles::captureStandardError([&] { l.ok = ifs.load(path.c_str()); });
    IFS_Ifs::debugLevel = before;
    l.record = recordText(ifs);
    return l;
}

void expectSameLoad(const std::string& path, const std::string& what) {
    const Loaded one = loadWith(path, 1, 0);
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
        const Loaded many = loadWith(path, 4, chunk);
        EXPECT_EQ(one.ok, many.ok) << what << " chunk " << chunk;
        EXPECT_EQ(one.record, many.record) << what << " chunk " << chunk;
        EXPECT_EQ(one.traces, many.traces) << what << " chunk " << chunk;
    }
}

TEST(ThreadsWriters, SameBytesAsOneThread) {
    IFS_Ifs ifs;
    makeGrid(ifs, 24);
    IFS_WriteOptions shortest;
    shortest.precision = -1;
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    const struct {
        const char* extension;
        IFS_WriteOptions options;
    } cases[] = {{"wrl", {}}, {"wrl", shortest}, {"iv", {}},     {"iv", shortest}, {"stl", ascii},
                 {"obj", {}}, {"off", {}},       {"ply", ascii}, {"stl", {}},      {"ply", {}}};
    for (const auto& c : cases) {
        const Written one = saveWith(ifs, c.extension, 1, 0, c.options);
        ASSERT_TRUE(one.ok) << c.extension;
        for (const std::size_t chunk : {std::size_t{48}, std::size_t{700}}) {
            const Written many = saveWith(ifs, c.extension, 5, chunk, c.options);
            EXPECT_TRUE(many.ok) << c.extension;
            EXPECT_EQ(one.bytes, many.bytes) << c.extension << " chunk " << chunk;
        }
    }
}

TEST(ThreadsWriters, SameBytesWithNormalsAndColours) {
    IFS_Ifs ifs;
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    for (const bool perFace : {false, true}) {
        makeDressedGrid(ifs, 20, perFace);
        for (const char* extension : {"obj", "off", "ply", "ply binary", "stl binary"}) {
            const bool binary = std::strchr(extension, ' ') != nullptr;
            const std::string ext = std::string(extension).substr(0, 3);
            const Written one =
                saveWith(ifs, ext.c_str(), 1, 0, binary ? IFS_WriteOptions{} : ascii);
            ASSERT_TRUE(one.ok) << extension << " per face " << perFace;
            ASSERT_GT(one.bytes.size(), 8000u) << extension;
            for (const std::size_t chunk : {std::size_t{40}, std::size_t{333}}) {
                const Written many =
                    saveWith(ifs, ext.c_str(), 4, chunk, binary ? IFS_WriteOptions{} : ascii);
                EXPECT_TRUE(many.ok) << extension;
                EXPECT_EQ(one.bytes, many.bytes)
                    << extension << " per face " << perFace << " chunk " << chunk;
            }
        }
    }
}

TEST(ThreadsWriters, NonFiniteValueFailsAsWithOneThread) {
    IFS_Ifs ifs;
    makeGrid(ifs, 30);
    ifs.getCoord()[1500] = std::nanf("");
    for (const char* extension : {"wrl", "iv"}) {
        const Written one = saveWith(ifs, extension, 1, 0);
        const Written many = saveWith(ifs, extension, 4, 32);
        EXPECT_FALSE(one.ok);
        EXPECT_FALSE(many.ok);
        EXPECT_EQ(one.bytes, many.bytes) << extension; // no file either way
    }
}

// Records the line writers refuse, with the fault far from the first piece: a corner
// naming a vertex beyond the last, a value that is not finite, a per-face normal missing.
TEST(ThreadsWriters, RefusedRecordsAsWithOneThread) {
    const auto beyond = [](IFS_Ifs& ifs) {
        ifs.getCoordIndex()[ifs.getCoordIndex().size() - 3] = ifs.getNumberOfVertices();
    };
    const auto notFinite = [](IFS_Ifs& ifs) {
        ifs.getCoord()[ifs.getCoord().size() - 2] = INFINITY;
    };
    const auto normalMissing = [](IFS_Ifs& ifs) {
        makeDressedGrid(ifs, 30, true);
        ifs.getNormalIndex().assign(static_cast<std::size_t>(ifs.getNumberOfFaces()), 0);
        ifs.getNormalIndex().back() = ifs.getNumberOfNormals();
    };
    const struct {
        const char* name;
        void (*spoil)(IFS_Ifs&);
        const char* extensions;
    } cases[] = {{"beyond", beyond, "obj off ply"},
                 {"not finite", notFinite, "obj off ply"},
                 {"normal missing", normalMissing, "obj"}};
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    for (const auto& c : cases) {
        for (const char* extension : {"obj", "off", "ply"}) {
            if (!std::strstr(c.extensions, extension))
                continue;
            IFS_Ifs ifs;
            makeGrid(ifs, 30);
            c.spoil(ifs);
            const Written one = saveWith(ifs, extension, 1, 0, ascii);
            EXPECT_FALSE(one.ok) << c.name << " " << extension;
            for (const std::size_t chunk : {std::size_t{16}, std::size_t{500}}) {
                const Written many = saveWith(ifs, extension, 4, chunk, ascii);
                EXPECT_FALSE(many.ok) << c.name << " " << extension << " chunk " << chunk;
                EXPECT_EQ(one.bytes, many.bytes) << c.name << " " << extension;
            }
        }
    }
}

// The OFF and PLY writers cut the faces where the corners lie: a long unterminated last
// face and runs of empty faces must come out whole and counted wherever a cut falls.
TEST(ThreadsWriters, FacesCutAnywhereAsWithOneThread) {
    IFS_Ifs ifs;
    makeGrid(ifs, 6);
    std::vector<int>& index = ifs.getCoordIndex();
    index.insert(index.begin() + 8, {-1, -1, -1});
    for (int v = 0; v < 14; ++v)
        index.push_back(v);
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    for (const char* extension : {"off", "ply", "ply binary"}) {
        const bool binary = std::strchr(extension, ' ') != nullptr;
        const std::string ext = std::string(extension).substr(0, 3);
        const IFS_WriteOptions& options = binary ? IFS_WriteOptions{} : ascii;
        const Written one = saveWith(ifs, ext.c_str(), 1, 0, options);
        ASSERT_TRUE(one.ok) << extension;
        for (std::size_t chunk = 8; chunk <= 160; chunk += 8) {
            const Written many = saveWith(ifs, ext.c_str(), 3, chunk, options);
            EXPECT_TRUE(many.ok) << extension << " chunk " << chunk;
            EXPECT_EQ(one.bytes, many.bytes) << extension << " chunk " << chunk;
        }
    }
}

// Records with no face to write (none at all, or only vertices) in every form of every
// writer: with pieces set small there is no size below which one thread does the work,
// and the threaded paths must cope with nothing to cut.
TEST(ThreadsWriters, NoFacesAsWithOneThread) {
    IFS_Ifs empty;
    IFS_Ifs pointsOnly;
    pointsOnly.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    for (IFS_Ifs* ifs : {&empty, &pointsOnly}) {
        for (const char* extension : {"wrl", "iv", "stl", "obj", "off", "ply"}) {
            for (const IFS_WriteOptions& options : {IFS_WriteOptions{}, ascii}) {
                const Written one = saveWith(*ifs, extension, 1, 0, options);
                const Written many = saveWith(*ifs, extension, 3, 13, options);
                EXPECT_EQ(one.ok, many.ok) << extension << " ascii " << options.ascii;
                EXPECT_EQ(one.bytes, many.bytes) << extension << " ascii " << options.ascii;
            }
        }
    }
}

TEST(ThreadsReaders, EveryFixtureAsWithOneThread) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(POLYMEND_TEST_DATA)) {
        if (entry.is_regular_file()) {
            expectSameLoad(entry.path().string(), entry.path().string());
            ++files;
        }
    }
    EXPECT_GT(files, 10);
}

// Lists with what the pieces must get right wherever a cut falls: comments with
// separators and brackets in them, commas, a value glued to its bracket, numbers with
// exponents, words that stop a list, a NUL byte.
const char* const kTrickyWrl = "#VRML V2.0 utf8\n"
                               "Shape { geometry IndexedFaceSet {\n"
                               "  coordIndex [ 0, 1, 2, -1 # a comment, with separators, 7 8 9\n"
                               "   2 1 3 -1,3,1,0,-1#glued\n"
                               "   #\n"
                               "   0 2 3 -1 1 2 3 -1 0 1 3 -1 2 3 0 -1 \t\r\n"
                               "   0 2 3 -1 1 2 3 -1 # {bracketed [in] a comment}\n"
                               "   0 1 3 -1 2 3 0 -1 ]\n"
                               "  coord Coordinate { point [ 0 0 0, 1 0 0 # x\n"
                               "   0 1e0 0, 1.5E-1 -2.5 +3 # 1 2 3\n"
                               "   4 4 4 5 5 5 6 6 6 7 7 7 8 8 8 9 9 9\n"
                               "   1.25 -0.0 3e-2 1 1 1 2 2 2 ] }\n"
                               "} }\n";

std::vector<std::string> trickyVariants() {
    std::string glued = kTrickyWrl;
    glued.replace(glued.find("2 2 2 ]"), 7, "2 2 2]"); // read only with brackets cut out
    std::string stopped = kTrickyWrl;
    stopped.replace(stopped.find("3 0 -1 ]"), 8, "3 0 -1 x ]"); // a word ends the list
    std::string withNul = kTrickyWrl;
    withNul[withNul.find("5 5 5") + 2] = '\0';
    std::string floatsAsIndices = kTrickyWrl;
    floatsAsIndices.replace(floatsAsIndices.find("1 2 3 -1"), 8, "1.5 2e3 3 -1");
    return {kTrickyWrl, glued, stopped, withNul, floatsAsIndices};
}

TEST(ThreadsReaders, TrickyListsAsWithOneThread) {
    testfiles::ScratchDir dir;
    int k = 0;
    for (const std::string& text : trickyVariants()) {
        const std::string name = "tricky" + std::to_string(k++) + ".wrl";
        expectSameLoad(dir.write(name, text), name);
    }
}

// Inventor face sets whose values read ahead are not all whole closed triangles: the
// triangles read ahead must be taken as the one-thread rules take each value.
TEST(ThreadsReaders, InventorFaceSetsAsWithOneThread) {
    std::string triangles;
    for (int i = 0; i < 60; ++i)
        triangles += std::to_string(i % 4) + ", " + std::to_string((i + 1) % 4) + ", 3, -1,\n";
    const std::string head = "#Inventor V2.0 ascii\nSeparator { Coordinate3 { point [ 0 0 0, "
                             "1 0 0, 0 1 0, 0 0 1 ] }\n IndexedFaceSet { coordIndex [\n";
    const std::vector<std::pair<const char*, std::string>> lists = {
        {"closed", triangles},
        {"unterminated", triangles + "0, 1, 2, 0, 2, 3\n"},
        {"terminators doubled", triangles + "-1, -1,\n" + triangles},
        {"other terminators", "0, 1, 2, -7,\n" + triangles + "1, 2, 3, -2\n"},
        {"leading terminator", "-1,\n" + triangles},
        {"quad in the middle", triangles + "0, 1, 2, 3, -1,\n" + triangles},
        {"broken near the end", triangles + "0, 1, -1,\n"},
        {"only terminators", "-1, -1, -1,\n-1, -1,\n"},
        {"last line holds the bracket", triangles + "0, 1, 2, -1 ]"},
    };
    testfiles::ScratchDir dir;
    for (const auto& [what, list] : lists) {
        const std::string text = head + list + (list.back() == ']' ? "" : "]") + " } }\n";
        expectSameLoad(dir.write("faces.iv", text), what);
    }
}

// Every prefix of a file (from `from` bytes on) read on two threads in pieces of 9 bytes
// against one thread.
void expectEveryPrefixAsWithOneThread(const std::string& text, const char* extension,
                                      std::size_t from = 0) {
    ASSERT_FALSE(text.empty());
    testfiles::ScratchDir dir;
    for (std::size_t n = from; n <= text.size(); ++n) {
        const std::string path = dir.write(std::string("prefix.") + extension, text.substr(0, n));
        const Loaded one = loadWith(path, 1, 0);
        const Loaded many = loadWith(path, 2, 9);
        ASSERT_EQ(one.ok, many.ok) << extension << " prefix " << n;
        ASSERT_EQ(one.record, many.record) << extension << " prefix " << n;
        ASSERT_EQ(one.traces, many.traces) << extension << " prefix " << n;
    }
}

TEST(ThreadsReaders, EveryPrefixOfTrickyWrl) {
    expectEveryPrefixAsWithOneThread(kTrickyWrl, "wrl");
}

TEST(ThreadsReaders, EveryPrefixOfHostileIv) {
    expectEveryPrefixAsWithOneThread(testfiles::readFile(testfiles::dataFile("hostile/good.iv")),
                                     "iv");
}

TEST(ThreadsReaders, EveryPrefixOfHostileStl) {
    expectEveryPrefixAsWithOneThread(testfiles::readFile(testfiles::dataFile("hostile/good.stl")),
                                     "stl");
}

TEST(ThreadsReaders, GeneratedMeshCutIntoManyPieces) {
    IFS_Ifs ifs;
    makeGrid(ifs, 50);
    testfiles::ScratchDir dir;
    IFS_WriteOptions shortest;
    shortest.precision = -1;
    shortest.ascii = true; // for STL
    // STL and PLY: binary with the default options, text with `shortest`.
    for (const char* name : {"grid.wrl", "grid.iv", "grid.stl", "grid.ply"}) {
        for (const IFS_WriteOptions& options : {IFS_WriteOptions{}, shortest}) {
            const std::string path = dir.file(name);
            ASSERT_TRUE(ifs.save(path.c_str(), options));
            const Loaded one = loadWith(path, 1, 0);
            ASSERT_TRUE(one.ok) << name;
            for (const std::size_t chunk : {std::size_t{100}, std::size_t{2000}}) {
                const Loaded many = loadWith(path, 6, chunk);
                EXPECT_TRUE(many.ok) << name;
                EXPECT_EQ(one.record, many.record) << name << " chunk " << chunk;
                EXPECT_EQ(one.traces, many.traces) << name << " chunk " << chunk;
            }
        }
    }
}

// An OBJ file with what a cut may fall beside: comments, CRLF and blank lines, groups
// and materials, vertex colours, faces of three to six corners in every index form,
// negative indices, and (when `continued`) lines continued by a backslash.
std::string generatedObj(int n, bool continued = true) {
    std::string t = "# generated\r\nmtllib m.mtl\n";
    int v = 0, vt = 0, vn = 0;
    for (int i = 0; i < n; ++i) {
        const std::string x = std::to_string(i * 0.25 - 7), y = std::to_string(i % 13) + "e-1";
        t += "v " + x + " " + y + " -" + std::to_string(i % 5) + ".5 0.1 0.2 0.3\n";
        t += "v " + y + " " + x + " 1\r\n";
        t += "vt 0." + std::to_string(i % 10) + (i % 3 == 0 ? "\n" : " 0.5\n");
        t += "vn 0 0 1 # up\n";
        v += 2, ++vt, ++vn;
        if (i < 2)
            continue;
        const int a = v, b = v - 1, c = v - 2, d = v - 3;
        switch (i % 6) {
        case 0:
            t +=
                "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
            break;
        case 1:
            t += "f -1/-1 -2/-2 -3/-1 -4/-2\n";
            break;
        case 2:
            t += "f " + std::to_string(a) + "//" + std::to_string(vn) + " -3//-1 " +
                 std::to_string(d) + "//1\r\n";
            break;
        case 3:
            t += "g part" + std::to_string(i) + "\nusemtl red\ns 1\n\n";
            break;
        case 4:
            t += "f " + std::to_string(a) + "/1/1 " + std::to_string(b) + "/" + std::to_string(vt) +
                 "/-1 -3/-2/-1 " + std::to_string(d) + "/1/1 -5/-1/-1 1/1/1 # six\n";
            break;
        default:
            t += continued ? "f -1 -2 \\\n  -3 -4\n" : "f -1 -2 -3 -4\n";
            break;
        }
    }
    return t;
}

// An OFF file of the given header word (colours with and without alpha, on both scales,
// normals, texture coordinates as the word says), with comments, blank and CRLF lines,
// faces of three to five vertices, face colours on all faces or on some, and (when
// `spanning`) a face that runs on over two lines.
std::string generatedOff(const std::string& header, int n, bool allFaceColours,
                         bool spanning = true) {
    const bool st = header.find("ST") != std::string::npos;
    const bool c = header.find('C') != std::string::npos;
    const bool normals = header.find('N') != std::string::npos;
    std::string t =
        header + "\n# generated\n\n" + std::to_string(n) + " " + std::to_string(n - 2) + " 0\n";
    for (int i = 0; i < n; ++i) {
        t += std::to_string(i * 0.5 - 3) + " " + std::to_string(i % 7) + " -1e-2";
        if (normals)
            t += " 0 0 1";
        if (c)
            t += i % 4 == 0 ? " 0.5 0.25 1 1" : " 200 30 4";
        if (st)
            t += " 0.1 0.9";
        t += i % 9 == 0 ? "\r\n" : i % 11 == 0 ? "  # a comment\n\n" : "\n";
    }
    for (int i = 0; i + 2 < n; ++i) {
        const std::string a = std::to_string(i), b = std::to_string(i + 1),
                          d = std::to_string(i + 2);
        if (i % 5 == 4)
            t += "4 " + a + " " + b + " " + d + " " + std::to_string((i + 7) % n);
        else if (i % 17 == 3)
            t += "5 " + a + " " + b + (spanning ? "\n  " : " ") + d + " 0 " + std::to_string(n - 1);
        else
            t += "3 " + a + " " + b + " " + d;
        t += allFaceColours || i % 3 ? " 255 0 " + std::to_string(i % 256) + "\n" : "\n";
        if (i % 13 == 0)
            t += "# faces go on\r\n";
    }
    return t + "trailing words the reader passes over\n";
}

// An ASCII PLY file: vertices with normals, colours, texture coordinates and a property
// passed over, an element passed over between them and the faces, faces of three to five
// corners with colours, and an element after the faces; blank and CRLF lines.
std::string generatedPly(int n) {
    std::string t = "ply\nformat ascii 1.0\ncomment generated\nelement vertex " +
                    std::to_string(n) +
                    "\nproperty float x\nproperty float y\nproperty double z\n"
                    "property float nx\nproperty float ny\nproperty float nz\n"
                    "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                    "property float confidence\nproperty float s\nproperty float t\n"
                    "element material 2\nproperty list uchar float ambient\n"
                    "element face " +
                    std::to_string(n - 2) +
                    "\nproperty list uchar int vertex_indices\nproperty float red\n"
                    "property float green\nproperty float blue\n"
                    "element edge 2\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    for (int i = 0; i < n; ++i) {
        t += std::to_string(i * 0.5 - 3) + " " + std::to_string(i % 7) + " -1e-2 0 0.6 0.8 " +
             std::to_string(i % 256) + " 7 200 0.5 0." + std::to_string(i % 10) + " 1";
        t += i % 9 == 0 ? "\r\n" : i % 11 == 0 ? "\n\n" : "\n";
    }
    t += "3 0.1 0.2 0.3\n0\n";
    for (int i = 0; i + 2 < n; ++i) {
        const std::string a = std::to_string(i), b = std::to_string(i + 1),
                          d = std::to_string(i + 2);
        if (i % 5 == 4)
            t += "4 " + a + " " + b + " " + d + " " + std::to_string((i + 7) % n);
        else if (i % 7 == 3)
            t += "5 " + a + " " + b + " " + d + " 0 " + std::to_string(n - 1);
        else
            t += "3 " + a + " " + b + " " + d;
        t += " 0.25 1 0." + std::to_string(i % 10) + (i % 8 == 0 ? " \r\n" : "\n");
    }
    return t + "0 1\n1 2\n";
}

// A PLY file whose vertex lines read as triangles and whose triangles read as vertices:
// only the count of items before a line tells what it is.
std::string ambiguousPly(int n) {
    std::string t = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
                    "\nproperty int x\nproperty int y\nproperty int z\nproperty int w\n"
                    "element face " +
                    std::to_string(n - 2) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < n; ++i)
        t += "3 " + std::to_string(i % 5) + " " + std::to_string(i % 3) + " 1\n";
    for (int i = 0; i + 2 < n; ++i)
        t += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) +
             "\n";
    return t;
}

// A PLY file whose faces hold `before` (words of the properties `beforeHeader` declares)
// ahead of their index list.
std::string plyWithFaceWords(int n, const std::string& beforeHeader, const std::string& before) {
    std::string t = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(n - 2) + "\n" + beforeHeader +
                    "property list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < n; ++i)
        t += std::to_string(i) + " " + std::to_string(i % 3) + " 0.5\n";
    for (int i = 0; i + 2 < n; ++i)
        t += before + " 3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
             std::to_string(i + 2) + "\n";
    return t;
}

// The generated files and their faulty forms, read in pieces of a few bytes on several
// threads, against one thread.
TEST(ThreadsReaders, GeneratedLineFormatsAsWithOneThread) {
    const std::string obj = generatedObj(120);
    const std::string flat = generatedObj(120, false); // every piece read where it lies
    std::string plainObj; // no corner names more than a vertex until the last face
    for (int i = 0; i < 300; ++i)
        plainObj += "v " + std::to_string(i) + " 1 2\nf -1 1 " + std::to_string(i + 1) + "\n";
    const std::string ply = generatedPly(150);
    const std::string flatOff = generatedOff("COFF", 150, false, false); // one line a face
    const auto with = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from, text.size() / 4);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // An element before the vertices that fails, the vertices read ahead on the threads.
    std::string failsFirst = ply;
    failsFirst.insert(failsFirst.find("element vertex"), "element extra 2\nproperty int a\n");
    failsFirst.insert(failsFirst.find("end_header\n") + 11, "1\nx\n");
    // Two faces naming vertices beyond the last: the trace names the first.
    std::string twoBeyond = with(ply, "\n3 ", "\n3 9999 ");
    twoBeyond.replace(twoBeyond.rfind("\n3 "), 3, "\n3 8888 ");
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"plain.obj", obj, true},
        {"uncoloured.obj", with(obj, "0.1 0.2 0.3\n", "0.1 0.2\n"), true},
        {"badface.obj", with(obj, "f -1/-1", "f -1/x"), false},
        {"badvertex.obj", with(obj, "v ", "v 1 nan 2 "), false},
        {"beyond.obj", with(obj, "f -1 -2", "f -1 -9999"), false},
        {"zero.obj", with(obj, "f -1 -2", "f -1 0"), false},
        {"huge.obj", with(obj, "f -1 -2", "f -1 88888888888883"), false},
        {"beyondinpiece.obj", with(obj, "f -1/-1 -2/-2", "f -1/-1 -9999/-2"), false},
        {"firstface.obj", "f -1 -2 -3\n" + obj, false},
        {"lastcontinued.obj", obj + "f 1 2 \\", true},
        {"nul.obj", with(obj, "vn 0 0 1", std::string("vn 0 0\0 1", 9)), true},
        {"nonewline.obj", obj + "v 1 2 3", true},
        {"flat.obj", flat, true},
        {"flatuncoloured.obj", with(flat, "0.1 0.2 0.3\n", "0.1 0.2\n"), true},
        {"flatcolourword.obj", with(flat, "0.1 0.2 0.3\n", "0.1 0.2 z\n"), true},
        {"flatbadface.obj", with(flat, "f -1/-1", "f -1/x"), false},
        {"flatbadvertex.obj", with(flat, "v ", "v 1 nan 2 "), false},
        {"flatbeyond.obj", with(flat, "f -1 -2", "f -1 -9999"), false},
        {"flatbeyondtexture.obj", with(flat, "f -1/-1 -2/-2", "f -1/-1 -2/-9999"), false},
        {"flatzero.obj", with(flat, "f -1 -2", "f -1 0"), false},
        {"flathuge.obj", with(flat, "f -1 -2", "f -1 88888888888883"), false},
        {"flatlastvertex.obj", with(flat, "f -1 -2", "f -1 999999"), false},
        {"flatcontinued.obj", with(flat, "f -1 -2 ", "f -1 -2 \\\n "), true},
        {"plainfaces.obj", plainObj + "vt 0 0\nf 1/1 2/1 3/1\n", true},
        {"plainfacesthenbad.obj", plainObj + "vt 0 0\nf 1/1 2/1 3/-2\n", false},
        {"flatnul.obj", with(flat, "vn 0 0 1", std::string("vn 0 0\0 1", 9)), true},
        {"plain.off", generatedOff("OFF", 150, false), true},
        {"colours.off", generatedOff("COFF", 150, true), true},
        {"everything.off", generatedOff("STCNOFF", 150, true), true},
        {"normals.off", generatedOff("NOFF", 150, true), true},
        {"badvertex.off", with(generatedOff("COFF", 150, true), " 200 30 4\n", " 200 30\n"), false},
        {"badword.off", with(generatedOff("OFF", 150, true), "-1e-2", "-1e-2x"), false},
        {"badindex.off", with(generatedOff("OFF", 150, true), "\n3 ", "\n3 999 "), false},
        {"indexnv.off", with(generatedOff("OFF", 150, true), "\n3 ", "\n3 150 "), false},
        {"badcolour.off", with(generatedOff("OFF", 150, true), " 255 0", " 255 x"), false},
        {"short.off", generatedOff("OFF", 150, true).substr(0, 4000), false},
        {"shortvertices.off", generatedOff("OFF", 150, true).substr(0, 1500), false},
        {"flat.off", flatOff, true},
        {"flatbadindex.off", with(flatOff, "\n3 ", "\n3 999 "), false},
        {"flatindexnv.off", with(flatOff, "\n3 ", "\n3 150 "), false},
        {"flatbadcolour.off", with(flatOff, " 255 0", " 255 x"), false},
        {"flatbadsize.off", with(flatOff, "\n3 ", "\n-3 "), false},
        {"flatbigsize.off", with(flatOff, "\n3 ", "\n300 "), false},
        {"flatspanning.off", with(flatOff, "\n3 ", "\n3\n"), true},
        {"flatfewer.off", std::string(flatOff).replace(flatOff.find(" 148 "), 5, " 100 "), true},
        {"flatshort.off", flatOff.substr(0, flatOff.size() - 900), false},
        {"plain.ply", ply, true},
        {"spanning.ply", with(ply, " 200 0.5", "\n 200\n0.5"), true},
        {"joinedlines.ply", with(with(ply, " 1\n", " 1 "), "\n3 ", " 3 "), true},
        {"shifted.ply", with(ply, " 200 0.5", " 200 0.5 9"), false},
        {"badvalue.ply", with(ply, " 200 0.5", " 200 0.5x"), false},
        {"badindex.ply", with(ply, "\n3 ", "\n3 2147483647 "), false},
        {"beyond.ply", with(ply, "\n3 ", "\n3 9999 "), false},
        {"indexnv.ply", with(ply, "\n3 ", "\n3 150 "), false},
        {"twobeyond.ply", twoBeyond, false},
        {"failsfirst.ply", failsFirst, false},
        {"negative.ply", with(ply, "\n4 ", "\n4 -1 "), false},
        {"short.ply", ply.substr(0, ply.size() - 700), false},
        {"ambiguous.ply", ambiguousPly(100), true},
        {"flagfirst.ply", plyWithFaceWords(120, "property uchar flag\n", "7"), true},
        {"listfirst.ply",
         plyWithFaceWords(120, "property list uchar float weights\n", "2 0.5 0.25"), true},
        {"flagbeyond.ply",
         with(plyWithFaceWords(120, "property uchar flag\n", "7"), "7 3 60 ", "7 3 60 999 "),
         false},
        {"flagcount.ply",
         with(plyWithFaceWords(120, "property uchar flag\n", "7"), "7 3 60 ", "7 x 60 "), false},
        {"twoonaline.ply", with(ambiguousPly(100), " 1\n3 ", " 1 3 "), true},
    };
    testfiles::ScratchDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.text);
        const Loaded one = loadWith(path, 1, 0);
        EXPECT_EQ(c.ok, one.ok) << c.name;
        for (const int threads : {3, 4}) {
            for (const std::size_t chunk : {std::size_t{5}, std::size_t{37}, std::size_t{400}}) {
                const Loaded many = loadWith(path, threads, chunk);
                EXPECT_EQ(one.ok, many.ok) << c.name << " chunk " << chunk;
                EXPECT_EQ(one.record, many.record) << c.name << " chunk " << chunk;
                EXPECT_EQ(one.traces, many.traces) << c.name << " chunk " << chunk;
            }
        }
    }
}

// A binary STL file of `facets` records: normals of every kind the reader mends (zero,
// not finite, not unit length) among plain ones; the count field says `count`.
std::string binaryStl(int facets, std::uint32_t count) {
    std::string bytes(80, ' ');
    for (int b = 0; b < 4; ++b)
        bytes += static_cast<char>(count >> (8 * b));
    for (int f = 0; f < facets; ++f) {
        float v[12] = {0, 0, 1, f * 0.5f, 1, -2, f * 0.5f + 1, 1.25f, -2, f * 0.5f, 3, 0.1f * f};
        if (f % 4 == 1)
            v[0] = v[1] = v[2] = 0;
        else if (f % 4 == 2)
            v[1] = std::nanf("");
        else if (f % 4 == 3)
            v[0] = 7, v[2] = -3;
        bytes.append(reinterpret_cast<const char*>(v), sizeof v);
        bytes.append({static_cast<char>(f), 0});
    }
    return bytes;
}

TEST(ThreadsReaders, BinaryStlOfEveryCountAsWithOneThread) {
    // Files of 0 to 23 records read in pieces of one record and more; beside each, the
    // same bytes a byte short and a byte long, which are no binary file of their count.
    testfiles::ScratchDir dir;
    for (int facets = 0; facets <= 23; ++facets) {
        const std::string exact = binaryStl(facets, static_cast<std::uint32_t>(facets));
        for (const std::string& bytes : {exact, exact.substr(0, exact.size() - 1), exact + '\n'}) {
            const std::string path = dir.write("count.stl", bytes);
            const Loaded one = loadWith(path, 1, 0);
            ASSERT_EQ(bytes == exact, one.ok) << facets;
            for (const std::size_t chunk : {std::size_t{7}, std::size_t{120}}) {
                const Loaded many = loadWith(path, 3, chunk);
                ASSERT_EQ(one.ok, many.ok) << facets << " bytes " << bytes.size();
                ASSERT_EQ(one.record, many.record) << facets << " bytes " << bytes.size();
                ASSERT_EQ(one.traces, many.traces) << facets << " bytes " << bytes.size();
            }
        }
    }
}

TEST(ThreadsReaders, EveryPrefixOfGeneratedObj) {
    expectEveryPrefixAsWithOneThread(generatedObj(12), "obj");
    expectEveryPrefixAsWithOneThread(generatedObj(12, false), "obj");
}

TEST(ThreadsReaders, EveryPrefixOfGeneratedOff) {
    expectEveryPrefixAsWithOneThread(generatedOff("STCNOFF", 10, true), "off");
}

TEST(ThreadsReaders, EveryPrefixOfGeneratedPly) {
    expectEveryPrefixAsWithOneThread(generatedPly(7), "ply");
}

// A binary PLY file in either byte order, value by value.
class PlyBytes {
public:
    PlyBytes(bool bigEndian, const std::string& elements)
        : big(bigEndian), bytes(std::string("ply\nformat ") +
                                (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                                " 1.0\n" + elements + "end_header\n") {}
    template <typename T> PlyBytes& put(T value) {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        if (big)
            std::reverse(b, b + sizeof b);
        bytes.append(b, sizeof b);
        return *this;
    }
    // A face: its count as a byte, then its indices as 32-bit integers.
    PlyBytes& face(std::initializer_list<std::int32_t> indices) {
        put(static_cast<std::uint8_t>(indices.size()));
        for (const std::int32_t i : indices)
            put(i);
        return *this;
    }

private:
    bool big;

public:
    std::string bytes;
};

// Vertices of every kind of property the reader takes or passes over, then faces of
// three but where `odd` (a face number) puts `oddFace`; with `facesFirst` the face
// element comes before the vertex element.
std::string dressedPly(bool bigEndian, int odd, std::initializer_list<std::int32_t> oddFace,
                       bool facesFirst = false, const char* indexType = "int", int nV = 30,
                       int nF = 40) {
    const std::string vertexElement =
        "element vertex " + std::to_string(nV) +
        "\nproperty float x\nproperty float y\nproperty float z\nproperty int8 junk\n"
        "property ushort red\nproperty ushort green\nproperty ushort blue\n"
        "property double nx\nproperty double ny\nproperty double nz\n";
    const std::string faceElement = "element face " + std::to_string(nF) +
                                    "\nproperty list uchar " + indexType + " vertex_indices\n";
    PlyBytes ply(bigEndian, facesFirst ? faceElement + vertexElement : vertexElement + faceElement);
    const auto vertices = [&] {
        for (int v = 0; v < nV; ++v) {
            ply.put(v * 0.25f).put(-1.5f * v).put(std::sin(v * 0.3f)).put(std::int8_t(-v));
            ply.put(std::uint16_t(v * 2000)).put(std::uint16_t(65535 - v)).put(std::uint16_t(7));
            ply.put(std::cos(v * 0.1)).put(0.5).put(-0.25 * v);
        }
    };
    const auto faces = [&] {
        for (int f = 0; f < nF; ++f) {
            if (f == odd)
                ply.face(oddFace);
            else
                ply.face({f % nV, (f + 1) % nV, (f + 7) % nV});
        }
    };
    if (facesFirst) {
        faces();
        vertices();
    } else {
        vertices();
        faces();
    }
    return ply.bytes;
}

TEST(ThreadsReaders, BinaryPlyOfBothOrdersAsWithOneThread) {
    testfiles::ScratchDir dir;
    const struct {
        const char* what;
        int odd;
        std::initializer_list<std::int32_t> face;
        bool facesFirst;
        const char* indexType;
    } cases[] = {
        {"triangles", -1, {}, false, "int"},
        {"a quad among them", 17, {1, 2, 3, 4}, false, "int"},
        {"an empty face among them", 25, {}, false, "int"},
        {"the last face a pentagon", 39, {5, 6, 7, 8, 9}, false, "int"},
        {"an index past the vertices", 21, {1, 30, 2}, false, "int"},
        {"a negative index", 33, {1, 2, -4}, false, "int"},
        {"unsigned indices", -1, {}, false, "uint"},
        {"a negative index read unsigned", 12, {-1, 2, 3}, false, "uint"},
        {"faces before vertices", -1, {}, true, "int"},
        {"faces before vertices, one out of range", 8, {3, 99, 4}, true, "int"},
    };
    for (const bool big : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (big ? " big-endian" : " little-endian");
            const std::string text = dressedPly(big, c.odd, c.face, c.facesFirst, c.indexType);
            expectSameLoad(dir.write("dressed.ply", text), what);
        }
    }
}

TEST(ThreadsReaders, EveryPrefixOfBinaryPly) {
    // The prefixes that end inside the header never reach the elements.
    for (const bool big : {false, true}) {
        const std::string text = dressedPly(big, 5, {1, 2, 3, 4}, false, "int", 6, 8);
        expectEveryPrefixAsWithOneThread(text, "ply", text.find("end_header\n"));
    }
}

// Every file the readers refuse, read again on four threads in pieces of a few bytes, so
// that each faulty line lies in a piece of its own: the pieces must refuse what one
// thread refuses, with the same trace and what one thread leaves in the record.
TEST(ThreadsReaders, RefusalsAsWithOneThread) {
    testfiles::ScratchDir dir;
    for (const auto* table : {&testfiles::objRefusals(), &testfiles::offPlyRefusals(),
                              &testfiles::beyondTheFileRefusals()}) {
        for (const testfiles::ReaderRefusal& c : *table) {
            const std::string path = dir.write(std::string("refused.") + c.extension, c.text);
            const Loaded one = loadWith(path, 1, 0);
            EXPECT_FALSE(one.ok) << c.name;
            for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, std::size_t{9}}) {
                const Loaded many = loadWith(path, 4, chunk);
                EXPECT_EQ(one.ok, many.ok) << c.name << " chunk " << chunk;
                EXPECT_EQ(one.record, many.record) << c.name << " chunk " << chunk;
                EXPECT_EQ(one.traces, many.traces) << c.name << " chunk " << chunk;
            }
        }
    }
}

// Indices at the edge of what a reader takes, on either side of it, where the pieces
// check them: a relative OBJ index that reaches back to the first value or one before,
// and a vertex number of nV - 1 or nV.
TEST(ThreadsReaders, IndexBoundariesAsWithOneThread) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\n";
    const std::string off = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n";
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                            "property float y\nproperty float z\nelement face 2\n"
                            "property list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n";
    const struct {
        const char* name;
        const char* extension;
        std::string text;
        bool ok;
    } cases[] = {
        {"relative to the first vertex", "obj", obj + "f 1 2 3\nf -3 -2 -1\n", true},
        {"relative before the first vertex", "obj", obj + "f 1 2 3\nf -1 -2 -4\n", false},
        {"relative to the first texture value", "obj", obj + "f 1/-2 2/-1 3/-2\n", true},
        {"relative before the first texture value", "obj", obj + "f 1/-2 2/-3 3/-1\n", false},
        {"relative to the first normal", "obj", obj + "f 1//-1 2//-1 3//-1\n", true},
        {"relative before the first normal", "obj", obj + "f 1//-1 2//-2 3//-1\n", false},
        {"OBJ vertex nV", "obj", obj + "f 1 2 3\nf 1 2 4\n", false},
        {"OFF vertex nV - 1", "off", off + "3 1 2 3\n", true},
        {"OFF vertex nV", "off", off + "3 1 2 4\n", false},
        {"PLY vertex nV - 1", "ply", ply + "3 1 2 3\n", true},
        {"PLY vertex nV", "ply", ply + "3 1 2 4\n", false},
    };
    testfiles::ScratchDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write(std::string("edge.") + c.extension, c.text);
        const Loaded one = loadWith(path, 1, 0);
        EXPECT_EQ(c.ok, one.ok) << c.name;
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{6}}) {
            const Loaded many = loadWith(path, 4, chunk);
            EXPECT_EQ(one.ok, many.ok) << c.name << " chunk " << chunk;
            EXPECT_EQ(one.record, many.record) << c.name << " chunk " << chunk;
            EXPECT_EQ(one.traces, many.traces) << c.name << " chunk " << chunk;
        }
    }
}

// The process's workers serve callers on several threads at once and calls made from inside
// a call's work: every item is done exactly once, and a failure reaches its own caller
// only, once the other threads of that call have stopped.
TEST(ThreadsPool, SharedByCallersAndNestedCalls) {
    constexpr std::size_t kOuter = 12, kInner = 40;
    std::vector<std::thread> callers;
    std::vector<std::vector<std::atomic<int>>> done(3);
    for (auto& d : done)
        d = std::vector<std::atomic<int>>(kOuter * kInner);
    for (std::size_t c = 0; c < done.size(); ++c) {
        callers.emplace_back([&, c] {
            IFS_Threads::run(kOuter, 4, [&](std::size_t i) {
                IFS_Threads::run(kInner, 3, [&](std::size_t j) { ++done[c][i * kInner + j]; });
            });
        });
    }
    bool thrown = false;
    try {
        IFS_Threads::run(1000, 6, [&](std::size_t k) {
            if (k == 5)
                throw std::runtime_error("piece 5");
        });
    } catch (const std::runtime_error& e) {
        thrown = std::string(e.what()) == "piece 5";
    }
    for (std::thread& t : callers)
        t.join();
    EXPECT_TRUE(thrown);
    for (const auto& d : done)
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](const std::atomic<int>& n) { return n == 1; }));
}

// A write that fails while the threads place their pieces (here a file-size limit just
// past the first pieces) fails the save and leaves the old file as it was.
TEST(ThreadsWriters, FailedPlacementKeepsTheOldFile) {
    IFS_Ifs ifs;
    makeGrid(ifs, 40);
    testfiles::ScratchDir dir;
    const std::string path = dir.write("out.wrl", "old mesh");
    const auto before = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved;
    {
        ThreadSetting setting(4, 300);
        saved = ifs.save(path.c_str());
    }
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, before);
    EXPECT_FALSE(saved);
    EXPECT_EQ(testfiles::readFile(path), "old mesh");
    const Written whole = saveWith(ifs, "wrl", 4, 300);
    EXPECT_TRUE(whole.ok);
    EXPECT_GT(whole.bytes.size(), 20000u);
}

TEST(ThreadsSetting, BelongsToTheCallingThread) {
    IFS_Threads::setCount(3);
    int seen = 0;
    std::thread([&] { seen = IFS_Threads::count(); }).join();
    EXPECT_EQ(1, seen);
    EXPECT_EQ(3, IFS_Threads::count());
    IFS_Threads::setCount(0);
    EXPECT_EQ(1, IFS_Threads::count());
    EXPECT_GE(IFS_Threads::available(), 1);
}

} // namespace

// Words at the edge of what a number is, in the value and index places of OFF and text
// PLY files and the index lists of VRML and Inventor, where the pieces convert a word in
// the pass that finds its end: every file loads as on one thread, accepted or refused.
TEST(ThreadsReaders, NumberWordsAsWithOneThread) {
    const char* const words[] = {"+1",  "+-1", "-+1", "+",    "1e",   "1e+", "1#",
                                 ".5",  "5.",  ".",   "inf",  "-nan", "0x1", "3e39",
                                 "1e-50", "2147483647", "2147483648", "-2147483649", "007",
                                 "-",   "--1", "1-2", "-0",   "123456789", "1234567890", "2x"};
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                "property float y\nproperty int z\nelement face 3\n"
                                "property list uchar int vertex_indices\nend_header\n";
    testfiles::ScratchDir dir;
    for (const char* w : words) {
        const std::string word = w;
        const std::string vertices = "0 0 0\n1 " + word + " 0\n0 1 " + word + "\n0 0 1\n";
        const std::string faces = "3 0 1 2\n3 0 " + word + " 3\n3 1 2 3\n";
        const std::string off = "OFF\n4 3 0\n" + vertices + faces;
        expectSameLoad(dir.write("words.off", off), "OFF " + word);
        expectSameLoad(dir.write("words.ply", plyHead + vertices + faces), "PLY " + word);
        // The index lists of VRML and Inventor, whose pieces read plain decimal words as
        // they find them.
        std::string indices;
        for (int k = 0; k < 40; ++k)
            indices += k == 20 ? "0, " + word + ", 3, -1,\n" : "0, 1, 2, -1,\n";
        const std::string wrl = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord "
                                "Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] }\n"
                                "coordIndex [\n" + indices + "] } }\n";
        expectSameLoad(dir.write("words.wrl", wrl), "VRML " + word);
        const std::string iv = "#Inventor V2.0 ascii\nSeparator { Coordinate3 { point [ 0 0 0, "
                               "1 0 0, 0 1 0, 0 0 1 ] }\n IndexedFaceSet { coordIndex [\n" +
                               indices + "] } }\n";
        expectSameLoad(dir.write("words.iv", iv), "Inventor " + word);
    }
}
