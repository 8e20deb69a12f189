// IFS_MeshGraph: the unoriented graph of the face sides of an index array, together
// with, for every edge, the faces that use it.
#pragma once

#include "ifs/topology/IFS_Graph.h"

#include <memory>
#include <vector>

class IFS_MeshGraph : public IFS_Graph {
public:
    // Builds the numbered side graph of `index` (see IFS_Graph) and the faces of every
    // edge. An unterminated last face of the caller's array is closed with -1.
    IFS_MeshGraph(std::vector<int>& index, int minVertices, int debug);

    int getNumberOfFaces() const { return nFaces; }
    // Edge arguments are edge numbers and are not checked.
    int getNumberOfEdgeFaces(int n) const { return edgeFaceStart[n + 1] - edgeFaceStart[n]; }
    // The i-th face of edge n in increasing face order; a face running the edge twice
    // appears twice. i is not checked.
    int getEdgeFace(int n, int i) const { return edgeFace[edgeFaceStart[n] + i]; }
    int getFirstEdgeFace(int n) const;
    // The other face of edge n seen from f: -1 when the edge has fewer than 2 faces or f
    // is not among them. Meant for regular edges.
    int getOppositeFace(int n, int f) const;
    bool isIsolatedEdge(int n) const { return getNumberOfEdgeFaces(n) == 0; }
    bool isBoundaryEdge(int n) const { return getNumberOfEdgeFaces(n) == 1; }
    bool isRegularEdge(int n) const { return getNumberOfEdgeFaces(n) == 2; }
    bool isSingularEdge(int n) const { return getNumberOfEdgeFaces(n) > 2; }
    bool isManifoldEdge(int n) const;

    // A new unoriented, unnumbered graph with one vertex per face, joining the two faces
    // of every regular edge (once per pair of faces). O(edges + faces).
    std::unique_ptr<IFS_Graph> makeDualGraph() const;
    // Joins faces with equal labels (d = labels / faces values each) across regular
    // edges. faceClass becomes the class of every face (classes numbered by smallest face)
    // and classLabel the d values of every class. False, changing nothing, when there are
    // no faces or d < 1.
    bool factorizeFaceLabel(const std::vector<int>& labels, std::vector<int>& faceClass,
                            std::vector<int>& classLabel) const;

private:
    int nFaces = 0;                 // faces of the index array, set by the constructor
    std::vector<int> edgeFaceStart; // edges + 1 offsets into edgeFace by edge number
    std::vector<int> edgeFace;      // faces of every edge, increasing within each run
};
