// IFS_MeshGraph: the side graph of an index array with the faces around every edge, its
// dual graph and the factorisation of face labels across regular edges.
#include "ifs/topology/IFS_MeshGraph.h"

#include "ifs/topology/IFS_Partition.h"

#include <algorithm>
#include <cstdio>

IFS_MeshGraph::IFS_MeshGraph(std::vector<int>& index, int minVertices, int debug)
    : IFS_Graph(debug) {
    if (debug)
        std::fprintf(stderr, "IFS_Graph::IFS_Graph(vector<int>&) {\n");
    if (!prepareVertices(index, minVertices))
        return; // an empty array: no vertices, no faces, no closing trace
    // The array ends with a terminator, so its closed faces are all of its faces.
    nFaces = addFaceSidesInBulk(index, true, &edgeFaceStart, &edgeFace);
    if (debug)
        std::fprintf(stderr, "}\n");
}

int IFS_MeshGraph::getFirstEdgeFace(int n) const {
    return getNumberOfEdgeFaces(n) > 0 ? edgeFace[edgeFaceStart[n]] : -1;
}

int IFS_MeshGraph::getOppositeFace(int n, int f) const {
    const int count = getNumberOfEdgeFaces(n);
    if (count < 2)
        return -1;
    const int* faces = &edgeFace[edgeFaceStart[n]];
    for (int i = 0; i < count; ++i)
        if (faces[i] == f)
            return i == 0 ? faces[1] : faces[0];
    return -1;
}

bool IFS_MeshGraph::isManifoldEdge(int n) const {
    const int count = getNumberOfEdgeFaces(n);
    return count == 1 || count == 2;
}

std::unique_ptr<IFS_Graph> IFS_MeshGraph::makeDualGraph() const {
    auto dual = std::make_unique<IFS_Graph>(nFaces, false, 0);
    // Every regular edge becomes the two-corner face (first face, second face), whose two
    // sides add the one dual edge; a face paired with itself adds nothing.
    std::vector<int> pairs;
    pairs.reserve(3 * static_cast<std::size_t>(std::max(0, getNumberOfEdges())));
    const int nV = getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e; e = getNextEdge(e)) {
            const int k = e->getNumber();
            if (!isRegularEdge(k))
                continue;
            pairs.push_back(getEdgeFace(k, 0));
            pairs.push_back(getEdgeFace(k, 1));
            pairs.push_back(-1);
        }
    }
    dual->addFaceSides(pairs, false);
    return dual;
}

bool IFS_MeshGraph::factorizeFaceLabel(const std::vector<int>& labels, std::vector<int>& faceClass,
                                       std::vector<int>& classLabel) const {
    if (nFaces <= 0)
        return false;
    const int d = static_cast<int>(labels.size() / static_cast<std::size_t>(nFaces));
    if (d < 1)
        return false;
    IFS_Partition faces(nFaces);
    const int nV = getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e; e = getNextEdge(e)) {
            const int k = e->getNumber();
            if (!isRegularEdge(k))
                continue;
            const int f0 = getEdgeFace(k, 0);
            const int f1 = getEdgeFace(k, 1);
            if (faces.find(f0) == faces.find(f1))
                continue;
            const int* l0 = &labels[static_cast<std::size_t>(d) * f0];
            const int* l1 = &labels[static_cast<std::size_t>(d) * f1];
            if (std::equal(l0, l0 + d, l1))
                faces.join(f0, f1);
        }
    }
    faces.makeSetLists();
    const int nClasses = faces.getNumberOfSets();
    faceClass.assign(nFaces, -1);
    for (int c = 0; c < nClasses; ++c) {
        int count = 0;
        const int* members = nullptr;
        faces.getSet(c, count, members);
        for (int i = 0; i < count; ++i)
            faceClass[members[i]] = c;
    }
    // Every class takes the labels of its smallest face, the first one met in face order.
    classLabel.assign(static_cast<std::size_t>(nClasses) * d, -1);
    for (int f = 0; f < nFaces; ++f) {
        int* slot = &classLabel[static_cast<std::size_t>(d) * faceClass[f]];
        if (slot[0] < 0)
            std::copy_n(&labels[static_cast<std::size_t>(d) * f], d, slot);
    }
    return true;
}
