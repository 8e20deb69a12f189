// IFS_Graph: construction, the sorted edge lists, edge insertion and deletion,
// numbering, and the bulk insertion of face sides.
#include "ifs/topology/IFS_Graph.h"

#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

static_assert(sizeof(IFS_Edge) == 4 * sizeof(int) && std::is_standard_layout_v<IFS_Edge>,
              "an edge record is four consecutive ints of the edge array");

namespace {

// Positions of an index array that fit an int; faces beyond them are ignored.
int usableLength(const std::vector<int>& index) {
    return static_cast<int>(std::min<std::size_t>(index.size(), INT_MAX));
}

// Calls visit(a, b, face) for every side of every closed face, in array order: for a face
// of n corners, the sides (corner p, corner (p + 1) mod n), p = 0 .. n-1. Returns the
// number of closed faces.
template <typename Visit> int forEachSide(const std::vector<int>& index, Visit&& visit) {
    const int* data = index.data();
    int end = usableLength(index);
    while (end > 0 && data[end - 1] >= 0)
        --end; // entries after the last terminator belong to no face
    int face = 0;
    for (int i = 0; i < end; ++i, ++face) {
        const int first = data[i];
        if (first < 0)
            continue; // an empty face has no sides
        int a = first;
        for (int b = data[++i]; b >= 0; b = data[++i]) { // ends at the face's terminator
            visit(a, b, face);
            a = b;
        }
        visit(a, first, face);
    }
    return face;
}

// The smaller and the larger of a side's two vertices, without branches: which one comes
// first in a face is as good as random.
inline int smaller(int a, int b) {
    return a < b ? a : b;
}
inline int larger(int a, int b) {
    return a < b ? b : a;
}

// Scratch of the long-bucket sort, allocated once per build and grown as needed.
struct SortScratch {
    std::vector<int> order;
    std::vector<int> spare;
    std::vector<int> count;
};

// Numbers the edges of one long bucket, the sides of a vertex of high degree, as
// numberBucketEdges does, by a least-significant-digit radix sort of the entries on the larger
// vertex: linear in the bucket.
void numberLongBucket(int* entries, int count, int first, std::vector<int>& place,
                      SortScratch& scratch) {
    constexpr int kBits = 11;
    constexpr int kDigits = 1 << kBits;
    const int largest = *std::max_element(entries, entries + count);
    if (static_cast<int>(scratch.order.size()) < count) {
        scratch.order.resize(count);
        scratch.spare.resize(count);
    }
    int* from = scratch.order.data();
    int* to = scratch.spare.data();
    for (int i = 0; i < count; ++i)
        from[i] = i;
    for (int shift = 0; shift < 31 && (largest >> shift) > 0; shift += kBits) {
        scratch.count.assign(kDigits + 1, 0);
        int* slot = scratch.count.data();
        for (int i = 0; i < count; ++i)
            ++slot[((entries[from[i]] >> shift) & (kDigits - 1)) + 1];
        for (int d = 0; d < kDigits; ++d)
            slot[d + 1] += slot[d];
        for (int i = 0; i < count; ++i)
            to[slot[(entries[from[i]] >> shift) & (kDigits - 1)]++] = from[i];
        std::swap(from, to);
    }
    int previous = -1; // larger vertices are never negative
    for (int j = 0; j < count; ++j) {
        const int i = from[j]; // each entry comes once, so it still holds its vertex
        if (entries[i] != previous) {
            previous = entries[i];
            place.push_back(~(first + j));
        }
        entries[i] = static_cast<int>(place.size()) - 1;
    }
}

// Numbers the edges bucket by bucket, bucket v (the sides of smaller vertex v, filled in
// array order) holding entries bucket[v] .. bucket[v + 1] - 1 of sideHi. The distinct
// larger vertices of a bucket in increasing order are its edges, numbered on from the
// previous buckets; firstEdge[v] gets the first of them. For every edge the complement
// of the first place of its run (its bucket's entries taken in increasing larger vertex)
// is appended to place, and every entry's larger vertex is replaced by its edge number.
// Short buckets are sorted by insertion on (larger vertex, entry) keys.
// Only the buckets of vertices first .. last - 1 are numbered, from place's size on.
void numberBucketEdges(int* sideHi, const int* bucket, int first, int last, std::vector<int>& place,
                       int* firstEdge) {
    constexpr int kShort = 32;
    std::uint64_t key[kShort];
    SortScratch scratch;
    for (int v = first; v < last; ++v) {
        firstEdge[v] = static_cast<int>(place.size());
        const int start = bucket[v];
        const int count = bucket[v + 1] - start;
        int* entries = sideHi + start;
        if (count > kShort) {
            numberLongBucket(entries, count, start, place, scratch);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint64_t k =
                (static_cast<std::uint64_t>(entries[i]) << 32) | static_cast<std::uint32_t>(i);
            int j = i;
            for (; j > 0 && key[j - 1] > k; --j)
                key[j] = key[j - 1];
            key[j] = k;
        }
        int edge = firstEdge[v] - 1;
        int previous = -1; // larger vertices are never negative
        for (int j = 0; j < count; ++j) {
            const int h = static_cast<int>(key[j] >> 32);
            if (h != previous) {
                place.push_back(~(start + j));
                previous = h;
                ++edge;
            }
            entries[key[j] & 0xffffffffu] = edge;
        }
    }
}

// The second walk of the bulk build: every side, in array order, takes the next entry of
// its smaller vertex's bucket (cursor[lo], advanced), whose edge number k was set by
// numberBucketEdges. An edge met for the first time (place[k] still complemented) gets
// the next record and becomes the incident edge of its ends that have none; with faces,
// the side's face goes to the next free place of k's run. place[k] ends as the end of the
// run. Returns the number of closed faces. A plain loop over locals rather than a
// forEachSide visitor: this is the build's hottest loop.
template <bool withFaces>
int placeSides(const std::vector<int>& index, int n, int* cursor, const int* number, int* place,
               int* records, int* incidentEdge, int* faces) {
    const int* data = index.data();
    int end = usableLength(index);
    while (end > 0 && data[end - 1] >= 0)
        --end; // entries after the last terminator belong to no face
    int h = 0; // the next record's handle
    int face = 0;
    const auto place1 = [&](int a, int b) {
        const int lo = smaller(a, b);
        const int hi = larger(a, b);
        if (lo == hi || hi >= n)
            return;
        const int k = number[cursor[lo]++];
        int at = place[k];
        if (at < 0) {
            at = ~at;
            int* r = records + h;
            r[0] = lo;
            r[1] = hi;
            r[2] = k;
            r[3] = -1;
            if (incidentEdge[lo] < 0)
                incidentEdge[lo] = h;
            if (incidentEdge[hi] < 0)
                incidentEdge[hi] = h;
            h += 4;
        }
        if constexpr (withFaces)
            faces[at] = face;
        place[k] = at + 1;
    };
    for (int i = 0; i < end; ++i, ++face) {
        const int first = data[i];
        if (first < 0)
            continue; // an empty face has no sides
        int a = first;
        for (int b = data[++i]; b >= 0; b = data[++i]) {
            place1(a, b);
            a = b;
        }
        place1(a, first);
    }
    return face;
}

} // namespace

IFS_Graph::IFS_Graph(int debug) : debug(debug) {}

IFS_Graph::IFS_Graph(std::vector<int>& index, int minVertices, int debug) : debug(debug) {
    if (debug)
        std::fprintf(stderr, "IFS_Graph::IFS_Graph(vector<int>&) {\n");
    if (!prepareVertices(index, minVertices))
        return; // an empty array: no vertices, not numbered, no closing trace
    addFaceSides(index, true);
    if (debug)
        std::fprintf(stderr, "}\n");
}

IFS_Graph::IFS_Graph(int n, bool oriented, int debug) : debug(debug), oriented(oriented) {
    if (debug)
        std::fprintf(stderr, "IFS_Graph::IFS_Graph(int,bool) {\n");
    if (n > 0) {
        firstEdge.assign(n, -1);
        incidentEdge.assign(n, -1);
    }
    if (debug)
        std::fprintf(stderr, "}\n");
}

bool IFS_Graph::prepareVertices(std::vector<int>& index, int minVertices) {
    if (index.empty())
        return false;
    if (index.back() >= 0)
        index.push_back(-1);
    int largest = index[0]; // a plain loop, which the compiler vectorizes
    for (const int entry : index)
        largest = std::max(largest, entry);
    // Formed in 64 bits: a largest entry of INT_MAX saturates rather than wraps.
    const std::int64_t count = std::max<std::int64_t>(std::int64_t{largest} + 1, minVertices);
    const int n = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
    firstEdge.assign(n, -1);
    incidentEdge.assign(n, -1);
    return true;
}

int IFS_Graph::findEdge(int a, int b) const {
    const int n = getNumberOfVertices();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return -1;
    if (!oriented && b < a)
        std::swap(a, b);
    for (int h = firstEdge[a]; h >= 0; h = record(h)->next) {
        const int v1 = record(h)->vertex1;
        if (v1 == b)
            return h;
        if (v1 > b)
            break; // lists increase strictly, so b cannot follow
    }
    return -1;
}

const IFS_Edge* IFS_Graph::getEdge(int a, int b) const {
    return getEdgeAt(findEdge(a, b));
}

IFS_Edge* IFS_Graph::getEdge(int a, int b) {
    return getEdgeAt(findEdge(a, b));
}

void IFS_Graph::addEdge(int a, int b, int data) {
    if (frozen || findEdge(a, b) >= 0)
        return;
    if (!oriented && b < a)
        std::swap(a, b);
    if (a < 0 || b < 0 || a == b)
        return;
    const int larger = std::max(a, b);
    if (larger == INT_MAX)
        return; // the vertex count could not cover it
    if (larger >= getNumberOfVertices()) {
        firstEdge.resize(larger + 1, -1);
        incidentEdge.resize(larger + 1, -1);
    }
    int h;
    if (!freeEdge.empty()) {
        h = freeEdge.back();
        freeEdge.pop_back();
    } else {
        h = static_cast<int>(edge.size());
        edge.resize(edge.size() + 4);
    }
    IFS_Edge* e = record(h);
    e->vertex0 = a;
    e->vertex1 = b;
    e->number = data;
    e->next = -1;
    if (incidentEdge[a] < 0)
        incidentEdge[a] = h;
    if (incidentEdge[b] < 0)
        incidentEdge[b] = h;
    const int head = firstEdge[a];
    if (head < 0 || b < record(head)->vertex1) {
        e->next = head;
        firstEdge[a] = h;
        return;
    }
    int at = head; // the last record whose vertex1 is not greater than b
    while (record(at)->next >= 0 && record(record(at)->next)->vertex1 <= b)
        at = record(at)->next;
    e->next = record(at)->next;
    record(at)->next = h;
}

void IFS_Graph::deleteEdge(int a, int b) {
    const int n = getNumberOfVertices();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return;
    if (!oriented && b < a)
        std::swap(a, b);
    int previous = -1;
    for (int h = firstEdge[a]; h >= 0; previous = h, h = record(h)->next) {
        if (record(h)->vertex1 != b)
            continue;
        if (previous < 0)
            firstEdge[a] = record(h)->next;
        else
            record(previous)->next = record(h)->next;
        if (incidentEdge[a] == h)
            incidentEdge[a] = firstEdge[a];
        if (incidentEdge[b] == h)
            incidentEdge[b] = firstEdge[b];
        freeEdge.push_back(h);
        return;
    }
}

void IFS_Graph::numberEdges() {
    if (frozen)
        return;
    const int n = getNumberOfVertices();
    int number = 0;
    for (int v = 0; v < n; ++v)
        for (int h = firstEdge[v]; h >= 0; h = record(h)->next)
            record(h)->number = number++;
    frozen = true;
}

void IFS_Graph::getVertexDegrees(std::vector<int>& out) const {
    const int n = getNumberOfVertices();
    out.assign(n, 0);
    for (int v = 0; v < n; ++v) {
        for (int h = firstEdge[v]; h >= 0; h = record(h)->next) {
            ++out[record(h)->vertex0];
            ++out[record(h)->vertex1];
        }
    }
}

bool IFS_Graph::getEdgeMidpoints(const std::vector<float>& coord, std::vector<float>& out) const {
    const std::size_t n = firstEdge.size();
    // out must hold the vertices' points so that the midpoints land in appended space.
    if (coord.size() < 3 * n || out.size() < 3 * n)
        return false;
    const int records = getNumberOfEdges();
    float* points = nullptr;
    out.resize(out.size() + 3 * static_cast<std::size_t>(records), 0.0f);
    points = out.data() + 3 * n;
    for (std::size_t v = 0; v < n; ++v) {
        for (int h = firstEdge[v]; h >= 0; h = record(h)->next) {
            const IFS_Edge* e = record(h);
            if (e->number < 0 || e->number >= records)
                continue; // an unnumbered graph has no place for its midpoints
            const float* p0 = &coord[3 * static_cast<std::size_t>(e->vertex0)];
            const float* p1 = &coord[3 * static_cast<std::size_t>(e->vertex1)];
            float* m = points + 3 * static_cast<std::size_t>(e->number);
            for (int i = 0; i < 3; ++i)
                m[i] = (p0[i] + p1[i]) * 0.5f;
        }
    }
    return true;
}

void IFS_Graph::addFaceSides(const std::vector<int>& index, bool numbered) {
    if (!oriented && !frozen && edge.empty() && freeEdge.empty()) {
        addFaceSidesInBulk(index, numbered, nullptr, nullptr);
        return;
    }
    const int n = getNumberOfVertices();
    forEachSide(index, [&](int a, int b, int) {
        if (a < n && b < n)
            addEdge(a, b, -1);
    });
    if (numbered)
        numberEdges();
}

// addFaceSidesInBulk on threads, with the same records, handles, lists, incident edges and
// faces per edge. The array is cut after terminators into pieces. The sides are counted
// per smaller vertex on threads, then dealt to the buckets in array order by one thread
// (cheap, and what keeps each bucket in array order), remembering each side's slot. The
// buckets are numbered on threads in ranges of vertices, each range from 0, then shifted
// by the edges of the ranges before it. Walking each bucket in slot order, that is in
// array order, gives every slot its place among the faces of its edge and tells the first
// side of each edge. A walk of the pieces on threads then drops each side's face into its
// place and counts the first sides per piece; a second one gives them their records,
// handles counted on from the pieces before.
int IFS_Graph::addFaceSidesOnThreads(const std::vector<int>& index, bool numbered,
                                     std::vector<int>* edgeFaceStart, std::vector<int>* edgeFace,
                                     int threads) {
    const int n = getNumberOfVertices();
    const int* data = index.data();
    int end = usableLength(index);
    while (end > 0 && data[end - 1] >= 0)
        --end; // entries after the last terminator belong to no face
    const std::size_t nPieces = static_cast<std::size_t>(threads) * 8;
    std::vector<int> cut(nPieces + 1, end);
    cut[0] = 0;
    for (std::size_t k = 1; k < nPieces; ++k) {
        int p = std::max(cut[k - 1], static_cast<int>(std::int64_t{end} * k / nPieces));
        while (p < end && p > 0 && data[p - 1] >= 0)
            ++p; // a piece starts at a face
        cut[k] = p;
    }
    // Calls visit(a, b, face) for the sides of piece k that join two vertices of the graph,
    // faces counted from 0 in the piece; returns the piece's faces.
    const auto walk = [&](std::size_t k, auto&& visit) {
        int face = 0;
        for (int i = cut[k]; i < cut[k + 1]; ++i, ++face) {
            const int first = data[i];
            if (first < 0)
                continue;
            int a = first;
            for (int b = data[++i];; b = data[++i]) {
                const int c = b >= 0 ? b : first;
                const int lo = smaller(a, c);
                const int hi = larger(a, c);
                if (lo != hi && hi < n)
                    visit(lo, hi, face);
                if (b < 0)
                    break;
                a = b;
            }
        }
        return face;
    };

    std::vector<int> bucket(static_cast<std::size_t>(n) + 2, 0);
    std::vector<int> pieceFace(nPieces + 1, 0);
    std::vector<int> pieceSide(nPieces + 1, 0);
    int* counts = bucket.data();
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        int sides = 0;
        pieceFace[k + 1] = walk(k, [&](int lo, int, int) {
            std::atomic_ref<int>(counts[lo + 2]).fetch_add(1, std::memory_order_relaxed);
            ++sides;
        });
        pieceSide[k + 1] = sides;
    });
    for (std::size_t k = 0; k < nPieces; ++k) {
        pieceFace[k + 1] += pieceFace[k];
        pieceSide[k + 1] += pieceSide[k];
    }
    for (int v = 0; v <= n; ++v)
        bucket[v + 1] += bucket[v];
    const int nSides = bucket[n + 1];
    const int nFaces = pieceFace[nPieces];
    const std::size_t sideBytes = static_cast<std::size_t>(nSides) * sizeof(int);
    const auto fresh = [&]() {
        auto array = std::make_unique_for_overwrite<int[]>(nSides);
        IFS_Threads::touchFresh(array.get(), sideBytes, threads);
        return array;
    };
    const std::unique_ptr<int[]> entries = fresh(); // larger vertex, then edge number
    const std::unique_ptr<int[]> slots = fresh();   // per side in array order: its entry
    const std::unique_ptr<int[]> places = fresh();  // per entry: its face's place, ~ if first
    int* sideHi = entries.get();
    int* slotOf = slots.get();
    int* placeOf = places.get();
    // Every side takes an entry of its smaller vertex's bucket on the threads, in any
    // order; each bucket is then put back in side order, as one walk along the array
    // fills it. placeOf holds the entries' side numbers until the numbering needs it.
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        int side = pieceSide[k];
        walk(k, [&](int lo, int hi, int) {
            const int j = std::atomic_ref<int>(bucket[lo + 1]).fetch_add(1, std::memory_order_relaxed);
            sideHi[j] = hi;
            placeOf[j] = side++;
        });
    });
    IFS_Threads::run(nPieces, threads, [&](std::size_t r) {
        const int first = static_cast<int>(std::int64_t{n} * static_cast<std::int64_t>(r) / nPieces);
        const int last = static_cast<int>(std::int64_t{n} * static_cast<std::int64_t>(r + 1) / nPieces);
        std::vector<std::pair<int, int>> scratch; // (side, larger vertex) of a long bucket
        for (int v = first; v < last; ++v) {
            const int begin = bucket[v];
            const int end = bucket[v + 1];
            if (end - begin > 32) {
                scratch.clear();
                for (int j = begin; j < end; ++j)
                    scratch.emplace_back(placeOf[j], sideHi[j]);
                std::sort(scratch.begin(), scratch.end());
                for (int j = begin; j < end; ++j)
                    std::tie(placeOf[j], sideHi[j]) = scratch[j - begin];
            } else {
                for (int j = begin + 1; j < end; ++j) { // insertion by side number
                    const int side = placeOf[j];
                    const int hi = sideHi[j];
                    int i = j;
                    for (; i > begin && placeOf[i - 1] > side; --i) {
                        placeOf[i] = placeOf[i - 1];
                        sideHi[i] = sideHi[i - 1];
                    }
                    placeOf[i] = side;
                    sideHi[i] = hi;
                }
            }
            for (int j = begin; j < end; ++j)
                slotOf[placeOf[j]] = j;
        }
    });

    // Ranges of vertices numbered on their own, then shifted.
    const std::size_t nRanges = nPieces;
    std::vector<std::vector<int>> rangePlace(nRanges);
    std::vector<int> rangeBase(nRanges + 1, 0);
    const auto vertexAt = [&](std::size_t r) {
        return static_cast<int>(std::int64_t{n} * static_cast<std::int64_t>(r) / nRanges);
    };
    IFS_Threads::run(nRanges, threads, [&](std::size_t r) {
        numberBucketEdges(sideHi, bucket.data(), vertexAt(r), vertexAt(r + 1), rangePlace[r],
                          firstEdge.data());
        rangeBase[r + 1] = static_cast<int>(rangePlace[r].size());
    });
    for (std::size_t r = 0; r < nRanges; ++r)
        rangeBase[r + 1] += rangeBase[r];
    const int nEdges = rangeBase[nRanges];
    std::vector<int> localPlace;
    std::vector<int>& place = edgeFaceStart ? *edgeFaceStart : localPlace;
    place.clear();
    IFS_Threads::resizeFresh(place, static_cast<std::size_t>(nEdges) + 1, threads);
    IFS_Threads::run(nRanges, threads, [&](std::size_t r) {
        const int base = rangeBase[r];
        std::copy(rangePlace[r].begin(), rangePlace[r].end(), place.begin() + base);
        std::vector<int>().swap(rangePlace[r]);
        for (int v = vertexAt(r); v < vertexAt(r + 1); ++v) {
            firstEdge[v] += base;
            for (int j = bucket[v]; j < bucket[v + 1]; ++j) {
                const int k = sideHi[j] + base;
                sideHi[j] = k;
                const int at = place[k];
                placeOf[j] = at; // complemented for the first side of the edge
                place[k] = (at < 0 ? ~at : at) + 1;
            }
        }
    });
    // place[k] is the end of edge k's run: shift to the starts, the total last.
    std::copy_backward(place.begin(), place.begin() + nEdges, place.begin() + nEdges + 1);
    place[0] = 0;
    place[nEdges] = nSides;

    assert(nEdges <= INT_MAX / 4); // handles are ints
    edge.clear();
    IFS_Threads::resizeFresh(edge, 4 * static_cast<std::size_t>(nEdges), threads);
    int* faces = edgeFace ? (edgeFace->clear(),
                             IFS_Threads::resizeFresh(*edgeFace, nSides, threads), edgeFace->data())
                          : nullptr;
    std::vector<int> pieceFirst(nPieces + 1, 0);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        int side = pieceSide[k];
        const int face0 = pieceFace[k];
        int firsts = 0;
        walk(k, [&](int, int, int face) {
            int at = placeOf[slotOf[side++]];
            if (at < 0) {
                at = ~at;
                ++firsts;
            }
            if (faces)
                faces[at] = face0 + face;
        });
        pieceFirst[k + 1] = firsts;
    });
    for (std::size_t k = 0; k < nPieces; ++k)
        pieceFirst[k + 1] += pieceFirst[k];
    int* records = edge.data();
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        int side = pieceSide[k];
        int h = 4 * pieceFirst[k];
        walk(k, [&](int lo, int hi, int) {
            const int j = slotOf[side++];
            if (placeOf[j] >= 0)
                return;
            int* r = records + h;
            r[0] = lo;
            r[1] = hi;
            r[2] = sideHi[j];
            r[3] = -1;
            h += 4;
        });
    });
    // A vertex's incident edge is its record of the smallest handle: the least of those
    // the threads offer.
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nEdges), threads,
                              [&](std::size_t first, std::size_t last) {
        for (int h = 4 * static_cast<int>(first); h < 4 * static_cast<int>(last); h += 4) {
            for (int end = 0; end < 2; ++end) {
                std::atomic_ref<int> incident(incidentEdge[records[h + end]]);
                int held = incident.load(std::memory_order_relaxed);
                while ((held < 0 || h < held) &&
                       !incident.compare_exchange_weak(held, h, std::memory_order_relaxed)) {
                }
            }
        }
    });
    linkLists(nEdges, sideHi, numbered, threads);
    return nFaces;
}

// One by one, addEdge would give each new edge the next handle in order of first
// appearance and keep every list sorted by larger vertex, which costs the square of a
// vertex's degree. Here the sides are bucketed by smaller vertex in array order (counting
// sort) and each bucket is sorted stably by larger vertex, so runs of equal larger
// vertices are the edges, numbered in (smaller, larger) order, and every entry learns its
// edge number and its place among the faces of that edge. A second walk over the array in
// side order then meets every edge first at its first appearance: that gives the handles
// and incident edges in creation order, and drops every side's face into its place.
int IFS_Graph::addFaceSidesInBulk(const std::vector<int>& index, bool numbered,
                                  std::vector<int>* edgeFaceStart, std::vector<int>* edgeFace) {
    assert(!edgeFaceStart || numbered);
    const int threads = IFS_Threads::forBytes(index.size() * sizeof(int));
    if (threads > 1)
        return addFaceSidesOnThreads(index, numbered, edgeFaceStart, edgeFace, threads);
    const int n = getNumberOfVertices();
    // bucket[lo + 2] counts the sides of smaller vertex lo; after the prefix sums and the
    // fill below, bucket[v] is the first entry of vertex v's bucket.
    std::vector<int> bucket(static_cast<std::size_t>(n) + 2, 0);
    forEachSide(index, [&](int a, int b, int) {
        const int lo = smaller(a, b);
        const int hi = larger(a, b);
        if (lo != hi && hi < n)
            ++bucket[lo + 2];
    });
    for (int v = 0; v <= n; ++v)
        bucket[v + 1] += bucket[v];
    const int nSides = bucket[n + 1];
    // Per entry: the larger vertex, then once its bucket is sorted the edge number; then
    // per edge number the handle. Every slot is written before it is read.
    const std::unique_ptr<int[]> entries = std::make_unique_for_overwrite<int[]>(nSides);
    int* sideHi = entries.get();
    forEachSide(index, [&](int a, int b, int) {
        const int lo = smaller(a, b);
        const int hi = larger(a, b);
        if (lo != hi && hi < n)
            sideHi[bucket[lo + 1]++] = hi;
    });
    assert(bucket[n] == nSides);

    // Number the edges bucket by bucket. place[k] holds the first place of edge k's run,
    // complemented (negative) until the walk below first meets the edge; firstEdge[v]
    // holds the first edge number of v until the lists are linked.
    std::vector<int> localPlace;
    std::vector<int>& place = edgeFaceStart ? *edgeFaceStart : localPlace;
    place.clear();
    place.reserve(static_cast<std::size_t>(nSides) + 1); // edges never outnumber sides
    numberBucketEdges(sideHi, bucket.data(), 0, n, place, firstEdge.data());
    const int nEdges = static_cast<int>(place.size());
    place.push_back(nSides);

    assert(nEdges <= INT_MAX / 4); // handles are ints
    edge.resize(4 * static_cast<std::size_t>(nEdges));
    int nFaces = 0;
    if (edgeFace) {
        edgeFace->resize(nSides);
        nFaces = placeSides<true>(index, n, bucket.data(), sideHi, place.data(), edge.data(),
                                  incidentEdge.data(), edgeFace->data());
    } else {
        nFaces = placeSides<false>(index, n, bucket.data(), sideHi, place.data(), edge.data(),
                                   incidentEdge.data(), nullptr);
    }
    std::copy_backward(place.begin(), place.begin() + nEdges, place.begin() + nEdges + 1);
    place[0] = 0; // place[k] is the first place of edge k again, place[nEdges] the total

    linkLists(nEdges, sideHi, numbered); // the entries are spent
    return nFaces;
}

// Links the lists in edge number order through the handle of every number, kept in
// `handle` (room for nEdges entries), and freezes a numbered graph.
void IFS_Graph::linkLists(int nEdges, int* handle, bool numbered, int threads) {
    const int n = getNumberOfVertices();
    // Each record and each vertex is written once, so ranges of them go to the threads.
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nEdges), threads,
                              [&](std::size_t first, std::size_t last) {
        for (int h = 4 * static_cast<int>(first); h < 4 * static_cast<int>(last); h += 4)
            handle[edge[h + 2]] = h;
    });
    // firstEdge[v + 1] is read before vertex v + 1 rewrites it: the heads are gathered
    // first, then written.
    std::vector<int> head(static_cast<std::size_t>(n));
    IFS_SharedSets::forRanges(static_cast<std::size_t>(n), threads,
                              [&](std::size_t first, std::size_t last) {
        for (int v = static_cast<int>(first); v < static_cast<int>(last); ++v) {
            const int begin = firstEdge[v];
            const int end = v + 1 < n ? firstEdge[v + 1] : nEdges;
            head[v] = begin < end ? handle[begin] : -1;
            for (int k = begin; k < end; ++k) {
                IFS_Edge* r = record(handle[k]);
                r->next = k + 1 < end ? handle[k + 1] : -1;
                if (!numbered)
                    r->number = -1;
            }
        }
    });
    std::copy(head.begin(), head.end(), firstEdge.begin());
    if (numbered)
        frozen = true;
}
