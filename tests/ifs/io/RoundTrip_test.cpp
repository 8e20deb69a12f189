// Every file a writer writes reads back through its own reader to the record it was
// written from, as far as the format holds it: every fixture that loads, and a few
// records made to show what each writer keeps, go through every writer and back.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record with a name, since IFS_Ifs cannot be copied by construction.
struct Sample {
    std::string name;
    std::unique_ptr<IFS_Ifs> ifs = std::make_unique<IFS_Ifs>();
};

// What a value becomes when written with `precision` decimals and read back.
float throughText(float v, int precision) {
    if (precision == IFS_OutputFile::kShortest)
        return v;
    char text[128];
    std::snprintf(text, sizeof text, "%.*f", precision, v);
    return std::strtof(text, nullptr);
}

void roundAll(std::vector<float>& values, int precision) {
    for (float& v : values)
        v = throughText(v, precision);
}

// The record that the VRML writer and reader should give back for `in`.
void expectedAfterWrl(const IFS_Ifs& in, int precision, IFS_Ifs& out) {
    out = in;
    out.setCreaseAngle(in.getCreaseAngle() > 0 ? throughText(in.getCreaseAngle(), precision) : 0);
    roundAll(out.getCoord(), precision);
    roundAll(out.getNormal(), precision);
    roundAll(out.getColor(), precision);
    roundAll(out.getTexCoord(), precision);
    // An index array without values, and the flag of an empty value array, are not written.
    if (in.getNormal().empty())
        out.clearNormal();
    if (in.getColor().empty())
        out.clearColor();
    if (in.getTexCoord().empty())
        out.clearTexCoord();
}

// The Inventor writer keeps whole points, the triangles and per-vertex texture
// coordinates; its reader clamps those to 0..1.
void expectedAfterIv(const IFS_Ifs& in, int precision, IFS_Ifs& out) {
    out.clear();
    const int nV = in.getNumberOfVertices();
    out.getCoord().assign(in.getCoord().begin(), in.getCoord().begin() + 3 * nV);
    roundAll(out.getCoord(), precision);
    out.getCoordIndex() = in.getCoordIndex();
    if (!out.getCoordIndex().empty() && out.getCoordIndex().back() >= 0)
        out.getCoordIndex().push_back(-1);
    const int nTex = in.getNumberOfTexCoords();
    out.getTexCoord().assign(in.getTexCoord().begin(), in.getTexCoord().begin() + 2 * nTex);
    roundAll(out.getTexCoord(), precision);
    for (float& t : out.getTexCoord())
        t = std::clamp(t, 0.0f, 1.0f);
}

// Per-vertex values of a property when there is one for every vertex, else none.
void perVertexValues(const std::vector<float>& in, IFS_Ifs::Binding b, int d, int nV,
                     std::vector<float>& out) {
    out.clear();
    if (b == IFS_Ifs::PER_VERTEX && static_cast<int>(in.size()) >= d * nV)
        out.assign(in.begin(), in.begin() + d * nV);
}

// The value of every face through a PER_FACE property's index; false for none.
template <typename At>
bool perFaceValues(IFS_Ifs::Binding b, int nF, At at, std::vector<float>& out) {
    if (b != IFS_Ifs::PER_FACE)
        return false;
    out.clear();
    for (int f = 0; f < nF; ++f) {
        const float* v = at(f);
        if (!v) {
            out.clear();
            return false;
        }
        out.insert(out.end(), v, v + 3);
    }
    return nF > 0;
}

// OFF and PLY keep whole vertices, faces closed by -1 (an unterminated last one
// closed), per-vertex values, and per-face colours; PLY also per-face normals.
void expectedAfterFaceList(const IFS_Ifs& in, bool faceNormals, IFS_Ifs& out) {
    out.clear();
    const int nV = in.getNumberOfVertices();
    out.getCoord().assign(in.getCoord().begin(), in.getCoord().begin() + 3 * nV);
    for (const int v : in.getCoordIndex())
        out.getCoordIndex().push_back(v < 0 ? -1 : v);
    if (!out.getCoordIndex().empty() && out.getCoordIndex().back() >= 0)
        out.getCoordIndex().push_back(-1);
    const int nF = out.getNumberOfFaces();
    perVertexValues(in.getNormal(), in.getNormalBinding(), 3, nV, out.getNormal());
    perVertexValues(in.getColor(), in.getColorBinding(), 3, nV, out.getColor());
    perVertexValues(in.getTexCoord(), in.getTexCoordBinding(), 2, nV, out.getTexCoord());
    if (faceNormals &&
        perFaceValues(
            in.getNormalBinding(), nF, [&in](int f) { return in.normalAt(f); }, out.getNormal()))
        out.setNormalPerVertex(false);
    if (perFaceValues(
            in.getColorBinding(), nF, [&in](int f) { return in.colorAt(f); }, out.getColor()))
        out.setColorPerVertex(false);
}

// The writers of the format table, the text form where there is a choice, and what
// each keeps of a record.
struct Writer {
    const char* extension;
    bool ascii;
    std::function<void(const IFS_Ifs&, int, IFS_Ifs&)> expected;
};

const Writer kWriters[] = {
    {"wrl", false, expectedAfterWrl},
    {"iv", false, expectedAfterIv},
    {"off", false,
     [](const IFS_Ifs& in, int, IFS_Ifs& out) { expectedAfterFaceList(in, false, out); }},
    {"ply", false,
     [](const IFS_Ifs& in, int, IFS_Ifs& out) { expectedAfterFaceList(in, true, out); }},
    {"ply", true,
     [](const IFS_Ifs& in, int, IFS_Ifs& out) { expectedAfterFaceList(in, true, out); }},
};

// Bitwise comparison of every field but the texture name (NaN never reaches a file).
void expectSameRecord(const IFS_Ifs& got, const IFS_Ifs& want) {
    EXPECT_EQ(got.getCcw(), want.getCcw());
    EXPECT_EQ(got.getConvex(), want.getConvex());
    EXPECT_EQ(got.getSolid(), want.getSolid());
    EXPECT_EQ(got.getCreaseAngle(), want.getCreaseAngle());
    EXPECT_EQ(got.getNormalPerVertex(), want.getNormalPerVertex());
    EXPECT_EQ(got.getColorPerVertex(), want.getColorPerVertex());
    EXPECT_EQ(got.getCoord(), want.getCoord());
    EXPECT_EQ(got.getCoordIndex(), want.getCoordIndex());
    EXPECT_EQ(got.getNormal(), want.getNormal());
    EXPECT_EQ(got.getNormalIndex(), want.getNormalIndex());
    EXPECT_EQ(got.getColor(), want.getColor());
    EXPECT_EQ(got.getColorIndex(), want.getColorIndex());
    EXPECT_EQ(got.getTexCoord(), want.getTexCoord());
    EXPECT_EQ(got.getTexCoordIndex(), want.getTexCoordIndex());
}

std::vector<Sample> samples() {
    std::vector<Sample> all;
    // Every fixture that loads.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testfiles::dataFile("")))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        Sample s{path.string()};
        if (s.ifs->load(path.c_str()))
            all.push_back(std::move(s));
    }
    // An empty mesh, as an empty STL file gives it.
    all.push_back(Sample{"empty record"});
    // Faces closed by negative entries other than -1, as a VRML file may write them.
    Sample other{"faces closed by -2 and -7"};
    other.ifs->getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    other.ifs->getCoordIndex() = {0, 1, 2, -2, 1, 3, 2, -7};
    all.push_back(std::move(other));
    // Every property, values that need all their digits, an unterminated last face.
    Sample full{"every property"};
    IFS_Ifs& f = *full.ifs;
    f.setCcw(false);
    f.setSolid(false);
    f.setCreaseAngle(0.785398f);
    f.getCoord() = {0.1f, -1234.5678f, 1e-7f, 3.25e5f, 0, -0.0f, 7, 8, 9, 1.0f / 3, 2, -2};
    f.getCoordIndex() = {0, 1, 2, -1, 1, 3, 2};
    f.getNormal() = {0, 0, 1, 0.6f, 0.8f, 0};
    f.getNormalIndex() = {0, 1};
    f.setNormalPerVertex(false);
    f.getColor() = {1, 0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 0, 0, 0, 1, 1, 1};
    f.getTexCoord() = {0.5f, 1.5f, -0.25f, 0.125f, 0, 1, 1, 0};
    all.push_back(std::move(full));
    // Per-face colours through an index, a face of 300 corners, on the 0..255 scale.
    Sample faces{"indexed face colours and a big face"};
    IFS_Ifs& g = *faces.ifs;
    for (int i = 0; i < 300; ++i)
        g.getCoord().insert(g.getCoord().end(), {static_cast<float>(i), 0.5f * i, 1e-3f * i});
    for (int i = 0; i < 300; ++i)
        g.getCoordIndex().push_back(i);
    g.getCoordIndex().insert(g.getCoordIndex().end(), {-1, 0, 1, 2, -1});
    g.getColor() = {2, 0, 0, 0, 0.5f, 1};
    g.getColorIndex() = {1, 0};
    g.setColorPerVertex(false);
    all.push_back(std::move(faces));
    // The largest face a byte counts and the two beyond it, where list counts widen.
    for (const int corners : {255, 256, 257}) {
        Sample big{"one face of " + std::to_string(corners) + " corners"};
        for (int i = 0; i < corners; ++i) {
            big.ifs->getCoord().insert(big.ifs->getCoord().end(), {0.25f * i, 1.0f * (i % 2), 0});
            big.ifs->getCoordIndex().push_back(corners - 1 - i);
        }
        big.ifs->getCoordIndex().insert(big.ifs->getCoordIndex().end(), {-1, 0, 1, 2, -1});
        all.push_back(std::move(big));
    }
    return all;
}

TEST(RoundTrip, EveryWriterReadsBackThroughItsReader) {
    const std::vector<Sample> all = samples();
    ASSERT_GT(all.size(), 10u);
    for (const Writer& writer : kWriters) {
        for (const int precision : {4, 0, 9, IFS_OutputFile::kShortest}) {
            for (const Sample& s : all) {
                SCOPED_TRACE(std::string(writer.extension) + (writer.ascii ? " text" : "") +
                             " at precision " + std::to_string(precision) + ": " + s.name);
                IFS_Ifs source;
                source = *s.ifs;
                testfiles::ScratchDir dir;
                const std::string path = dir.file(std::string("out.") + writer.extension);
                IFS_WriteOptions options;
                options.precision = precision;
                options.ascii = writer.ascii;
                if (!source.save(path.c_str(), options))
                    continue; // the format cannot hold this record at all
                IFS_Ifs want;
                writer.expected(source, precision, want);
                IFS_Ifs back;
                ASSERT_TRUE(back.load(path.c_str()));
                expectSameRecord(back, want);
            }
        }
    }
}

// STL keeps the corners of the fan triangles of every face, OBJ the vertices and faces;
// their writers' other choices have tests of their own.
TEST(RoundTrip, StlAndObjReadBackThroughTheirReaders) {
    const std::vector<Sample> all = samples();
    for (const char* form : {"stl", "stl text", "obj"}) {
        for (const Sample& s : all) {
            SCOPED_TRACE(std::string(form) + ": " + s.name);
            IFS_Ifs source;
            source = *s.ifs;
            testfiles::ScratchDir dir;
            const std::string extension = std::string(form).substr(0, 3);
            const std::string path = dir.file("out." + extension);
            IFS_WriteOptions options;
            options.ascii = std::string(form) == "stl text";
            if (!source.save(path.c_str(), options))
                continue;
            IFS_Ifs back;
            ASSERT_TRUE(back.load(path.c_str()));
            IFS_Ifs faces;
            expectedAfterFaceList(source, false, faces);
            if (extension == "obj") {
                EXPECT_EQ(back.getCoord(), faces.getCoord());
                EXPECT_EQ(back.getCoordIndex(), faces.getCoordIndex());
                continue;
            }
            // Each face of n corners is n - 2 triangles of three new vertices.
            std::vector<float> corners;
            const std::vector<int>& index = faces.getCoordIndex();
            const std::vector<float>& coord = faces.getCoord();
            for (std::size_t start = 0, i = 0; i < index.size(); ++i) {
                if (index[i] >= 0)
                    continue;
                for (std::size_t k = start + 1; k + 1 < i; ++k)
                    for (const std::size_t c : {start, k, k + 1})
                        corners.insert(corners.end(), coord.begin() + 3 * index[c],
                                       coord.begin() + 3 * index[c] + 3);
                start = i + 1;
            }
            EXPECT_EQ(back.getCoord(), corners);
        }
    }
}

} // namespace
