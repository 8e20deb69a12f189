// IFS_QuadricDecimation: the quadrics, the queue of collapses with lazy updates and the
// tests that refuse a collapse.
#include "ifs/edit/IFS_QuadricDecimation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Most faces the two ends of a collapse may have together. It bounds the work of one
// collapse, so that a vertex of very high degree (the centre of a disc of 300,000
// triangles) costs no more than its own faces, and keeps the result free of spiky fans.
constexpr int kMaxFaces = 64;
// Least cosine between a face's normal before and after a collapse (about 78 degrees).
constexpr double kMinNormalCosine = 0.2;
// A face whose quality (1 for an equilateral triangle, 0 for a needle) drops below this,
// and below what it was, makes the collapse a refused one.
constexpr double kMinQuality = 0.05;
// A minimum of the quadric farther than this many edge lengths from the edge's midpoint
// comes from a nearly singular system; the collapse then stays on the edge.
constexpr double kMaxReach = 2.0;
// Rounds of the whole edge list again once the queue ran dry short of the target: a
// collapse refused earlier may be allowed once its neighbours changed.
constexpr int kMaxRounds = 4;
// The weight of a border edge's plane per squared length of the edge (a face's plane weighs
// its area): heavy, so that a moving border keeps its line.
constexpr double kBorderWeight = 1;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double s, Vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool operator==(Vec3 a, Vec3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The weighted sum of squared distances to planes, as p'Ap + 2b'p + c with A symmetric;
// `weight` is the sum of the planes' weights, so that cost / weight is a mean.
struct Quadric {
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0;
    double b0 = 0, b1 = 0, b2 = 0, c = 0, weight = 0;

    // The plane of unit normal n through the points p with n'p + d = 0.
    void addPlane(Vec3 n, double d, double w) {
        a00 += w * n.x * n.x, a01 += w * n.x * n.y, a02 += w * n.x * n.z;
        a11 += w * n.y * n.y, a12 += w * n.y * n.z, a22 += w * n.z * n.z;
        b0 += w * d * n.x, b1 += w * d * n.y, b2 += w * d * n.z, c += w * d * d;
        weight += w;
    }
    Quadric& operator+=(const Quadric& q) {
        a00 += q.a00, a01 += q.a01, a02 += q.a02, a11 += q.a11, a12 += q.a12, a22 += q.a22;
        b0 += q.b0, b1 += q.b1, b2 += q.b2, c += q.c, weight += q.weight;
        return *this;
    }
    Vec3 times(Vec3 p) const { // A p
        return {a00 * p.x + a01 * p.y + a02 * p.z, a01 * p.x + a11 * p.y + a12 * p.z,
                a02 * p.x + a12 * p.y + a22 * p.z};
    }
    double at(Vec3 p) const { return dot(p, times(p)) + 2 * dot({b0, b1, b2}, p) + c; }
    // The point of least cost, false where A is too near singular to give one.
    bool minimum(Vec3& p) const {
        const double i00 = a11 * a22 - a12 * a12, i01 = a02 * a12 - a01 * a22,
                     i02 = a01 * a12 - a02 * a11, i11 = a00 * a22 - a02 * a02,
                     i12 = a01 * a02 - a00 * a12, i22 = a00 * a11 - a01 * a01;
        const double det = a00 * i00 + a01 * i01 + a02 * i02;
        const double size = a00 + a11 + a22; // the trace: A is positive semidefinite
        if (!(std::abs(det) > 1e-12 * size * size * size))
            return false;
        p = {-(i00 * b0 + i01 * b1 + i02 * b2) / det, -(i01 * b0 + i11 * b1 + i12 * b2) / det,
             -(i02 * b0 + i12 * b1 + i22 * b2) / det};
        return true;
    }
};
Quadric operator+(Quadric a, const Quadric& b) {
    return a += b;
}

// Where a collapse puts the merged vertex and what it costs.
struct Plan {
    Vec3 p;
    int survivor = -1; // the end whose number the merged vertex keeps
    double cost = 0;
    Quadric q;
};

// One queued collapse. It is stale once either end changed (its version moved on).
struct Entry {
    double cost;
    int u, v;
    unsigned versionU, versionV;
};
// The heap's order: the least cost on top, ties by vertex numbers, so that the order of
// the collapses depends on nothing but the input.
bool later(const Entry& a, const Entry& b) {
    if (a.cost != b.cost)
        return a.cost > b.cost;
    return a.u != b.u ? a.u > b.u : a.v > b.v;
}

class Decimator {
public:
    Decimator(std::vector<float>& positions, std::vector<int>& triangles,
              const std::vector<unsigned char>& locked, const IFS_DecimationSettings& settings);
    IFS_DecimationResult run();
    void write(std::vector<int>& kept);

private:
    void buildTopology(const std::vector<unsigned char>& locked);
    void queueAllEdges();
    void queue(int u, int v);
    bool plan(int u, int v, Plan& plan) const;
    const std::vector<int>& liveFaces(int v);
    bool allowed(int u, int v, const Plan& plan);
    bool shapesStay(int u, int v, const Plan& plan);
    void collapse(int u, int v, const Plan& plan);
    Vec3 corner(int f, int k) const { return pos[tri[3 * f + k]]; }

    std::vector<float>& positions;
    std::vector<int>& tri;
    const IFS_DecimationSettings settings;
    int nV = 0, nT = 0, liveTriangles = 0;
    Vec3 centre;
    double scale = 1;        // positions are kept as (p - centre) / scale
    double maxDeviation = 0; // in those units
    std::vector<Vec3> pos;
    std::vector<Quadric> quadric;
    std::vector<std::vector<int>> faces; // per vertex, its faces (dead ones pruned on use)
    std::vector<int> faceCount;          // per vertex, its live faces
    std::vector<unsigned> version;
    std::vector<unsigned char> fixed, border, alive, moved, faceAlive;
    std::vector<unsigned> mark; // per vertex, for neighbour sets
    unsigned stamp = 0;
    std::vector<Entry> heap;
    std::vector<int> shared; // scratch: the faces of the collapsing edge
};

Decimator::Decimator(std::vector<float>& positions_, std::vector<int>& triangles,
                     const std::vector<unsigned char>& locked,
                     const IFS_DecimationSettings& settings_)
    : positions(positions_), tri(triangles), settings(settings_) {
    nV = static_cast<int>(positions.size() / 3);
    nT = static_cast<int>(tri.size() / 3);
    liveTriangles = nT;
    // Work in a box of half-size 1 about the centre, so that the tests' bounds are absolute.
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const int v : tri) {
        const float* p = &positions[3 * static_cast<size_t>(v)];
        lo = {std::min<double>(lo.x, p[0]), std::min<double>(lo.y, p[1]),
              std::min<double>(lo.z, p[2])};
        hi = {std::max<double>(hi.x, p[0]), std::max<double>(hi.y, p[1]),
              std::max<double>(hi.z, p[2])};
    }
    if (nT > 0) {
        centre = 0.5 * (lo + hi);
        scale = 0.5 * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        if (!(scale > 0))
            scale = 1;
    }
    maxDeviation = settings.maxDeviation / scale;
    pos.resize(nV);
    for (int v = 0; v < nV; ++v) {
        const float* p = &positions[3 * static_cast<size_t>(v)];
        pos[v] = (1 / scale) * (Vec3{p[0], p[1], p[2]} - centre);
    }
    quadric.resize(nV);
    faceAlive.assign(nT, 1);
    alive.assign(nV, 1);
    moved.assign(nV, 0);
    version.assign(nV, 0);
    mark.assign(nV, 0);
    buildTopology(locked);
}

// Face quadrics weighted by area, the vertices' face lists, the edges, and which vertices
// may move: those on one fan whose edges have at most two faces each (one where it lies on
// a border, when borders move).
void Decimator::buildTopology(const std::vector<unsigned char>& locked) {
    faceCount.assign(nV, 0);
    for (const int v : tri)
        ++faceCount[v];
    faces.resize(nV);
    for (int v = 0; v < nV; ++v)
        faces[v].reserve(faceCount[v]);
    for (int f = 0; f < nT; ++f) {
        for (int k = 0; k < 3; ++k)
            faces[tri[3 * f + k]].push_back(f);
        const Vec3 n = cross(corner(f, 1) - corner(f, 0), corner(f, 2) - corner(f, 0));
        const double length = std::sqrt(dot(n, n));
        if (!(length > 0))
            continue; // no plane to keep
        Quadric q;
        const Vec3 unit = (1 / length) * n;
        q.addPlane(unit, -dot(unit, corner(f, 0)), 0.5 * length);
        for (int k = 0; k < 3; ++k)
            quadric[tri[3 * f + k]] += q;
    }
    // Corners of one vertex joined across its edges of two faces: one set per fan.
    std::vector<int> parent(3 * static_cast<size_t>(nT));
    for (int c = 0; c < 3 * nT; ++c)
        parent[c] = c;
    const auto root = [&parent](int c) {
        while (parent[c] != c)
            c = parent[c] = parent[parent[c]];
        return c;
    };
    const auto cornerOf = [this](int f, int v) {
        const int* t = &tri[3 * f];
        return 3 * f + (t[0] == v ? 0 : t[1] == v ? 1 : 2);
    };
    fixed.assign(nV, 0);
    border.assign(nV, 0);
    std::vector<std::pair<int, int>> around; // (neighbour, face) of one vertex
    for (int v = 0; v < nV; ++v) {
        around.clear();
        for (const int f : faces[v])
            for (int k = 0; k < 3; ++k)
                if (tri[3 * f + k] > v)
                    around.push_back({tri[3 * f + k], f});
        std::sort(around.begin(), around.end());
        for (size_t i = 0, j = 0; i < around.size(); i = j) {
            const int w = around[i].first;
            while (j < around.size() && around[j].first == w)
                ++j;
            if (j - i == 1) {
                border[v] = border[w] = 1;
                if (settings.moveBorders) {
                    // The plane through the edge upright on its face holds the border.
                    const int f = around[i].second;
                    const Vec3 n = cross(corner(f, 1) - corner(f, 0), corner(f, 2) - corner(f, 0));
                    const Vec3 e = pos[w] - pos[v];
                    const Vec3 m = cross(e, n);
                    const double length = std::sqrt(dot(m, m));
                    if (length > 0) {
                        Quadric q;
                        q.addPlane((1 / length) * m, -dot((1 / length) * m, pos[v]),
                                   kBorderWeight * dot(e, e));
                        quadric[v] += q;
                        quadric[w] += q;
                    }
                }
            } else if (j - i == 2) {
                const int f = around[i].second, g = around[i + 1].second;
                parent[root(cornerOf(f, v))] = root(cornerOf(g, v));
                parent[root(cornerOf(f, w))] = root(cornerOf(g, w));
            } else {
                fixed[v] = fixed[w] = 1;
            }
        }
    }
    std::vector<int> fans(nV, 0);
    for (int c = 0; c < 3 * nT; ++c)
        if (root(c) == c)
            ++fans[tri[c]];
    for (int v = 0; v < nV; ++v)
        if (fans[v] > 1 || (v < static_cast<int>(locked.size()) && locked[v]) ||
            (border[v] && !settings.moveBorders))
            fixed[v] = 1;
}

void Decimator::queue(int u, int v) {
    Plan p;
    if (!plan(u, v, p))
        return;
    heap.push_back({p.cost, u, v, version[u], version[v]});
    std::push_heap(heap.begin(), heap.end(), later);
}

// Every live edge once, from its end of smaller number.
void Decimator::queueAllEdges() {
    heap.clear();
    for (int u = 0; u < nV; ++u) {
        if (!alive[u])
            continue;
        ++stamp;
        for (const int f : liveFaces(u))
            for (int k = 0; k < 3; ++k) {
                const int v = tri[3 * f + k];
                Plan p;
                if (v > u && mark[v] != stamp && (mark[v] = stamp, plan(u, v, p)))
                    heap.push_back({p.cost, u, v, version[u], version[v]});
            }
    }
    std::make_heap(heap.begin(), heap.end(), later);
}

// The merged vertex's place and cost, or false for a collapse that is never allowed.
bool Decimator::plan(int u, int v, Plan& plan) const {
    if ((fixed[u] && fixed[v]) || faceCount[u] + faceCount[v] > kMaxFaces)
        return false;
    plan.q = quadric[u] + quadric[v];
    if (fixed[u] || fixed[v]) {
        plan.survivor = fixed[u] ? u : v;
        plan.p = pos[plan.survivor];
    } else if (settings.endsOnly) {
        plan.survivor = plan.q.at(pos[u]) <= plan.q.at(pos[v]) ? u : v;
        plan.p = pos[plan.survivor];
    } else {
        plan.survivor = faceCount[u] >= faceCount[v] ? u : v;
        const Vec3 mid = 0.5 * (pos[u] + pos[v]), d = pos[v] - pos[u];
        Vec3 p;
        const bool near =
            plan.q.minimum(p) && dot(p - mid, p - mid) <= kMaxReach * kMaxReach * dot(d, d);
        if (near) {
            plan.p = p;
        } else {
            // The least cost on the edge: the best of its ends, its midpoint and the
            // minimum of the cost along it.
            Vec3 best = pos[u];
            double least = plan.q.at(best);
            const auto consider = [&](Vec3 x) {
                const double cost = plan.q.at(x);
                if (cost < least)
                    least = cost, best = x;
            };
            consider(pos[v]);
            consider(mid);
            const double curvature = dot(d, plan.q.times(d));
            if (curvature > 0) {
                const double slope =
                    dot(d, plan.q.times(pos[u]) + Vec3{plan.q.b0, plan.q.b1, plan.q.b2});
                const double t = std::clamp(-slope / curvature, 0.0, 1.0);
                consider(pos[u] + t * d);
            }
            plan.p = best;
        }
    }
    plan.cost = std::max(0.0, plan.q.at(plan.p));
    return true;
}

// The live faces of v, pruning the dead ones from its list.
const std::vector<int>& Decimator::liveFaces(int v) {
    std::vector<int>& list = faces[v];
    list.erase(std::remove_if(list.begin(), list.end(), [this](int f) { return !faceAlive[f]; }),
               list.end());
    return list;
}

// The link condition: the ends share no neighbour but the far corners of the edge's faces,
// so that no edge gains a third face and no vertex a second fan.
bool Decimator::allowed(int u, int v, const Plan& plan) {
    const std::vector<int>& fu = liveFaces(u);
    const std::vector<int>& fv = liveFaces(v);
    shared.clear();
    stamp += 2;
    const unsigned neighbourOfU = stamp - 1, counted = stamp;
    for (const int f : fu) {
        const int* t = &tri[3 * f];
        if (t[0] == v || t[1] == v || t[2] == v)
            shared.push_back(f);
        for (int k = 0; k < 3; ++k)
            mark[t[k]] = neighbourOfU;
    }
    const int nShared = static_cast<int>(shared.size());
    if (nShared == 0 || nShared > 2 || (nShared == 2 && border[u] && border[v]))
        return false; // no longer an edge, or an inner edge joining two borders
    const int merged = faceCount[u] + faceCount[v] - 2 * nShared;
    if (merged < 1 || (nShared == 2 && merged < 3))
        return false; // the component would vanish or fold onto itself
    mark[u] = mark[v] = 0;
    int common = 0;
    for (const int f : fv)
        for (int k = 0; k < 3; ++k) {
            const int w = tri[3 * f + k];
            if (mark[w] == neighbourOfU)
                mark[w] = counted, ++common;
        }
    // The far corners of the edge's faces are common neighbours; they must be distinct.
    int far[2] = {-1, -1};
    for (int i = 0; i < nShared; ++i) {
        const int* t = &tri[3 * shared[i]];
        far[i] = t[0] != u && t[0] != v ? t[0] : t[1] != u && t[1] != v ? t[1] : t[2];
    }
    if (common != nShared || far[0] == far[1])
        return false;
    return shapesStay(u, v, plan);
}

// No face around the edge turns over or becomes a needle.
bool Decimator::shapesStay(int u, int v, const Plan& plan) {
    for (const int end : {u, v}) {
        if (end == plan.survivor && pos[end] == plan.p)
            continue; // its faces that stay do not change
        for (const int f : faces[end]) {
            const int* t = &tri[3 * f];
            if (std::find(shared.begin(), shared.end(), f) != shared.end())
                continue;
            Vec3 before[3], after[3];
            for (int k = 0; k < 3; ++k) {
                before[k] = pos[t[k]];
                after[k] = t[k] == u || t[k] == v ? plan.p : before[k];
            }
            const Vec3 n0 = cross(before[1] - before[0], before[2] - before[0]);
            const Vec3 n1 = cross(after[1] - after[0], after[2] - after[0]);
            const double area0 = std::sqrt(dot(n0, n0)), area1 = std::sqrt(dot(n1, n1));
            if (!(area1 > 0) || dot(n0, n1) < kMinNormalCosine * area0 * area1)
                return false;
            const auto quality = [](const Vec3* x, double area) {
                const double sides = dot(x[1] - x[0], x[1] - x[0]) + dot(x[2] - x[1], x[2] - x[1]) +
                                     dot(x[0] - x[2], x[0] - x[2]);
                return sides > 0 ? 2 * std::sqrt(3.0) * area / sides : 0.0;
            };
            const double q1 = quality(after, area1);
            if (q1 < kMinQuality && q1 < quality(before, area0))
                return false;
        }
    }
    return true;
}

void Decimator::collapse(int u, int v, const Plan& plan) {
    const int s = plan.survivor, o = s == u ? v : u;
    for (const int f : shared) {
        faceAlive[f] = 0;
        --liveTriangles;
        for (int k = 0; k < 3; ++k)
            --faceCount[tri[3 * f + k]];
    }
    for (const int f : faces[o]) {
        if (!faceAlive[f])
            continue;
        for (int k = 0; k < 3; ++k)
            if (tri[3 * f + k] == o)
                tri[3 * f + k] = s;
        faces[s].push_back(f);
    }
    std::vector<int>().swap(faces[o]);
    faceCount[s] += faceCount[o];
    faceCount[o] = 0;
    alive[o] = 0;
    if (!(pos[s] == plan.p))
        moved[s] = 1;
    pos[s] = plan.p;
    quadric[s] = plan.q;
    border[s] = border[s] || border[o];
    ++version[s];
    // The survivor's edges, each once.
    ++stamp;
    mark[s] = stamp;
    for (const int f : liveFaces(s))
        for (int k = 0; k < 3; ++k) {
            const int w = tri[3 * f + k];
            if (mark[w] != stamp) {
                mark[w] = stamp;
                queue(s, w);
            }
        }
}

IFS_DecimationResult Decimator::run() {
    IFS_DecimationResult result;
    int collapsesBefore = -1;
    for (int round = 0; round < kMaxRounds && result.collapses > collapsesBefore; ++round) {
        collapsesBefore = result.collapses;
        queueAllEdges();
        while (liveTriangles > settings.targetTriangles && !heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const Entry e = heap.back();
            heap.pop_back();
            if (!alive[e.u] || !alive[e.v] || version[e.u] != e.versionU ||
                version[e.v] != e.versionV)
                continue;
            Plan p;
            if (!plan(e.u, e.v, p))
                continue;
            const double deviation = p.q.weight > 0 ? std::sqrt(p.cost / p.q.weight) : 0.0;
            if (deviation > maxDeviation || !allowed(e.u, e.v, p))
                continue;
            collapse(e.u, e.v, p);
            ++result.collapses;
            result.largestDeviation = std::max(result.largestDeviation, deviation * scale);
        }
        if (liveTriangles <= settings.targetTriangles)
            break;
    }
    std::vector<Entry>().swap(heap);
    return result;
}

void Decimator::write(std::vector<int>& kept) {
    kept.clear();
    int n = 0;
    for (int f = 0; f < nT; ++f) {
        if (!faceAlive[f])
            continue;
        kept.push_back(f);
        std::copy_n(tri.begin() + 3 * static_cast<size_t>(f), 3,
                    tri.begin() + 3 * static_cast<size_t>(n));
        ++n;
    }
    assert(n == liveTriangles);
    tri.resize(3 * static_cast<size_t>(n));
    for (int v = 0; v < nV; ++v) {
        if (!alive[v] || !moved[v])
            continue;
        const Vec3 p = centre + scale * pos[v];
        positions[3 * static_cast<size_t>(v)] = static_cast<float>(p.x);
        positions[3 * static_cast<size_t>(v) + 1] = static_cast<float>(p.y);
        positions[3 * static_cast<size_t>(v) + 2] = static_cast<float>(p.z);
    }
}

} // namespace

IFS_DecimationResult IFS_decimateTriangles(std::vector<float>& positions,
                                           std::vector<int>& triangles,
                                           const std::vector<unsigned char>& locked,
                                           const IFS_DecimationSettings& settings,
                                           std::vector<int>& kept) {
    Decimator decimator(positions, triangles, locked, settings);
    const IFS_DecimationResult result = decimator.run();
    decimator.write(kept);
    return result;
}
