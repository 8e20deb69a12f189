// IFS_Mesh: the boundary loops, closed chains of edges that have only one face, each
// listed against the winding of the faces along it.
#include "ifs/topology/IFS_Mesh.h"

#include "ifs/topology/IFS_MeshGraph.h"

#include <algorithm>
#include <utility>

namespace {

// Marks every face side that is the only one on its edge: boundary[p] becomes 1 for the
// side from the corner at position p to the next corner of its face, and boundaryCount
// gets one per boundary edge at each end. Sides are grouped by their smaller vertex and
// sorted by the larger one within each group, so a vertex of high degree costs
// degree log degree, and a face of many corners no more than its corners. Sides joining
// a vertex to itself have no edge.
void markBoundarySides(const IFS_Mesh& mesh, std::vector<unsigned char>& boundary,
                       std::vector<int>& boundaryCount) {
    const int nV = mesh.getNumberOfVertices();
    const int nFaces = mesh.getNumberOfFaces();
    const std::vector<int>& index = mesh.getIndex();
    const auto forEachSide = [&](auto visit) {
        for (int f = 0; f < nFaces; ++f) {
            const int start = mesh.getFaceStart(f);
            const int size = mesh.getFaceSize(f);
            for (int j = 0; j < size; ++j) {
                const int p = start + j;
                const int a = index[p];
                const int b = index[j + 1 < size ? p + 1 : start];
                if (a != b)
                    visit(p, std::min(a, b), std::max(a, b));
            }
        }
    };
    std::vector<int> groupStart(nV + 1, 0);
    forEachSide([&](int, int low, int) { ++groupStart[low + 1]; });
    for (int v = 0; v < nV; ++v)
        groupStart[v + 1] += groupStart[v];
    std::vector<std::pair<int, int>> sides(groupStart[nV]); // (larger vertex, position)
    std::vector<int> next(groupStart.begin(), groupStart.end() - 1);
    forEachSide([&](int p, int low, int high) { sides[next[low]++] = {high, p}; });
    boundary.assign(index.size(), 0);
    boundaryCount.assign(nV, 0);
    for (int v = 0; v < nV; ++v) {
        const auto first = sides.begin() + groupStart[v];
        const auto last = sides.begin() + groupStart[v + 1];
        std::sort(first, last);
        for (auto run = first; run != last;) {
            auto end = run + 1;
            while (end != last && end->first == run->first)
                ++end;
            if (end - run == 1) {
                boundary[run->second] = 1;
                ++boundaryCount[v];
                ++boundaryCount[run->first];
            }
            run = end;
        }
    }
}

// The same marks from the mesh's graph, whose edges list one face per side: the edges of
// one face are the boundary edges, each found in its face. False, marking nothing, without
// a graph or when a face has more corners than a scan of it should cost per edge (the
// grouping above then stays linear in the face's size).
bool markBoundarySidesFromGraph(const IFS_Mesh& mesh, std::vector<unsigned char>& boundary,
                                std::vector<int>& boundaryCount) {
    constexpr int kSmallFace = 32;
    const IFS_MeshGraph* graph = mesh.getGraph();
    if (graph == nullptr)
        return false;
    const int nFaces = mesh.getNumberOfFaces();
    for (int f = 0; f < nFaces; ++f) {
        if (mesh.getFaceSize(f) > kSmallFace)
            return false;
    }
    const std::vector<int>& index = mesh.getIndex();
    boundary.assign(index.size(), 0);
    boundaryCount.assign(mesh.getNumberOfVertices(), 0);
    if (mesh.getNumberOfBoundaryEdges() == 0)
        return true;
    const int nV = std::min(mesh.getNumberOfVertices(), graph->getNumberOfVertices());
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = graph->getFirstEdge(v); e != nullptr; e = graph->getNextEdge(e)) {
            if (graph->getNumberOfEdgeFaces(e->getNumber()) != 1)
                continue;
            const int f = graph->getEdgeFace(e->getNumber(), 0);
            const int start = mesh.getFaceStart(f);
            const int size = mesh.getFaceSize(f);
            const int a = e->getVertex(0);
            const int b = e->getVertex(1);
            for (int j = 0; j < size; ++j) {
                const int x = index[start + j];
                const int y = index[j + 1 < size ? start + j + 1 : start];
                if ((x == a && y == b) || (x == b && y == a)) {
                    boundary[start + j] = 1;
                    ++boundaryCount[a];
                    ++boundaryCount[b];
                    break; // the edge's only side
                }
            }
        }
    }
    return true;
}

} // namespace

void IFS_Mesh::boundaryLoops(std::vector<int>& loops, std::vector<int>* sides) const {
    const int nV = getNumberOfVertices();
    const std::vector<int>& index = getIndex();
    std::vector<unsigned char> isBoundary;
    std::vector<int> boundaryCount;
    if (!markBoundarySidesFromGraph(*this, isBoundary, boundaryCount))
        markBoundarySides(*this, isBoundary, boundaryCount);
    if (std::find(isBoundary.begin(), isBoundary.end(), 1) == isBoundary.end())
        return;
    // Links of regular boundary vertices, and the side each link came from.
    std::vector<int> forward(nV, -1), back(nV, -1), forwardSide(nV, -1), backSide(nV, -1);
    const int nFaces = getNumberOfFaces();
    for (int f = 0; f < nFaces; ++f) {
        const int start = getFaceStart(f);
        const int size = getFaceSize(f);
        for (int j = 0; j < size; ++j) {
            const int p = start + j;
            if (!isBoundary[p])
                continue;
            const int a = index[p];
            const int b = index[j + 1 < size ? p + 1 : start];
            if (boundaryCount[b] == 2) {
                back[b] = a;
                backSide[b] = p;
            }
            if (boundaryCount[a] == 2) {
                forward[a] = b;
                forwardSide[a] = p;
            }
        }
    }
    const auto append = [&](int v, int side) {
        loops.push_back(v);
        if (sides)
            sides->push_back(side);
    };
    const auto close = [&]() {
        loops.push_back(-1);
        if (sides)
            sides->push_back(-1);
    };
    // Loops through a vertex where chains meet: from s, whose forward link leads to the
    // meeting vertex, back links run to a vertex without one. A chain is walked once:
    // links that disagree (faces of opposite winding) could otherwise lead two walks, or
    // one walk for ever, around the same vertices.
    std::vector<int> walkedBy(nV, -1);
    for (int s = 0; s < nV; ++s) {
        if (forward[s] < 0 || back[forward[s]] >= 0 || walkedBy[s] >= 0)
            continue;
        int last = s;
        walkedBy[s] = s;
        bool blocked = false;
        while (back[last] >= 0 && back[back[last]] >= 0) {
            last = back[last];
            if (walkedBy[last] >= 0) {
                blocked = true;
                break;
            }
            walkedBy[last] = s;
        }
        const int e = back[last];
        if (blocked || e < 0 || e != forward[s])
            continue;
        for (int v = s; v != e; v = back[v]) {
            append(v, backSide[v]);
            boundaryCount[v] -= 2;
        }
        append(e, forwardSide[s]);
        boundaryCount[e] -= 2;
        close();
    }
    // Closed loops of regular vertices, from their lowest vertex. state: 0 not met,
    // 1 on the current walk, 2 met by an earlier walk, 3 on a cycle not yet listed.
    std::vector<unsigned char> state(nV, 0);
    std::vector<int> path;
    for (int s = 0; s < nV; ++s) {
        if (boundaryCount[s] != 2 || state[s] == 2)
            continue;
        path.clear();
        bool closed = false;
        if (state[s] == 3) {
            for (int v = s; !closed; v = back[v]) {
                path.push_back(v);
                closed = back[v] == s;
            }
        } else {
            int v = s;
            state[s] = 1;
            path.push_back(s);
            while (true) {
                const int next = back[v];
                if (next == s) {
                    closed = true;
                    break;
                }
                if (next < 0 || state[next] == 2 || state[next] == 3)
                    break;
                if (state[next] == 1) {
                    // A cycle that does not pass through s: its vertices close on their own
                    // when their turn comes.
                    for (int c = next; state[c] == 1; c = back[c])
                        state[c] = 3;
                    break;
                }
                state[next] = 1;
                path.push_back(next);
                v = next;
            }
        }
        for (int v : path) {
            if (state[v] == 1 || closed)
                state[v] = 2;
        }
        if (!closed)
            continue;
        for (int v : path) {
            append(v, backSide[v]);
            boundaryCount[v] = 0;
        }
        close();
    }
}
