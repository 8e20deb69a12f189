// IFS_readStlBinary: the binary STL reader, at the speed of memory: facets are decoded
// straight from the file's read buffer into arrays sized once from the checked count.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_StlFacets.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// coordIndex holds four entries per facet, and its positions are ints.
constexpr std::uint32_t kMaxFacets = INT_MAX / 4;

// The 12 little-endian floats of a facet record: normal, then the three vertices.
void decodeFacet(const char* record, float* values) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(values, record, 12 * sizeof(float));
    } else {
        for (int i = 0; i < 12; ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(record) + 4 * i;
            const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                       std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
            values[i] = std::bit_cast<float>(bits);
        }
    }
}

} // namespace

bool IFS_readStlBinary(IFS_Ifs& ifs, IFS_InputFile& file, std::uint32_t count, int& nFacet) {
    const int debug = IFS_Ifs::debugLevel;
    if (debug > 0)
        std::fprintf(stderr, "  binary, %u facets\n", count);
    if (count > kMaxFacets) {
        if (debug > 0)
            std::fprintf(stderr, "  too many facets for one mesh\n");
        return false;
    }
    if (!file.peek(kStlHeaderSize))
        return false;
    file.advance(file.cursor() + kStlHeaderSize);
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    const std::size_t n = count;
    try {
        coord.resize(coord.size() + 9 * n);
        coordIndex.resize(coordIndex.size() + 4 * n);
        normal.resize(normal.size() + 3 * n);
    } catch (const std::bad_alloc&) {
        coord.clear(), coordIndex.clear(), normal.clear();
        if (debug > 0)
            std::fprintf(stderr, "  out of memory\n");
        return false;
    }
    float* c = coord.data() + coord.size() - 9 * n;
    int* index = coordIndex.data() + coordIndex.size() - 4 * n;
    float* normals = normal.data() + normal.size() - 3 * n;
    int k = static_cast<int>((c - coord.data()) / 3);
    std::size_t done = 0;
    while (done < n && file.peek(kStlFacetSize)) {
        const char* p = file.cursor();
        const std::size_t inBuffer = static_cast<std::size_t>(file.limit() - p) / kStlFacetSize;
        const std::size_t batch = std::min(inBuffer, n - done);
        for (std::size_t f = 0; f < batch; ++f, p += kStlFacetSize) {
            float v[12];
            decodeFacet(p, v);
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
                v[0] = v[1] = v[2] = 0.0f; // recomputed from the triangle
            IFS_stlFixNormal(v, v + 3, v + 6, v + 9);
            std::memcpy(c, v + 3, 9 * sizeof(float));
            std::memcpy(normals, v, 3 * sizeof(float));
            index[0] = k, index[1] = k + 1, index[2] = k + 2, index[3] = -1;
            c += 9, normals += 3, index += 4, k += 3;
        }
        file.advance(p);
        done += batch;
    }
    nFacet = static_cast<int>(done);
    if (done < n) { // the file shrank since its size was taken, or a read failed
        coord.resize(coord.size() - 9 * (n - done));
        coordIndex.resize(coordIndex.size() - 4 * (n - done));
        normal.resize(normal.size() - 3 * (n - done));
        if (debug > 0)
            std::fprintf(stderr, "  file ends after %zu facets\n", done);
        return false;
    }
    return !file.hasError();
}
