// IFS_Mesh: connected components, the component cursor and the component edge cursor.
#include "ifs/topology/IFS_Mesh.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>

namespace {

// Vertex sets joined along faces: a parent array with path halving, the smaller root
// winning, so every root is the smallest vertex of its set and every parent is a smaller
// vertex than its child.
int findRoot(int* parent, int v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

} // namespace

// The sets of buildComponents on threads: the sides of every face join their ends (a
// vertex outside joins nothing), ranges of faces at once, then every vertex points at its
// root. The sets do not depend on the order of the joins.
void IFS_Mesh::joinFacesOnThreads(int* parent, int nV, int nF, int threads) const {
    const int* index = getIndex().data();
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nV), threads,
                              [parent](std::size_t begin, std::size_t end) {
                                  for (std::size_t v = begin; v < end; ++v)
                                      parent[v] = static_cast<int>(v);
                              });
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nF), threads,
                              [&](std::size_t begin, std::size_t end) {
                                  const int from = getFaceStart(static_cast<int>(begin));
                                  const int to = getFaceStart(static_cast<int>(end));
                                  for (int i = from; i + 1 < to; ++i) {
                                      const int a = index[i];
                                      const int b = index[i + 1];
                                      if (a >= 0 && b >= 0 && a < nV && b < nV)
                                          IFS_SharedSets::join(parent, a, b);
                                  }
                              });
    IFS_SharedSets::forRanges(
        static_cast<std::size_t>(nV), threads, [parent](std::size_t begin, std::size_t end) {
            for (std::size_t v = begin; v < end; ++v) {
                const int root = IFS_SharedSets::find(parent, static_cast<int>(v));
                std::atomic_ref<int>(parent[v]).store(root, std::memory_order_relaxed);
            }
        });
}

void IFS_Mesh::buildComponents() {
    if (nComponents != 0)
        return; // already built
    const int nV = getNumberOfVertices();
    const int nF = getNumberOfFaces();
    resetComponents();
    const int* index = getIndex().data();
    const int length = getFaceStart(nF); // the faces end here, each with its terminator
    const std::unique_ptr<int[]> sets = std::make_unique_for_overwrite<int[]>(nV);
    int* parent = sets.get();
    const int threads = IFS_Threads::forBytes(static_cast<std::size_t>(length) * sizeof(int));
    if (threads > 1) {
        joinFacesOnThreads(parent, nV, nF, threads);
    } else {
        for (int v = 0; v < nV; ++v)
            parent[v] = v;
        // Join every corner with the next one of its face, carrying the root of the chain.
        // Only a stale table names a vertex outside; it breaks the chain, as its two sides
        // join nothing.
        for (int i = 0; i < length; ++i) {
            int root = -1; // of the chain ending at the previous corner, -1 for none
            for (; index[i] >= 0; ++i) {
                if (index[i] >= nV) {
                    root = -1;
                    continue;
                }
                if (parent[index[i]] == root)
                    continue; // already a child of the chain's root
                const int r = findRoot(parent, index[i]);
                if (root >= 0 && r != root)
                    parent[std::max(r, root)] = std::min(r, root);
                root = std::min(r, root < 0 ? r : root);
            }
        }
        // Parents are smaller than their children, so one pass in increasing order leaves
        // every vertex pointing at its root.
        for (int v = 0; v < nV; ++v)
            parent[v] = parent[parent[v]];
    }
    int nSets = 0;
    for (int v = 0; v < nV; ++v)
        nSets += parent[v] == v;
    nComponents = nSets;
    // component[r] for a root r, then for every vertex: its component number. Components
    // with faces are numbered in order of their first face, then every vertex no face
    // uses, in increasing order. A face belongs to the component of its first vertex; an
    // empty face belongs to none.
    std::vector<int> component(nV, -1);
    componentVertexStart.assign(static_cast<std::size_t>(nComponents) + 1, 0);
    componentFaceStart.assign(static_cast<std::size_t>(nComponents) + 1, 0);
    int numbered = 0;
    for (int f = 0; f < nF; ++f) {
        const int first = index[getFaceStart(f)]; // the terminator for an empty face
        if (first < 0 || first >= nV)
            continue;
        int& c = component[parent[first]];
        if (c < 0)
            c = numbered++;
        ++componentFaceStart[c + 1];
    }
    for (int v = 0; v < nV; ++v) {
        int& c = component[parent[v]];
        if (c < 0)
            c = numbered++; // a vertex that no face uses is a set of its own
        component[v] = c;   // v's root is v or below, so no later vertex reads it as a root
        ++componentVertexStart[c + 1];
    }
    assert(numbered == nComponents);
    for (int k = 0; k < nComponents; ++k) {
        componentVertexStart[k + 1] += componentVertexStart[k];
        componentFaceStart[k + 1] += componentFaceStart[k];
    }
    componentVertex.resize(nV);
    componentFace.resize(componentFaceStart[nComponents]);
    int* fill = parent; // the sets are numbered: reused for the next free places
    std::copy(componentVertexStart.begin(), componentVertexStart.end() - 1, fill);
    for (int v = 0; v < nV; ++v)
        componentVertex[fill[component[v]]++] = v;
    std::copy(componentFaceStart.begin(), componentFaceStart.end() - 1, fill);
    for (int f = 0; f < nF; ++f) {
        const int first = index[getFaceStart(f)];
        if (first >= 0 && first < nV)
            componentFace[fill[component[first]]++] = f;
    }
}

int IFS_Mesh::getNumberOfConnectedComponents() {
    if (nComponents <= 0)
        buildComponents();
    return nComponents;
}

int IFS_Mesh::getNumberOfComponentVertices(int k) const {
    if (k < 0 || k >= nComponents)
        return 0;
    return componentVertexStart[k + 1] - componentVertexStart[k];
}

int IFS_Mesh::getComponentVertex(int k, int i) const {
    if (i < 0 || i >= getNumberOfComponentVertices(k))
        return -1;
    return componentVertex[componentVertexStart[k] + i];
}

int IFS_Mesh::getNumberOfComponentFaces(int k) const {
    if (k < 0 || k >= nComponents)
        return 0;
    return componentFaceStart[k + 1] - componentFaceStart[k];
}

int IFS_Mesh::getComponentFace(int k, int i) const {
    if (i < 0 || i >= getNumberOfComponentFaces(k))
        return -1;
    return componentFace[componentFaceStart[k] + i];
}

int IFS_Mesh::getNumberOfComponentTriangles(int k) const {
    const int nF = getNumberOfComponentFaces(k);
    int triangles = 0;
    for (int i = 0; i < nF; ++i)
        triangles += getFaceSize(getComponentFace(k, i)) - 2;
    return triangles;
}

int IFS_Mesh::getNumberOfComponentEdges(int k) {
    int edges = 0;
    for (const IFS_Edge* e = getFirstComponentEdge(k); e; e = getNextComponentEdge(k))
        ++edges;
    return edges;
}

bool IFS_Mesh::setCurrentComponent(int k) {
    if (k >= 0 && k < nComponents)
        currentComponent = k;
    return currentComponent == k;
}

void IFS_Mesh::nextComponent() {
    if (currentComponent != nComponents)
        ++currentComponent;
}

int IFS_Mesh::getNumberOfCurrentComponentVertices() const {
    return getNumberOfComponentVertices(currentComponent);
}

int IFS_Mesh::getCurrentComponentVertex(int i) const {
    return getComponentVertex(currentComponent, i);
}

const IFS_Edge* IFS_Mesh::getFirstComponentEdge(int k) {
    edgeCursorPosition = 0;
    edgeCursorEdge = nullptr;
    const int n = getNumberOfComponentVertices(k);
    for (int i = 0; i < n; ++i) {
        if (const IFS_Edge* e = getFirstEdge(getComponentVertex(k, i))) {
            edgeCursorPosition = i;
            edgeCursorEdge = e;
            return e;
        }
    }
    return nullptr;
}

const IFS_Edge* IFS_Mesh::getNextComponentEdge(int k) {
    if (!edgeCursorEdge)
        return getFirstComponentEdge(k);
    if (const IFS_Edge* e = getNextEdge(edgeCursorEdge)) {
        edgeCursorEdge = e;
        return e;
    }
    const int n = getNumberOfComponentVertices(k);
    for (int i = edgeCursorPosition + 1; i < n; ++i) {
        if (const IFS_Edge* e = getFirstEdge(getComponentVertex(k, i))) {
            edgeCursorPosition = i;
            edgeCursorEdge = e;
            return e;
        }
    }
    edgeCursorPosition = 0;
    edgeCursorEdge = nullptr;
    return nullptr;
}
