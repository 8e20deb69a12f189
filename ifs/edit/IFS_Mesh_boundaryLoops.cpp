// IFS_Mesh: the boundary loops, closed chains of edges that have only one face, each
// listed against the winding of the faces along it.
#include "ifs/topology/IFS_Mesh.h"

#include <algorithm>
#include <utility>

namespace {

// Where one boundary side lies: the coordIndex positions of its two corners, in the
// order the face runs them.
struct BoundarySide {
    int from; // position of the corner the face runs the side from
    int to;   // position of the next corner, cyclically within the face
};

} // namespace

void IFS_Mesh::boundaryLoops(std::vector<int>& loops, std::vector<int>* sides) const {
    const int nV = getNumberOfVertices();
    const std::vector<int>& index = getIndex();
    // Boundary count per vertex, and every boundary side in coordIndex order.
    std::vector<int> boundaryCount(nV, 0);
    std::vector<BoundarySide> boundary;
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e; e = getNextEdge(e)) {
            if (!isBoundaryEdge(e))
                continue;
            ++boundaryCount[e->getVertex(0)];
            ++boundaryCount[e->getVertex(1)];
            const int f = getEdgeFace(e, 0);
            int p0 = -1;
            int p1 = -1;
            if (!findEdgeInFace(e, f, p0, p1))
                continue;
            const int size = getFaceSize(f);
            const int start = getFaceStart(f);
            if (p1 == (p0 + 1) % size)
                boundary.push_back({start + p0, start + p1});
            else
                boundary.push_back({start + p1, start + p0});
        }
    }
    if (boundary.empty())
        return;
    std::sort(boundary.begin(), boundary.end(),
              [](const BoundarySide& a, const BoundarySide& b) { return a.from < b.from; });
    // Links of regular boundary vertices, and the side each link came from.
    std::vector<int> forward(nV, -1), back(nV, -1), forwardSide(nV, -1), backSide(nV, -1);
    for (const BoundarySide& side : boundary) {
        const int a = index[side.from];
        const int b = index[side.to];
        if (boundaryCount[b] == 2) {
            back[b] = a;
            backSide[b] = side.from;
        }
        if (boundaryCount[a] == 2) {
            forward[a] = b;
            forwardSide[a] = side.from;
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
