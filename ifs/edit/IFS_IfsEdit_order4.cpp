// IFS_IfsEdit: turning 4-tiles back into quadrilaterals, removing every interior vertex
// surrounded by exactly four triangles.
#include "ifs/edit/IFS_TriangleStars.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cstdio>

namespace {

// Walks the fan of v through its four triangles (star, lowest face first) from the vertex
// preceding v in the lowest one, and writes the quadrilateral in the winding of the
// triangles. False when the four triangles do not close into one consistently oriented
// fan of four distinct neighbours.
bool quadOfStar(const IFS_Mesh& mesh, int v, const int* star, int quad[4]) {
    int j = star[0];
    const int first = mesh.getPreviousVertex(j, v);
    int ring[4];
    int visited = 0;
    int current = first;
    do {
        ring[visited++] = current;
        current = mesh.getNextVertex(j, v);
        // The face across v-current: the other triangle of the star holding current.
        int across = -1;
        for (int i = 0; i < 4; ++i) {
            if (star[i] != j && mesh.getVertexPosition(star[i], current) >= 0)
                across = star[i];
        }
        if (across < 0 || (current != first && (across == star[0] || visited == 4)))
            return false;
        j = across;
    } while (current != first);
    if (visited != 4 || j != star[0])
        return false;
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            if (ring[a] == ring[b])
                return false;
        }
    }
    // The ring runs against the triangles' winding; the quadrilateral keeps its first
    // vertex and takes the others in reverse, so it winds as the faces around it.
    quad[0] = ring[0];
    quad[1] = ring[3];
    quad[2] = ring[2];
    quad[3] = ring[1];
    return true;
}

// Writes the new coordIndex: the quadrilateral of every removable vertex (slot >= 0) in
// increasing vertex order, then every face not consumed, in order. Properties are dropped
// and the removed vertices leave coord.
void replaceOrder4Stars(IFS_IfsEdit& edit, const std::vector<int>& slot,
                        const std::vector<int>& star, const std::vector<int>& quads) {
    IFS_Ifs& ifs = edit.getIfs();
    const int debug = IFS_Ifs::debugLevel;
    IFS_Mesh& mesh = edit.getMesh();
    const int nV = mesh.getNumberOfVertices();
    const int nFaces = mesh.getNumberOfFaces();
    ifs.clearNormal();
    ifs.clearColor();
    ifs.clearTexCoord();
    std::vector<unsigned char> used(nFaces, 0);
    std::vector<int> newCoordIndex;
    newCoordIndex.reserve(ifs.getCoordIndex().size());
    if (debug > 0)
        std::fprintf(stderr, "removing 4-tiles by quads { \n");
    for (int v = 0; v < nV; ++v) {
        if (slot[v] < 0)
            continue;
        if (debug > 0)
            std::fprintf(stderr, "v=%d { ", v);
        for (int i = 0; i < 4; ++i) {
            used[star[4 * slot[v] + i]] = 1;
            newCoordIndex.push_back(quads[4 * slot[v] + i]);
            if (debug > 0)
                std::fprintf(stderr, "%d ", quads[4 * slot[v] + i]);
        }
        newCoordIndex.push_back(-1);
        if (debug > 0)
            std::fprintf(stderr, "-1 }\n");
    }
    if (debug > 0)
        std::fprintf(stderr, "}\ncopying remaining faces { \n");
    for (int f = 0; f < nFaces; ++f) {
        if (used[f])
            continue;
        if (debug > 0)
            std::fprintf(stderr, "f=%d { ", f);
        const int size = mesh.getFaceSize(f);
        for (int j = 0; j < size; ++j) {
            newCoordIndex.push_back(mesh.getFaceVertex(f, j));
            if (debug > 0)
                std::fprintf(stderr, "%d ", mesh.getFaceVertex(f, j));
        }
        newCoordIndex.push_back(-1);
        if (debug > 0)
            std::fprintf(stderr, "-1 }\n");
    }
    if (debug > 0)
        std::fprintf(stderr, "}\n");
    // No face uses a removed vertex any more: close up the numbering without them.
    // Vertices with coordinates come first, so one without keeps having none.
    const std::vector<float>& coord = ifs.getCoord();
    const int nCoord = ifs.getNumberOfVertices();
    const int nAll = std::max(nV, nCoord);
    std::vector<int> newNumber(nAll, -1);
    std::vector<float> newCoord;
    newCoord.reserve(coord.size());
    for (int v = 0, next = 0; v < nAll; ++v) {
        if (v < nV && slot[v] >= 0)
            continue;
        if (v < nCoord)
            newCoord.insert(newCoord.end(), coord.begin() + 3 * v, coord.begin() + 3 * v + 3);
        newNumber[v] = next++;
    }
    for (int& v : newCoordIndex) {
        if (v >= 0)
            v = newNumber[v];
    }
    ifs.getCoord().swap(newCoord);
    ifs.getCoordIndex().swap(newCoordIndex);
    mesh.rebuild();
    (void)edit.removeSmallComponents(5); // rebuilds the mesh when it deletes anything
}

} // namespace

bool IFS_IfsEdit::removeInternalOrder4Vertices() {
    const OperationScope scope(*this);
    const int debug = IFS_Ifs::debugLevel;
    if (debug != 0)
        std::fprintf(stderr, "IFS_IfsEdit::removeInternalOrder4Vertices {\n");
    IFS_Mesh& mesh = getMesh();
    const int nV = mesh.getNumberOfVertices();
    const int nFaces = mesh.getNumberOfFaces();
    // Triangle counts as for order 3, then no two removable vertices on one triangle.
    std::vector<int> count = countInteriorTriangles(mesh);
    std::vector<int> removableInFace(nFaces, 0);
    for (int f = 0; f < nFaces; ++f) {
        if (mesh.getFaceSize(f) != 3)
            continue;
        for (int j = 0; j < 3; ++j)
            removableInFace[f] += count[mesh.getFaceVertex(f, j)] == 4;
    }
    for (int f = 0; f < nFaces; ++f) {
        if (removableInFace[f] >= 2) {
            for (int j = 0; j < 3; ++j)
                count[mesh.getFaceVertex(f, j)] = 0;
        }
    }
    // The four triangles of every candidate, lowest face first, and its quadrilateral;
    // a candidate whose fan does not close stays.
    std::vector<int> slot(nV, -1);
    int nCandidates = 0;
    for (int v = 0; v < nV; ++v) {
        if (count[v] == 4)
            slot[v] = nCandidates++;
    }
    std::vector<int> star = collectStars(mesh, slot, nCandidates, 4);
    std::vector<int> quads(4 * static_cast<size_t>(nCandidates), -1);
    int nVremove = 0;
    for (int v = 0; v < nV; ++v) {
        if (slot[v] < 0)
            continue;
        if (quadOfStar(mesh, v, &star[4 * slot[v]], &quads[4 * slot[v]]))
            ++nVremove;
        else
            slot[v] = -1;
    }
    if (debug != 0)
        std::fprintf(stderr, "  nVremove = %d\n", nVremove);
    if (nVremove > 0)
        replaceOrder4Stars(*this, slot, star, quads);
    if (debug != 0)
        std::fprintf(stderr, "}\n");
    return nVremove == 0; // callers rely on false meaning "vertices were removed"
}
