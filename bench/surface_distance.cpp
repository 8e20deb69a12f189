// surface_distance: how far a decimated mesh lies from its original, and whether it kept the
// topology. Points sampled uniformly by area on each surface (and every vertex) are measured
// to the other surface exactly (closest point on a triangle, through a bounding-box tree);
// the mean and largest distances of both directions are printed relative to the original's
// largest bounding-box side, with the counts of edges that have one face (border) or more
// than two (non-manifold) and of faces turned against the original surface below them.
//   surface_distance original.off decimated.off [SAMPLES]
#include "ifs/IFS_Ifs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Measures two meshes against each other by nearest-point queries. Each file is read into a plain
// triangle list and a tree is built over it; the vertices and samples of one mesh are then looked
// up in the tree of the other, in both directions, by threads that share the tree without changing
// it. The original's tree serves a second time, to find the original face nearest each decimated
// triangle's centroid and compare their normals. A tree refers to its mesh by reference and
// triangle number, so the mesh must be filled before the tree is built, stay unchanged and outlive
// it.
struct P {
    double x = 0, y = 0, z = 0;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(double s, P a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(P a, P b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
P cross(P a, P b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Mesh {
    std::vector<P> v;
    std::vector<int> t; // 3 per triangle (polygons as fans)
    P corner(int f, int k) const { return v[t[3 * f + k]]; }
    int triangles() const { return static_cast<int>(t.size() / 3); }
};

// Appends to `m` without clearing it, so the caller passes an empty mesh. Coordinates are widened
// from float to double here, and all later geometry is done in double.
bool load(const char* name, Mesh& m) {
    IFS_Ifs ifs;
    if (!ifs.load(name))
        return false;
    const std::vector<float>& c = ifs.getCoord();
    for (size_t i = 0; i + 2 < c.size(); i += 3)
        m.v.push_back({c[i], c[i + 1], c[i + 2]});
    std::vector<int> face;
    for (const int i : ifs.getCoordIndex()) {
        if (i >= 0) {
            face.push_back(i);
            continue;
        }
        // A face 4 5 6 7 closed by -1 becomes the triangles 4 5 6 and 4 6 7, which keep the face's
        // turning direction. A face of fewer than three corners adds nothing. The diagonals of a
        // fan lie between two of its triangles, so they do not count as border edges later.
        for (size_t k = 1; k + 1 < face.size(); ++k)
            m.t.insert(m.t.end(), {face[0], face[k], face[k + 1]});
        face.clear();
    }
    return true;
}

// The closest point to p on triangle abc (the regions of the triangle's Voronoi diagram).
P closest(P p, P a, P b, P c) {
    const P ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    // The corner and edge regions are tested before the interior, and each test reuses the dot
    // products of the earlier ones, so their order matters. Both projections being at most zero
    // puts p behind a along both edges.
    if (d1 <= 0 && d2 <= 0)
        return a;
    const P bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    // d1 / (d1 - d3) is the fraction of the way from a to b. With a = (0,0,0), b = (1,0,0), c =
    // (0,1,0) and p = (0.5,-1,0), d1 = 0.5, d3 = -0.5 and vc = -1, which gives the point
    // (0.5,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + (d1 / (d1 - d3)) * ab;
    const P cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + (d2 / (d2 - d6)) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    // What remains projects inside the triangle, and va, vb, vc are its unscaled barycentric
    // weights. For the same triangle and p = (0.25,0.25,1) they are 0.5, 0.25 and 0.25, which
    // gives (0.25,0.25,0).
    const double denom = 1 / (va + vb + vc);
    return a + (vb * denom) * ab + (vc * denom) * ac;
}

// A bounding-box tree over a mesh's triangles, for nearest-point queries.
class Tree {
public:
    explicit Tree(const Mesh& m) : mesh(m) {
        order.resize(m.triangles());
        for (int f = 0; f < m.triangles(); ++f)
            order[f] = f;
        centres.resize(m.triangles());
        for (int f = 0; f < m.triangles(); ++f)
            centres[f] = (1.0 / 3) * (m.corner(f, 0) + m.corner(f, 1) + m.corner(f, 2));
        if (!order.empty())
            build(0, static_cast<int>(order.size()));
    }
    // The squared distance from p to the nearest triangle, and that triangle.
    double nearest(P p, int& face) const {
        // A mesh without triangles has no nodes, and the answer is then infinity with face -1.
        double best = INFINITY;
        face = -1;
        if (!nodes.empty())
            visit(0, p, best, face);
        return best;
    }

private:
    struct Node {
        P lo, hi;
        int begin, end, left = -1, right = -1;
    };
    // Builds the node for order[begin, end) and returns its index. The root is built first, so it
    // is node 0, where every query starts.
    int build(int begin, int end) {
        const int id = static_cast<int>(nodes.size());
        nodes.push_back({});
        // Filled as a local copy and stored at the end: the recursive calls append to `nodes`,
        // which may move the array and would leave a reference into it dangling.
        Node n;
        n.begin = begin, n.end = end;
        n.lo = {INFINITY, INFINITY, INFINITY}, n.hi = {-INFINITY, -INFINITY, -INFINITY};
        // The box encloses whole triangles, not just the centres used for splitting, so sibling
        // boxes may overlap but no triangle sticks out of its own.
        for (int i = begin; i < end; ++i)
            for (int k = 0; k < 3; ++k) {
                const P c = mesh.corner(order[i], k);
                n.lo = {std::min(n.lo.x, c.x), std::min(n.lo.y, c.y), std::min(n.lo.z, c.z)};
                n.hi = {std::max(n.hi.x, c.x), std::max(n.hi.y, c.y), std::max(n.hi.z, c.z)};
            }
        // Splitting by count rather than by position makes both halves non-empty even when all
        // centres coincide, so the recursion ends. Nine triangles split into leaves of four and
        // five.
        if (end - begin > 8) {
            const P d = n.hi - n.lo;
            const int axis = d.x >= d.y && d.x >= d.z ? 0 : d.y >= d.z ? 1 : 2;
            const int mid = (begin + end) / 2;
            std::nth_element(
                order.begin() + begin, order.begin() + mid, order.begin() + end, [&](int a, int b) {
                    const P& ca = centres[a];
                    const P& cb = centres[b];
                    return axis == 0 ? ca.x < cb.x : axis == 1 ? ca.y < cb.y : ca.z < cb.z;
                });
            n.left = build(begin, mid);
            n.right = build(mid, end);
        }
        nodes[id] = n;
        return id;
    }
    // Squared distance from p to the box, zero inside it. For a box from 1 to 3 in x and p.x = 5
    // the x part is max(-4, 0, 2) = 2. No triangle in the box can be nearer than this, which is
    // what lets `visit` skip boxes and stay exact.
    static double boxDistance(const Node& n, P p) {
        const double dx = std::max({n.lo.x - p.x, 0.0, p.x - n.hi.x});
        const double dy = std::max({n.lo.y - p.y, 0.0, p.y - n.hi.y});
        const double dz = std::max({n.lo.z - p.z, 0.0, p.z - n.hi.z});
        return dx * dx + dy * dy + dz * dz;
    }
    void visit(int id, P p, double& best, int& face) const {
        const Node& n = nodes[id];
        if (n.left < 0) {
            for (int i = n.begin; i < n.end; ++i) {
                const int f = order[i];
                const P q = closest(p, mesh.corner(f, 0), mesh.corner(f, 1), mesh.corner(f, 2));
                const double d = dot(q - p, q - p);
                if (d < best)
                    best = d, face = f;
            }
            return;
        }
        // The nearer child goes first because it tends to shrink `best`, and the farther one is
        // then tested against the shrunken value.
        const double dl = boxDistance(nodes[n.left], p), dr = boxDistance(nodes[n.right], p);
        const int first = dl <= dr ? n.left : n.right, second = dl <= dr ? n.right : n.left;
        if (std::min(dl, dr) < best)
            visit(first, p, best, face);
        if (std::max(dl, dr) < best)
            visit(second, p, best, face);
    }
    const Mesh& mesh;
    std::vector<int> order;
    std::vector<P> centres;
    std::vector<Node> nodes;
};

// Every vertex of `from`, then `samples` points spread over it by area.
std::vector<P> samplesOf(const Mesh& from, int samples) {
    std::vector<P> points(from.v);
    std::vector<double> area(from.triangles());
    double total = 0;
    for (int f = 0; f < from.triangles(); ++f) {
        const P n =
            cross(from.corner(f, 1) - from.corner(f, 0), from.corner(f, 2) - from.corner(f, 0));
        // The cross product's length is twice the area; the factor cancels, since the draws below
        // are scaled by the same total.
        total += std::sqrt(dot(n, n));
        area[f] = total;
    }
    // The fixed seed makes repeated runs draw the same points.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < samples && total > 0; ++i) {
        // area[] holds running totals, so a face is hit in proportion to its share. With totals 1,
        // 3, 4 a draw of 2.5 lands on face 1, which owns the stretch from 1 to 3.
        const int f = static_cast<int>(
            std::lower_bound(area.begin(), area.end(), unit(random) * total) - area.begin());
        // (a, b) is uniform over a parallelogram; folding its far half back keeps the point in the
        // triangle and the spread even. For example, (0.8, 0.7) becomes (0.2, 0.3).
        double a = unit(random), b = unit(random);
        if (a + b > 1)
            a = 1 - a, b = 1 - b;
        const P o = from.corner(std::min(f, from.triangles() - 1), 0);
        points.push_back(o + a * (from.corner(f, 1) - o) + b * (from.corner(f, 2) - o));
    }
    return points;
}

// Mean and largest distance of the points to the tree's mesh, on every core.
std::pair<double, double> distances(const std::vector<P>& points, const Tree& tree) {
    // Half the reported hardware threads, and at least one, also when the count is reported as 0.
    const int nThreads = std::max(1u, std::thread::hardware_concurrency() / 2);
    std::vector<double> sums(nThreads, 0), largest(nThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes points t, t + nThreads and so on, and writes just its own slots of
            // `sums` and `largest`, so no lock is needed; the slots are combined after the joins.
            for (size_t i = t; i < points.size(); i += nThreads) {
                int face;
                const double d = std::sqrt(tree.nearest(points[i], face));
                sums[t] += d;
                largest[t] = std::max(largest[t], d);
            }
        });
    for (std::thread& t : threads)
        t.join();
    double sum = 0, most = 0;
    for (int t = 0; t < nThreads; ++t)
        sum += sums[t], most = std::max(most, largest[t]);
    return {points.empty() ? 0 : sum / static_cast<double>(points.size()), most};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: surface_distance original decimated [samples]\n");
        return 1;
    }
    // A count of 0, which atoi also gives for text that is no number, leaves the vertices alone as
    // sample points.
    const int samples = argc > 3 ? std::atoi(argv[3]) : 1000000;
    Mesh original, decimated;
    if (!load(argv[1], original) || !load(argv[2], decimated)) {
        std::fprintf(stderr, "cannot read the meshes\n");
        return 1;
    }
    double extent = 0;
    for (int axis = 0; axis < 3; ++axis) {
        double lo = INFINITY, hi = -INFINITY;
        for (const P& p : original.v) {
            const double x = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
        extent = std::max(extent, hi - lo);
    }
    const Tree originalTree(original), decimatedTree(decimated);
    const auto [meanTo, maxTo] = distances(samplesOf(decimated, samples), originalTree);
    const auto [meanFrom, maxFrom] = distances(samplesOf(original, samples), decimatedTree);
    // Edges by their number of faces; faces turned against the original face nearest them.
    std::map<std::pair<int, int>, int> edgeFaces;
    int flipped = 0;
    for (int f = 0; f < decimated.triangles(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const int a = decimated.t[3 * f + k], b = decimated.t[3 * f + (k + 1) % 3];
            // The smaller index goes first so that neighbours walking an edge in opposite
            // directions share one key. Edges are matched by vertex index, not position:
            // coincident vertices that are not merged show up as borders.
            ++edgeFaces[{std::min(a, b), std::max(a, b)}];
        }
        const P c =
            (1.0 / 3) * (decimated.corner(f, 0) + decimated.corner(f, 1) + decimated.corner(f, 2));
        int g;
        originalTree.nearest(c, g);
        const P n = cross(decimated.corner(f, 1) - decimated.corner(f, 0),
                          decimated.corner(f, 2) - decimated.corner(f, 0));
        const P m = cross(original.corner(g, 1) - original.corner(g, 0),
                          original.corner(g, 2) - original.corner(g, 0));
        // The normals are left unnormalised because the sign alone matters. A triangle of zero
        // area gives 0 and is not counted.
        if (dot(n, m) < 0)
            ++flipped;
    }
    int borderEdges = 0, nonManifoldEdges = 0;
    for (const auto& [edge, count] : edgeFaces) {
        borderEdges += count == 1;
        nonManifoldEdges += count > 2;
    }
    // The two directions weigh equally in the mean, whatever their point counts, while the maximum
    // is the larger of the two.
    const double mean = 0.5 * (meanTo + meanFrom), largest = std::max(maxTo, maxFrom);
    std::printf("triangles %d mean %.3e max %.3e (relative to extent %.4g) border %d "
                "nonmanifold %d flipped %d\n",
                decimated.triangles(), mean / extent, largest / extent, extent, borderEdges,
                nonManifoldEdges, flipped);
    return 0;
}
