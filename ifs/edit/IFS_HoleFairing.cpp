// IFS_HoleFairing: refinement, edge flips and bi-Laplacian fairing of hole patches.
#include "ifs/edit/IFS_HoleFairing.h"

#include "ifs/edit/IFS_LoopTriangulation.h"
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
    double density = 1.0;      // refinement to this fraction of those lengths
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

// The patch's loop in order when it is a disc bounded by one simple loop through all of
// its fixed vertices, else nothing.
std::vector<int> simpleLoop(const Patch& patch) {
    std::vector<int> next(patch.fixed, -1);
    int boundary = 0;
    for (const Tri& t : patch.tris) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            const auto found = patch.edges.find(edgeKey(a, b));
            if (found == patch.edges.end() || (found->second[0] >= 0 && found->second[1] >= 0))
                continue;
            if (a >= patch.fixed || next[a] >= 0)
                return {};
            next[a] = b;
            ++boundary;
        }
    }
    const int euler =
        patch.fixed - static_cast<int>(patch.edges.size()) + static_cast<int>(patch.tris.size());
    if (euler != 1 || boundary != patch.fixed || patch.fixed < 3)
        return {};
    std::vector<int> order;
    for (int v = 0; static_cast<int>(order.size()) < boundary; v = next[v]) {
        if (v < 0 || (!order.empty() && v == 0))
            return {};
        order.push_back(v);
    }
    return next[order.back()] == 0 ? order : std::vector<int>{};
}

// Unit normals of the triangles, local ids and -(v + 1) for vertex v beyond the patch.
Vec unitNormal(const Vec& a, const Vec& b, const Vec& c) {
    const Vec n = cross(sub(b, a), sub(c, a));
    const double l = norm(n);
    return l > 0 ? Vec{n[0] / l, n[1] / l, n[2] / l} : Vec{0, 0, 0};
}

// How much the patch bends: over its inner edges and its loop edges (against the faces
// outside), the edge length times 1 - cos of the angle between the two faces' normals.
double bendingOf(const Patch& patch, const std::vector<Tri>& outside,
                 const std::vector<float>& coord) {
    const auto position = [&](int id) -> Vec {
        if (id >= 0)
            return patch.point[id];
        const std::size_t g = 3 * static_cast<std::size_t>(-id - 1);
        return {coord[g], coord[g + 1], coord[g + 2]};
    };
    std::unordered_map<std::uint64_t, std::vector<Vec>> normals;
    for (const Tri& t : patch.tris) {
        const Vec n = unitNormal(patch.point[t[0]], patch.point[t[1]], patch.point[t[2]]);
        for (int k = 0; k < 3; ++k)
            normals[edgeKey(t[k], t[(k + 1) % 3])].push_back(n);
    }
    for (const Tri& t : outside) {
        const Vec n = unitNormal(position(t[0]), position(t[1]), position(t[2]));
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            if (a < 0 || b < 0)
                continue;
            const auto found = normals.find(edgeKey(a, b));
            if (found != normals.end() && found->second.size() == 1)
                found->second.push_back(n);
        }
    }
    double bending = 0;
    for (const auto& [key, n] : normals) {
        if (n.size() != 2)
            continue;
        const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
        bending += norm(sub(patch.point[a], patch.point[b])) * (1 - dot(n[0], n[1]));
    }
    return bending;
}

// Loops up to this long are also triangulated for the flattest folds, and the faired
// patch that bends less is kept.
constexpr int kMostCandidateLoop = 200;

// The patch's loop triangulated for the flattest folds (see IFS_LoopTriangulation.h), the
// faces outside across its sides giving their normals; false when the patch is no
// simple disc, is too long or already is that triangulation's size.
bool flattestFoldsPatch(const Patch& patch, const IFS_Mesh& mesh, const std::vector<Tri>& outside,
                        Patch& candidate) {
    const std::vector<int> order = simpleLoop(patch);
    const int n = static_cast<int>(order.size());
    if (n < 4 || n > kMostCandidateLoop || static_cast<int>(patch.point.size()) != patch.fixed)
        return false;
    std::unordered_map<std::uint64_t, Vec> across; // loop side -> normal of the face outside
    for (const Tri& t : outside) {
        bool local = true;
        for (const int id : t)
            local = local && id >= 0;
        if (!local)
            continue;
        for (int k = 0; k < 3; ++k)
            across.emplace(edgeKey(t[k], t[(k + 1) % 3]),
                           unitNormal(patch.point[t[0]], patch.point[t[1]], patch.point[t[2]]));
    }
    std::vector<double> points, sideNormals;
    for (int i = 0; i < n; ++i) {
        const Vec& q = patch.point[order[i]];
        points.insert(points.end(), q.begin(), q.end());
        const auto found = across.find(edgeKey(order[i], order[(i + 1) % n]));
        const Vec side = found != across.end() ? found->second : Vec{0, 0, 0};
        sideNormals.insert(sideNormals.end(), side.begin(), side.end());
    }
    const auto allowed = [&](int i, int k) {
        const int a = order[i], b = order[k];
        return patch.point[a] != patch.point[b] &&
               mesh.getEdge(patch.global[a], patch.global[b]) == nullptr;
    };
    std::vector<int> triangles;
    if (!triangulateLoopFlattestFolds(points, sideNormals, allowed, triangles))
        return false;
    candidate = patch;
    candidate.tris.clear();
    candidate.origin.clear();
    candidate.edges.clear();
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        candidate.tris.push_back(
            {order[triangles[t]], order[triangles[t + 1]], order[triangles[t + 2]]});
        candidate.origin.push_back(patch.origin[0]);
        candidate.addEdges(static_cast<int>(candidate.tris.size()) - 1);
    }
    return true;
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
    scale *= patch.density;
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
                large = large && d > s * patch.density && d > patch.scale[v] * patch.density;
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
// The Laplacian takes cotangent weights kept within [0.2, 5]: unbounded, the long thin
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
    std::vector<double> areaAt(nLocal, 0.0); // a third of the area of the triangles at each
    const auto addTriangle = [&](const Tri& t) {
        const double area = 0.5 * norm(cross(sub(position(t[1]), position(t[0])),
                                             sub(position(t[2]), position(t[0]))));
        for (const int id : t) {
            if (id >= 0)
                areaAt[id] += area / 3;
        }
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
                weight[x].push_back(std::clamp(cot, 0.2, 5.0));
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
        // Each Laplacian is a mean curvature times the area about its vertex: the rows
        // weighted by that area's inverse root sum the squared curvature over the surface,
        // so that small triangles count no more than large ones.
        const double rowWeight = areaAt[j] > 0 ? 1 / std::sqrt(areaAt[j]) : 1.0;
        const auto add = [&](int id, double c) {
            c *= rowWeight;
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

// The surface around a patch flat in pieces: up to kMostPlanes planes that the faces around
// it lie on, seen from the side of their convex region K = {x : g_i(x) <= 0}, where
// g_i(x) = m_i . x - e_i is the signed distance with m_i = s n_i and e_i = s d_i (s = 1 where
// the creases are convex, -1 where they are concave, so that K is the solid or the space
// around it).
constexpr std::size_t kMostPlanes = 6;
struct PlanePieces {
    std::vector<Vec> normal; // outward, of unit length
    std::vector<Vec> m;
    std::vector<double> e;
    // Per pair (i, k): the side of plane k that plane i's part of the surface lies on,
    // 1 behind it (g_k <= 0), -1 before it, 0 either; all 1 where the creases agree.
    std::vector<int> side;
    bool mixed = false; // creases both convex and concave: K is not the solid's side
    double tolerance = 0;

    double g(int i, const Vec& x) const { return dot(m[i], x) - e[i]; }
    int size() const { return static_cast<int>(m.size()); }
    // The planes that x lies on, as bits.
    unsigned on(const Vec& x) const {
        unsigned bits = 0;
        for (int i = 0; i < size(); ++i) {
            if (std::fabs(g(i, x)) <= tolerance)
                bits |= 1u << i;
        }
        return bits;
    }
    // The point where the planes i, j and k meet, or false when two are nearly parallel.
    bool meet(int i, int j, int k, Vec& x) const {
        const Vec jk = cross(m[j], m[k]), ki = cross(m[k], m[i]), ij = cross(m[i], m[j]);
        const double det = dot(m[i], jk);
        if (std::fabs(det) < 1e-3)
            return false;
        for (int a = 0; a < 3; ++a)
            x[a] = (e[i] * jk[a] + e[j] * ki[a] + e[k] * ij[a]) / det;
        return true;
    }
    // The point of the crease of planes i and j nearest y.
    bool nearestOnCrease(int i, int j, const Vec& y, Vec& x) const {
        const Vec u = cross(m[i], m[j]);
        const double l = norm(u);
        if (l < 0.05)
            return false;
        const Vec ij = cross(m[i], m[j]), jk = cross(m[j], u), ki = cross(u, m[i]);
        const double det = dot(m[i], jk);
        const double f = dot(u, y);
        for (int a = 0; a < 3; ++a)
            x[a] = (e[i] * jk[a] + e[j] * ki[a] + f * ij[a]) / det;
        return true;
    }
    // Whether x, on the planes `bits`, lies on the side of every other plane that the
    // surface of one of those planes lies on.
    bool admissible(const Vec& x, unsigned bits) const {
        for (int k = 0; k < size(); ++k) {
            bool fits = (bits >> k & 1) != 0;
            for (int i = 0; i < size() && !fits; ++i)
                fits = (bits >> i & 1) && side[i * size() + k] * g(k, x) <= tolerance;
            if (!fits)
                return false;
        }
        return true;
    }
    // Moves x onto the boundary of K: into K by projections onto the planes it lies
    // beyond, then out to the nearest plane, which keeps it in K. With creases of both
    // kinds, onto the nearest plane where the point is admissible (x itself when none is).
    Vec ontoSurface(Vec x) const {
        if (mixed) {
            double best = -1;
            Vec onto = x;
            for (int i = 0; i < size(); ++i) {
                const double d = g(i, x);
                const Vec q = {x[0] - d * m[i][0], x[1] - d * m[i][1], x[2] - d * m[i][2]};
                if (admissible(q, on(q)) && (best < 0 || std::fabs(d) < best)) {
                    best = std::fabs(d);
                    onto = q;
                }
            }
            return onto;
        }
        for (int round = 0; round < 8; ++round) {
            int worst = 0;
            for (int i = 1; i < size(); ++i)
                worst = g(i, x) > g(worst, x) ? i : worst;
            const double over = g(worst, x);
            for (int a = 0; a < 3; ++a)
                x[a] -= over * m[worst][a];
            if (over <= tolerance)
                break;
        }
        return x;
    }
};

// Finds the planes of the faces around a patch: false unless every one of them lies on
// one of two to kMostPlanes planes that meet in creases all convex or all concave.
bool findPlanePieces(const Patch& patch, const std::vector<Vec>& ring, PlanePieces& planes) {
    double scale = 0, magnitude = 0;
    for (int v = 0; v < patch.fixed; ++v) {
        scale += patch.scale[v] / patch.fixed;
        for (const double c : patch.point[v])
            magnitude = std::max(magnitude, std::fabs(c));
    }
    if (!(scale > 0) || ring.empty())
        return false;
    planes.tolerance = 1e-3 * scale + 8 * magnitude * 0x1p-23;
    const double cosine = std::cos(2 * std::numbers::pi / 180);
    std::vector<Vec> sum;
    std::vector<int> of(ring.size() / 3, -1);
    for (std::size_t t = 0; t < of.size(); ++t) {
        const Vec* p = &ring[3 * t];
        const Vec n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        const double l = norm(n);
        if (!(l > 0))
            continue;
        for (std::size_t c = 0; c < sum.size() && of[t] < 0; ++c) {
            const Vec& q = planes.normal[c];
            bool fits = dot(n, q) > cosine * l;
            for (int k = 0; k < 3 && fits; ++k)
                fits = std::fabs(dot(q, p[k]) - planes.e[c]) <= planes.tolerance;
            if (fits) {
                of[t] = static_cast<int>(c);
                for (int a = 0; a < 3; ++a)
                    sum[c][a] += n[a];
            }
        }
        if (of[t] >= 0)
            continue;
        if (sum.size() == kMostPlanes)
            return false;
        of[t] = static_cast<int>(sum.size());
        sum.push_back(n);
        planes.normal.push_back({n[0] / l, n[1] / l, n[2] / l});
        planes.e.push_back(dot(planes.normal.back(), p[0]));
    }
    const int k = static_cast<int>(sum.size());
    if (k < 2)
        return false; // a flat hole: the fairing keeps it flat
    // The planes fitted to all of their faces, every corner on its plane.
    for (int c = 0; c < k; ++c) {
        const double l = norm(sum[c]);
        planes.normal[c] = {sum[c][0] / l, sum[c][1] / l, sum[c][2] / l};
        double offset = 0;
        int n = 0;
        for (std::size_t t = 0; t < of.size(); ++t) {
            for (int j = 0; j < 3 && of[t] == c; ++j, ++n)
                offset += dot(planes.normal[c], ring[3 * t + j]);
        }
        planes.e[c] = offset / n;
    }
    for (std::size_t t = 0; t < of.size(); ++t) {
        for (int j = 0; j < 3 && of[t] >= 0; ++j) {
            if (std::fabs(dot(planes.normal[of[t]], ring[3 * t + j]) - planes.e[of[t]]) >
                planes.tolerance)
                return false;
        }
    }
    // The side of the other planes that each plane's corners lie on says whether the
    // creases are convex (behind them) or concave.
    std::vector<int> behind(k * k, 0), before(k * k, 0);
    for (std::size_t t = 0; t < of.size(); ++t) {
        for (int j = 0; j < 3 && of[t] >= 0; ++j) {
            for (int c = 0; c < k; ++c) {
                const double d = dot(planes.normal[c], ring[3 * t + j]) - planes.e[c];
                behind[of[t] * k + c] += d < -planes.tolerance;
                before[of[t] * k + c] += d > planes.tolerance;
            }
        }
    }
    int anyBehind = 0, anyBefore = 0;
    for (int c = 0; c < k * k; ++c) {
        anyBehind += behind[c];
        anyBefore += before[c];
    }
    if (anyBehind == 0 && anyBefore == 0)
        return false;
    planes.mixed = anyBehind > 0 && anyBefore > 0;
    const double s = anyBehind > 0 ? 1.0 : -1.0;
    planes.side.assign(k * k, 1);
    for (int c = 0; c < k * k && planes.mixed; ++c)
        planes.side[c] = behind[c] > 0 && before[c] == 0 ? 1 : before[c] > 0 && behind[c] == 0 ? -1 : 0;
    for (int c = 0; c < k; ++c) {
        const Vec& n = planes.normal[c];
        planes.m.push_back({s * n[0], s * n[1], s * n[2]});
        planes.e[c] *= s;
    }
    return true;
}

// Rebuilds a patch among planes: its new vertices move onto the planes, and edges that
// cross a crease are split on it (at a corner where the crease ends), so that every
// triangle lies on one plane. False, the patch unchanged, when the surface around it is
// not flat in pieces or a triangle would turn or lose its area.
bool followPlanes(Patch& patch, const IFS_Mesh& mesh, const std::vector<Tri>& outside,
                  const std::vector<float>& coord) {
    const auto position = [&](int id) -> Vec {
        if (id >= 0)
            return patch.point[id];
        const std::size_t g = 3 * static_cast<std::size_t>(-id - 1);
        return {coord[g], coord[g + 1], coord[g + 2]};
    };
    std::vector<Vec> ring;
    for (const Tri& t : outside)
        for (const int id : t)
            ring.push_back(position(id));
    PlanePieces planes;
    if (!findPlanePieces(patch, ring, planes))
        return false;
    Patch rebuilt = patch;
    std::vector<Vec>& point = rebuilt.point;
    // Every vertex on the planes it lies on; the new ones moved there first, and admissible
    // (the loop's vertices are where they are, though the plane of a side may pass
    // through them elsewhere).
    std::vector<unsigned> on(point.size(), 0);
    for (int v = 0; v < static_cast<int>(point.size()); ++v) {
        if (v >= rebuilt.fixed)
            point[v] = planes.ontoSurface(point[v]);
        on[v] = planes.on(point[v]);
        if (on[v] == 0 || (v >= rebuilt.fixed && !planes.admissible(point[v], on[v])))
            return false; // a vertex off the planes' surface

    }
    std::vector<unsigned> bordering; // the planes of loop edges on a crease
    // A point of K's boundary on planes i, j and k, nearest y.
    const auto cornerOf = [&](int i, int j, int k, const Vec& y, Vec& x) {
        (void)y;
        return planes.meet(i, j, k, x) && planes.admissible(x, planes.on(x));
    };
    // Where the shortest path from a over the surface to b crosses from the planes of a
    // to those of b; at a corner when that crease ends before it.
    const auto creasePoint = [&](int a, int b, Vec& x, unsigned& bits) {
        const Vec y = {(point[a][0] + point[b][0]) / 2, (point[a][1] + point[b][1]) / 2,
                       (point[a][2] + point[b][2]) / 2};
        double best = -1;
        const auto consider = [&](const Vec& c, unsigned cBits) {
            const double d = norm(sub(c, point[a])) + norm(sub(c, point[b]));
            if (best < 0 || d < best) {
                best = d;
                x = c;
                bits = cBits;
            }
        };
        for (int i = 0; i < planes.size(); ++i) {
            for (int j = 0; j < planes.size(); ++j) {
                Vec o;
                const unsigned pair = (1u << i) | (1u << j);
                if (!(on[a] >> i & 1) || !(on[b] >> j & 1) || i == j ||
                    std::any_of(bordering.begin(), bordering.end(),
                                [&](unsigned c) { return (c & pair) == pair; }) ||
                    !planes.nearestOnCrease(i, j, point[a], o))
                    continue;
                Vec u = cross(planes.m[i], planes.m[j]);
                const double l = norm(u);
                for (double& c : u)
                    c /= l;
                const double ta = dot(sub(point[a], o), u), tb = dot(sub(point[b], o), u);
                const double ra = norm(sub(sub(point[a], o), {ta * u[0], ta * u[1], ta * u[2]}));
                const double rb = norm(sub(sub(point[b], o), {tb * u[0], tb * u[1], tb * u[2]}));
                const double t = ra + rb > 0 ? ta + (tb - ta) * ra / (ra + rb) : ta;
                const Vec c = {o[0] + t * u[0], o[1] + t * u[1], o[2] + t * u[2]};
                bool inside = true;
                for (int k = 0; k < planes.size(); ++k) {
                    const int n = planes.size();
                    if (k == i || k == j ||
                        std::max(planes.side[i * n + k], planes.side[j * n + k]) * planes.g(k, c) <=
                            planes.tolerance)
                        continue;
                    inside = false; // past a corner where the crease ends
                    Vec corner;
                    if (cornerOf(i, j, k, y, corner))
                        consider(corner, (1u << i) | (1u << j) | (1u << k));
                }
                if (inside)
                    consider(c, (1u << i) | (1u << j));
            }
        }
        return best >= 0;
    };
    std::unordered_map<std::uint64_t, std::array<int, 2>> edges;
    const auto link = [&](int t, bool add) {
        for (int k = 0; k < 3; ++k) {
            auto& slot = edges.try_emplace(edgeKey(rebuilt.tris[t][k], rebuilt.tris[t][(k + 1) % 3]),
                                           std::array<int, 2>{-1, -1})
                             .first->second;
            if (add)
                (slot[0] < 0 ? slot[0] : slot[1]) = t;
            else
                (slot[0] == t ? slot[0] : slot[1]) = -1;
        }
    };
    for (int t = 0; t < static_cast<int>(rebuilt.tris.size()); ++t)
        link(t, true);
    // A crease that a loop edge runs along borders the hole: the patch does not cross it.
    for (const auto& [key, faces] : edges) {
        const unsigned common = on[key >> 32] & on[key & 0xffffffffu];
        if (faces[1] < 0 && (common & (common - 1)) != 0)
            bordering.push_back(common);
    }
    std::deque<std::pair<int, int>> queue;
    for (const Tri& t : rebuilt.tris)
        for (int k = 0; k < 3; ++k)
            queue.emplace_back(t[k], t[(k + 1) % 3]);
    std::size_t budget = 4 * rebuilt.tris.size() + 16;
    while (!queue.empty()) {
        const auto [a, b] = queue.front();
        queue.pop_front();
        if (on[a] & on[b])
            continue;
        const auto found = edges.find(edgeKey(a, b));
        if (found == edges.end() || (found->second[0] < 0 && found->second[1] < 0))
            continue; // split already
        if (found->second[0] < 0 || found->second[1] < 0 || budget-- == 0)
            return false; // a loop edge across a crease, or no end to the splitting
        Vec x;
        unsigned bits = 0;
        if (!creasePoint(a, b, x, bits))
            return false;
        const std::array<int, 2> across = found->second;
        // Where the crossing is a corner of a triangle at the edge, the edge turns to it
        // instead; any other vertex there would be a second vertex at one place.
        const double near = 0.05 * norm(sub(point[a], point[b]));
        int at = -1;
        for (int v = 0; v < static_cast<int>(point.size()) && at < 0; ++v)
            at = norm(sub(point[v], x)) <= near ? v : -1;
        if (at >= 0) {
            Tri x1 = rebuilt.tris[across[0]], x2 = rebuilt.tris[across[1]];
            if (!startAt(x1, a, b))
                std::swap(x1, x2);
            if (!startAt(x1, a, b) || !startAt(x2, b, a))
                return false;
            const int c = x1[2], d = x2[2];
            const auto taken = edges.find(edgeKey(c, d));
            if ((at != c && at != d) || c == d ||
                (taken != edges.end() && (taken->second[0] >= 0 || taken->second[1] >= 0)) ||
                (c < patch.fixed && d < patch.fixed &&
                 mesh.getEdge(patch.global[c], patch.global[d]) != nullptr))
                return false;
            link(across[0], false);
            link(across[1], false);
            rebuilt.tris[across[0]] = {a, d, c};
            rebuilt.tris[across[1]] = {d, b, c};
            link(across[0], true);
            link(across[1], true);
            queue.emplace_back(c, d);
            continue;
        }
        const int mid = rebuilt.addVertex(x, 0.0, rebuilt.tris[across[0]]);
        on.push_back(bits);
        for (const int t : across) {
            Tri tri = rebuilt.tris[t];
            if (!startAt(tri, a, b) && !startAt(tri, b, a))
                return false;
            link(t, false);
            const int t2 = static_cast<int>(rebuilt.tris.size());
            rebuilt.tris[t] = {tri[0], mid, tri[2]};
            rebuilt.tris.push_back({mid, tri[1], tri[2]});
            rebuilt.origin.push_back(rebuilt.origin[t]);
            link(t, true);
            link(t2, true);
            queue.emplace_back(mid, tri[2]);
        }
    }
    // Triangles whose corners lie on three planes pairwise take the corner between them.
    const int nT = static_cast<int>(rebuilt.tris.size());
    for (int t = 0; t < nT; ++t) {
        const Tri tri = rebuilt.tris[t];
        if (on[tri[0]] & on[tri[1]] & on[tri[2]])
            continue;
        const Vec y = {(point[tri[0]][0] + point[tri[1]][0] + point[tri[2]][0]) / 3,
                       (point[tri[0]][1] + point[tri[1]][1] + point[tri[2]][1]) / 3,
                       (point[tri[0]][2] + point[tri[1]][2] + point[tri[2]][2]) / 3};
        double best = -1;
        Vec x;
        unsigned bits = 0;
        for (int i = 0; i < planes.size(); ++i) {
            for (int j = i + 1; j < planes.size(); ++j) {
                for (int k = j + 1; k < planes.size(); ++k) {
                    const unsigned b = (1u << i) | (1u << j) | (1u << k);
                    Vec c;
                    if ((on[tri[0]] & on[tri[1]] & b) == 0 || (on[tri[1]] & on[tri[2]] & b) == 0 ||
                        (on[tri[2]] & on[tri[0]] & b) == 0 || !cornerOf(i, j, k, y, c))
                        continue;
                    const double d = norm(sub(c, y));
                    if (best < 0 || d < best) {
                        best = d;
                        x = c;
                        bits = b;
                    }
                }
            }
        }
        if (best < 0)
            return false;
        const int corner = rebuilt.addVertex(x, 0.0, tri);
        on.push_back(bits);
        rebuilt.tris[t] = {tri[0], tri[1], corner};
        rebuilt.tris.push_back({tri[1], tri[2], corner});
        rebuilt.tris.push_back({tri[2], tri[0], corner});
        rebuilt.origin.push_back(rebuilt.origin[t]);
        rebuilt.origin.push_back(rebuilt.origin[t]);
    }
    // No vertex on a crease or at a corner where the mesh around already has one: the
    // patch would touch the surface there once positions are joined.
    for (std::size_t v = patch.point.size(); v < point.size(); ++v) {
        for (const Vec& q : ring) {
            if (norm(sub(point[v], q)) <= planes.tolerance)
                return false;
        }
    }
    // Every triangle on a plane, facing as the plane and with area.
    double scale = 0;
    for (int v = 0; v < patch.fixed; ++v)
        scale += patch.scale[v] / patch.fixed;
    for (const Tri& t : rebuilt.tris) {
        if (t[0] < patch.fixed && t[1] < patch.fixed && t[2] < patch.fixed)
            continue; // as the loop made it: along a straight run of the loop it has no area
        const unsigned common = on[t[0]] & on[t[1]] & on[t[2]];
        const Vec n = cross(sub(point[t[1]], point[t[0]]), sub(point[t[2]], point[t[0]]));
        const double l = norm(n);
        if (common == 0 || !(l > 1e-6 * scale * scale))
            return false;
        for (int i = 0; i < planes.size(); ++i) {
            if ((common >> i & 1) && dot(n, planes.normal[i]) < 0.9 * l)
                return false;
        }
    }
    patch = std::move(rebuilt);
    return true;
}

// Refines and fairs a patch, then again from the faired shape while that bends less: the
// weights of the first solve come from the patch spanning the hole, which for a curved
// hole lies far from the surface, and refined again the stretched triangles get the
// density around them. Patches of more than kMostRefairedVertices new vertices, or with
// more than kMostCandidateLoop vertices on their loops (whose fans of long thin
// triangles the later rounds may fold), are solved once.
constexpr int kFairingRounds = 3;
constexpr int kMostRefairedVertices = 5000;
void refineAndFair(Patch& patch, const IFS_Mesh& mesh, const std::vector<Tri>& outside,
                   const std::vector<float>& coord) {
    refine(patch, mesh);
    fair(patch, outside, coord);
    double bending = bendingOf(patch, outside, coord);
    for (int round = 1; round < kFairingRounds; ++round) {
        if (static_cast<int>(patch.point.size()) - patch.fixed > kMostRefairedVertices ||
            patch.fixed > kMostCandidateLoop)
            break;
        Patch again = patch;
        refine(again, mesh);
        fair(again, outside, coord);
        const double b = bendingOf(again, outside, coord);
        if (!(b < bending))
            break;
        patch = std::move(again);
        bending = b;
    }
}

// Whether two of the faces around a patch meet at a crease (a bend of more than about 37
// degrees).
bool creased(const std::vector<Tri>& outside, const std::vector<float>& coord, const Patch& patch) {
    const auto position = [&](int id) -> Vec {
        if (id >= 0)
            return patch.point[id];
        const std::size_t g = 3 * static_cast<std::size_t>(-id - 1);
        return {coord[g], coord[g + 1], coord[g + 2]};
    };
    std::unordered_map<std::uint64_t, Vec> first; // edge -> normal of the first face on it
    for (const Tri& t : outside) {
        const Vec n = unitNormal(position(t[0]), position(t[1]), position(t[2]));
        for (int k = 0; k < 3; ++k) {
            const auto key = (std::uint64_t{static_cast<std::uint32_t>(std::min(t[k], t[(k + 1) % 3]))} << 32) |
                             static_cast<std::uint32_t>(std::max(t[k], t[(k + 1) % 3]));
            const auto [it, fresh] = first.emplace(key, n);
            if (!fresh && dot(it->second, n) < 0.8)
                return true;
        }
    }
    return false;
}

// Refines and fairs a patch, and for loops that allow it also the triangulation of
// flattest folds of the same loop; the one that bends less is kept.
void fairBothWays(Patch& patch, const IFS_Mesh& mesh, const std::vector<Tri>& outside,
                  const std::vector<float>& coord) {
    Patch candidate;
    const bool twoWays = flattestFoldsPatch(patch, mesh, outside, candidate);
    refineAndFair(patch, mesh, outside, coord);
    if (twoWays) {
        refineAndFair(candidate, mesh, outside, coord);
        if (bendingOf(candidate, outside, coord) < bendingOf(patch, outside, coord))
            patch = std::move(candidate);
    }
}

// The second density a patch is refined to, as a fraction of the edge lengths around, and
// the fewest loop vertices a patch needs to be refined to it too (shorter loops keep the
// density of the few edges right at them).
constexpr double kFinerDensity = 0.8;
constexpr int kShortestFinerLoop = 13;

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
        // The density of the edges around is a guess: where the surface curves across a
        // longer hole, or a crease runs through it, a patch a little finer follows it better;
        // where it does not, the finer patch bends as much or more.
        Patch finer = patch;
        finer.density = kFinerDensity;
        fairBothWays(patch, mesh, around, coord);
        if (patch.fixed >= kShortestFinerLoop && creased(around, coord, patch)) {
            fairBothWays(finer, mesh, around, coord);
            if (bendingOf(finer, around, coord) < bendingOf(patch, around, coord))
                patch = std::move(finer);
        }
        followPlanes(patch, mesh, around, coord);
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
