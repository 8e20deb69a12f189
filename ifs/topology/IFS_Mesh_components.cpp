// IFS_Mesh: connected components, the component cursor and the component edge cursor.
#include "ifs/topology/IFS_Mesh.h"

#include <algorithm>
#include <cassert>

namespace {

// Vertex sets joined along faces: a parent array with path halving, the smaller root
// winning. Only the sets matter here, not which vertex represents them.
int findRoot(std::vector<int>& parent, int v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

} // namespace

void IFS_Mesh::buildComponents() {
    if (nComponents != 0)
        return; // already built
    const int nV = getNumberOfVertices();
    const int nF = getNumberOfFaces();
    resetComponents();
    std::vector<int> parent(nV);
    for (int v = 0; v < nV; ++v)
        parent[v] = v;
    int sets = nV;
    for (int f = 0; f < nF; ++f) {
        const int* face = getFace(f);
        const int n = getFaceSize(f);
        for (int j = 0; j + 1 < n; ++j) {
            if (face[j] >= nV || face[j + 1] >= nV)
                continue; // only a stale table names more
            const int a = findRoot(parent, face[j]);
            const int b = findRoot(parent, face[j + 1]);
            if (a != b) {
                parent[std::max(a, b)] = std::min(a, b);
                --sets;
            }
        }
    }
    nComponents = sets;
    // component[r] for a root r, then for every vertex: its component number. Components
    // with faces are numbered in order of their first face, then every vertex no face
    // uses, in increasing order.
    std::vector<int> component(nV, -1);
    componentVertexStart.assign(static_cast<std::size_t>(nComponents) + 1, 0);
    componentFaceStart.assign(static_cast<std::size_t>(nComponents) + 1, 0);
    int numbered = 0;
    for (int f = 0; f < nF; ++f) {
        if (getFaceSize(f) == 0 || getFaceVertex(f, 0) >= nV)
            continue; // an empty face belongs to no component
        const int r = findRoot(parent, getFaceVertex(f, 0));
        if (component[r] < 0)
            component[r] = numbered++;
        ++componentFaceStart[component[r] + 1];
    }
    for (int v = 0; v < nV; ++v) {
        const int r = findRoot(parent, v);
        if (component[r] < 0)
            component[r] = numbered++; // a vertex that no face uses is a set of its own
        component[v] = component[r];
        ++componentVertexStart[component[v] + 1];
    }
    assert(numbered == nComponents);
    for (int k = 0; k < nComponents; ++k) {
        componentVertexStart[k + 1] += componentVertexStart[k];
        componentFaceStart[k + 1] += componentFaceStart[k];
    }
    componentVertex.resize(nV);
    componentFace.resize(componentFaceStart[nComponents]);
    std::vector<int>& fill = parent; // the sets are numbered: reused for the next free places
    std::copy(componentVertexStart.begin(), componentVertexStart.end() - 1, fill.begin());
    for (int v = 0; v < nV; ++v)
        componentVertex[fill[component[v]]++] = v;
    std::copy(componentFaceStart.begin(), componentFaceStart.end() - 1, fill.begin());
    for (int f = 0; f < nF; ++f)
        if (getFaceSize(f) > 0 && getFaceVertex(f, 0) < nV)
            componentFace[fill[component[getFaceVertex(f, 0)]]++] = f;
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
