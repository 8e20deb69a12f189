// IFS_HoleFairing: refinement, edge flips and bi-Laplacian fairing of hole patches.
#include "ifs/edit/IFS_HoleFairing.h"

#include "ifs/topology/IFS_IfsEdit.h"

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <unordered_map>

namespace {

using Tri = std::array<int, 3>;
using Vec = std::array<double, 3>;

std::uint64_t edgeKey(int a, int b) {
    const auto low = static_cast<std::uint32_t>(std::min(a, b));
    const auto high = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{low} << 32) | high;
}

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec& a) {
    return std::sqrt(dot(a, a));
}

// Angle at c in the triangle a, b, c.
double angleAt(const Vec& a, const Vec& b, const Vec& c) {
    const Vec u = sub(a, c), w = sub(b, c);
    return std::atan2(norm(cross(u, w)), dot(u, w));
}

// A patch that the density around it would fill with more new vertices than this gets
// proportionally larger triangles instead, so that its sparse solve stays within a second
// or so; refinement stops at twice as many in any case.
constexpr int kPlannedNewVertices = 20000;
constexpr int kMostNewVertices = 2 * kPlannedNewVertices;
constexpr int kMostRounds = 64;

// One patch being rewritten: local vertices (the fixed ones first), triangles and the
// two triangles of every edge.
struct Patch {
    std::vector<int> global; // per fixed local vertex its vertex number
    std::vector<Vec> point;
    std::vector<double> scale; // the edge length wanted around each vertex
    std::vector<Tri> tris;
    std::vector<int> origin;  // per triangle the patch face it was cut from
    std::vector<Tri> sources; // per new vertex the local corners of the split it came from
    std::unordered_map<std::uint64_t, std::array<int, 2>> edges;
    int fixed = 0;

    void addEdges(int t) {
        for (int k = 0; k < 3; ++k) {
            auto& slot = edges
                             .try_emplace(edgeKey(tris[t][k], tris[t][(k + 1) % 3]),
                                          std::array<int, 2>{-1, -1})
                             .first->second;
            (slot[0] < 0 ? slot[0] : slot[1]) = t;
        }
    }
    void replaceOnEdge(int a, int b, int from, int to) {
        auto& slot = edges[edgeKey(a, b)];
        for (int& t : slot) {
            if (t == from) {
                t = to;
                return;
            }
        }
    }
    int addVertex(const Vec& p, double s, const Tri& from) {
        point.push_back(p);
        scale.push_back(s);
        sources.push_back(from);
        return static_cast<int>(point.size()) - 1;
    }
};

// Rotates t so that it starts with the directed edge a -> b; false when it has none.
bool startAt(Tri& t, int a, int b) {
    for (int k = 0; k < 3; ++k) {
        if (t[k] == a && t[(k + 1) % 3] == b) {
            t = {t[k], t[(k + 1) % 3], t[(k + 2) % 3]};
            return true;
        }
    }
    return false;
}

// Flips the inner edge a-b when the two angles facing it sum to more than pi and the
// other diagonal c-d is new to the patch and the mesh. True when it flipped.
bool flipIfBetter(Patch& patch, const IFS_Mesh& mesh, int a, int b, int& c, int& d) {
    const auto found = patch.edges.find(edgeKey(a, b));
    if (found == patch.edges.end() || found->second[0] < 0 || found->second[1] < 0)
        return false;
    int t1 = found->second[0], t2 = found->second[1];
    Tri x = patch.tris[t1], y = patch.tris[t2];
    if (!startAt(x, a, b)) {
        std::swap(t1, t2);
        std::swap(x, y);
        if (!startAt(x, a, b))
            return false;
    }
    if (!startAt(y, b, a))
        return false; // the two triangles disagree in orientation
    c = x[2];
    d = y[2];
    if (c == d || patch.edges.count(edgeKey(c, d)))
        return false;
    if (c < patch.fixed && d < patch.fixed &&
        mesh.getEdge(patch.global[c], patch.global[d]) != nullptr)
        return false;
    const std::vector<Vec>& p = patch.point;
    if (angleAt(p[a], p[b], p[c]) + angleAt(p[b], p[a], p[d]) <= std::numbers::pi + 1e-9)
        return false;
    // The quad runs a, d, b, c; the diagonal c-d cuts it into (a, d, c) and (d, b, c).
    patch.edges.erase(found);
    patch.tris[t1] = {a, d, c};
    patch.tris[t2] = {d, b, c};
    patch.replaceOnEdge(a, d, t2, t1);
    patch.replaceOnEdge(b, c, t1, t2);
    patch.edges[edgeKey(c, d)] = {t1, t2};
    return true;
}

// Flips inner edges until every one is locally Delaunay, with a bound on the flips.
void relaxEdges(Patch& patch, const IFS_Mesh& mesh) {
    std::deque<std::pair<int, int>> queue;
    for (const auto& [key, faces] : patch.edges) {
        if (faces[0] >= 0 && faces[1] >= 0)
            queue.emplace_back(static_cast<int>(key >> 32), static_cast<int>(key & 0xffffffffu));
    }
    std::size_t budget = 8 * patch.edges.size() + 16;
    while (!queue.empty() && budget > 0) {
        const auto [a, b] = queue.front();
        queue.pop_front();
        int c, d;
        if (!flipIfBetter(patch, mesh, a, b, c, d))
            continue;
        --budget;
        queue.emplace_back(a, d);
        queue.emplace_back(d, b);
        queue.emplace_back(b, c);
        queue.emplace_back(c, a);
    }
}

// Replaces a patch bounded by one long loop with a fan from the loop's centroid: the
// least-area and ear-clipped triangulations of long loops cross the hole in slivers.
void fanLongLoop(Patch& patch) {
    std::vector<int> next(patch.fixed, -1);
    std::vector<int> nextOrigin(patch.fixed, -1);
    int boundary = 0;
    for (std::size_t t = 0; t < patch.tris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const int a = patch.tris[t][k], b = patch.tris[t][(k + 1) % 3];
            const auto& faces = patch.edges[edgeKey(a, b)];
            if (faces[0] >= 0 && faces[1] >= 0)
                continue;
            if (next[a] >= 0)
                return; // the loop meets itself
            next[a] = b;
            nextOrigin[a] = patch.origin[t];
            ++boundary;
        }
    }
    if (boundary <= IFS_minimumAreaLoopLimit)
        return;
    const int euler =
        patch.fixed - static_cast<int>(patch.edges.size()) + static_cast<int>(patch.tris.size());
    int start = 0;
    while (next[start] < 0)
        ++start;
    int walked = 0;
    for (int v = start; walked <= boundary; v = next[v]) {
        ++walked;
        if (next[v] < 0 || next[v] == start)
            break;
    }
    if (euler != 1 || walked != boundary || patch.fixed != boundary)
        return; // not a disc bounded by one simple loop
    Vec centre = {0, 0, 0};
    double scale = 0;
    for (int v = 0; v < patch.fixed; ++v) {
        for (int k = 0; k < 3; ++k)
            centre[k] += patch.point[v][k] / patch.fixed;
        scale += patch.scale[v] / patch.fixed;
    }
    const int c = patch.addVertex(centre, scale, {-1, -1, -1});
    patch.tris.clear();
    patch.origin.clear();
    patch.edges.clear();
    for (int v = 0; v < patch.fixed; ++v) {
        patch.tris.push_back({v, next[v], c});
        patch.origin.push_back(nextOrigin[v]);
        patch.addEdges(static_cast<int>(patch.tris.size()) - 1);
    }
}

// Splits triangles larger than the density around them at their centroids, relaxing
// the edges after each round, until none qualifies.
void refine(Patch& patch, const IFS_Mesh& mesh) {
    const double alpha = std::numbers::sqrt2;
    // About area / (sqrt(3)/4 * scale^2) triangles, half as many vertices, would come.
    double area = 0, scale = 0;
    for (const Tri& t : patch.tris)
        area += 0.5 * norm(cross(sub(patch.point[t[1]], patch.point[t[0]]),
                                 sub(patch.point[t[2]], patch.point[t[0]])));
    for (int v = 0; v < patch.fixed; ++v)
        scale += patch.scale[v] / patch.fixed;
    const double planned = scale > 0 ? area / (0.866 * scale * scale) : 0.0;
    if (planned > kPlannedNewVertices) {
        const double grow = std::sqrt(planned / kPlannedNewVertices);
        for (double& s : patch.scale)
            s *= grow;
    }
    for (int round = 0; round < kMostRounds; ++round) {
        bool split = false;
        const int nT = static_cast<int>(patch.tris.size());
        for (int t = 0; t < nT; ++t) {
            if (static_cast<int>(patch.point.size()) - patch.fixed >= kMostNewVertices)
                break;
            const Tri tri = patch.tris[t];
            Vec c = {0, 0, 0};
            double s = 0;
            for (const int v : tri) {
                for (int k = 0; k < 3; ++k)
                    c[k] += patch.point[v][k] / 3;
                s += patch.scale[v] / 3;
            }
            bool large = true;
            for (const int v : tri) {
                const double d = alpha * norm(sub(c, patch.point[v]));
                large = large && d > s && d > patch.scale[v];
            }
            if (!large)
                continue;
            const int m = patch.addVertex(c, s, tri);
            const int t2 = static_cast<int>(patch.tris.size());
            const int t3 = t2 + 1;
            const auto [a, b, e] = tri;
            patch.tris[t] = {a, b, m};
            patch.tris.push_back({b, e, m});
            patch.tris.push_back({e, a, m});
            patch.origin.push_back(patch.origin[t]);
            patch.origin.push_back(patch.origin[t]);
            patch.replaceOnEdge(b, e, t, t2);
            patch.replaceOnEdge(e, a, t, t3);
            patch.edges[edgeKey(a, m)] = {t, t3};
            patch.edges[edgeKey(b, m)] = {t, t2};
            patch.edges[edgeKey(e, m)] = {t2, t3};
            int c1, d1;
            flipIfBetter(patch, mesh, a, b, c1, d1);
            flipIfBetter(patch, mesh, b, e, c1, d1);
            flipIfBetter(patch, mesh, e, a, c1, d1);
            split = true;
        }
        if (!split)
            break;
        relaxEdges(patch, mesh);
    }
}

// Moves the new vertices to where the squared Laplacians of the patch's vertices sum to
// the least (a discrete thin plate: its minimum solves the bi-Laplacian system), the fixed
// vertices and their neighbours outside the patch held. `outside` holds the triangles around the
// fixed vertices outside the patch, in local numbers and -(v + 1) for vertex v beyond the patch.
// The Laplacian takes cotangent weights kept within [0.05, 5]: unbounded, the long thin
// triangles of surfaces from CAD give weights of any size and sign.
void fair(Patch& patch, const std::vector<Tri>& outside, const std::vector<float>& coord) {
    const int nLocal = static_cast<int>(patch.point.size());
    const int unknowns = nLocal - patch.fixed;
    if (unknowns <= 0)
        return;
    const auto position = [&](int id) -> Vec {
        if (id >= 0)
            return patch.point[id];
        const std::size_t g = 3 * static_cast<std::size_t>(-id - 1);
        return {coord[g], coord[g + 1], coord[g + 2]};
    };
    // The edges of the patch's and the surrounding triangles, with their cotangent weights.
    std::unordered_map<std::uint64_t, double> edgesAround; // edge -> its cotangent weight
    const auto addTriangle = [&](const Tri& t) {
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3];
            const Vec u = sub(position(a), position(t[(k + 2) % 3]));
            const Vec w = sub(position(b), position(t[(k + 2) % 3]));
            const double sine = norm(cross(u, w));
            if (a > b)
                std::swap(a, b);
            edgesAround[(std::uint64_t{static_cast<std::uint32_t>(a)} << 32) |
                        static_cast<std::uint32_t>(b)] += sine > 0 ? 0.5 * dot(u, w) / sine : 0.0;
        }
    };
    for (const Tri& t : patch.tris)
        addTriangle(t);
    for (const Tri& t : outside)
        addTriangle(t);
    // Per local vertex its neighbours and their weights.
    std::vector<std::vector<int>> around(nLocal);
    std::vector<std::vector<double>> weight(nLocal);
    for (const auto& [key, cot] : edgesAround) {
        const int a = static_cast<int>(static_cast<std::uint32_t>(key >> 32));
        const int b = static_cast<int>(static_cast<std::uint32_t>(key & 0xffffffffu));
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            if (x >= 0) {
                around[x].push_back(y);
                weight[x].push_back(std::clamp(cot, 0.05, 5.0));
            }
        }
    }
    // The Laplacian at every patch vertex, over the unknown new positions: the rows A x - b.
    std::vector<Eigen::Triplet<double>> entries;
    std::vector<Vec> known;
    int rows = 0;
    for (int j = 0; j < nLocal; ++j) {
        Vec constant = {0, 0, 0};
        bool any = false;
        const auto add = [&](int id, double c) {
            if (id >= patch.fixed) {
                entries.emplace_back(rows, id - patch.fixed, c);
                any = true;
                return;
            }
            const Vec p = position(id);
            for (int k = 0; k < 3; ++k)
                constant[k] -= c * p[k];
        };
        for (std::size_t k = 0; k < around[j].size(); ++k)
            add(around[j][k], weight[j][k]);
        double total = 0;
        for (const double w : weight[j])
            total += w;
        add(j, -total);
        if (!any)
            continue; // a row of fixed vertices alone: nothing to choose

        known.push_back(constant);
        ++rows;
    }
    Eigen::SparseMatrix<double> laplacian(rows, unknowns);
    laplacian.setFromTriplets(entries.begin(), entries.end()); // sums repeated entries
    Eigen::MatrixXd rhs(rows, 3);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < 3; ++k)
            rhs(r, k) = known[r][k];
    // The least-squares solution: the normal equations are symmetric positive definite,
    // which a sparse Cholesky factorisation solves far faster than an LU of the
    // bi-Laplacian rows would.
    const Eigen::SparseMatrix<double> normal = laplacian.transpose() * laplacian;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver;
    solver.compute(normal);
    if (solver.info() != Eigen::Success)
        return; // the refined positions stay
    const Eigen::MatrixXd x = solver.solve(laplacian.transpose() * rhs);
    if (solver.info() != Eigen::Success || !x.allFinite())
        return;
    for (int i = 0; i < unknowns; ++i)
        patch.point[patch.fixed + i] = {x(i, 0), x(i, 1), x(i, 2)};
}

// Disjoint sets of patch faces.
int findRoot(std::vector<int>& parent, int x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

} // namespace

bool IFS_fillAllHolesFaired(IFS_IfsEdit& edit, int maxEdges, IFS_HoleCounts& counts, bool flat) {
    const int before = edit.getMesh().getNumberOfFaces();
    const bool ok = IFS_fillAllHoles(edit, maxEdges, counts);
    if (!flat && edit.getMesh().getNumberOfFaces() > before) {
        IFS_refineAndFairPatches(edit, before);
        counts.triangles = edit.getMesh().getNumberOfFaces() - before;
    }
    return ok;
}

int IFS_refineAndFairPatches(IFS_IfsEdit& edit, int firstFace) {
    IFS_Ifs& ifs = edit.getIfs();
    const IFS_Mesh& mesh = edit.getMesh();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& coord = ifs.getCoord();
    const int nV = static_cast<int>(coord.size() / 3);
    // Face starts.
    std::vector<int> start;
    for (int p = 0, begin = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] < 0) {
            start.push_back(begin);
            begin = p + 1;
        }
    }
    const int nF = static_cast<int>(start.size());
    if (firstFace < 0 || firstFace >= nF)
        return 0;
    const int cut = start[firstFace];
    start.push_back(static_cast<int>(coordIndex.size()));
    const int nPatchFaces = nF - firstFace;
    for (int f = firstFace; f < nF; ++f) {
        if (start[f + 1] - start[f] != 4)
            return 0;
        for (int k = 0; k < 3; ++k) {
            const int v = coordIndex[start[f] + k];
            if (v < 0 || v >= nV)
                return 0;
            for (int a = 0; a < 3; ++a) {
                if (!std::isfinite(coord[3 * static_cast<std::size_t>(v) + a]))
                    return 0;
            }
        }
    }
    // Patches: patch faces joined by edges.
    std::vector<int> parent(nPatchFaces);
    for (int i = 0; i < nPatchFaces; ++i)
        parent[i] = i;
    {
        std::unordered_map<std::uint64_t, int> firstOnEdge;
        for (int i = 0; i < nPatchFaces; ++i) {
            const int* t = &coordIndex[start[firstFace + i]];
            for (int k = 0; k < 3; ++k) {
                const auto [it, fresh] = firstOnEdge.emplace(edgeKey(t[k], t[(k + 1) % 3]), i);
                if (!fresh)
                    parent[findRoot(parent, i)] = findRoot(parent, it->second);
            }
        }
    }
    // Vertices of the patches, and the edges around them outside the patches.
    // vertex -> its index into the per-vertex tables, -1 for the vertices of no patch:
    // a table rather than a map, as every side of the mesh is looked up below.
    std::vector<int> slot(static_cast<std::size_t>(nV), -1);
    std::vector<int> slotVertex;
    for (int p = cut; p < static_cast<int>(coordIndex.size()); ++p) {
        const int v = coordIndex[p];
        if (v >= 0 && v < nV && slot[v] < 0) {
            slot[v] = static_cast<int>(slotVertex.size());
            slotVertex.push_back(v);
        }
    }
    const int nSlots = static_cast<int>(slotVertex.size());
    std::vector<std::vector<int>> outside(nSlots); // faces before the patches at each slot
    std::vector<double> lengthSum(nSlots, 0.0);
    std::vector<int> lengthCount(nSlots, 0);
    const auto pointOf = [&](int v) -> Vec {
        const std::size_t i = 3 * static_cast<std::size_t>(v);
        return {coord[i], coord[i + 1], coord[i + 2]};
    };
    for (int f = 0; f < firstFace; ++f) {
        const int n = start[f + 1] - start[f] - 1;
        for (int k = 0; k < n; ++k) {
            const int a = coordIndex[start[f] + k], b = coordIndex[start[f] + (k + 1) % n];
            if (a < 0 || b < 0 || a >= nV || b >= nV || a == b)
                continue;
            for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                const int found = slot[x];
                if (found < 0)
                    continue;
                if (outside[found].empty() || outside[found].back() != f)
                    outside[found].push_back(f);
                const double l = norm(sub(pointOf(x), pointOf(y)));
                if (std::isfinite(l)) {
                    lengthSum[found] += l;
                    ++lengthCount[found];
                }
            }
        }
    }
    auto properties = ifs.properties();
    // Values that the rewritten faces take from the patch faces, read before the cut.
    struct Taken {
        std::vector<int> faceEntry;   // PER_FACE INDEXED: per patch face
        std::vector<float> faceValue; // PER_FACE: per patch face
        std::vector<int> cornerEntry; // PER_CORNER: per slot, the first corner's
    };
    std::array<Taken, 3> taken;
    for (int q = 0; q < 3; ++q) {
        const IFS_Ifs::Property& property = properties[q];
        Taken& t = taken[q];
        const int d = property.perItem;
        if (property.binding == IFS_Ifs::PER_FACE) {
            for (int f = firstFace; f < nF; ++f) {
                if (!property.index.empty()) {
                    t.faceEntry.push_back(property.entryAt(f));
                    continue;
                }
                for (int k = 0; k < d; ++k) {
                    const std::size_t at = static_cast<std::size_t>(f) * d + k;
                    t.faceValue.push_back(at < property.values.size() ? property.values[at] : 0.0f);
                }
            }
        } else if (property.binding == IFS_Ifs::PER_CORNER) {
            t.cornerEntry.assign(nSlots, -1);
            for (int p = cut; p < static_cast<int>(coordIndex.size()); ++p) {
                if (coordIndex[p] >= 0 && t.cornerEntry[slot[coordIndex[p]]] < 0)
                    t.cornerEntry[slot[coordIndex[p]]] = property.entryAt(p);
            }
        }
    }

    // Refine and fair every patch.
    std::vector<Patch> patches;
    {
        std::unordered_map<int, int> patchOfRoot;
        for (int i = 0; i < nPatchFaces; ++i) {
            const int root = findRoot(parent, i);
            const auto [it, fresh] = patchOfRoot.emplace(root, static_cast<int>(patches.size()));
            if (fresh)
                patches.emplace_back();
            Patch& patch = patches[it->second];
            Tri tri;
            for (int k = 0; k < 3; ++k)
                tri[k] = coordIndex[start[firstFace + i] + k];
            patch.tris.push_back(tri);
            patch.origin.push_back(i);
        }
    }
    for (Patch& patch : patches) {
        std::unordered_map<int, int> localOf;
        for (Tri& tri : patch.tris) {
            for (int& v : tri) {
                const auto [it, fresh] = localOf.emplace(v, static_cast<int>(patch.global.size()));
                if (fresh) {
                    patch.global.push_back(v);
                    patch.point.push_back(pointOf(v));
                    const int s = slot[v];
                    patch.scale.push_back(lengthCount[s] > 0 ? lengthSum[s] / lengthCount[s] : 0.0);
                }
                v = it->second;
            }
        }
        patch.fixed = static_cast<int>(patch.global.size());
        for (int t = 0; t < static_cast<int>(patch.tris.size()); ++t)
            patch.addEdges(t);
        fanLongLoop(patch);
        refine(patch, mesh);
        // The faces around the fixed vertices, as fan triangles in the patch's numbers.
        std::vector<int> faces;
        for (int v = 0; v < patch.fixed; ++v) {
            const std::vector<int>& at = outside[slot[patch.global[v]]];
            faces.insert(faces.end(), at.begin(), at.end());
        }
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        std::vector<Tri> around;
        const auto idOf = [&](int g) {
            const auto found = localOf.find(g);
            return found != localOf.end() ? found->second : -(g + 1);
        };
        for (const int f : faces) {
            const int* face = &coordIndex[start[f]];
            const int n = start[f + 1] - start[f] - 1;
            bool valid = n >= 3;
            for (int k = 0; k < n && valid; ++k)
                valid = face[k] >= 0 && face[k] < nV;
            for (int k = 1; valid && k + 1 < n; ++k)
                around.push_back({idOf(face[0]), idOf(face[k]), idOf(face[k + 1])});
        }
        fair(patch, around, coord);
    }
    // Rewrite: the patch faces go, the refined triangles and their vertices come.
    coordIndex.resize(cut);
    for (IFS_Ifs::Property& property : properties) {
        if (property.binding == IFS_Ifs::PER_FACE) {
            if (!property.index.empty())
                property.index.resize(std::min<std::size_t>(property.index.size(), firstFace));
            else
                property.values.resize(
                    std::min<std::size_t>(property.values.size(),
                                          static_cast<std::size_t>(firstFace) * property.perItem));
        } else if (property.binding == IFS_Ifs::PER_CORNER) {
            property.index.resize(std::min<std::size_t>(property.index.size(), cut));
        }
    }
    int added = 0;
    for (Patch& patch : patches) {
        const int nLocal = static_cast<int>(patch.point.size());
        std::vector<int> vertexOf(nLocal);
        for (int v = 0; v < patch.fixed; ++v)
            vertexOf[v] = patch.global[v];
        // Per property and local vertex: its value (PER_VERTEX) or corner entry (PER_CORNER).
        std::array<std::vector<float>, 3> value;
        std::array<std::vector<int>, 3> entry;
        for (int q = 0; q < 3; ++q) {
            const IFS_Ifs::Property& property = properties[q];
            const int d = property.perItem;
            if (property.binding != IFS_Ifs::PER_VERTEX && property.binding != IFS_Ifs::PER_CORNER)
                continue;
            value[q].assign(static_cast<std::size_t>(nLocal) * d, 0.0f);
            entry[q].assign(nLocal, -1);
            const auto valueOf = [&](int id, int k) {
                const std::size_t at = static_cast<std::size_t>(id) * d + k;
                return id >= 0 && at < property.values.size() ? property.values[at] : 0.0f;
            };
            for (int v = 0; v < patch.fixed; ++v) {
                const int id = property.binding == IFS_Ifs::PER_VERTEX
                                   ? patch.global[v]
                                   : taken[q].cornerEntry[slot[patch.global[v]]];
                entry[q][v] = id;
                for (int k = 0; k < d; ++k)
                    value[q][static_cast<std::size_t>(v) * d + k] = valueOf(id, k);
            }
        }
        for (int v = patch.fixed; v < nLocal; ++v) {
            vertexOf[v] = nV + added++;
            for (int k = 0; k < 3; ++k)
                coord.push_back(static_cast<float>(patch.point[v][k]));
            const Tri& from = patch.sources[v - patch.fixed];
            for (int q = 0; q < 3; ++q) {
                IFS_Ifs::Property& property = properties[q];
                if (value[q].empty())
                    continue;
                const int d = property.perItem;
                double mean[3] = {0, 0, 0};
                if (from[0] < 0) { // the centre of a fan: the mean of its loop
                    for (int u = 0; u < patch.fixed; ++u)
                        for (int k = 0; k < d; ++k)
                            mean[k] += value[q][static_cast<std::size_t>(u) * d + k] / patch.fixed;
                } else {
                    for (const int u : from)
                        for (int k = 0; k < d; ++k)
                            mean[k] += value[q][static_cast<std::size_t>(u) * d + k] / 3.0;
                }
                if (property.kind == IFS_Ifs::PropertyKind::Normal) {
                    const double l =
                        std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
                    for (int k = 0; k < 3; ++k)
                        mean[k] = l > 0 ? mean[k] / l : 0.0;
                }
                for (int k = 0; k < d; ++k) {
                    value[q][static_cast<std::size_t>(v) * d + k] = static_cast<float>(mean[k]);
                    property.values.push_back(static_cast<float>(mean[k]));
                }
                entry[q][v] = property.getNumberOfValues() - 1;
            }
        }
        for (std::size_t t = 0; t < patch.tris.size(); ++t) {
            for (const int v : patch.tris[t])
                coordIndex.push_back(vertexOf[v]);
            coordIndex.push_back(-1);
            for (int q = 0; q < 3; ++q) {
                IFS_Ifs::Property& property = properties[q];
                if (property.binding == IFS_Ifs::PER_FACE) {
                    const int o = patch.origin[t];
                    if (!property.index.empty()) {
                        property.index.push_back(taken[q].faceEntry[o]);
                    } else {
                        const int d = property.perItem;
                        for (int k = 0; k < d; ++k)
                            property.values.push_back(
                                taken[q].faceValue[static_cast<std::size_t>(o) * d + k]);
                    }
                } else if (property.binding == IFS_Ifs::PER_CORNER) {
                    for (const int v : patch.tris[t])
                        property.index.push_back(entry[q][v]);
                    property.index.push_back(-1);
                }
            }
        }
    }
    edit.getMesh(); // rebuilt over the new faces
    return added;
}
