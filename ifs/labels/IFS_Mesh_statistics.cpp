// IFS_Mesh: the topology statistics report and the canonically sorted face listing.
#include "ifs/labels/IFS_FaceOrder.h"
#include "ifs/topology/IFS_Mesh.h"

#include <cstdio>

// Prints a mesh as text in two ways: a block of counts sent to the stream the caller passes in,
// and a list of faces in sorted order sent to stderr. The report runs its queries first, prints
// the totals, then walks the components one by one and, on request, the raw faces and edges. The
// sorted listing hands the ordering to a helper and prints faces in the order that helper filled
// in. Neither method checks whether a write succeeded.
void IFS_Mesh::printStatistics(std::FILE* out, unsigned char dump, const char* name) {
    std::fprintf(out, "%s {\n", name != nullptr ? name : "IFS_Mesh");
    // Evaluated in this order: the manifold test builds the graph and classification,
    // the component count builds the components.
    const bool manifold = isOrientedManifold();
    const int nVertices = getNumberOfVertices();
    const int nEdges = getNumberOfEdges();
    const int nFaces = getNumberOfFaces();
    const int nComponentsFound = getNumberOfConnectedComponents();
    std::fprintf(out, "  isOrientedManifold          = %s\n", manifold ? "YES" : "NO");
    std::fprintf(out, "  NumberOfVertices            = %d\n", nVertices);
    std::fprintf(out, "  NumberOfEdges               = %d\n", nEdges);
    std::fprintf(out, "  NumberOfFaces               = %d\n", nFaces);
    std::fprintf(out, "  NumberOfConnectedComponents = %d\n", nComponentsFound);
    std::fprintf(out, "  NumberOfIsolatedVertices    = %d\n", getNumberOfIsolatedVertices());
    std::fprintf(out, "  NumberOfRegularVertices     = %d\n", getNumberOfRegularVertices());
    std::fprintf(out, "  NumberOfSingularVertices    = %d\n", getNumberOfSingularVertices());
    std::fprintf(out, "  NumberOfIsolatedEdges       = %d\n", getNumberOfIsolatedEdges());
    std::fprintf(out, "  NumberOfBoundaryEdges       = %d\n", getNumberOfBoundaryEdges());
    std::fprintf(out, "  NumberOfRegularEdges        = %d\n", getNumberOfRegularEdges());
    std::fprintf(out, "  NumberOfSingularEdges       = %d\n", getNumberOfSingularEdges());

    std::fprintf(out, "  connected components {\n");
    // The walk uses the mesh's own component cursor, so a caller halfway through such a walk loses
    // its place when it asks for a report.
    for (firstComponent(); !isComponentsEnd(); nextComponent()) {
        const int k = getCurrentComponent();
        const int V = getNumberOfComponentVertices(k);
        const int E = getNumberOfComponentEdges(k);
        const int F = getNumberOfComponentFaces(k);
        const int T = getNumberOfComponentTriangles(k);
        // V-E+F is the Euler characteristic of the component: a closed cube of six quads gives 8 -
        // 12 + 6 = 2, a lone triangle 3 - 3 + 1 = 1.
        std::fprintf(out, "    V=%6d E=%6d F=%6d V-E+F=%3d T=%6d cc=%03d\n", V, E, F, V - E + F, T,
                     k);
    }
    std::fprintf(out, "  }\n");

    // Only the value 1 adds the listings; any other nonzero value prints the same as 0.
    if (dump == 1) {
        std::fprintf(out, "faces {\n");
        for (int f = 0; f < nFaces; ++f) {
            std::fprintf(out, "  [%3d] ", f);
            const int n = getFaceSize(f);
            for (int j = 0; j < n; ++j)
                std::fprintf(out, "%4d ", getFaceVertex(f, j));
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "}\n");
        std::fprintf(out, "edges {\n");
        for (int v = 0; v < nVertices; ++v) {
            // Edges are reached through the chain of each vertex, not by number, so the number is
            // printed with each edge.
            for (const IFS_Edge* e = getFirstEdge(v); e != nullptr; e = getNextEdge(e)) {
                std::fprintf(out, "  [%3d] %4d %4d ", e->getNumber(), e->getVertex(0),
                             e->getVertex(1));
                // The first test that holds picks the letter; an edge that passes none of them
                // gets no letter.
                if (isIsolatedEdge(e))
                    std::fprintf(out, "I");
                else if (isBoundaryEdge(e))
                    std::fprintf(out, "B");
                else if (isSingularEdge(e))
                    std::fprintf(out, "S");
                std::fprintf(out, "\n");
            }
        }
        std::fprintf(out, "}\n");
    }
    std::fprintf(out, "}\n");
}

// Returns 0 in every case, and flags ends up as one zero per face whatever it held before.
int IFS_Mesh::printSortedCoordIndex(std::vector<unsigned char>& flags) const {
    const int nF = getNumberOfFaces();
    flags.assign(nF, 0);
    std::vector<int> order;
    // Must come before the loop, which walks the order filled here. The vertex lookup below is
    // static and is given no mesh, so keep this object alive until the loop ends.
    const IFS_FaceOrder faceOrder(*this, order);
    std::fprintf(stderr, "sortedCoordIndex [\n");
    for (const int f : order) {
        const int n = getFaceSize(f);
        for (int i = 0; i < n; ++i)
            std::fprintf(stderr, " %6d", IFS_FaceOrder::getCanonicalVertex(f, i));
        std::fprintf(stderr, " -1\n");
    }
    std::fprintf(stderr, "]\n");
    return 0;
}
