// IFS_writeStl: the record as STL, binary unless the text form is asked for. Faces go
// out as the fan triangles of their corners; colours and texture coordinates have no
// place in STL and are dropped.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/io/IFS_StlFacets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Triangle {
    const float* corner[3];
    float normal[3];
};

// The unit normal of a triangle, worked out in double so that no finite input gives
// an infinite or NaN one (differences of floats stay below 7e38, their products below
// 5e77 and the squares of those below 3e155); a degenerate triangle gets the zero
// vector.
void triangleNormal(const Triangle& t, float* n) {
    const float *a = t.corner[0], *b = t.corner[1], *c = t.corner[2];
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = double(b[i]) - a[i];
        v[i] = double(c[i]) - a[i];
    }
    double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double sum = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const double scale = sum > 0 ? 1 / std::sqrt(sum) : 0;
    for (int i = 0; i < 3; ++i)
        n[i] = static_cast<float>(w[i] * scale);
}

// True when every corner names a vertex and every coordinate is finite: STL files hold
// finite numbers only. Without early exits, so that the loops vectorise.
bool writable(const IFS_Ifs& ifs) {
    bool finite = true;
    for (const float v : ifs.getCoord())
        finite &= std::fabs(v) <= 3.4028234663852886e38f;
    const int nV = ifs.getNumberOfVertices();
    bool named = true;
    for (const int i : ifs.getCoordIndex())
        named &= i < nV;
    return finite && named;
}

// The number of fan triangles: corners - 2 for each face of three or more corners.
std::uint64_t triangleCount(const std::vector<int>& index) {
    std::uint64_t count = 0, corners = 0;
    for (const int i : index) {
        if (i >= 0) {
            ++corners;
            continue;
        }
        count += corners > 2 ? corners - 2 : 0;
        corners = 0;
    }
    return count + (corners > 2 ? corners - 2 : 0);
}

// Calls `emit` for each fan triangle of face `face`, whose corners are
// index[start, stop); a face of fewer than three corners gives none.
template <typename Emit>
void faceTriangles(const IFS_Ifs& ifs, int face, std::size_t start, std::size_t stop, Emit& emit) {
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& index = ifs.getCoordIndex();
    const bool perFace = ifs.getNormalBinding() == IFS_Ifs::PER_FACE;
    const float* faceNormal = perFace ? ifs.normalAt(face) : nullptr;
    if (faceNormal && !(std::isfinite(faceNormal[0]) && std::isfinite(faceNormal[1]) &&
                        std::isfinite(faceNormal[2])))
        faceNormal = nullptr;
    for (std::size_t k = start + 1; k + 1 < stop; ++k) {
        Triangle t{{&coord[3 * std::size_t(index[start])], &coord[3 * std::size_t(index[k])],
                    &coord[3 * std::size_t(index[k + 1])]},
                   {}};
        if (faceNormal)
            std::memcpy(t.normal, faceNormal, sizeof t.normal);
        else
            triangleNormal(t, t.normal);
        emit(t);
    }
}

// Where each face of `index` starts, and one past the end: face f's corners are
// index[starts[f], starts[f + 1] - 1) (an unterminated last face counts as closed).
std::vector<std::size_t> faceStarts(const std::vector<int>& index) {
    std::size_t terminators = 0;
    for (const int i : index)
        terminators += i < 0;
    std::vector<std::size_t> starts;
    starts.reserve(terminators + 2);
    starts.push_back(0);
    const std::size_t n = index.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (index[i] < 0)
            starts.push_back(i + 1);
    }
    if (starts.back() < n)
        starts.push_back(n + 1);
    return starts;
}

// Calls `emit` for each fan triangle of every face of a writable record, in face
// order; an unterminated last face counts as closed, faces of fewer than three corners
// give none.
template <typename Emit> void forEachTriangle(const IFS_Ifs& ifs, Emit emit) {
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::size_t n = index.size();
    int face = 0;
    for (std::size_t start = 0; start < n; ++face) {
        std::size_t stop = start;
        while (stop < n && index[stop] >= 0)
            ++stop;
        faceTriangles(ifs, face, start, stop, emit);
        start = stop + 1;
    }
}

void putLittleEndian(char* to, const float* values, int n) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, values, 4 * static_cast<std::size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            to[4 * i + b] = static_cast<char>(bits >> (8 * b));
    }
}

// Beyond this many threads, binary records are made faster than the file takes them:
// more threads only wait for the one that writes, and take its core from it.
constexpr int kBinaryFormatters = 4;

// One facet record: the normal, the three corners, a zero attribute.
void putRecord(char* record, const Triangle& t) {
    putLittleEndian(record, t.normal, 3);
    for (int c = 0; c < 3; ++c)
        putLittleEndian(record + 12 + 12 * c, t.corner[c], 3);
    record[48] = record[49] = 0;
}

// Worker threads format ranges of faces into pieces when the mesh is large.
void writeBinary(const IFS_Ifs& ifs, std::uint32_t count, IFS_OutputFile& out) {
    char header[kStlHeaderSize] = {};
    std::memset(header, ' ', 80);
    std::memcpy(header, "binary STL", 10); // never "solid": that would suggest the text form
    for (int b = 0; b < 4; ++b)
        header[80 + b] = static_cast<char>(count >> (8 * b));
    out.write(header, sizeof header);
    if (IFS_Threads::forBytes(std::size_t{count} * kStlFacetSize) == 1) {
        forEachTriangle(ifs, [&out](const Triangle& t) {
            char record[kStlFacetSize] = {};
            putLittleEndian(record, t.normal, 3);
            for (int c = 0; c < 3; ++c)
                putLittleEndian(record + 12 + 12 * c, t.corner[c], 3);
            out.write(record, sizeof record);
        });
        return;
    }
    const auto records = [](IFS_OutputFile& to) {
        return [&to](const Triangle& t) {
            char record[kStlFacetSize];
            putRecord(record, t);
            to.write(record, sizeof record);
        };
    };
    // A face of c corners gives c - 2 records. Records are quick to make: ranges of about
    // four pieces, so that handing a range over costs little beside making it. Each
    // range starts at a multiple of perRange faces, so only those faces' starts are kept.
    const std::size_t perRange =
        std::max<std::size_t>(1, 4 * IFS_Threads::chunkBytes() / kStlFacetSize);
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::size_t n = index.size();
    std::vector<std::size_t> rangeStarts;
    std::size_t faces = 0;
    for (std::size_t start = 0; start < n; ++faces) { // the faces as forEachTriangle counts them
        if (faces % perRange == 0)
            rangeStarts.push_back(start);
        while (start < n && index[start] >= 0)
            ++start;
        ++start;
    }
    const IFS_Threads::AtMost formatters(kBinaryFormatters);
    IFS_writeRanges(out, faces, perRange, kStlFacetSize,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        if (begin == end)
                            return true; // no face, so no start was kept
                        auto emit = records(to);
                        std::size_t start = rangeStarts[begin / perRange];
                        for (std::size_t f = begin; f < end; ++f) {
                            std::size_t stop = start;
                            while (stop < n && index[stop] >= 0)
                                ++stop;
                            faceTriangles(ifs, static_cast<int>(f), start, stop, emit);
                            start = stop + 1;
                        }
                        return true;
                    });
}

void putTriple(IFS_OutputFile& out, const float* v) {
    for (int i = 0; i < 3; ++i) {
        out.put(' ');
        out.shortest(v[i]);
    }
    out.put('\n');
}

// The text form; worker threads format ranges of faces when the mesh is large.
void writeAscii(const IFS_Ifs& ifs, IFS_OutputFile& out) {
    out.write("solid mesh\n");
    const std::size_t nFaces =
        IFS_Threads::forBytes(ifs.getCoordIndex().size() * 64) > 1 ? ifs.getNumberOfFaces() : 0;
    const std::vector<std::size_t> starts =
        nFaces > 0 ? faceStarts(ifs.getCoordIndex()) : std::vector<std::size_t>{0};
    const auto facets = [&](IFS_OutputFile& to) {
        return [&to](const Triangle& t) {
            to.write("  facet normal");
            putTriple(to, t.normal);
            to.write("    outer loop\n");
            for (const float* corner : t.corner) {
                to.write("      vertex");
                putTriple(to, corner);
            }
            to.write("    endloop\n  endfacet\n");
        };
    };
    if (starts.size() < 2) {
        forEachTriangle(ifs, facets(out));
    } else {
        // A face of c corners gives c - 2 facets of about 250 bytes.
        IFS_writeRanges(out, starts.size() - 1, 1, 250,
                        [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                            auto emit = facets(to);
                            for (std::size_t f = begin; f < end; ++f)
                                faceTriangles(ifs, static_cast<int>(f), starts[f],
                                              starts[f + 1] - 1, emit);
                            return true;
                        });
    }
    out.write("endsolid mesh\n");
}

} // namespace

bool IFS_writeStl(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    if (!fileName || !writable(ifs))
        return false; // before the file is touched, which may be standard output
    const std::uint64_t count = triangleCount(ifs.getCoordIndex());
    if (count > UINT32_MAX)
        return false; // more than the binary form's count can say
    if (count == 0 && !ifs.getCoord().empty()) {
        // Vertices without a triangle (a point cloud): STL has no place for them, and an
        // empty file would pass for the mesh. An empty record still writes as empty.
        IFS_failureTrace("STL writer: no faces to write");
        return false;
    }
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    if (options.ascii)
        writeAscii(ifs, out);
    else
        writeBinary(ifs, static_cast<std::uint32_t>(count), out);
    return out.commit();
}
