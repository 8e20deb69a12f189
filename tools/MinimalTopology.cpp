// MinimalTopology: counting sort of the face sides by smaller vertex, one sort per
// vertex bucket, and two union-find passes (corner fans, components).
#include "tools/MinimalTopology.h"

#include <algorithm>
#include <cstdint>

namespace {

// Union-find by size with path halving.
struct DisjointSets {
    std::vector<int> parent, size;
    explicit DisjointSets(int n) : parent(n), size(n, 1) {
        for (int i = 0; i < n; ++i)
            parent[i] = i;
    }
    int find(int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        if (size[a] < size[b])
            std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
    }
};

// One side of a face, filed under its smaller vertex.
struct Side {
    int hi; // larger vertex
    int face;
    int cornerLo; // corner of the smaller vertex, times 2, plus 1 when the face runs lo -> hi
    int cornerHi; // corner of the larger vertex
};

bool sideBefore(const Side& a, const Side& b) {
    if (a.hi != b.hi)
        return a.hi < b.hi;
    return a.cornerLo < b.cornerLo; // corners grow with the face: face order is kept
}

} // namespace

void buildMinimalTopology(const std::vector<int>& coordIndex, int minVertices, MinimalTopology& t) {
    const int n = static_cast<int>(coordIndex.size());
    int nV = minVertices;
    for (const int v : coordIndex)
        nV = std::max(nV, v + 1);
    t.nVertices = nV;

    // Face table and corner -> vertex map.
    t.faceStart.clear();
    t.faceStart.push_back(0);
    std::vector<int> cornerVertex;
    cornerVertex.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (coordIndex[i] < 0)
            t.faceStart.push_back(i + 1);
        else
            cornerVertex.push_back(coordIndex[i]);
    }
    if (n > 0 && coordIndex[n - 1] >= 0)
        t.faceStart.push_back(n + 1);
    t.nFaces = static_cast<int>(t.faceStart.size()) - 1;

    // Sides bucketed by smaller vertex, in face order within each bucket.
    std::vector<int> bucket(nV + 1, 0);
    auto forEachSide = [&](auto&& visit) {
        int corner = 0;
        for (int f = 0; f < t.nFaces; ++f) {
            const int begin = t.faceStart[f];
            const int size = t.faceStart[f + 1] - begin - 1;
            for (int p = 0; p < size; ++p) {
                const int q = p + 1 == size ? 0 : p + 1;
                visit(f, coordIndex[begin + p], coordIndex[begin + q], corner + p, corner + q);
            }
            corner += size;
        }
    };
    forEachSide([&](int, int a, int b, int, int) {
        if (a != b)
            ++bucket[std::min(a, b) + 1];
    });
    for (int v = 0; v < nV; ++v)
        bucket[v + 1] += bucket[v];
    std::vector<Side> sides(bucket[nV]);
    std::vector<int> fill(bucket.begin(), bucket.end() - 1);
    forEachSide([&](int f, int a, int b, int ca, int cb) {
        if (a == b)
            return;
        if (a < b)
            sides[fill[a]++] = Side{b, f, 2 * ca + 1, cb};
        else
            sides[fill[b]++] = Side{a, f, 2 * cb, ca};
    });
    for (int v = 0; v < nV; ++v) {
        Side* first = sides.data() + bucket[v];
        Side* last = sides.data() + bucket[v + 1];
        if (last - first < 16) { // insertion sort: buckets are small on real meshes
            for (Side* s = first + 1; s < last; ++s) {
                const Side x = *s;
                Side* d = s;
                for (; d > first && sideBefore(x, d[-1]); --d)
                    *d = d[-1];
                *d = x;
            }
        } else {
            std::sort(first, last, sideBefore);
        }
    }

    // Edges: runs of equal (lo, hi); their faces are the sides' faces in order.
    const int nSides = static_cast<int>(sides.size());
    t.edgeFace.resize(nSides);
    t.edgeFaceStart.clear();
    t.edgeFaceStart.reserve(nSides / 2 + 2);
    t.edgeVertex.clear();
    t.edgeVertex.reserve(nSides + 2);
    std::fill(std::begin(t.edgeClass), std::end(t.edgeClass), 0);
    DisjointSets fans(static_cast<int>(cornerVertex.size()));
    for (int v = 0; v < nV; ++v) {
        for (int s = bucket[v]; s < bucket[v + 1];) {
            int e = s;
            while (e < bucket[v + 1] && sides[e].hi == sides[s].hi) {
                t.edgeFace[e] = sides[e].face;
                ++e;
            }
            t.edgeFaceStart.push_back(s);
            t.edgeVertex.push_back(v);
            t.edgeVertex.push_back(sides[s].hi);
            const int count = e - s;
            ++t.edgeClass[std::min(count, 3)];
            // A regular edge run in opposite directions by two faces joins their fans.
            if (count == 2 && sides[s].face != sides[s + 1].face &&
                ((sides[s].cornerLo ^ sides[s + 1].cornerLo) & 1)) {
                fans.join(sides[s].cornerLo >> 1, sides[s + 1].cornerLo >> 1);
                fans.join(sides[s].cornerHi, sides[s + 1].cornerHi);
            }
            s = e;
        }
    }
    t.edgeFaceStart.push_back(nSides);
    t.nEdges = static_cast<int>(t.edgeFaceStart.size()) - 1;

    // Vertex classes by the number of fans.
    std::vector<int> fanCount(nV, 0);
    const int nCorners = static_cast<int>(cornerVertex.size());
    for (int c = 0; c < nCorners; ++c) {
        if (fans.find(c) == c)
            ++fanCount[cornerVertex[c]];
    }
    std::fill(std::begin(t.vertexClass), std::end(t.vertexClass), 0);
    for (int v = 0; v < nV; ++v)
        ++t.vertexClass[std::min(fanCount[v], 2)];

    // Components: faces join their vertices; faced components first, by first face.
    DisjointSets parts(nV);
    for (int f = 0, corner = 0; f < t.nFaces; ++f) {
        const int size = t.faceStart[f + 1] - t.faceStart[f] - 1;
        for (int j = 1; j < size; ++j)
            parts.join(cornerVertex[corner], cornerVertex[corner + j]);
        corner += size;
    }
    std::vector<int> number(nV, -1);
    std::vector<int> faceComponent(t.nFaces, -1);
    int k = 0;
    for (int f = 0, corner = 0; f < t.nFaces; ++f) {
        const int size = t.faceStart[f + 1] - t.faceStart[f] - 1;
        if (size > 0) {
            const int root = parts.find(cornerVertex[corner]);
            if (number[root] < 0)
                number[root] = k++;
            faceComponent[f] = number[root];
        }
        corner += size;
    }
    std::vector<int> vertexComponent(nV);
    for (int v = 0; v < nV; ++v) {
        const int root = parts.find(v);
        if (number[root] < 0)
            number[root] = k++; // a vertex that no face uses
        vertexComponent[v] = number[root];
    }
    t.nComponents = k;
    auto group = [k](const std::vector<int>& of, std::vector<int>& start, std::vector<int>& items) {
        start.assign(k + 1, 0);
        for (const int c : of)
            if (c >= 0)
                ++start[c + 1];
        for (int i = 0; i < k; ++i)
            start[i + 1] += start[i];
        items.resize(start[k]);
        std::vector<int> next(start.begin(), start.end() - 1);
        const int m = static_cast<int>(of.size());
        for (int i = 0; i < m; ++i)
            if (of[i] >= 0)
                items[next[of[i]]++] = i;
    };
    group(vertexComponent, t.componentVertexStart, t.componentVertex);
    group(faceComponent, t.componentFaceStart, t.componentFace);
}
