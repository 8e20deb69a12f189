// MinimalTopology: a counting sort of the face sides by smaller vertex, a sort inside
// each vertex's bucket, and two union-find passes (corner fans, components). Memory is
// kept to a few ints per corner, since first-touch page faults dominate at this size.
#include "tools/MinimalTopology.h"

#include <algorithm>

namespace {

// Union-find with path halving; the root with the larger number wins a union, which
// keeps the trees shallow enough without a size array.
int findRoot(std::vector<int>& parent, int x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

void join(std::vector<int>& parent, int a, int b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[std::min(a, b)] = std::max(a, b);
}

// Sorts one bucket of (larger vertex, face) pairs held in two parallel arrays by larger
// vertex, keeping the face order of equal ones (the bucket was filled in face order).
// Small buckets take an insertion sort; large ones a radix sort on 11-bit digits of the
// vertex number, so a vertex of very high degree costs linear time in its sides.
void sortBucket(int* hi, int* face, int n, int vertexBits, std::vector<int>& scratch) {
    if (n < 64) {
        for (int i = 1; i < n; ++i) {
            const int h = hi[i], f = face[i];
            int j = i;
            for (; j > 0 && hi[j - 1] > h; --j) {
                hi[j] = hi[j - 1];
                face[j] = face[j - 1];
            }
            hi[j] = h;
            face[j] = f;
        }
        return;
    }
    scratch.resize(2 * static_cast<std::size_t>(n));
    int* srcHi = hi;
    int* srcFace = face;
    int* dstHi = scratch.data();
    int* dstFace = scratch.data() + n;
    for (int shift = 0; shift < vertexBits; shift += 11) {
        int count[2049] = {};
        for (int i = 0; i < n; ++i)
            ++count[((srcHi[i] >> shift) & 2047) + 1];
        for (int d = 0; d < 2048; ++d)
            count[d + 1] += count[d];
        for (int i = 0; i < n; ++i) {
            const int to = count[(srcHi[i] >> shift) & 2047]++;
            dstHi[to] = srcHi[i];
            dstFace[to] = srcFace[i];
        }
        std::swap(srcHi, dstHi);
        std::swap(srcFace, dstFace);
    }
    if (srcHi != hi) { // an odd number of passes left the result in the scratch space
        std::copy(srcHi, srcHi + n, hi);
        std::copy(srcFace, srcFace + n, face);
    }
}

// Position in coordIndex of the side a -> b or b -> a of face f: the position of the
// side's first corner, plus n when the side runs b -> a. -1 when there is none.
long findSide(const std::vector<int>& index, int begin, int size, int a, int b) {
    for (int p = 0; p < size; ++p) {
        const int x = index[begin + p], y = index[begin + (p + 1 == size ? 0 : p + 1)];
        if (x == a && y == b)
            return begin + p;
        if (x == b && y == a)
            return begin + p + static_cast<long>(index.size());
    }
    return -1;
}

} // namespace

void buildMinimalTopology(const std::vector<int>& coordIndex, int minVertices, MinimalTopology& t) {
    const int n = static_cast<int>(coordIndex.size());
    int nV = minVertices;
    for (const int v : coordIndex)
        nV = std::max(nV, v + 1);
    t.nVertices = nV;

    // Face table.
    t.faceStart.clear();
    t.faceStart.reserve(n / 3 + 2);
    t.faceStart.push_back(0);
    for (int i = 0; i < n; ++i) {
        if (coordIndex[i] < 0)
            t.faceStart.push_back(i + 1);
    }
    if (n > 0 && coordIndex[n - 1] >= 0)
        t.faceStart.push_back(n + 1);
    t.nFaces = static_cast<int>(t.faceStart.size()) - 1;
    auto forEachSide = [&](auto&& visit) {
        for (int f = 0; f < t.nFaces; ++f) {
            const int begin = t.faceStart[f];
            const int size = t.faceStart[f + 1] - begin - 1;
            for (int p = 0; p < size; ++p)
                visit(f, coordIndex[begin + p], coordIndex[begin + (p + 1 == size ? 0 : p + 1)]);
        }
    };

    // Sides bucketed by smaller vertex (face order within a bucket), then sorted by
    // larger vertex: runs of equal pairs are the edges, their faces the edge's faces.
    std::vector<int> start(nV + 1, 0);
    forEachSide([&](int, int a, int b) {
        if (a != b)
            ++start[std::min(a, b) + 1];
    });
    for (int v = 0; v < nV; ++v)
        start[v + 1] += start[v];
    const int nSides = start[nV];
    std::vector<int> sideHi(nSides);
    t.edgeFace.resize(nSides);
    forEachSide([&](int f, int a, int b) {
        if (a == b)
            return;
        const int s = start[std::min(a, b)]++;
        sideHi[s] = std::max(a, b);
        t.edgeFace[s] = f;
    });
    for (int v = nV; v > 0; --v) // the fill moved every start to the next bucket's
        start[v] = start[v - 1];
    start[0] = 0;
    int vertexBits = 1;
    while (vertexBits < 31 && (1 << vertexBits) < nV)
        ++vertexBits;
    std::vector<int> scratch;
    for (int v = 0; v < nV; ++v)
        sortBucket(&sideHi[start[v]], &t.edgeFace[start[v]], start[v + 1] - start[v], vertexBits,
                   scratch);

    // Number the edges, class them, and join the corner fans across regular edges whose
    // two faces run them in opposite directions. Fans are sets of coordIndex positions.
    t.vertexEdgeStart.assign(nV + 1, 0);
    t.edgeVertex1.clear();
    t.edgeVertex1.reserve(nSides / 2 + 1);
    t.edgeFaceStart.clear();
    t.edgeFaceStart.reserve(nSides / 2 + 2);
    std::fill(std::begin(t.edgeClass), std::end(t.edgeClass), 0);
    std::vector<int> fan(n);
    for (int i = 0; i < n; ++i)
        fan[i] = i;
    for (int v = 0; v < nV; ++v) {
        t.vertexEdgeStart[v] = static_cast<int>(t.edgeVertex1.size());
        for (int s = start[v]; s < start[v + 1];) {
            const int hi = sideHi[s];
            int e = s + 1;
            while (e < start[v + 1] && sideHi[e] == hi)
                ++e;
            t.edgeFaceStart.push_back(s);
            t.edgeVertex1.push_back(hi);
            ++t.edgeClass[std::min(e - s, 3)];
            const int f0 = t.edgeFace[s], f1 = t.edgeFace[s + 1];
            if (e - s == 2 && f0 != f1) {
                const int b0 = t.faceStart[f0], b1 = t.faceStart[f1];
                const long p0 = findSide(coordIndex, b0, t.faceStart[f0 + 1] - b0 - 1, v, hi);
                const long p1 = findSide(coordIndex, b1, t.faceStart[f1 + 1] - b1 - 1, v, hi);
                if (p0 >= 0 && p1 >= 0 && (p0 >= n) != (p1 >= n)) {
                    // Position of the side's first corner and of its second, per face.
                    const int q0 = static_cast<int>(p0 % n), q1 = static_cast<int>(p1 % n);
                    const int r0 = q0 + 1 == n || coordIndex[q0 + 1] < 0 ? b0 : q0 + 1;
                    const int r1 = q1 + 1 == n || coordIndex[q1 + 1] < 0 ? b1 : q1 + 1;
                    join(fan, q0, r1); // face 0 runs a -> b where face 1 runs b -> a
                    join(fan, r0, q1);
                }
            }
            s = e;
        }
    }
    t.vertexEdgeStart[nV] = static_cast<int>(t.edgeVertex1.size());
    t.edgeFaceStart.push_back(nSides);
    t.nEdges = static_cast<int>(t.edgeVertex1.size());

    // Vertex classes by the number of fans: a fan is counted at its root position.
    std::vector<int> fanCount(nV, 0);
    for (int i = 0; i < n; ++i) {
        if (coordIndex[i] >= 0 && findRoot(fan, i) == i)
            ++fanCount[coordIndex[i]];
    }
    std::vector<int>().swap(fan);
    std::fill(std::begin(t.vertexClass), std::end(t.vertexClass), 0);
    for (int v = 0; v < nV; ++v)
        ++t.vertexClass[std::min(fanCount[v], 2)];

    // Components: faces join their vertices; components with faces come first, by first
    // face, then every vertex that no face uses.
    std::vector<int>& part = fanCount; // reused: the counts are no longer needed
    for (int v = 0; v < nV; ++v)
        part[v] = v;
    for (int f = 0; f < t.nFaces; ++f) {
        const int begin = t.faceStart[f];
        const int end = t.faceStart[f + 1] - 1;
        for (int i = begin + 1; i < end; ++i)
            join(part, coordIndex[begin], coordIndex[i]);
    }
    std::vector<int> number(nV, -1);
    std::vector<int> faceComponent(t.nFaces, -1);
    int k = 0;
    for (int f = 0; f < t.nFaces; ++f) {
        if (t.faceStart[f + 1] - t.faceStart[f] > 1) {
            int& c = number[findRoot(part, coordIndex[t.faceStart[f]])];
            if (c < 0)
                c = k++;
            faceComponent[f] = c;
        }
    }
    for (int v = 0; v < nV; ++v) {
        int& c = number[findRoot(part, v)];
        if (c < 0)
            c = k++; // a vertex that no face uses
        part[v] = c; // v's root was read before this overwrite, and no later v needs it
    }
    t.nComponents = k;
    auto group = [k](const std::vector<int>& of, std::vector<int>& offsets,
                     std::vector<int>& items) {
        offsets.assign(k + 1, 0);
        for (const int c : of)
            if (c >= 0)
                ++offsets[c + 1];
        for (int i = 0; i < k; ++i)
            offsets[i + 1] += offsets[i];
        items.resize(offsets[k]);
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        const int m = static_cast<int>(of.size());
        for (int i = 0; i < m; ++i)
            if (of[i] >= 0)
                items[next[of[i]]++] = i;
    };
    group(part, t.componentVertexStart, t.componentVertex);
    group(faceComponent, t.componentFaceStart, t.componentFace);
}
