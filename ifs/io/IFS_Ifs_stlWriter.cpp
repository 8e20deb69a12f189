// IFS_writeStl: the record as STL, binary unless the text form is asked for. Faces go
// out as the fan triangles of their corners; colours and texture coordinates have no
// place in STL and are dropped.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_StlFacets.h"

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
// an infinite or NaN one; a degenerate triangle gets the zero vector.
void triangleNormal(const Triangle& t, float* n) {
    const float *a = t.corner[0], *b = t.corner[1], *c = t.corner[2];
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = double(b[i]) - a[i];
        v[i] = double(c[i]) - a[i];
    }
    double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double scale = std::fmax(std::fabs(w[0]), std::fmax(std::fabs(w[1]), std::fabs(w[2])));
    const double len = scale > 0 ? scale * std::hypot(w[0] / scale, w[1] / scale, w[2] / scale) : 0;
    for (int i = 0; i < 3; ++i)
        n[i] = len > 0 && std::isfinite(len) ? static_cast<float>(w[i] / len) : 0.0f;
}

// Calls `emit` for each fan triangle of every face, in face order; an unterminated last
// face counts as closed, faces of fewer than three corners give none. False, before
// any call, when a corner names no vertex or a value is not finite: STL files hold
// finite numbers only.
template <typename Emit> bool forEachTriangle(const IFS_Ifs& ifs, Emit emit) {
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& index = ifs.getCoordIndex();
    const long long nV = ifs.getNumberOfVertices();
    for (const float v : coord) {
        if (!std::isfinite(v))
            return false;
    }
    for (const int i : index) {
        if (i >= nV)
            return false;
    }
    const bool perFace = ifs.getNormalBinding() == IFS_Ifs::PER_FACE;
    const std::size_t n = index.size();
    int face = 0;
    for (std::size_t start = 0; start < n; ++face) {
        std::size_t stop = start;
        while (stop < n && index[stop] >= 0)
            ++stop;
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
        start = stop + 1;
    }
    return true;
}

void putLittleEndian(char* to, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            to[4 * i + b] = static_cast<char>(bits >> (8 * b));
    }
}

bool writeBinary(const IFS_Ifs& ifs, IFS_OutputFile& out) {
    std::uint64_t count = 0;
    if (!forEachTriangle(ifs, [&](const Triangle&) { ++count; }) || count > UINT32_MAX)
        return false;
    char header[kStlHeaderSize] = {};
    std::memset(header, ' ', 80);
    std::memcpy(header, "binary STL", 10); // never "solid": that would suggest the text form
    for (int b = 0; b < 4; ++b)
        header[80 + b] = static_cast<char>(count >> (8 * b));
    out.write(header, sizeof header);
    return forEachTriangle(ifs, [&](const Triangle& t) {
        char record[kStlFacetSize] = {};
        putLittleEndian(record, t.normal, 3);
        for (int c = 0; c < 3; ++c)
            putLittleEndian(record + 12 + 12 * c, t.corner[c], 3);
        out.write(record, sizeof record);
    });
}

void putTriple(IFS_OutputFile& out, const float* v) {
    for (int i = 0; i < 3; ++i) {
        out.put(' ');
        out.shortest(v[i]);
    }
    out.put('\n');
}

bool writeAscii(const IFS_Ifs& ifs, IFS_OutputFile& out) {
    out.write("solid mesh\n");
    const bool ok = forEachTriangle(ifs, [&](const Triangle& t) {
        out.write("  facet normal");
        putTriple(out, t.normal);
        out.write("    outer loop\n");
        for (const float* corner : t.corner) {
            out.write("      vertex");
            putTriple(out, corner);
        }
        out.write("    endloop\n  endfacet\n");
    });
    out.write("endsolid mesh\n");
    return ok;
}

} // namespace

bool IFS_writeStl(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    if (!fileName)
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    const bool written = options.ascii ? writeAscii(ifs, out) : writeBinary(ifs, out);
    return written && out.commit();
}
