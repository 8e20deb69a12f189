// IFS_readStlBinary: the binary STL reader, at the speed of memory: facets are decoded
// straight from the file's read buffer (one read per MiB) into arrays reserved once
// from the checked count. The file is not mapped: a file cut short while it is read
// must end in a failed read, not in a bus error.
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
#include <sys/mman.h>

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

// Room for `n` more values, untouched: the facets are the first to write it. Large
// arrays ask for huge pages, so that filling them costs a page fault per 2 MiB
// instead of per 4 KiB (the kernel may say no; that only costs speed).
template <typename T> void reserveMore(std::vector<T>& values, std::size_t n) {
    values.reserve(values.size() + n);
    constexpr std::uintptr_t kHuge = 2u << 20;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(values.data() + values.size());
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(values.data() + values.capacity());
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    if (end > first + kHuge)
        ::madvise(reinterpret_cast<void*>(first), (end - first) & ~(kHuge - 1), MADV_HUGEPAGE);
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
        reserveMore(coord, 9 * n);
        reserveMore(coordIndex, 4 * n);
        reserveMore(normal, 3 * n);
    } catch (const std::bad_alloc&) {
        if (debug > 0)
            std::fprintf(stderr, "  out of memory\n");
        return false;
    }
    int k = static_cast<int>(coord.size() / 3);
    std::size_t done = 0;
    // Decodes the whole records of [p, p + bytes), up to the count.
    auto decode = [&](const char* p, std::size_t bytes) {
        const std::size_t batch = std::min(bytes / kStlFacetSize, n - done);
        for (std::size_t f = 0; f < batch; ++f, p += kStlFacetSize) {
            float v[12];
            decodeFacet(p, v);
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
                v[0] = v[1] = v[2] = 0.0f; // recomputed from the triangle
            IFS_stlFixNormal(v, v + 3, v + 6, v + 9);
            // Within the reserved room: no allocation, no zeroing first.
            coord.insert(coord.end(), v + 3, v + 12);
            normal.insert(normal.end(), v, v + 3);
            coordIndex.insert(coordIndex.end(), {k, k + 1, k + 2, -1});
            k += 3;
        }
        done += batch;
        return batch * kStlFacetSize;
    };
    while (done < n && file.peek(kStlFacetSize))
        file.advance(file.cursor() + decode(file.cursor(), file.limit() - file.cursor()));
    nFacet = static_cast<int>(done);
    if (done < n) { // the file shrank since its size was taken, or a read failed
        if (debug > 0)
            std::fprintf(stderr, "  file ends after %zu facets\n", done);
        return false;
    }
    return !file.hasError();
}
