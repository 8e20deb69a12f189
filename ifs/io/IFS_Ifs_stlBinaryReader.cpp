// IFS_readStlBinary: the binary STL reader, at the speed of memory: facets are decoded
// straight from the file's read buffer (one read per MiB) into arrays reserved once
// from the checked count; on several threads each decodes pieces of the file, read at
// their place, into their place in the arrays. The file is not mapped: a file cut short
// while it is read must end in a failed read, not in a bus error.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_StlFacets.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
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

// A facet as the record stores it: the normal made unit length (recomputed from the
// triangle when it is zero or not finite), then the three vertices.
void facetValues(const char* record, float* v) {
    decodeFacet(record, v);
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        v[0] = v[1] = v[2] = 0.0f; // recomputed from the triangle
    IFS_stlFixNormal(v, v + 3, v + 6, v + 9);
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

// One thread: the records decoded from the read buffer in turn, appended to arrays
// reserved for all of them. `done` counts the facets stored; false when memory runs out.
bool readInTurn(IFS_Ifs& ifs, IFS_InputFile& file, std::size_t n, std::size_t& done) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    try {
        reserveMore(coord, 9 * n);
        reserveMore(coordIndex, 4 * n);
        reserveMore(normal, 3 * n);
    } catch (const std::bad_alloc&) {
        if (IFS_Ifs::debugLevel > 0)
            std::fprintf(stderr, "  out of memory\n");
        return false;
    }
    int k = static_cast<int>(coord.size() / 3);
    // Decodes the whole records of [p, p + bytes), up to the count.
    auto decode = [&](const char* p, std::size_t bytes) {
        const std::size_t batch = std::min(bytes / kStlFacetSize, n - done);
        for (std::size_t f = 0; f < batch; ++f, p += kStlFacetSize) {
            float v[12];
            facetValues(p, v);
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
    return true;
}

// Several threads: the `n` records after the header in pieces of about the piece size,
// each read from the file at its place into its worker's buffer and decoded into its
// place in the arrays, which are grown first (their fresh memory made present by all
// the threads). `done` counts the facets of the longest run of whole records from the
// start, which is what one thread reading in turn stores; the arrays are cut back to
// them. False when memory runs out (the arrays as they were).
bool readOnThreads(IFS_Ifs& ifs, const IFS_InputFile& file, std::size_t n, int threads,
                   std::size_t& done, bool& readError) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    const std::size_t c0 = coord.size(), i0 = coordIndex.size(), n0 = normal.size();
    try {
        IFS_Threads::resizeFresh(coord, c0 + 9 * n, threads);
        IFS_Threads::resizeFresh(coordIndex, i0 + 4 * n, threads);
        IFS_Threads::resizeFresh(normal, n0 + 3 * n, threads);
    } catch (const std::bad_alloc&) {
        coord.resize(c0);
        coordIndex.resize(i0);
        normal.resize(n0);
        if (IFS_Ifs::debugLevel > 0)
            std::fprintf(stderr, "  out of memory\n");
        return false;
    }
    const int vertexBase = static_cast<int>(c0 / 3);
    const std::size_t perPiece =
        std::max<std::size_t>(1, IFS_Threads::chunkBytes() / kStlFacetSize);
    const std::size_t nPieces = (n + perPiece - 1) / perPiece;
    std::vector<std::size_t> whole(nPieces, 0); // the whole records each piece found
    std::vector<char> failed(nPieces, 0);
    std::atomic<std::size_t> next{0};
    IFS_Threads::run(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
        std::vector<char> bytes(kStlFacetSize * std::min(perPiece, n));
        for (std::size_t k; (k = next.fetch_add(1)) < nPieces;) {
            const std::size_t first = k * perPiece, count = std::min(perPiece, n - first);
            const long long got =
                file.copyAhead(kStlFacetSize * first, bytes.data(), kStlFacetSize * count);
            failed[k] = got < 0;
            const std::size_t records =
                got < 0 ? 0 : static_cast<std::size_t>(got) / kStlFacetSize;
            for (std::size_t f = 0; f < records; ++f) {
                float v[12];
                facetValues(bytes.data() + kStlFacetSize * f, v);
                const std::size_t at = first + f;
                std::memcpy(coord.data() + c0 + 9 * at, v + 3, 9 * sizeof(float));
                std::memcpy(normal.data() + n0 + 3 * at, v, 3 * sizeof(float));
                const int v0 = vertexBase + 3 * static_cast<int>(at);
                int* index = coordIndex.data() + i0 + 4 * at;
                index[0] = v0, index[1] = v0 + 1, index[2] = v0 + 2, index[3] = -1;
            }
            whole[k] = records;
        }
    });
    done = 0;
    for (std::size_t k = 0; k < nPieces; ++k) {
        done += whole[k];
        readError = readError || failed[k];
        if (failed[k] || whole[k] < std::min(perPiece, n - k * perPiece))
            break;
    }
    if (done < n) {
        coord.resize(c0 + 9 * done);
        coordIndex.resize(i0 + 4 * done);
        normal.resize(n0 + 3 * done);
    }
    return true;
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
    const std::size_t n = count;
    // Threads for a large regular file, whose pieces can be read at their places.
    const int threads = file.unreadBytes() >= 0 ? IFS_Threads::forBytes(n * kStlFacetSize) : 1;
    std::size_t done = 0;
    bool readError = false;
    if (threads > 1) {
        if (!readOnThreads(ifs, file, n, threads, done, readError))
            return false;
        file.skipAhead(kStlFacetSize * done);
    } else {
        if (!readInTurn(ifs, file, n, done))
            return false;
        readError = file.hasError();
    }
    nFacet = static_cast<int>(done);
    if (done < n) { // the file shrank since its size was taken, or a read failed
        if (debug > 0)
            std::fprintf(stderr, "  file ends after %zu facets\n", done);
        return false;
    }
    return !readError;
}
