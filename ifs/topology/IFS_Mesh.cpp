// IFS_Mesh: construction and rebuilding, edge and vertex classification, corner fans,
// the edge queries and the marks.
#include "ifs/topology/IFS_Mesh.h"

#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Faces up to this size are searched corner by corner; larger ones get a sorted table of
// their (vertex, position) pairs so that locating a side costs log(size), not size.
constexpr int kSmallFace = 32;

// Positions of v0 (p0) and v1 (p1) at the first side i of the n-corner face `face` that
// runs between them: i holds one end and i + 1 (cyclically) the other. O(n).
bool findSideInFace(const int* face, int n, int v0, int v1, int& p0, int& p1) {
    for (int i = 0; i < n; ++i) {
        const int d = i + 1 < n ? i + 1 : 0;
        if (face[i] == v0 && face[d] == v1) {
            p0 = i;
            p1 = d;
            return true;
        }
        if (face[d] == v0 && face[i] == v1) {
            p0 = d;
            p1 = i;
            return true;
        }
    }
    return false;
}

// Finds where an edge runs through a face, as IFS_Mesh::findEdgeInFace does, in time
// independent of the face's size.
class SideLocator {
public:
    explicit SideLocator(const IFS_Mesh& mesh) : mesh(mesh) {
        const int nF = mesh.getNumberOfFaces();
        int largest = 0; // the largest face size, found by a scan cheap beside the tables
        for (int f = 0; f < nF; ++f)
            largest = std::max(largest, mesh.getFaceStart(f + 1) - mesh.getFaceStart(f) - 1);
        if (largest <= kSmallFace)
            return; // no tables: every face is searched corner by corner
        for (int f = 0; f < nF; ++f) {
            if (mesh.getFaceSize(f) <= kSmallFace)
                continue;
            if (tableStart.empty())
                tableStart.assign(static_cast<std::size_t>(nF) + 1, -1);
            tableStart[f] = static_cast<int>(table.size());
            const int* face = mesh.getFace(f);
            const int n = mesh.getFaceSize(f);
            for (int j = 0; j < n; ++j)
                table.push_back((static_cast<std::int64_t>(face[j]) << 32) | j);
            std::sort(table.end() - n, table.end());
        }
    }

    // True when some face is searched through a table rather than corner by corner.
    bool hasTables() const { return !tableStart.empty(); }

    // Positions of vertex0 (p0) and vertex1 (p1) at the first side i of face f running
    // between them: i holds one end and i + 1 (cyclically) the other.
    bool find(const IFS_Edge* e, int f, int& p0, int& p1) const {
        p0 = p1 = -1;
        const int v0 = e->getVertex(0);
        const int v1 = e->getVertex(1);
        const int* face = mesh.getFace(f);
        const int n = mesh.getFaceSize(f);
        if (tableStart.empty() || tableStart[f] < 0)
            return findSideInFace(face, n, v0, v1, p0, p1);
        const auto first = table.begin() + tableStart[f];
        auto at = std::lower_bound(first, first + n, static_cast<std::int64_t>(v0) << 32);
        int best = n; // smallest side position found so far
        for (; at != first + n && static_cast<int>(*at >> 32) == v0; ++at) {
            const int q = static_cast<int>(*at & 0xffffffff);
            const int after = q + 1 < n ? q + 1 : 0;
            const int before = q > 0 ? q - 1 : n - 1;
            if (face[after] == v1 && q < best) { // side q runs vertex0 -> vertex1
                best = q;
                p0 = q;
                p1 = after;
            }
            if (face[before] == v1 && before < best) { // side `before` runs vertex1 -> vertex0
                best = before;
                p0 = q;
                p1 = before;
            }
        }
        return p0 >= 0;
    }

private:
    const IFS_Mesh& mesh;
    std::vector<int> tableStart;     // per face: start of its run in table, -1 if small
    std::vector<std::int64_t> table; // (vertex << 32 | position), sorted per large face
};

} // namespace

IFS_Mesh::IFS_Mesh(std::vector<int>& index, int minVertices) : IFS_Faces(index, minVertices) {
    if (!index.empty())
        buildGraph();
    resetComponents();
    if (!index.empty())
        buildComponents();
}

IFS_Mesh::~IFS_Mesh() = default;

void IFS_Mesh::build(const std::vector<int>& array, int minVertices) {
    clear();
    setIndex(array, minVertices);
    if (!getIndex().empty()) {
        buildGraph();
        buildComponents();
    }
    if (keepsBuiltIndex)
        copyBuiltIndex();
}

// builtIndex becomes a copy of the bound array, pieces copied on threads for a large one.
void IFS_Mesh::copyBuiltIndex() {
    const std::vector<int>& index = getIndex();
    const std::size_t n = index.size();
    const int threads = IFS_Threads::forBytes(n * sizeof(int));
    if (threads <= 1) {
        builtIndex = index;
    } else {
        if (builtIndex.capacity() < n) {
            builtIndex = std::vector<int>(); // fresh room, made present on the threads
            IFS_Threads::resizeFresh(builtIndex, n, threads);
        } else {
            builtIndex.resize(n); // every entry is overwritten below
        }
        constexpr std::size_t kPiece = 1 << 18;
        IFS_Threads::run((n + kPiece - 1) / kPiece, threads, [&](std::size_t k) {
            const std::size_t begin = k * kPiece;
            std::copy(index.begin() + begin, index.begin() + std::min(n, begin + kPiece),
                      builtIndex.begin() + begin);
        });
    }
    builtIndexValid = true;
}

void IFS_Mesh::keepBuiltIndex() {
    keepsBuiltIndex = true;
    copyBuiltIndex();
}

bool IFS_Mesh::describesIndex() const {
    if (!keepsBuiltIndex || !builtIndexValid)
        return false;
    const std::vector<int>& index = getIndex();
    if (builtIndex.size() != index.size())
        return false;
    const std::size_t n = index.size();
    const int threads = IFS_Threads::forBytes(n * sizeof(int));
    if (threads <= 1)
        return builtIndex == index;
    // Pieces compared on threads; a difference found stops the others at their next piece.
    constexpr std::size_t kPiece = 1 << 18;
    std::atomic<bool> same{true};
    IFS_Threads::run((n + kPiece - 1) / kPiece, threads, [&](std::size_t k) {
        if (!same.load(std::memory_order_relaxed))
            return;
        const std::size_t begin = k * kPiece;
        const std::size_t count = std::min(n, begin + kPiece) - begin;
        if (std::memcmp(builtIndex.data() + begin, index.data() + begin, count * sizeof(int)))
            same.store(false, std::memory_order_relaxed);
    });
    return same.load();
}

void IFS_Mesh::rebuild() {
    build(getIndex());
}

void IFS_Mesh::clear() {
    builtIndexValid = false;
    IFS_Faces::clear();
    graph.reset();
    resetComponents();
}

void IFS_Mesh::release() {
    const bool valid = builtIndexValid;
    clear();
    IFS_Faces::release();
    std::vector<int>().swap(componentVertexStart);
    std::vector<int>().swap(componentVertex);
    std::vector<int>().swap(componentFaceStart);
    std::vector<int>().swap(componentFace);
    builtIndexValid = valid;
}

void IFS_Mesh::resetComponents() {
    nComponents = 0;
    currentComponent = 0;
    edgeCursorPosition = 0;
    edgeCursorEdge = nullptr;
    componentVertexStart.clear();
    componentVertex.clear();
    componentFaceStart.clear();
    componentFace.clear();
}

int IFS_Mesh::getNumberOfVertices() const {
    const int nV = IFS_Faces::getNumberOfVertices();
    const std::vector<int>& index = getIndex();
    if (nV != 0 || index.empty())
        return nV;
    // Cleared over a non-empty array: the count the array itself implies.
    const int largest = *std::max_element(index.begin(), index.end());
    return largest < 0 ? 0 : (largest == INT_MAX ? INT_MAX : largest + 1);
}

int IFS_Mesh::getNumberOfEdges() {
    buildGraph();
    return graph ? graph->getNumberOfEdges() : 0;
}

bool IFS_Mesh::isOrientedManifold() {
    buildGraph();
    return getNumberOfEdges() == nBoundaryEdges + nRegularEdges &&
           getNumberOfVertices() == nRegularVertices;
}

void IFS_Mesh::buildGraph() {
    const int nV = getNumberOfVertices();
    if (nV <= 0 || graph)
        return;
    graph = std::make_unique<IFS_MeshGraph>(getIndex(), nV, 0);
    classifyEdges();
    classifyVertices();
}

void IFS_Mesh::classifyEdges() {
    nIsolatedEdges = nBoundaryEdges = nRegularEdges = nSingularEdges = 0;
    if (!graph)
        return;
    // The mesh's graph is never edited, so every record is listed and numbered.
    const int nE = graph->getNumberOfEdges();
    int counts[4] = {0, 0, 0, 0}; // by faces: 0, 1, 2, more
    for (int k = 0; k < nE; ++k)
        ++counts[std::min(graph->getNumberOfEdgeFaces(k), 3)];
    nIsolatedEdges = counts[0];
    nBoundaryEdges = counts[1];
    nRegularEdges = counts[2];
    nSingularEdges = counts[3];
}

namespace {

// Calls join(c0, c1) for every pair of corners that the corner fans of `mode` link,
// in the order partitionCorners joins them. MASKED needs `edgeFlags` covering the edges.
template <typename Join>
void forEachCornerJoin(const IFS_Mesh& mesh, int mode, const std::vector<unsigned char>* edgeFlags,
                       Join&& join) {
    const IFS_MeshGraph* graph = mesh.getGraph();
    const SideLocator locator(mesh);
    const int nV = graph->getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = graph->getFirstEdge(v); e; e = graph->getNextEdge(e)) {
            const int k = e->getNumber();
            const int count = graph->getNumberOfEdgeFaces(k);
            const bool joins = mode == IFS_Mesh::MASKED ? (*edgeFlags)[k] == 0 : count == 2;
            if (!joins || count < 2)
                continue;
            const int f0 = graph->getEdgeFace(k, 0);
            int a0 = -1;
            int b0 = -1;
            if (!locator.find(e, f0, a0, b0))
                continue;
            const int n0 = mesh.getFaceSize(f0);
            const bool forward0 = b0 == (a0 + 1) % n0;  // vertex1 follows vertex0
            const bool backward0 = a0 == (b0 + 1) % n0; // and the reverse: both in a 2-gon
            for (int j = 1; j < count; ++j) {
                const int fj = graph->getEdgeFace(k, j);
                int aj = -1;
                int bj = -1;
                if (fj == f0 || !locator.find(e, fj, aj, bj))
                    continue;
                const int nj = mesh.getFaceSize(fj);
                const bool opposite =
                    (forward0 && aj == (bj + 1) % nj) || (backward0 && bj == (aj + 1) % nj);
                if (mode == IFS_Mesh::ORIENTED && !opposite)
                    continue; // both faces run the edge the same way
                join(mesh.getCorner(f0, a0), mesh.getCorner(fj, aj));
                join(mesh.getCorner(f0, b0), mesh.getCorner(fj, bj));
            }
        }
    }
}

// Disjoint sets of corners reduced to what counting them needs: a parent array that
// threads join in at once (IFS_SharedSets). Which corner represents a set differs from
// IFS_Partition, the sets do not.
class CornerSets {
public:
    CornerSets(int n, int threads)
        : parent(std::make_unique_for_overwrite<int[]>(n)), shared(threads > 1) {
        int* p = parent.get();
        IFS_SharedSets::forRanges(static_cast<std::size_t>(n), threads,
                                  [p](std::size_t begin, std::size_t end) {
                                      for (std::size_t i = begin; i < end; ++i)
                                          p[i] = static_cast<int>(i);
                                  });
    }
    void join(int a, int b) {
        if (shared) {
            IFS_SharedSets::join(parent.get(), a, b);
            return;
        }
        a = find(a); // alone: plain stores, no compare-and-swap
        b = find(b);
        if (a < b)
            parent[b] = a;
        else if (b < a)
            parent[a] = b;
    }
    bool isRepresentative(int i) const { return parent[i] == i; }

private:
    int find(int i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }

    std::unique_ptr<int[]> parent; // every entry is set by the constructor
    bool shared;                   // joined on several threads at once
};

// Positions of v (pv) and w (pw) in a triangle that holds both once; false when it does
// not hold them (a stale table). forward tells whether w follows v.
inline bool locateInTriangle(const int* face, int v, int w, int& pv, int& pw, bool& forward) {
    pv = face[0] == v ? 0 : (face[1] == v ? 1 : 2);
    pw = face[0] == w ? 0 : (face[1] == w ? 1 : 2);
    forward = pw == (pv == 2 ? 0 : pv + 1);
    return face[pv] == v && face[pw] == w;
}

// Positions of v (pv) and w (pw) at the first side of a small face joining them, as
// findEdgeInFace finds them; false when no side does. forward tells whether w follows v.
inline bool locateInFace(const int* face, int n, int v, int w, int& pv, int& pw, bool& forward) {
    for (int i = 0; i < n; ++i) {
        const int d = i + 1 < n ? i + 1 : 0;
        if ((face[i] == v && face[d] == w) || (face[i] == w && face[d] == v)) {
            forward = face[i] == v;
            pv = forward ? i : d;
            pw = forward ? d : i;
            return true;
        }
    }
    return false;
}

// Joins the oriented corner fans across every regular edge (see countFans). Without
// tables every face is small and searched directly, triangles by their three corners.
template <bool withTables>
void joinOrientedFans(const IFS_Mesh& mesh, const SideLocator& locator, CornerSets& corners,
                      int firstEdge, int endEdge) {
    const IFS_MeshGraph* graph = mesh.getGraph();
    const int* index = mesh.getIndex().data();
    // The mesh's graph is never edited: every record is an edge, and which order they are
    // met in does not change the sets. Records are read in handle order, along the array.
    for (int h = 4 * firstEdge; h < 4 * endEdge; h += 4) {
        const IFS_Edge* e = graph->getEdgeAt(h);
        const int k = e->getNumber();
        if (graph->getNumberOfEdgeFaces(k) != 2)
            continue;
        const int f0 = graph->getEdgeFace(k, 0);
        const int f1 = graph->getEdgeFace(k, 1);
        if (f0 == f1)
            continue;
        const int start0 = mesh.getFaceStart(f0);
        const int start1 = mesh.getFaceStart(f1);
        const int n0 = mesh.getFaceStart(f0 + 1) - start0 - 1;
        const int n1 = mesh.getFaceStart(f1 + 1) - start1 - 1;
        const int v = e->getVertex(0);
        const int w = e->getVertex(1);
        int v0 = -1;
        int w0 = -1;
        int v1 = -1;
        int w1 = -1;
        bool forward0 = false;
        bool forward1 = false;
        if constexpr (withTables) {
            if (!locator.find(e, f0, v0, w0) || !locator.find(e, f1, v1, w1))
                continue;
            forward0 = w0 == (v0 + 1) % n0;
            forward1 = w1 == (v1 + 1) % n1;
        } else if (n0 == 3 && n1 == 3) {
            if (!locateInTriangle(index + start0, v, w, v0, w0, forward0) ||
                !locateInTriangle(index + start1, v, w, v1, w1, forward1))
                continue;
        } else if (!locateInFace(index + start0, n0, v, w, v0, w0, forward0) ||
                   !locateInFace(index + start1, n1, v, w, v1, w1, forward1)) {
            continue;
        }
        if (forward0 == forward1)
            continue;                    // both faces run the edge the same way
        const int corner0 = start0 - f0; // corner numbers skip the terminators before
        const int corner1 = start1 - f1;
        corners.join(corner0 + v0, corner1 + v1);
        corners.join(corner0 + w0, corner1 + w1);
    }
}

// fans[v] = the number of oriented corner fans at vertex v, for vertices below nV: the
// sets partitionCorners(ORIENTED) makes, counted at their representatives. Only regular
// edges join, and the two faces of a regular edge are distinct faces that each run it
// exactly once (a face running it twice, a two-corner face included, would give it a
// third entry or leave one face twice). So in each face the edge is one side, run
// forward (vertex1 after vertex0) or backward, and the faces join when they run it in
// opposite directions: the corners of vertex0 in both, and those of vertex1.
void countFans(const IFS_Mesh& mesh, int nV, std::vector<int>& fans) {
    fans.assign(nV, 0);
    if (!mesh.getGraph())
        return;
    const SideLocator locator(mesh);
    const int threads = IFS_Threads::forBytes(mesh.getIndex().size() * sizeof(int));
    CornerSets corners(mesh.getNumberOfCorners(), threads);
    const int nE = mesh.getGraph()->getNumberOfEdges();
    IFS_SharedSets::forRanges(
        static_cast<std::size_t>(nE), threads, [&](std::size_t begin, std::size_t end) {
            if (locator.hasTables())
                joinOrientedFans<true>(mesh, locator, corners, static_cast<int>(begin),
                                       static_cast<int>(end));
            else
                joinOrientedFans<false>(mesh, locator, corners, static_cast<int>(begin),
                                        static_cast<int>(end));
        });
    // Corners are numbered along the array, terminators skipped; each set is counted at
    // its vertex once, in any order.
    const int* index = mesh.getIndex().data();
    int* count = fans.data();
    IFS_SharedSets::forRanges(
        static_cast<std::size_t>(mesh.getNumberOfFaces()), threads,
        [&](std::size_t begin, std::size_t end) {
            for (int f = static_cast<int>(begin); f < static_cast<int>(end); ++f) {
                const int start = mesh.getFaceStart(f);
                const int size = mesh.getFaceStart(f + 1) - start - 1;
                for (int j = 0; j < size; ++j) {
                    const int x = index[start + j];
                    if (x >= 0 && x < nV && corners.isRepresentative(start + j - f))
                        std::atomic_ref<int>(count[x]).fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
}

} // namespace

std::unique_ptr<IFS_Partition>
IFS_Mesh::partitionCorners(int mode, std::vector<unsigned char>* edgeFlags) const {
    auto corners = std::make_unique<IFS_Partition>(getNumberOfCorners());
    const bool known = mode == ORIENTED || mode == UNORIENTED || (mode == MASKED && edgeFlags);
    if (!known || !graph)
        return corners;
    const int nE = graph->getNumberOfEdges();
    if (mode == MASKED && static_cast<int>(edgeFlags->size()) < nE)
        edgeFlags->resize(nE, 0);
    forEachCornerJoin(*this, mode, edgeFlags,
                      [&corners](int c0, int c1) { corners->join(c0, c1); });
    return corners;
}

void IFS_Mesh::classifyVertices() {
    const int nV = getNumberOfVertices();
    std::vector<int> fans;
    countFans(*this, nV, fans);
    nIsolatedVertices = nRegularVertices = nSingularVertices = 0;
    for (int v = 0; v < nV; ++v) {
        if (fans[v] == 0)
            ++nIsolatedVertices;
        else if (fans[v] == 1)
            ++nRegularVertices;
        else
            ++nSingularVertices;
    }
}

const IFS_Edge* IFS_Mesh::getEdge(int a, int b) const {
    return graph ? graph->getEdge(a, b) : nullptr;
}

const IFS_Edge* IFS_Mesh::getFirstEdge(int v) const {
    return graph && v >= 0 && v < graph->getNumberOfVertices() ? graph->getFirstEdge(v) : nullptr;
}

const IFS_Edge* IFS_Mesh::getNextEdge(const IFS_Edge* e) const {
    return graph && e ? graph->getNextEdge(e) : nullptr;
}

const IFS_Edge* IFS_Mesh::getIncidentEdge(int v) const {
    return graph && v >= 0 && v < graph->getNumberOfVertices() ? graph->getIncidentEdge(v)
                                                               : nullptr;
}

int IFS_Mesh::getNumberOfEdgeFaces(int n) const {
    return hasEdgeNumber(n) ? graph->getNumberOfEdgeFaces(n) : 0;
}

int IFS_Mesh::getNumberOfEdgeFaces(const IFS_Edge* e) const {
    return e ? getNumberOfEdgeFaces(e->getNumber()) : 0;
}

int IFS_Mesh::getEdgeFace(int n, int i) const {
    return i >= 0 && i < getNumberOfEdgeFaces(n) ? graph->getEdgeFace(n, i) : -1;
}

int IFS_Mesh::getEdgeFace(const IFS_Edge* e, int i) const {
    return e ? getEdgeFace(e->getNumber(), i) : -1;
}

int IFS_Mesh::getOppositeFace(int n, int f) const {
    return hasEdgeNumber(n) ? graph->getOppositeFace(n, f) : -1;
}

int IFS_Mesh::getOppositeFace(const IFS_Edge* e, int f) const {
    return e ? getOppositeFace(e->getNumber(), f) : -1;
}

int IFS_Mesh::getFirstEdgeFace(int n) const {
    return hasEdgeNumber(n) ? graph->getFirstEdgeFace(n) : -1;
}

bool IFS_Mesh::isIsolatedEdge(int n) const {
    return hasEdgeNumber(n) && getNumberOfEdgeFaces(n) == 0;
}
bool IFS_Mesh::isIsolatedEdge(const IFS_Edge* e) const {
    return e && isIsolatedEdge(e->getNumber());
}
bool IFS_Mesh::isBoundaryEdge(int n) const {
    return getNumberOfEdgeFaces(n) == 1;
}
bool IFS_Mesh::isBoundaryEdge(const IFS_Edge* e) const {
    return getNumberOfEdgeFaces(e) == 1;
}
bool IFS_Mesh::isRegularEdge(int n) const {
    return getNumberOfEdgeFaces(n) == 2;
}
bool IFS_Mesh::isRegularEdge(const IFS_Edge* e) const {
    return getNumberOfEdgeFaces(e) == 2;
}
bool IFS_Mesh::isSingularEdge(int n) const {
    return getNumberOfEdgeFaces(n) > 2;
}
bool IFS_Mesh::isSingularEdge(const IFS_Edge* e) const {
    return getNumberOfEdgeFaces(e) > 2;
}

bool IFS_Mesh::isManifoldEdge(int n) const {
    const int faces = getNumberOfEdgeFaces(n);
    return faces == 1 || faces == 2;
}

bool IFS_Mesh::isManifoldEdge(const IFS_Edge* e) const {
    return e && isManifoldEdge(e->getNumber());
}

bool IFS_Mesh::findEdgeInFace(const IFS_Edge* e, int f, int& p0, int& p1) const {
    p0 = p1 = -1;
    if (!e || f < 0 || f >= getNumberOfFaces())
        return false;
    return findSideInFace(getFace(f), getFaceSize(f), e->getVertex(0), e->getVertex(1), p0, p1);
}

int IFS_Mesh::getDirectedEdgeFace(int a, int b) const {
    const IFS_Edge* e = getEdge(a, b);
    const int count = getNumberOfEdgeFaces(e);
    if (count < 1 || count > 2)
        return -1;
    for (int i = 0; i < count; ++i) {
        const int f = getEdgeFace(e, i);
        const int* face = getFace(f);
        const int n = getFaceSize(f);
        for (int j = 0; j < n; ++j)
            if (face[j] == a && face[j + 1 < n ? j + 1 : 0] == b)
                return f;
    }
    return -1;
}

void IFS_Mesh::markBoundaryVertices(std::vector<unsigned char>& flags) const {
    const int nV = getNumberOfVertices();
    flags.assign(nV, 0);
    if (!graph)
        return;
    const int nGraph = std::min(nV, graph->getNumberOfVertices());
    for (int v = 0; v < nGraph; ++v) {
        for (const IFS_Edge* e = graph->getFirstEdge(v); e; e = graph->getNextEdge(e)) {
            if (graph->isBoundaryEdge(e->getNumber()) && e->getVertex(1) < nV) {
                flags[v] = 1;
                flags[e->getVertex(1)] = 1;
            }
        }
    }
}

void IFS_Mesh::markRegularVertices(std::vector<unsigned char>& flags) const {
    const int nV = getNumberOfVertices();
    std::vector<int> fans;
    countFans(*this, nV, fans);
    flags.assign(nV, 0);
    for (int v = 0; v < nV; ++v)
        flags[v] = fans[v] == 1;
}

namespace {

// Extends flags to the edge count and sets the flag of every edge with `faces` faces, or
// with more than 2 when faces is 3.
void markEdgesWithFaces(const IFS_MeshGraph* graph, int faces, std::vector<unsigned char>& flags) {
    if (!graph)
        return;
    const int nE = graph->getNumberOfEdges();
    if (static_cast<int>(flags.size()) < nE)
        flags.resize(nE, 0);
    for (int k = 0; k < nE; ++k) {
        const int count = graph->getNumberOfEdgeFaces(k);
        if (count == faces || (faces == 3 && count > 2))
            flags[k] = 1;
    }
}

} // namespace

void IFS_Mesh::markIsolatedEdges(std::vector<unsigned char>& flags) const {
    markEdgesWithFaces(graph.get(), 0, flags);
}

void IFS_Mesh::markBoundaryEdges(std::vector<unsigned char>& flags) const {
    markEdgesWithFaces(graph.get(), 1, flags);
}

void IFS_Mesh::markRegularEdges(std::vector<unsigned char>& flags) const {
    markEdgesWithFaces(graph.get(), 2, flags);
}

void IFS_Mesh::markSingularEdges(std::vector<unsigned char>& flags) const {
    markEdgesWithFaces(graph.get(), 3, flags);
}
