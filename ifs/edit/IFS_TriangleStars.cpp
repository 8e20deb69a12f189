// Counting the triangles around each vertex for the removals of internal vertices.
#include "ifs/edit/IFS_TriangleStars.h"

#include "ifs/topology/IFS_Mesh.h"

// Counts the triangles at each vertex, then sets the count back to 0 wherever the surroundings
// rule the vertex out. The second function lists the faces around the vertices that were given a
// slot.
std::vector<int> countInteriorTriangles(const IFS_Mesh& mesh) {
    const int nV = mesh.getNumberOfVertices();
    const int nFaces = mesh.getNumberOfFaces();
    std::vector<int> count(nV, 0);
    for (int f = 0; f < nFaces; ++f) {
        if (mesh.getFaceSize(f) == 3) {
            for (int j = 0; j < 3; ++j)
                ++count[mesh.getFaceVertex(f, j)];
        }
    }
    // Clearing starts only after all counting is done, or a later triangle would lift a cleared
    // count above 0 again.
    for (int f = 0; f < nFaces; ++f) {
        const int size = mesh.getFaceSize(f);
        if (size != 3 || hasRepeatedVertex(mesh.getFace(f))) {
            for (int j = 0; j < size; ++j)
                count[mesh.getFaceVertex(f, j)] = 0;
        }
    }
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e; e = mesh.getNextEdge(e)) {
            if (!mesh.isRegularEdge(e))
                count[e->getVertex(0)] = count[e->getVertex(1)] = 0;
        }
    }
    return count;
}

std::vector<int> collectStars(const IFS_Mesh& mesh, const std::vector<int>& slot, int nSlots,
                              int order) {
    std::vector<int> star(static_cast<std::size_t>(order) * nSlots, -1);
    std::vector<int> filled(nSlots, 0);
    const int nFaces = mesh.getNumberOfFaces();
    for (int f = 0; f < nFaces; ++f) {
        if (mesh.getFaceSize(f) != 3)
            continue;
        // Each slot owns order consecutive entries: with order 3, slot 2 fills entries 6, 7 and 8
        // as filled[2] grows.
        for (int j = 0; j < 3; ++j) {
            const int s = slot[mesh.getFaceVertex(f, j)];
            if (s >= 0)
                star[static_cast<std::size_t>(order) * s + filled[s]++] = f;
        }
    }
    return star;
}
