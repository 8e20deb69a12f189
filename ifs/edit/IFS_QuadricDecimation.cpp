// IFS_QuadricDecimation: the quadrics, the queue of collapses with lazy updates and the
// tests that refuse a collapse.
#include "ifs/edit/IFS_QuadricDecimation.h"

#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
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
// its area), so that a moving border holds about as firmly as the surface beside it: 10
// left a rippled sheet farther from its original.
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
    std::uint32_t key; // the cost as the bits of a float, which order as the costs do
    int u, v;
    unsigned versionU, versionV;
};

// A radix heap of collapses: a queue from which the entry of least key comes out first.
// Keys below the last one taken are raised to it (the collapse becomes the cheapest, as it
// is), so that keys taken never decrease; each entry then moves between buckets at most 32
// times, and every bucket is an array filled in order, which keeps the queue's memory
// traffic sequential. Entries of equal key come out last in, first out, so that the order
// depends on nothing but the input.
class CollapseQueue {
public:
    void clear() {
        for (std::vector<Entry>& b : buckets)
            b.clear();
        last = 0;
    }
    void push(Entry e) {
        e.key = std::max(e.key, last);
        buckets[bucketOf(e.key)].push_back(e);
    }
    bool pop(Entry& e) {
        if (buckets[0].empty()) {
            int i = 1;
            while (i < kBuckets && buckets[i].empty())
                ++i;
            if (i == kBuckets)
                return false;
            std::vector<Entry>& from = buckets[i];
            last = std::min_element(from.begin(), from.end(), [](const Entry& a, const Entry& b) {
                       return a.key < b.key;
                   })->key;
            for (const Entry& x : from)
                buckets[bucketOf(x.key)].push_back(x); // each to a bucket below i
            std::vector<Entry>().swap(from);           // its room would sit idle until it refills
        }
        e = buckets[0].back();
        buckets[0].pop_back();
        return true;
    }

private:
    static constexpr int kBuckets = 33;
    // Bucket 0 holds the keys equal to `last`, bucket i those whose highest bit that
    // differs from it is bit i - 1.
    int bucketOf(std::uint32_t key) const {
        return key == last ? 0 : 32 - __builtin_clz(key ^ last);
    }
    std::vector<Entry> buckets[kBuckets];
    std::uint32_t last = 0;
};

std::uint32_t keyOf(double cost) {
    const float f = static_cast<float>(cost); // cost >= 0, so the bits order as the numbers
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The box the decimation works in: positions are kept as (p - centre) / scale, so that the
// tests' bounds are absolute.
struct Frame {
    Vec3 centre;
    double scale = 1;
};

Frame frameOf(const std::vector<float>& positions, const std::vector<int>& triangles) {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const int v : triangles) {
        const float* p = &positions[3 * static_cast<size_t>(v)];
        lo = {std::min<double>(lo.x, p[0]), std::min<double>(lo.y, p[1]),
              std::min<double>(lo.z, p[2])};
        hi = {std::max<double>(hi.x, p[0]), std::max<double>(hi.y, p[1]),
              std::max<double>(hi.z, p[2])};
    }
    Frame frame;
    if (!triangles.empty()) {
        frame.centre = 0.5 * (lo + hi);
        frame.scale = 0.5 * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        if (!(frame.scale > 0))
            frame.scale = 1;
    }
    return frame;
}

class Decimator {
public:
    // `quadrics`, when given, are the vertices' quadrics (in the frame's units) instead of
    // their faces'; a vertex flagged in `frozen`, when given, takes part in no collapse.
    Decimator(std::vector<float>& positions, std::vector<int>& triangles,
              const std::vector<unsigned char>& locked, const IFS_DecimationSettings& settings,
              const Frame& frame, const std::vector<Quadric>* quadrics,
              const std::vector<unsigned char>* frozen, const std::vector<int>& group);
    IFS_DecimationResult run();
    void write(std::vector<int>& kept);
    const Quadric& quadricOf(int v) const { return vx[v].quadric; }

private:
    void buildTopology(const std::vector<unsigned char>& locked);
    void describeVertex(int v, const std::vector<unsigned char>& locked,
                        std::vector<std::pair<int, int>>& around, std::vector<int>& parent);
    void queueAllEdges();
    void queue(int u, int v);
    bool plan(int u, int v, Plan& plan) const;
    const std::vector<int>& liveFaces(int v);
    bool allowed(int u, int v, const Plan& plan);
    bool shapesStay(int u, int v, const Plan& plan);
    void collapse(int u, int v, const Plan& plan);
    Vec3 corner(int f, int k) const { return vx[tri[3 * f + k]].pos; }

    std::vector<float>& positions;
    std::vector<int>& tri;
    const IFS_DecimationSettings settings;
    int nV = 0, nT = 0, liveTriangles = 0;
    Vec3 centre;
    double scale = 1;        // positions are kept as (p - centre) / scale
    double maxDeviation = 0; // in those units
    // What a collapse reads of a vertex, together (one vertex to two cache lines).
    struct Vertex {
        Quadric quadric;
        Vec3 pos;
        int faceCount = 0; // its live faces
        unsigned char fixed = 0, border = 0, alive = 1, moved = 0, frozen = 0;
    };
    std::vector<Vertex> vx;
    const std::vector<Quadric>* givenQuadrics; // or nullptr
    // Per vertex, bumped whenever its place, quadric or faces change and when it goes:
    // apart from the rest, so that the many stale entries are told cheaply.
    std::vector<unsigned> version;
    std::vector<std::vector<int>> faces; // per vertex, its faces (dead ones pruned on use)
    std::vector<unsigned char> faceAlive;
    std::vector<unsigned> mark; // per vertex, for neighbour sets
    // Per vertex, the first copy of its place and the next copy (itself when it has none).
    std::vector<int> groupOf, groupNext;
    unsigned stamp = 0;
    CollapseQueue queued;
    std::vector<int> shared; // scratch: the faces of the collapsing edge
};

Decimator::Decimator(std::vector<float>& positions_, std::vector<int>& triangles,
                     const std::vector<unsigned char>& locked,
                     const IFS_DecimationSettings& settings_, const Frame& frame,
                     const std::vector<Quadric>* quadrics, const std::vector<unsigned char>* frozen,
                     const std::vector<int>& group)
    : positions(positions_), tri(triangles), settings(settings_), centre(frame.centre),
      scale(frame.scale), givenQuadrics(quadrics) {
    nV = static_cast<int>(positions.size() / 3);
    nT = static_cast<int>(tri.size() / 3);
    liveTriangles = nT;
    maxDeviation = settings.maxDeviation / scale;
    vx.resize(nV);
    version.assign(nV, 0);
    for (int v = 0; v < nV; ++v) {
        const float* p = &positions[3 * static_cast<size_t>(v)];
        vx[v].pos = (1 / scale) * (Vec3{p[0], p[1], p[2]} - centre);
    }
    faceAlive.assign(nT, 1);
    mark.assign(nV, 0);
    for (int v = 0; frozen && v < nV; ++v)
        vx[v].frozen = (*frozen)[v];
    // The copies of each place in a ring, each naming the first of them.
    groupOf.resize(nV);
    groupNext.resize(nV);
    for (int v = 0; v < nV; ++v)
        groupOf[v] = groupNext[v] = v;
    for (int v = 0; v < static_cast<int>(group.size()) && v < nV; ++v) {
        const int g = group[v];
        if (g >= 0 && g < v && groupOf[g] == g) {
            groupOf[v] = g;
            groupNext[v] = groupNext[g];
            groupNext[g] = v;
        }
    }
    buildTopology(locked);
}

// The vertices' face lists, then for each vertex on its own (so on threads): its quadric
// (of its faces' planes weighted by area, and of its border edges' upright planes when
// borders move) and whether it may move: it may when it lies on one fan whose edges have
// at most two faces each (and on no border, unless borders move).
void Decimator::buildTopology(const std::vector<unsigned char>& locked) {
    for (const int v : tri)
        ++vx[v].faceCount;
    faces.resize(nV);
    for (int v = 0; v < nV; ++v)
        faces[v].reserve(vx[v].faceCount);
    for (int f = 0; f < nT; ++f)
        for (int k = 0; k < 3; ++k)
            faces[tri[3 * f + k]].push_back(f);
    const int chunk = 16384;
    IFS_Threads::run((nV + chunk - 1) / chunk, IFS_Threads::count(), [&](std::size_t k) {
        std::vector<std::pair<int, int>> around; // (neighbour, position in the face list)
        std::vector<int> parent;                 // per position in the face list
        const int end = std::min(nV, static_cast<int>(k + 1) * chunk);
        for (int v = static_cast<int>(k) * chunk; v < end; ++v)
            describeVertex(v, locked, around, parent);
    });
}

void Decimator::describeVertex(int v, const std::vector<unsigned char>& locked,
                               std::vector<std::pair<int, int>>& around, std::vector<int>& parent) {
    Vertex& x = vx[v];
    const std::vector<int>& list = faces[v];
    const int n = static_cast<int>(list.size());
    const bool planes = givenQuadrics == nullptr;
    if (!planes)
        x.quadric = (*givenQuadrics)[v];
    around.clear();
    for (int i = 0; i < n; ++i) {
        const int f = list[i];
        const Vec3 normal = cross(corner(f, 1) - corner(f, 0), corner(f, 2) - corner(f, 0));
        const double length = std::sqrt(dot(normal, normal));
        if (planes && length > 0) {
            const Vec3 unit = (1 / length) * normal;
            x.quadric.addPlane(unit, -dot(unit, corner(f, 0)), 0.5 * length);
        }
        for (int k = 0; k < 3; ++k)
            if (tri[3 * f + k] != v)
                around.push_back({tri[3 * f + k], i});
    }
    std::sort(around.begin(), around.end());
    // The faces around v joined across its edges of two faces: one set per fan.
    parent.resize(n);
    for (int i = 0; i < n; ++i)
        parent[i] = i;
    const auto root = [&parent](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0, j = 0; i < around.size(); i = j) {
        const int w = around[i].first;
        while (j < around.size() && around[j].first == w)
            ++j;
        if (j - i == 1) {
            x.border = 1;
            if (planes && settings.moveBorders) {
                // The plane through the edge upright on its face holds the border.
                const int f = list[around[i].second];
                const Vec3 normal = cross(corner(f, 1) - corner(f, 0), corner(f, 2) - corner(f, 0));
                const Vec3 e = vx[w].pos - x.pos;
                const Vec3 m = cross(e, normal);
                const double length = std::sqrt(dot(m, m));
                if (length > 0)
                    x.quadric.addPlane((1 / length) * m, -dot((1 / length) * m, x.pos),
                                       kBorderWeight * dot(e, e));
            }
        } else if (j - i == 2) {
            parent[root(around[i].second)] = root(around[i + 1].second);
        } else {
            x.fixed = 1;
        }
    }
    int fans = 0;
    for (int i = 0; i < n; ++i)
        fans += root(i) == i;
    if (fans > 1 || (v < static_cast<int>(locked.size()) && locked[v]) ||
        (x.border && !settings.moveBorders))
        x.fixed = 1;
}

void Decimator::queue(int u, int v) {
    Plan p;
    if (!plan(u, v, p))
        return;
    queued.push({keyOf(p.cost), u, v, version[u], version[v]});
}

// Every live edge once, from its end of smaller number; the plans are made on threads,
// the entries queued in vertex order.
void Decimator::queueAllEdges() {
    queued.clear();
    const int chunk = 16384;
    const int nChunks = (nV + chunk - 1) / chunk;
    std::vector<std::vector<Entry>> entries(nChunks);
    IFS_Threads::run(nChunks, IFS_Threads::count(), [&](std::size_t k) {
        std::vector<int> seen;
        const int end = std::min(nV, static_cast<int>(k + 1) * chunk);
        for (int u = static_cast<int>(k) * chunk; u < end; ++u) {
            if (!vx[u].alive)
                continue;
            seen.clear();
            for (const int f : faces[u])
                for (int j = 0; j < 3; ++j)
                    if (faceAlive[f] && tri[3 * f + j] > u)
                        seen.push_back(tri[3 * f + j]);
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            for (const int v : seen) {
                Plan p;
                if (plan(u, v, p))
                    entries[k].push_back({keyOf(p.cost), u, v, version[u], version[v]});
            }
        }
    });
    for (const std::vector<Entry>& list : entries)
        for (const Entry& e : list)
            queued.push(e);
}

// The merged vertex's place and cost, or false for a collapse that is never allowed.
bool Decimator::plan(int u, int v, Plan& plan) const {
    if ((vx[u].fixed && vx[v].fixed) || vx[u].frozen || vx[v].frozen ||
        vx[u].faceCount + vx[v].faceCount > kMaxFaces)
        return false;
    plan.q = vx[u].quadric + vx[v].quadric;
    if (vx[u].fixed || vx[v].fixed) {
        plan.survivor = vx[u].fixed ? u : v;
        plan.p = vx[plan.survivor].pos;
    } else if (settings.endsOnly) {
        plan.survivor = plan.q.at(vx[u].pos) <= plan.q.at(vx[v].pos) ? u : v;
        plan.p = vx[plan.survivor].pos;
    } else {
        plan.survivor = vx[u].faceCount >= vx[v].faceCount ? u : v;
        const Vec3 mid = 0.5 * (vx[u].pos + vx[v].pos), d = vx[v].pos - vx[u].pos;
        Vec3 p;
        const bool near =
            plan.q.minimum(p) && dot(p - mid, p - mid) <= kMaxReach * kMaxReach * dot(d, d);
        if (near) {
            plan.p = p;
        } else {
            // The least cost on the edge: the best of its ends, its midpoint and the
            // minimum of the cost along it.
            Vec3 best = vx[u].pos;
            double least = plan.q.at(best);
            const auto consider = [&](Vec3 x) {
                const double cost = plan.q.at(x);
                if (cost < least)
                    least = cost, best = x;
            };
            consider(vx[v].pos);
            consider(mid);
            const double curvature = dot(d, plan.q.times(d));
            if (curvature > 0) {
                const double slope =
                    dot(d, plan.q.times(vx[u].pos) + Vec3{plan.q.b0, plan.q.b1, plan.q.b2});
                const double t = std::clamp(-slope / curvature, 0.0, 1.0);
                consider(vx[u].pos + t * d);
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
    shared.clear();
    for (const int f : fu) {
        const int* t = &tri[3 * f];
        if (t[0] == v || t[1] == v || t[2] == v)
            shared.push_back(f);
    }
    const int nShared = static_cast<int>(shared.size());
    if (nShared == 0 || nShared > 2 || (nShared == 2 && vx[u].border && vx[v].border))
        return false; // no longer an edge, or an inner edge joining two borders
    const int merged = vx[u].faceCount + vx[v].faceCount - 2 * nShared;
    if (merged < 1 || (nShared == 2 && merged < 3))
        return false; // the component would vanish or fold onto itself
    // The neighbours as places: the copies of a place split by a seam count as one, and
    // the neighbours of a place are those of all its copies.
    const int gu = groupOf[u], gv = groupOf[v];
    stamp += 2;
    const unsigned neighbourOfU = stamp - 1, counted = stamp;
    for (int a = u;;) {
        for (const int f : liveFaces(a))
            for (int k = 0; k < 3; ++k) {
                const int w = tri[3 * f + k];
                if (w != u && w != v && groupOf[w] == gv)
                    return false; // u meets another copy of v: the seam runs between them
                mark[groupOf[w]] = neighbourOfU;
            }
        if ((a = groupNext[a]) == u)
            break;
    }
    mark[gu] = mark[gv] = 0;
    int common = 0;
    for (int b = v;;) {
        for (const int f : liveFaces(b))
            for (int k = 0; k < 3; ++k) {
                const int w = tri[3 * f + k];
                if (w != u && w != v && groupOf[w] == gu)
                    return false;
                if (mark[groupOf[w]] == neighbourOfU)
                    mark[groupOf[w]] = counted, ++common;
            }
        if ((b = groupNext[b]) == v)
            break;
    }
    // The far corners of the edge's faces are common neighbours; they must be distinct.
    int far[2] = {-1, -1};
    for (int i = 0; i < nShared; ++i) {
        const int* t = &tri[3 * shared[i]];
        far[i] = groupOf[t[0] != u && t[0] != v ? t[0] : t[1] != u && t[1] != v ? t[1] : t[2]];
    }
    if (common != nShared || far[0] == far[1])
        return false;
    return shapesStay(u, v, plan);
}

// No face around the edge turns over or becomes a needle.
bool Decimator::shapesStay(int u, int v, const Plan& plan) {
    for (const int end : {u, v}) {
        if (end == plan.survivor && vx[end].pos == plan.p)
            continue; // its faces that stay do not change
        for (const int f : faces[end]) {
            const int* t = &tri[3 * f];
            if (std::find(shared.begin(), shared.end(), f) != shared.end())
                continue;
            Vec3 before[3], after[3];
            for (int k = 0; k < 3; ++k) {
                before[k] = vx[t[k]].pos;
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
            --vx[tri[3 * f + k]].faceCount;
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
    vx[s].faceCount += vx[o].faceCount;
    vx[o].faceCount = 0;
    vx[o].alive = 0;
    if (!(vx[s].pos == plan.p))
        vx[s].moved = 1;
    vx[s].pos = plan.p;
    vx[s].quadric = plan.q;
    vx[s].border = vx[s].border || vx[o].border;
    ++version[s];
    ++version[o]; // its entries are stale too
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
        Entry e;
        while (liveTriangles > settings.targetTriangles && queued.pop(e)) {
            if (version[e.u] != e.versionU || version[e.v] != e.versionV)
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
    queued.clear();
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
        if (!vx[v].alive || !vx[v].moved)
            continue;
        const Vec3 p = centre + scale * vx[v].pos;
        positions[3 * static_cast<size_t>(v)] = static_cast<float>(p.x);
        positions[3 * static_cast<size_t>(v) + 1] = static_cast<float>(p.y);
        positions[3 * static_cast<size_t>(v) + 2] = static_cast<float>(p.z);
    }
}

// The most blocks of the first pass; their count depends on the mesh alone, so the result
// does not depend on the number of threads.
constexpr int kMaxBlocks = 16;
// The share of the collapses that the blocks do; the rest, along the blocks' borders among
// them, are left to the whole mesh's queue, which also evens out the blocks' costs.
constexpr double kBlockShare = 0.8;

// The block of each triangle: slabs of about equal triangle counts across the longest side
// of the bounding box, by the triangles' centres.
std::vector<int> slabsOf(const std::vector<float>& positions, const std::vector<int>& tri,
                         int nBlocks) {
    const int nT = static_cast<int>(tri.size() / 3);
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const int v : tri)
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], positions[3 * static_cast<size_t>(v) + d]);
            hi[d] = std::max(hi[d], positions[3 * static_cast<size_t>(v) + d]);
        }
    const int axis = hi[0] - lo[0] >= hi[1] - lo[1] && hi[0] - lo[0] >= hi[2] - lo[2] ? 0
                     : hi[1] - lo[1] >= hi[2] - lo[2]                                 ? 1
                                                                                      : 2;
    constexpr int kBins = 4096;
    const double width = static_cast<double>(hi[axis]) - lo[axis];
    std::vector<int> binOf(nT);
    std::vector<int> count(kBins, 0);
    for (int t = 0; t < nT; ++t) {
        double c = 0;
        for (int k = 0; k < 3; ++k)
            c += positions[3 * static_cast<size_t>(tri[3 * t + k]) + axis];
        const double x = width > 0 ? (c / 3 - lo[axis]) / width * kBins : 0;
        binOf[t] = std::clamp(static_cast<int>(x), 0, kBins - 1);
        ++count[binOf[t]];
    }
    std::vector<int> blockOfBin(kBins);
    long long before = 0;
    for (int b = 0; b < kBins; ++b) {
        blockOfBin[b] = static_cast<int>(std::min<long long>(nBlocks - 1, before * nBlocks / nT));
        before += count[b];
    }
    for (int t = 0; t < nT; ++t)
        binOf[t] = blockOfBin[binOf[t]];
    return binOf;
}

// The quadric decimation of a large mesh: the blocks' inner vertices first, each block on
// its own (on threads), the vertices shared by blocks kept out; then the whole mesh, with
// the quadrics the blocks gathered.
IFS_DecimationResult decimateInBlocks(std::vector<float>& positions, std::vector<int>& triangles,
                                      const std::vector<unsigned char>& locked,
                                      const std::vector<int>& group,
                                      const IFS_DecimationSettings& settings, const Frame& frame,
                                      int nBlocks, std::vector<int>& kept) {
    const int nV = static_cast<int>(positions.size() / 3);
    const int nT = static_cast<int>(triangles.size() / 3);
    // Every vertex's quadric, from all of its faces, when borders move: a block would take
    // its cut for a border. Otherwise each block makes its own, and the quadrics of the
    // vertices blocks share are the sums of their parts.
    std::vector<Quadric> quadrics(nV);
    const bool given = settings.moveBorders;
    if (given) {
        std::vector<int> copy = triangles;
        const Decimator whole(positions, copy, locked, settings, frame, nullptr, nullptr, group);
        for (int v = 0; v < nV; ++v)
            quadrics[v] = whole.quadricOf(v);
    }
    std::vector<std::vector<std::pair<int, Quadric>>> parts(nBlocks);
    const std::vector<int> blockOf = slabsOf(positions, triangles, nBlocks);
    const auto groupOf = [&group](int v) {
        return v < static_cast<int>(group.size()) ? group[v] : v;
    };
    std::vector<int> copies(nV, 0); // per vertex, the copies of its place
    for (int v = 0; v < nV; ++v)
        ++copies[groupOf(v)];
    for (int v = 0; v < nV; ++v)
        copies[v] = copies[groupOf(v)];
    std::vector<int> vertexBlock(nV, -1); // -2: shared by blocks
    std::vector<std::vector<int>> members(nBlocks);
    for (int t = 0; t < nT; ++t) {
        const int b = blockOf[t];
        members[b].push_back(t);
        for (int k = 0; k < 3; ++k) {
            int& owner = vertexBlock[triangles[3 * t + k]];
            owner = owner == -1 || owner == b ? b : -2;
        }
    }
    // Each block's survivors in the whole mesh's numbers; its inner vertices' places and
    // quadrics go straight to the whole mesh's arrays, which no other block touches.
    std::vector<unsigned char> survives(nT, 0);
    std::vector<IFS_DecimationResult> results(nBlocks);
    IFS_Threads::run(nBlocks, IFS_Threads::count(), [&](std::size_t b) {
        const std::vector<int>& mine = members[b];
        std::vector<int> vertices;
        for (const int t : mine)
            vertices.insert(vertices.end(), triangles.begin() + 3 * static_cast<size_t>(t),
                            triangles.begin() + 3 * static_cast<size_t>(t) + 3);
        std::sort(vertices.begin(), vertices.end());
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        const int n = static_cast<int>(vertices.size());
        const auto local = [&vertices](int v) {
            return static_cast<int>(std::lower_bound(vertices.begin(), vertices.end(), v) -
                                    vertices.begin());
        };
        std::vector<float> places(3 * static_cast<size_t>(n));
        std::vector<unsigned char> lockedHere(n), frozen(n);
        std::vector<Quadric> quadricsHere(n);
        for (int i = 0; i < n; ++i) {
            const int v = vertices[i];
            std::copy_n(positions.begin() + 3 * static_cast<size_t>(v), 3,
                        places.begin() + 3 * static_cast<size_t>(i));
            lockedHere[i] = v < static_cast<int>(locked.size()) && locked[v];
            frozen[i] = vertexBlock[v] == -2 || copies[v] > 1;
            quadricsHere[i] = quadrics[v];
        }
        // The copies of a place by their first copy in the block.
        std::vector<int> groupHere(n);
        {
            std::vector<std::pair<int, int>> byPlace(n);
            for (int i = 0; i < n; ++i)
                byPlace[i] = {groupOf(vertices[i]), i};
            std::sort(byPlace.begin(), byPlace.end());
            for (int i = 0; i < n; ++i)
                groupHere[byPlace[i].second] = i > 0 && byPlace[i].first == byPlace[i - 1].first
                                                   ? groupHere[byPlace[i - 1].second]
                                                   : byPlace[i].second;
        }
        std::vector<int> tri;
        tri.reserve(3 * mine.size());
        for (const int t : mine)
            for (int k = 0; k < 3; ++k)
                tri.push_back(local(triangles[3 * t + k]));
        IFS_DecimationSettings share = settings;
        const double removals = static_cast<double>(nT - settings.targetTriangles) / nT;
        share.targetTriangles = static_cast<int>(static_cast<double>(mine.size()) *
                                                 (1 - kBlockShare * std::max(0.0, removals)));
        Decimator block(places, tri, lockedHere, share, frame, given ? &quadricsHere : nullptr,
                        &frozen, groupHere);
        results[b] = block.run();
        std::vector<int> keptHere;
        block.write(keptHere);
        for (size_t i = 0; i < keptHere.size(); ++i) {
            const int t = mine[keptHere[i]];
            survives[t] = 1;
            for (int k = 0; k < 3; ++k)
                triangles[3 * t + k] = vertices[tri[3 * i + k]];
        }
        for (int i = 0; i < n; ++i) {
            if (frozen[i]) {
                if (!given)
                    parts[b].push_back({vertices[i], block.quadricOf(i)});
                continue;
            }
            std::copy_n(places.begin() + 3 * static_cast<size_t>(i), 3,
                        positions.begin() + 3 * static_cast<size_t>(vertices[i]));
            quadrics[vertices[i]] = block.quadricOf(i);
        }
    });
    for (const auto& list : parts)
        for (const auto& [v, q] : list)
            quadrics[v] += q;
    // The whole mesh's survivors in their order, then its own queue.
    std::vector<int> origin;
    int n = 0;
    for (int t = 0; t < nT; ++t) {
        if (!survives[t])
            continue;
        origin.push_back(t);
        std::copy_n(triangles.begin() + 3 * static_cast<size_t>(t), 3,
                    triangles.begin() + 3 * static_cast<size_t>(n++));
    }
    triangles.resize(3 * static_cast<size_t>(n));
    Decimator whole(positions, triangles, locked, settings, frame, &quadrics, nullptr, group);
    IFS_DecimationResult result = whole.run();
    whole.write(kept);
    for (int& t : kept)
        t = origin[t];
    for (const IFS_DecimationResult& r : results) {
        result.collapses += r.collapses;
        result.largestDeviation = std::max(result.largestDeviation, r.largestDeviation);
    }
    return result;
}

} // namespace

IFS_DecimationResult
IFS_decimateTriangles(std::vector<float>& positions, std::vector<int>& triangles,
                      const std::vector<unsigned char>& locked, const std::vector<int>& group,
                      const IFS_DecimationSettings& settings, std::vector<int>& kept) {
    const Frame frame = frameOf(positions, triangles);
    const int nBlocks =
        std::min<long long>(kMaxBlocks, static_cast<long long>(triangles.size() / 3) /
                                            std::max(1, settings.blockTriangles));
    if (nBlocks >= 2)
        return decimateInBlocks(positions, triangles, locked, group, settings, frame, nBlocks,
                                kept);
    Decimator decimator(positions, triangles, locked, settings, frame, nullptr, nullptr, group);
    const IFS_DecimationResult result = decimator.run();
    decimator.write(kept);
    return result;
}
