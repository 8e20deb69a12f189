// IFS_Graph: construction, the sorted edge lists, edge insertion and deletion,
// numbering, and the bulk insertion of face sides.
#include "ifs/topology/IFS_Graph.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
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
// of n corners, the sides (corner p, corner (p + 1) mod n), p = 0 .. n-1.
template <typename Visit> void forEachSide(const std::vector<int>& index, Visit&& visit) {
    const int n = usableLength(index);
    const int* data = index.data();
    int start = 0;
    int face = 0;
    for (int i = 0; i < n; ++i) {
        if (data[i] >= 0)
            continue;
        for (int p = start; p < i; ++p)
            visit(data[p], data[p + 1 < i ? p + 1 : start], face);
        start = i + 1;
        ++face;
    }
}

// Calls visit(a, b, position) for every side as forEachSide does, with the array
// position of the side's first corner, which names the side.
template <typename Visit> void forEachSideAt(const std::vector<int>& index, Visit&& visit) {
    const int n = usableLength(index);
    const int* data = index.data();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (data[i] >= 0)
            continue;
        for (int p = start; p < i; ++p)
            visit(data[p], data[p + 1 < i ? p + 1 : start], p);
        start = i + 1;
    }
}

// Bits set in w. std::popcount becomes a library call on targets without a popcount
// instruction in their baseline, which costs more than this in the rank loops below.
inline int bitCount(std::uint64_t w) {
    w = w - ((w >> 1) & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((w * 0x0101010101010101u) >> 56);
}

// A set of array positions answering in constant time how many members lie below a
// position: one bit per position and a running count per 64-bit word.
class PositionRanks {
public:
    explicit PositionRanks(int length) : bits((static_cast<std::size_t>(length) + 63) / 64, 0) {}
    void set(int i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
    void finish() { // call once every member is set
        below.resize(bits.size());
        int count = 0;
        for (std::size_t w = 0; w < bits.size(); ++w) {
            below[w] = count;
            count += bitCount(bits[w]);
        }
    }
    int rank(int i) const {
        const std::uint64_t lower = bits[i >> 6] & ((std::uint64_t{1} << (i & 63)) - 1);
        return below[i >> 6] + bitCount(lower);
    }

private:
    std::vector<std::uint64_t> bits;
    std::vector<int> below; // members in the words before each word
};

// Scratch of the large-bucket sort, allocated once per build and grown as needed.
struct SortScratch {
    std::vector<int> hi;
    std::vector<int> position;
    std::vector<int> count;
};

// Stable sort of one bucket's entries by larger vertex, carrying their positions along.
// Buckets are a vertex's sides: short ones are sorted by insertion, the long ones around
// a vertex of high degree by a least-significant-digit radix sort on the larger vertex,
// linear in the bucket.
void sortBucket(int* hi, int* position, int count, SortScratch& scratch) {
    if (count <= 64) {
        for (int i = 1; i < count; ++i) {
            const int h = hi[i];
            const int p = position[i];
            int j = i;
            for (; j > 0 && hi[j - 1] > h; --j) {
                hi[j] = hi[j - 1];
                position[j] = position[j - 1];
            }
            hi[j] = h;
            position[j] = p;
        }
        return;
    }
    constexpr int kBits = 11;
    constexpr int kDigits = 1 << kBits;
    const int largest = *std::max_element(hi, hi + count);
    scratch.hi.resize(count);
    scratch.position.resize(count);
    int* fromHi = hi;
    int* fromPosition = position;
    int* toHi = scratch.hi.data();
    int* toPosition = scratch.position.data();
    for (int shift = 0; shift < 31 && (largest >> shift) > 0; shift += kBits) {
        scratch.count.assign(kDigits + 1, 0);
        int* slot = scratch.count.data();
        for (int i = 0; i < count; ++i)
            ++slot[((fromHi[i] >> shift) & (kDigits - 1)) + 1];
        for (int d = 0; d < kDigits; ++d)
            slot[d + 1] += slot[d];
        for (int i = 0; i < count; ++i) {
            const int at = slot[(fromHi[i] >> shift) & (kDigits - 1)]++;
            toHi[at] = fromHi[i];
            toPosition[at] = fromPosition[i];
        }
        std::swap(fromHi, toHi);
        std::swap(fromPosition, toPosition);
    }
    if (fromHi != hi) { // an odd number of passes left the result in the scratch
        std::copy(fromHi, fromHi + count, hi);
        std::copy(fromPosition, fromPosition + count, position);
    }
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
    const int largest = *std::max_element(index.begin(), index.end());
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

// One by one, addEdge would give each new edge the next handle in order of first
// appearance and keep every list sorted by larger vertex, which costs the square of a
// vertex's degree. Here the sides, each named by the array position of its first corner,
// are bucketed by smaller vertex (counting sort), each bucket is sorted stably by larger
// vertex and deduplicated, so edge numbers come out in (smaller, larger) order and every
// edge's first entry is its first appearance. Handles are then the ranks of those first
// positions, and face numbers the ranks of the terminators, both read off bit sets.
void IFS_Graph::addFaceSidesInBulk(const std::vector<int>& index, bool numbered,
                                   std::vector<int>* edgeFaceStart, std::vector<int>* edgeFace) {
    assert(!edgeFaceStart || numbered);
    const int n = getNumberOfVertices();
    const int length = usableLength(index);
    // bucket[lo + 2] counts the sides of smaller vertex lo; after the prefix sums and the
    // fill below, bucket[v] is the first entry of vertex v's bucket.
    std::vector<int> bucket(static_cast<std::size_t>(n) + 2, 0);
    forEachSide(index, [&](int a, int b, int) {
        if (a != b && a < n && b < n)
            ++bucket[std::min(a, b) + 2];
    });
    for (int v = 0; v <= n; ++v)
        bucket[v + 1] += bucket[v];
    const int nSides = bucket[n + 1];
    std::vector<int> sideHi(nSides);
    std::vector<int> sidePos(nSides); // becomes the faces of the entries
    forEachSideAt(index, [&](int a, int b, int position) {
        if (a == b || a >= n || b >= n)
            return;
        const int slot = bucket[std::min(a, b) + 1]++;
        sideHi[slot] = std::max(a, b);
        sidePos[slot] = position;
    });
    assert(bucket[n] == nSides);

    // Sort every bucket and count the distinct edges, so that the per-edge arrays are
    // allocated once at their final size.
    SortScratch scratch;
    int nEdges = 0;
    for (int v = 0; v < n; ++v) {
        const int first = bucket[v];
        const int count = bucket[v + 1] - first;
        sortBucket(sideHi.data() + first, sidePos.data() + first, count, scratch);
        for (int i = first; i < first + count; ++i)
            nEdges += i == first || sideHi[i] != sideHi[i - 1];
    }
    // Deduplicate: the larger vertices of the distinct edges are compacted in place to the
    // front of sideHi (edge k never lies after its first entry), bucket[v] becomes the
    // first edge number of vertex v, and an edge's faces are its run of entries. The
    // first positions are marked for the handle ranks.
    if (edgeFaceStart)
        edgeFaceStart->resize(static_cast<std::size_t>(nEdges) + 1);
    PositionRanks firstSides(length);
    std::vector<int> handle(nEdges);
    int k = 0;
    int entry = 0;
    for (int v = 0; v < n; ++v) {
        const int end = bucket[v + 1];
        bucket[v] = k;
        for (int i = entry; i < end; ++i) {
            if (i > entry && sideHi[i] == sideHi[i - 1])
                continue;
            if (edgeFaceStart)
                (*edgeFaceStart)[k] = i;
            firstSides.set(sidePos[i]);
            handle[k] = sidePos[i];
            sideHi[k++] = sideHi[i];
        }
        entry = end;
    }
    assert(k == nEdges);
    bucket[n] = nEdges;
    firstSides.finish();
    if (edgeFaceStart) {
        (*edgeFaceStart)[nEdges] = nSides;
        PositionRanks terminators(length);
        for (int i = 0; i < length; ++i)
            if (index[i] < 0)
                terminators.set(i);
        terminators.finish();
        for (int& position : sidePos)
            position = terminators.rank(position); // terminators before it: its face
        edgeFace->swap(sidePos);
    }

    // The edge created first touching a vertex has the smallest handle among its edges.
    assert(nEdges <= INT_MAX / 4); // handles are ints
    edge.resize(4 * static_cast<std::size_t>(nEdges));
    for (int e = 0; e < nEdges; ++e)
        handle[e] = 4 * firstSides.rank(handle[e]);
    for (int v = 0; v < n; ++v) {
        const int first = bucket[v];
        const int last = bucket[v + 1];
        firstEdge[v] = first < last ? handle[first] : -1;
        for (int e = first; e < last; ++e) {
            const int h = handle[e];
            IFS_Edge* r = record(h);
            r->vertex0 = v;
            r->vertex1 = sideHi[e];
            r->number = numbered ? e : -1;
            r->next = e + 1 < last ? handle[e + 1] : -1;
            if (incidentEdge[v] < 0 || h < incidentEdge[v])
                incidentEdge[v] = h;
            if (incidentEdge[sideHi[e]] < 0 || h < incidentEdge[sideHi[e]])
                incidentEdge[sideHi[e]] = h;
        }
    }
    if (numbered)
        frozen = true;
}
