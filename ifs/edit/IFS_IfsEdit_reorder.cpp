// IFS_IfsEdit: renumbering vertices along a Morton curve and faces by their vertices.
#include "ifs/edit/IFS_IfsEdit_reorder.h"

#include "ifs/edit/IFS_MortonCode.h"
#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/edit/IFS_RadixSortOnThreads.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

bool finiteVertex(const std::vector<float>& coord, int v) {
    return std::isfinite(coord[3 * static_cast<std::size_t>(v)]) &&
           std::isfinite(coord[3 * static_cast<std::size_t>(v) + 1]) &&
           std::isfinite(coord[3 * static_cast<std::size_t>(v) + 2]);
}

// The Morton code of every vertex in the box of the finite ones, computed in ranges on
// `threads` threads. Minima and maxima combine exactly, so the box, and every code, is
// that of one thread.
std::vector<std::uint64_t> mortonCodes(const std::vector<float>& coord, int nV, int threads) {
    struct Box {
        double lo[3] = {INFINITY, INFINITY, INFINITY};
        double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    };
    const std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) * 4 : 1;
    std::vector<Box> boxes(pieces);
    const auto bounds = [&](std::size_t k) {
        return std::pair<int, int>(static_cast<int>(nV * k / pieces),
                                   static_cast<int>(nV * (k + 1) / pieces));
    };
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        const auto [first, last] = bounds(k);
        Box& box = boxes[k];
        for (int v = first; v < last; ++v) {
            if (!finiteVertex(coord, v))
                continue;
            for (int c = 0; c < 3; ++c) {
                box.lo[c] = std::min<double>(box.lo[c], coord[3 * static_cast<std::size_t>(v) + c]);
                box.hi[c] = std::max<double>(box.hi[c], coord[3 * static_cast<std::size_t>(v) + c]);
            }
        }
    });
    Box all;
    for (const Box& box : boxes) {
        for (int c = 0; c < 3; ++c) {
            all.lo[c] = std::min(all.lo[c], box.lo[c]);
            all.hi[c] = std::max(all.hi[c], box.hi[c]);
        }
    }
    std::vector<std::uint64_t> code(static_cast<std::size_t>(nV));
    constexpr double kCells = (1 << 21) - 1;
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        const auto [first, last] = bounds(k);
        for (int v = first; v < last; ++v) {
            if (!finiteVertex(coord, v)) {
                code[v] = ~std::uint64_t{0};
                continue;
            }
            std::uint64_t c = 0;
            for (int a = 0; a < 3; ++a) {
                const double span = all.hi[a] - all.lo[a];
                const double cell =
                    span > 0 ? (coord[3 * static_cast<std::size_t>(v) + a] - all.lo[a]) / span * kCells
                             : 0;
                c |= IFS_spreadBits21(static_cast<std::uint64_t>(std::clamp(cell, 0.0, kCells)))
                     << a;
            }
            code[v] = c;
        }
    });
    return code;
}

// v_order[new] = old along the codes, ties in the old order: the vertices go to buckets by
// the top bits of their codes (a cell of the box, the codes past the box apart), and each
// bucket is sorted by (code, vertex), a total order, in cache and at once with the others.
std::vector<int> vertexOrder(const std::vector<std::uint64_t>& code, int threads) {
    const std::size_t nV = code.size();
    constexpr int kShift = 52;
    constexpr std::size_t kBuckets = std::size_t{1} << (64 - kShift);
    const std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) * 4 : 1;
    std::vector<std::size_t> start(pieces * kBuckets, 0);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::size_t* count = &start[k * kBuckets];
        for (std::size_t v = nV * k / pieces; v < nV * (k + 1) / pieces; ++v)
            ++count[code[v] >> kShift];
    });
    std::vector<std::size_t> bucketStart(kBuckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucketStart[b] = at;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t count = start[k * kBuckets + b];
            start[k * kBuckets + b] = at;
            at += count;
        }
    }
    bucketStart[kBuckets] = at;
    std::vector<std::pair<std::uint64_t, int>> keyed;
    IFS_Threads::resizeFresh(keyed, nV, threads);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::size_t* next = &start[k * kBuckets];
        for (std::size_t v = nV * k / pieces; v < nV * (k + 1) / pieces; ++v)
            keyed[next[code[v] >> kShift]++] = {code[v], static_cast<int>(v)};
    });
    IFS_Threads::run(kBuckets, threads, [&](std::size_t b) {
        std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]),
                  keyed.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]));
    });
    std::vector<int> order(nV);
    IFS_SharedSets::forRanges(nV, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            order[k] = keyed[k].second;
    });
    return order;
}

// The faces in order of their smallest vertex, ties in the old order: a stable radix sort
// of the faces in number order, each packed with its vertex (or nV for a smallest entry
// that names no vertex, or no corner) in the high half. Those few past the vertices then
// sort after every other by (entry, face).
std::vector<int> faceOrderBySmallest(const std::vector<int>& smallest, int nV, int threads) {
    const std::size_t nF = smallest.size();
    std::vector<std::uint64_t> keyed(nF);
    IFS_SharedSets::forRanges(nF, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f)
            keyed[f] = static_cast<std::uint64_t>(std::min(smallest[f], nV)) << 32 | f;
    });
    IFS_radixSortOnThreads(
        keyed, [](std::uint64_t item) { return item >> 32; },
        std::bit_width(static_cast<unsigned>(nV)), threads);
    std::vector<int> order(nF);
    IFS_SharedSets::forRanges(nF, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            order[k] = static_cast<int>(keyed[k] & 0xFFFFFFFFu);
    });
    std::size_t beyond = nF;
    while (beyond > 0 && smallest[order[beyond - 1]] >= nV)
        --beyond;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(beyond), order.end(), [&](int a, int b) {
        return smallest[a] != smallest[b] ? smallest[a] < smallest[b] : a < b;
    });
    return order;
}

// The first position of every face of an index array closed by -1: the terminators of
// pieces of the array are counted on the threads, then listed at each piece's offset.
std::vector<int> faceStarts(const std::vector<int>& index, int threads) {
    const std::size_t n = index.size();
    const std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) * 8 : 1;
    std::vector<std::size_t> count(pieces + 1, 0);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        count[k + 1] = static_cast<std::size_t>(std::count_if(
            index.begin() + n * k / pieces, index.begin() + n * (k + 1) / pieces,
            [](int entry) { return entry < 0; }));
    });
    for (std::size_t k = 0; k < pieces; ++k)
        count[k + 1] += count[k];
    std::vector<int> start(count[pieces]);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::size_t face = count[k];
        for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
            if (index[p] < 0 && face + 1 < start.size())
                start[face + 1] = static_cast<int>(p + 1); // the next face starts after it
            face += index[p] < 0;
        }
    });
    return start; // start[0] is 0
}

} // namespace

bool IFS_reorderSpatially(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    const int nV = ifs.getNumberOfVertices();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    if (!coordIndex.empty() && coordIndex.back() >= 0)
        coordIndex.push_back(-1);
    const int threads = IFS_Threads::forBytes(coordIndex.size() * sizeof(int));
    // Vertices: v_order[new] = old; corners naming no vertex keep their number.
    const std::vector<int> order = vertexOrder(mortonCodes(ifs.getCoord(), nV, threads), threads);
    std::vector<int> renumber(static_cast<std::size_t>(nV));
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nV), threads,
                              [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            renumber[order[k]] = static_cast<int>(k); // order is a permutation
    });
    IFS_SharedSets::forRanges(coordIndex.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            int& i = coordIndex[p];
            if (i >= 0 && i < nV)
                i = renumber[i];
        }
    });
    edit.remapVertexProperties(order);
    // Faces by their smallest vertex.
    const int n = static_cast<int>(coordIndex.size());
    const std::vector<int> faceStart = faceStarts(coordIndex, threads);
    std::vector<int> smallest(faceStart.size());
    IFS_SharedSets::forRanges(faceStart.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) {
            int least = INT_MAX;
            for (int q = faceStart[f]; coordIndex[q] >= 0; ++q)
                least = std::min(least, coordIndex[q]);
            smallest[f] = least;
        }
    });
    const std::vector<int> faceOrder = faceOrderBySmallest(smallest, nV, threads);
    // New face k starts at to[k]; its entries are gathered on the threads.
    const int nF = static_cast<int>(faceOrder.size());
    std::vector<int> to(static_cast<std::size_t>(nF) + 1, 0);
    IFS_SharedSets::forRanges(faceOrder.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const int f = faceOrder[k];
            to[k + 1] = (f + 1 < nF ? faceStart[f + 1] : n) - faceStart[f];
        }
    });
    for (int k = 0; k < nF; ++k)
        to[k + 1] += to[k];
    std::vector<int> positions;
    IFS_Threads::resizeFresh(positions, coordIndex.size(), threads);
    IFS_SharedSets::forRanges(faceOrder.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const int f = faceOrder[k];
            const int end = f + 1 < nF ? faceStart[f + 1] : n;
            for (int q = faceStart[f], at = to[k]; q < end; ++q, ++at)
                positions[at] = q < end - 1 ? q : -1;
        }
    });
    rewriteFaces(ifs, positions, faceOrder);
    edit.meshChanged();
    return true;
}
