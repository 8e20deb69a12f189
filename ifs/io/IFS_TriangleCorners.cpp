// IFS_TriangleCorners: cutting faces into fans and looking up their corners' values.
#include "ifs/io/IFS_TriangleCorners.h"

#include "ifs/io/IFS_Failure.h"

#include <cmath>
#include <cstdio>

namespace {

bool finite(const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(values[i]) <= 3.4028234663852886e38f))
            return false;
    }
    return true;
}

bool reject(const char* format, const char* why) {
    IFS_failureTrace("%s writer: %s", format, why);
    return false;
}

// The item that selects corner `position` (of vertex v, face f) under binding b.
int itemOf(IFS_Ifs::Binding b, int v, int f, int position) {
    return b == IFS_Ifs::PER_VERTEX ? v : b == IFS_Ifs::PER_FACE ? f : position;
}

// Looks up the values of one property at every triangle corner; leaves `values` empty
// when the record has none or one is missing. False when one is not finite.
template <typename At>
bool lookUp(const IFS_TriangleCorners& t, const std::vector<int>& positions,
            IFS_Ifs::Binding& binding, int floats, At at, std::vector<const float*>& values) {
    values.clear();
    if (binding == IFS_Ifs::NONE)
        return true;
    values.reserve(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const int f = t.face[k / 3];
        const float* value = at(itemOf(binding, t.vertex[k], f, positions[k]));
        if (!value) {
            values.clear();
            binding = IFS_Ifs::NONE;
            return true;
        }
        if (!finite(value, floats))
            return false;
        values.push_back(value);
    }
    return true;
}

} // namespace

bool IFS_makeTriangleCorners(const IFS_Ifs& ifs, const char* format, IFS_TriangleCorners& out) {
    out = IFS_TriangleCorners();
    const int nV = ifs.getNumberOfVertices();
    if (!finite(ifs.getCoord().data(), 3 * nV))
        return reject(format, "a coordinate is not finite");
    const std::vector<int>& index = ifs.getCoordIndex();
    const int n = static_cast<int>(index.size());
    std::vector<int> positions; // coordIndex position of every triangle corner
    int f = 0, start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && index[i] >= 0) {
            if (index[i] >= nV)
                return reject(format, "a face names a vertex without coordinates");
            continue;
        }
        for (int c = start + 2; c < i; ++c) { // fan triangles of face f: start..i-1
            for (const int p : {start, c - 1, c}) {
                positions.push_back(p);
                out.vertex.push_back(index[p]);
            }
            out.face.push_back(f);
        }
        if (i == n && start == n)
            break; // no unterminated last face
        ++f;
        start = i + 1;
    }
    out.normalBinding = ifs.getNormalBinding();
    out.colorBinding = ifs.getColorBinding();
    out.texCoordBinding = ifs.getTexCoordBinding();
    if (!lookUp(
            out, positions, out.normalBinding, 3, [&](int i) { return ifs.normalAt(i); },
            out.normal) ||
        !lookUp(
            out, positions, out.colorBinding, 3, [&](int i) { return ifs.colorAt(i); },
            out.color) ||
        !lookUp(
            out, positions, out.texCoordBinding, 2, [&](int i) { return ifs.texCoordAt(i); },
            out.texCoord))
        return reject(format, "a property value is not finite");
    return true;
}
