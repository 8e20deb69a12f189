// IFS_Repair: sorting components into solids, open sheets and stray bits; solids wound
// outward and cavities inward by their nesting, holes of the sheets left open.
#include "ifs/edit/IFS_Repair.h"

#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_MortonCode.h"
#include "ifs/edit/IFS_SortOnThreads.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using Point = std::array<double, 3>;

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Point& a) { return std::sqrt(dot(a, a)); }

// One component as the sorting sees it: its faces (cut into fans), the caps of its
// boundary loops and what they enclose.
struct Shell {
    std::vector<int> faces;
    std::vector<Point> caps;    // three corners each: fans closing the boundary loops
    double volume = 0.0;        // signed, with the caps
    double area = 0.0;          // of the faces
    double capArea = 0.0;       // sum over the loops of their caps' vector areas
    int loops = 0;
    bool solid = false;
    Point low{}, high{};
};

// Coordinates of vertex v; NaN when it has none.
Point pointOf(const std::vector<float>& coord, int v) {
    if (v < 0 || static_cast<size_t>(v) >= coord.size() / 3)
        return {NAN, NAN, NAN};
    const float* c = &coord[3 * static_cast<size_t>(v)];
    return {c[0], c[1], c[2]};
}

// Calls visit(a, b, c) for the corners of every triangle of the fans of the shell's faces.
template <typename Visit>
void forEachTriangle(const IFS_Mesh& mesh, const std::vector<float>& coord, const Shell& shell,
                     Visit visit) {
    for (const int f : shell.faces) {
        const int n = mesh.getFaceSize(f);
        const int* face = mesh.getFace(f);
        const Point o = pointOf(coord, face[0]);
        for (int j = 1; j + 1 < n; ++j)
            visit(o, pointOf(coord, face[j]), pointOf(coord, face[j + 1]));
    }
}

// True when the ray from p along d crosses the triangle at a, b, c (Moeller-Trumbore;
// a ray through an edge may count for none or both faces, which the votes settle).
bool crosses(const Point& p, const Point& d, const Point& a, const Point& b, const Point& c) {
    const Point e1 = sub(b, a);
    const Point e2 = sub(c, a);
    const Point h = cross(d, e2);
    const double det = dot(e1, h);
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const Point s = sub(p, a);
    const double u = dot(s, h) / det;
    if (u < 0.0 || u > 1.0)
        return false;
    const Point q = cross(s, e1);
    const double v = dot(d, q) / det;
    if (v < 0.0 || u + v > 1.0)
        return false;
    return dot(e2, q) / det > 0.0;
}

const Point kRayDirections[3] = {{0.5773, 0.5781, 0.5767},
                                 {-0.3017, 0.8262, -0.4758},
                                 {0.7123, -0.2391, -0.6599}};

// The faces and caps of one shell in a tree of boxes, so that a ray is tried only against
// the faces whose boxes it meets: a complete binary tree over leaves of four items taken
// along a Morton curve through the items' box centres (node k has children 2k and 2k + 1,
// leaf j is node leaves + j). Boxes are widened by a margin far above the rounding of the
// crossing test, so that every face a ray crosses is among those tried. Items with a
// corner that is not a finite number are tried by every ray, as are all items for a ray
// from a point that is not finite. O(items log items) to build, O(log items) and the
// items near the ray per ray.
class RayIndex {
public:
    RayIndex(const Shell& shell, const IFS_Mesh& mesh, const std::vector<float>& coord)
        : shell(shell), mesh(mesh), coord(coord) {
        const int nFaces = static_cast<int>(shell.faces.size());
        const int nCaps = static_cast<int>(shell.caps.size() / 3);
        std::vector<Box> boxes;
        std::vector<int> boxed;
        boxes.reserve(static_cast<size_t>(nFaces) + nCaps);
        boxed.reserve(boxes.capacity());
        Box all = emptyBox();
        const auto add = [&](int item, const Box& box) {
            if (!box.finite) {
                unboxed.push_back(item);
                return;
            }
            boxes.push_back(box);
            boxed.push_back(item);
            all.grow(box);
        };
        for (int i = 0; i < nFaces; ++i) {
            const int f = shell.faces[i];
            Box box = emptyBox();
            for (int j = 0; j < mesh.getFaceSize(f); ++j)
                box.grow(pointOf(coord, mesh.getFace(f)[j]));
            add(f, box);
        }
        for (int c = 0; c < nCaps; ++c) {
            Box box = emptyBox();
            for (int k = 0; k < 3; ++k)
                box.grow(shell.caps[3 * static_cast<size_t>(c) + k]);
            add(-1 - c, box);
        }
        n = static_cast<int>(boxed.size());
        if (n == 0)
            return;
        double scale = 0.0;
        for (int k = 0; k < 3; ++k)
            scale = std::max({scale, std::fabs(all.low[k]), std::fabs(all.high[k]),
                              all.high[k] - all.low[k]});
        const double margin = 1e-6 * scale;
        // Morton order of the box centres.
        std::vector<std::pair<std::uint64_t, int>> order(n);
        for (int i = 0; i < n; ++i) {
            std::uint64_t key = 0;
            for (int k = 0; k < 3; ++k) {
                const double extent = all.high[k] - all.low[k];
                const double centre = 0.5 * (boxes[i].low[k] + boxes[i].high[k]) - all.low[k];
                const double cell = extent > 0 ? std::clamp(centre / extent * 2097151.0, 0.0, 2097151.0) : 0.0;
                key |= IFS_spreadBits21(static_cast<std::uint64_t>(cell)) << k;
            }
            order[i] = {key, i};
        }
        std::sort(order.begin(), order.end());
        nLeaves = (n + kLeaf - 1) / kLeaf;
        while ((1 << depth) < nLeaves)
            ++depth;
        leaves = 1 << depth;
        item.resize(n);
        node.assign(2 * static_cast<size_t>(leaves), FloatBox{});
        for (int i = 0; i < n; ++i) {
            item[i] = boxed[order[i].second];
            const Box& b = boxes[order[i].second];
            FloatBox& leaf = node[leaves + i / kLeaf];
            for (int k = 0; k < 3; ++k) {
                leaf.low[k] = std::min(leaf.low[k], static_cast<float>(b.low[k] - margin));
                leaf.high[k] = std::max(leaf.high[k], static_cast<float>(b.high[k] + margin));
            }
        }
        for (int k = leaves - 1; k >= 1; --k)
            for (int a = 0; a < 3; ++a) {
                node[k].low[a] = std::min(node[2 * k].low[a], node[2 * k + 1].low[a]);
                node[k].high[a] = std::max(node[2 * k].high[a], node[2 * k + 1].high[a]);
            }
    }

    // Calls visit(a, b, c) for the corners of every triangle (fan triangles of the faces,
    // then caps) that the ray from p along d may cross.
    template <typename Visit> void forEachNear(const Point& p, const Point& d, Visit visit) const {
        for (const int i : unboxed)
            visitItem(i, visit);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            for (const int i : item)
                visitItem(i, visit);
            return;
        }
        if (n == 0)
            return;
        const Point inverse = {1.0 / d[0], 1.0 / d[1], 1.0 / d[2]};
        std::vector<int> stack{1};
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            if (!meets(node[k], p, inverse))
                continue;
            if (k < leaves) {
                stack.push_back(2 * k + 1);
                stack.push_back(2 * k);
                continue;
            }
            const int first = (k - leaves) * kLeaf;
            for (int i = first; i < std::min(n, first + kLeaf); ++i)
                visitItem(item[i], visit);
        }
    }

private:
    static constexpr int kLeaf = 4;
    struct Box {
        Point low, high;
        bool finite = true;
        void grow(const Point& q) {
            for (int k = 0; k < 3; ++k) {
                finite = finite && std::isfinite(q[k]);
                low[k] = std::min(low[k], q[k]);
                high[k] = std::max(high[k], q[k]);
            }
        }
        void grow(const Box& b) {
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], b.low[k]);
                high[k] = std::max(high[k], b.high[k]);
            }
        }
    };
    static Box emptyBox() {
        const double inf = std::numeric_limits<double>::infinity();
        return {{inf, inf, inf}, {-inf, -inf, -inf}, true};
    }
    struct FloatBox { // empty (low above high) until grown
        float low[3] = {INFINITY, INFINITY, INFINITY};
        float high[3] = {-INFINITY, -INFINITY, -INFINITY};
    };

    // True when the ray from p (direction with the given inverse, no component 0) meets
    // the box at or beyond p.
    static bool meets(const FloatBox& b, const Point& p, const Point& inverse) {
        if (!(b.low[0] <= b.high[0]))
            return false;
        double near = 0.0;
        double far = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            double t0 = (b.low[k] - p[k]) * inverse[k];
            double t1 = (b.high[k] - p[k]) * inverse[k];
            if (t0 > t1)
                std::swap(t0, t1);
            near = std::max(near, t0);
            far = std::min(far, t1);
        }
        return near <= far;
    }

    template <typename Visit> void visitItem(int i, Visit& visit) const {
        if (i < 0) {
            const size_t c = 3 * static_cast<size_t>(-1 - i);
            visit(shell.caps[c], shell.caps[c + 1], shell.caps[c + 2]);
            return;
        }
        const int size = mesh.getFaceSize(i);
        const int* face = mesh.getFace(i);
        const Point o = pointOf(coord, face[0]);
        for (int j = 1; j + 1 < size; ++j)
            visit(o, pointOf(coord, face[j]), pointOf(coord, face[j + 1]));
    }

    const Shell& shell;
    const IFS_Mesh& mesh;
    const std::vector<float>& coord;
    std::vector<int> item;    // in tree order: a face (>= 0) or cap triangle -1 - item
    std::vector<int> unboxed; // items with a corner that is not finite
    std::vector<FloatBox> node;
    int n = 0;
    int nLeaves = 0;
    int depth = 0;
    int leaves = 1;
};

// True when p lies inside the closed surface of the shell's triangles and caps: an odd
// number of crossings along most of three skew rays.
bool inside(const Point& p, const RayIndex& index) {
    int odd = 0;
    for (const Point& d : kRayDirections) {
        int hits = 0;
        index.forEachNear(p, d, [&](const Point& a, const Point& b, const Point& c) {
            hits += crosses(p, d, a, b, c);
        });
        odd += hits % 2;
    }
    return odd >= 2;
}

// Points on the shell's faces, spread over its face list: the centroids of 8 triangles with
// area and the corners of up to 56 faces, so that a shell only partly inside another is
// seen to be so.
std::vector<Point> samplePoints(const Shell& shell, const IFS_Mesh& mesh,
                                const std::vector<float>& coord) {
    std::vector<Point> points;
    const size_t n = shell.faces.size();
    for (size_t k = 0; k < 8 && k < n; ++k) {
        for (size_t j = 0; j < n; ++j) {
            const int f = shell.faces[(k * n / 8 + j) % n];
            if (mesh.getFaceSize(f) < 3)
                continue;
            const int* face = mesh.getFace(f);
            const Point a = pointOf(coord, face[0]);
            const Point b = pointOf(coord, face[1]);
            const Point c = pointOf(coord, face[2]);
            if (norm(cross(sub(b, a), sub(c, a))) > 0.0) {
                points.push_back({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                  (a[2] + b[2] + c[2]) / 3});
                break;
            }
        }
    }
    const size_t corners = std::min<size_t>(n, 56);
    for (size_t k = 0; k < corners; ++k) {
        const int f = shell.faces[k * n / corners];
        for (int j = 0; j < mesh.getFaceSize(f); ++j)
            points.push_back(pointOf(coord, mesh.getFace(f)[j]));
    }
    return points;
}

bool boxInside(const Shell& in, const Shell& out) {
    for (int k = 0; k < 3; ++k)
        if (in.low[k] < out.low[k] || in.high[k] > out.high[k])
            return false;
    return true;
}


int findRoot(std::vector<int>& parent, int v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

// True when the two faces of every edge of two faces in the shell run it in opposite
// directions, as IFS_orientFaces leaves an orientable patch. O(corners of the shell).
bool orientable(const IFS_Mesh& mesh, const Shell& shell) {
    for (const int f : shell.faces) {
        const int n = mesh.getFaceSize(f);
        const int* face = mesh.getFace(f);
        for (int j = 0; j < n; ++j) {
            const IFS_Edge* e = mesh.getEdge(face[j], face[(j + 1) % n]);
            if (e == nullptr || mesh.getNumberOfEdgeFaces(e) != 2 || mesh.getEdgeFace(e, 0) != f)
                continue;
            const int g = mesh.getEdgeFace(e, 1);
            if (g != f && IFS_runsForward(mesh, e, f) == IFS_runsForward(mesh, e, g))
                return false;
        }
    }
    return true;
}

// The shells of the mesh: faces joined across shared edges (not at vertices alone).
std::vector<Shell> buildShells(IFS_Mesh& mesh, const std::vector<float>& coord,
                               std::vector<int>& shellOf) {
    const int nF = mesh.getNumberOfFaces();
    const int nV = mesh.getNumberOfVertices();
    std::vector<int> parent(nF);
    std::iota(parent.begin(), parent.end(), 0);
    for (int v = 0; v < nV; ++v)
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e != nullptr; e = mesh.getNextEdge(e)) {
            const int n = mesh.getNumberOfEdgeFaces(e);
            const int f0 = mesh.getEdgeFace(e, 0);
            for (int i = 1; i < n; ++i)
                parent[findRoot(parent, mesh.getEdgeFace(e, i))] = findRoot(parent, f0);
        }
    std::vector<Shell> shells;
    shellOf.assign(nF, -1);
    std::vector<int> number(nF, -1);
    for (int f = 0; f < nF; ++f) {
        if (mesh.getFaceSize(f) == 0)
            continue;
        const int root = findRoot(parent, f);
        if (number[root] < 0) {
            number[root] = static_cast<int>(shells.size());
            shells.emplace_back();
        }
        shellOf[f] = number[root];
        shells[shellOf[f]].faces.push_back(f);
    }
    // The boundary half-edges, per shell: from, to, face.
    std::vector<std::vector<std::array<int, 3>>> open(shells.size());
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e != nullptr; e = mesh.getNextEdge(e)) {
            const int n = mesh.getNumberOfEdgeFaces(e);
            const int f0 = mesh.getEdgeFace(e, 0);
            if (f0 < 0 || shellOf[f0] < 0)
                continue;
            if (n == 1) {
                const bool forward = IFS_runsForward(mesh, e, f0);
                open[shellOf[f0]].push_back(
                    {e->getVertex(forward ? 0 : 1), e->getVertex(forward ? 1 : 0), f0});
            }
        }
    }
    for (size_t s = 0; s < shells.size(); ++s) {
        Shell& shell = shells[s];
        // The loops: each boundary half-edge a -> b is followed by the one leaving b in
        // the same fan of faces around b (so that loops meeting at a vertex stay apart,
        // whatever the order of the faces), or else by any one leaving b.
        std::unordered_map<int, std::vector<int>> leaving;
        std::unordered_map<std::uint64_t, int> bySide; // (face, from) -> half-edge
        for (size_t h = 0; h < open[s].size(); ++h) {
            leaving[open[s][h][0]].push_back(static_cast<int>(h));
            bySide[(std::uint64_t(std::uint32_t(open[s][h][2])) << 32) |
                   std::uint32_t(open[s][h][0])] = static_cast<int>(h);
        }
        const auto sameFan = [&](int h) {
            const int b = open[s][h][1];
            int g = open[s][h][2];
            for (int step = 0; step < 4096; ++step) {
                const int n = mesh.getFaceSize(g);
                const int* face = mesh.getFace(g);
                int j = 0;
                while (j < n && face[j] != b)
                    ++j;
                if (j == n)
                    return -1;
                const int x = face[(j + 1) % n];
                const IFS_Edge* e = mesh.getEdge(b, x);
                const int faces = e == nullptr ? 0 : mesh.getNumberOfEdgeFaces(e);
                if (faces == 1) {
                    const auto it = bySide.find((std::uint64_t(std::uint32_t(g)) << 32) |
                                                std::uint32_t(b));
                    return it == bySide.end() ? -1 : it->second;
                }
                if (faces != 2)
                    return -1;
                g = mesh.getOppositeFace(e, g);
                if (g < 0)
                    return -1;
            }
            return -1;
        };
        std::vector<unsigned char> used(open[s].size(), 0);
        for (size_t h0 = 0; h0 < open[s].size(); ++h0) {
            if (used[h0])
                continue;
            ++shell.loops;
            std::vector<int> loop;
            for (int h = static_cast<int>(h0); h >= 0;) {
                used[h] = 1;
                loop.push_back(h);
                int next = sameFan(h);
                if (next >= 0 && used[next])
                    next = -1;
                if (next < 0)
                    for (const int candidate : leaving[open[s][h][1]])
                        if (!used[candidate]) {
                            next = candidate;
                            break;
                        }
                h = next;
            }
            // The cap is a fan from the loop's centroid, which no order of the faces moves,
            // and runs the loop against the faces: b before a.
            Point apex{0, 0, 0};
            for (const int h : loop) {
                const Point a = pointOf(coord, open[s][h][0]);
                for (int k = 0; k < 3; ++k)
                    apex[k] += a[k] / static_cast<double>(loop.size());
            }
            Point vectorArea{0, 0, 0};
            for (const int h : loop) {
                const Point a = pointOf(coord, open[s][h][0]);
                const Point b = pointOf(coord, open[s][h][1]);
                shell.caps.insert(shell.caps.end(), {apex, b, a});
                const Point c = cross(sub(b, apex), sub(a, apex));
                for (int k = 0; k < 3; ++k)
                    vectorArea[k] += 0.5 * c[k];
            }
            shell.capArea += norm(vectorArea);
        }
        // Volume about a point of the shell, for precision far from the origin.
        const Point origin = pointOf(coord, shell.faces.empty() ? -1 : mesh.getFace(shell.faces[0])[0]);
        shell.low = shell.high = origin;
        double six = 0.0;
        forEachTriangle(mesh, coord, shell, [&](const Point& pa, const Point& pb, const Point& pc) {
            const Point a = sub(pa, origin);
            const Point b = sub(pb, origin);
            const Point c = sub(pc, origin);
            six += dot(a, cross(b, c));
            shell.area += 0.5 * norm(cross(sub(b, a), sub(c, a)));
            for (int k = 0; k < 3; ++k) {
                shell.low[k] = std::min({shell.low[k], pa[k], pb[k], pc[k]});
                shell.high[k] = std::max({shell.high[k], pa[k], pb[k], pc[k]});
            }
        });
        for (size_t i = 0; i + 2 < shell.caps.size(); i += 3)
            six += dot(sub(shell.caps[i], origin),
                       cross(sub(shell.caps[i + 1], origin), sub(shell.caps[i + 2], origin)));
        shell.volume = six / 6.0;
        // A solid encloses more than rounding; an open one more than a slab a fiftieth of
        // its caps' width thick (a thinner one is a sheet its caps would cover).
        const double floor = 1e-6 * std::pow(shell.area, 1.5);
        const double slab = 0.02 * std::pow(shell.capArea, 1.5);
        shell.solid = std::isfinite(shell.volume) && std::fabs(shell.volume) > floor &&
                      std::fabs(shell.volume) > slab;
    }
    return shells;
}

} // namespace

bool IFS_sortShells(IFS_IfsEdit& edit, IFS_ShellCounts& counts, std::vector<unsigned char>& sheetFaces) {
    counts = IFS_ShellCounts{};
    IFS_Ifs& ifs = edit.getIfs();
    // Orienting and turning only reverse faces from their second corner on. Each face's
    // winding shows at its first corner after the first that differs from its mirror
    // (the corner as far from the end). That is the second corner of most faces: its
    // vertex is kept per face; the others (-1 there) are listed with the corner and its
    // vertex, or -1 for a face that reads the same reversed. Faces are those closed by -1.
    std::vector<int> secondCorner;
    std::vector<std::array<int, 3>> otherWitness; // face, corner, vertex
    {
        const std::vector<int>& index = ifs.getCoordIndex();
        secondCorner.reserve(static_cast<size_t>(std::count(index.begin(), index.end(), -1)));
        for (int p = 0, faceStart = 0; p < static_cast<int>(index.size()); ++p) {
            if (index[p] >= 0)
                continue;
            const int n = p - faceStart;
            int j = 1;
            while (j < n && index[faceStart + j] == index[faceStart + n - j])
                ++j;
            const int face = static_cast<int>(secondCorner.size());
            const bool second = j == 1 && j < n;
            secondCorner.push_back(second ? index[faceStart + 1] : -1);
            if (!second)
                otherWitness.push_back(j < n ? std::array<int, 3>{face, faceStart + j, index[faceStart + j]}
                                             : std::array<int, 3>{face, -1, -1});
            faceStart = p + 1;
        }
    }
    const size_t beforeSize = ifs.getCoordIndex().size();
    IFS_OrientCounts orient;
    if (!IFS_orientFaces(edit, orient))
        return false;
    std::vector<int> shellOf;
    const std::vector<float>& coord = ifs.getCoord();
    IFS_Mesh& mesh = edit.getMesh();
    std::vector<Shell> shells = buildShells(mesh, coord, shellOf);
    const int nS = static_cast<int>(shells.size());
    // Nesting: how many larger solids hold every sample point of a solid.
    std::vector<int> solids;
    for (int s = 0; s < nS; ++s)
        if (shells[s].solid)
            solids.push_back(s);
    std::vector<unsigned char> turn(nS, 0);
    const double sign = ifs.getCcw() ? 1.0 : -1.0;
    // Pairs of solids compared by their boxes, at most: beyond, as among the many small
    // closed parts of a lattice, no more nesting is looked for.
    long long budget = 20'000'000;
    // The ray index of every solid tried as an outer one, made when first needed.
    std::vector<std::unique_ptr<RayIndex>> rays(nS);
    for (const int s : solids) {
        Shell& shell = shells[s];
        int depth = 0;
        // A shell with holes counts as well: a cavity may have one, and a part sunk into
        // another shows itself by the points of it that lie outside.
        std::vector<Point> points;
        for (size_t i = 0; i < solids.size() && budget > 0; ++i, --budget) {
            const int t = solids[i];
            const Shell& other = shells[t];
            if (t == s || std::fabs(other.volume) <= std::fabs(shell.volume) ||
                !boxInside(shell, other))
                continue;
            if (points.empty())
                points = samplePoints(shell, mesh, coord);
            if (!rays[t])
                rays[t] = std::make_unique<RayIndex>(other, mesh, coord);
            bool all = !points.empty();
            for (const Point& p : points)
                all = all && inside(p, *rays[t]);
            depth += all;
        }
        const double wanted = depth % 2 == 0 ? sign : -sign;
        counts.cavities += depth % 2;
        // A patch that no winding makes agree keeps the walk's windings.
        if (shell.volume * wanted < 0.0 && orientable(mesh, shell))
            turn[s] = 1;
    }
    counts.nonOrientable = orient.nonOrientable;
    std::vector<unsigned char> flip(shellOf.size(), 0);
    for (size_t f = 0; f < shellOf.size(); ++f)
        flip[f] = shellOf[f] >= 0 && turn[shellOf[f]];
    for (const unsigned char f : flip)
        counts.turnedFaces += f;
    if (counts.turnedFaces > 0 && !IFS_reverseFaces(edit, flip))
        return false;
    // Faces now wound against how they came.
    const std::vector<int>& after = ifs.getCoordIndex();
    size_t other = 0;
    for (size_t p = 0, faceStart = 0, face = 0; p < after.size() && p < beforeSize; ++p) {
        if (after[p] >= 0)
            continue;
        if (face == secondCorner.size())
            break;
        if (secondCorner[face] >= 0) {
            counts.flippedFaces += after[faceStart + 1] != secondCorner[face];
        } else if (other < otherWitness.size() && otherWitness[other][0] == static_cast<int>(face)) {
            const auto [f, at, vertex] = otherWitness[other++];
            counts.flippedFaces += at >= 0 && after[at] != vertex;
        }
        ++face;
        faceStart = p + 1;
    }
    // Pieces without volume beside a solid more than four times their area go; the open
    // ones left are sheets.
    double largestSolid = 0.0;
    for (const int s : solids)
        largestSolid = std::max(largestSolid, shells[s].area);
    std::vector<unsigned char> stray(nS, 0);
    std::vector<unsigned char> sheet(nS, 0);
    for (int s = 0; s < nS; ++s) {
        const Shell& shell = shells[s];
        if (shell.solid)
            continue;
        if (largestSolid > 4.0 * shell.area) {
            stray[s] = 1;
            ++counts.strayComponents;
            counts.strayFaces += static_cast<int>(shell.faces.size());
        } else if (shell.loops > 0) {
            sheet[s] = 1;
            ++counts.openSheets;
            counts.sheetLoops += shell.loops;
            if (counts.openReasons.size() < 20)
                counts.openReasons.push_back(
                    "a sheet of " + std::to_string(shell.faces.size()) + " faces: caps on its " +
                    std::to_string(shell.loops) +
                    (shell.loops == 1 ? " boundary loop" : " boundary loops") +
                    " would cover its own faces");
        }
    }
    std::vector<unsigned char> drop(shellOf.size(), 0);
    sheetFaces.clear();
    for (size_t f = 0; f < shellOf.size(); ++f) {
        drop[f] = shellOf[f] >= 0 && stray[shellOf[f]];
        if (!drop[f])
            sheetFaces.push_back(shellOf[f] >= 0 && sheet[shellOf[f]]);
    }
    if (counts.strayComponents > 0 && !edit.removeFaces(drop))
        return false;
    return true;
}

bool IFS_settleUnclosed(IFS_IfsEdit& edit, std::vector<unsigned char>& sheetFaces,
                        IFS_ShellCounts& counts) {
    IFS_Mesh& mesh = edit.getMesh();
    if (mesh.getNumberOfBoundaryEdges() == 0)
        return true;
    const std::vector<float>& coord = edit.getIfs().getCoord();
    std::vector<int> shellOf;
    const std::vector<Shell> shells = buildShells(mesh, coord, shellOf);
    const int nS = static_cast<int>(shells.size());
    const int nF = static_cast<int>(shellOf.size());
    if (static_cast<int>(sheetFaces.size()) != nF)
        return true;
    double largestClosed = 0.0;
    std::vector<unsigned char> unclosed(nS, 0);
    for (int s = 0; s < nS; ++s) {
        const Shell& shell = shells[s];
        const bool sheet = !shell.faces.empty() && sheetFaces[shell.faces[0]];
        if (shell.loops == 0)
            largestClosed = std::max(largestClosed, shell.area);
        else if (!sheet)
            unclosed[s] = 1;
    }
    std::vector<unsigned char> drop(nF, 0);
    int dropped = 0;
    for (int s = 0; s < nS; ++s) {
        if (!unclosed[s])
            continue;
        const Shell& shell = shells[s];
        if (largestClosed > 4.0 * shell.area) {
            for (const int f : shell.faces)
                drop[f] = 1;
            dropped += static_cast<int>(shell.faces.size());
            ++counts.strayComponents;
            counts.strayFaces += static_cast<int>(shell.faces.size());
            continue;
        }
        for (const int f : shell.faces)
            sheetFaces[f] = 1;
        ++counts.openSheets;
        counts.sheetLoops += shell.loops;
        if (counts.openReasons.size() < 20)
            counts.openReasons.push_back("a sheet of " + std::to_string(shell.faces.size()) +
                                         " faces: no cap of its boundary avoids its own edges");
    }
    if (dropped == 0)
        return true;
    std::vector<unsigned char> kept;
    for (int f = 0; f < nF; ++f)
        if (!drop[f])
            kept.push_back(sheetFaces[f]);
    sheetFaces.swap(kept);
    return edit.removeFaces(drop);
}

bool IFS_withoutFlagged(IFS_IfsEdit& edit, std::vector<unsigned char>& keep,
                        const std::function<bool(IFS_IfsEdit&)>& work) {
    const int nF = edit.getMesh().getNumberOfFaces();
    std::vector<unsigned char> kept(nF, 0);
    std::vector<unsigned char> others(nF, 1);
    int nKept = 0;
    for (int f = 0; f < nF && f < static_cast<int>(keep.size()); ++f) {
        kept[f] = keep[f] != 0;
        others[f] = !kept[f];
        nKept += kept[f];
    }
    if (nKept == 0) {
        const bool ok = work(edit);
        keep.assign(edit.getMesh().getNumberOfFaces(), 0);
        return ok;
    }
    if (nKept == nF)
        return true;
    IFS_Ifs aside;
    aside = edit.getIfs();
    IFS_IfsEdit asideEdit(aside);
    if (!asideEdit.removeFaces(others) || !edit.removeFaces(kept))
        return false;
    if (!work(edit))
        return false;
    keep.assign(edit.getMesh().getNumberOfFaces(), 0);
    keep.resize(keep.size() + nKept, 1);
    return edit.merge(aside);
}

bool IFS_fillHolesExcept(IFS_IfsEdit& edit, std::vector<unsigned char>& keepOpen, int maxEdges,
                         bool flat, IFS_HoleCounts& counts) {
    counts = IFS_HoleCounts{};
    return IFS_withoutFlagged(edit, keepOpen, [&](IFS_IfsEdit& rest) {
        return IFS_fillAllHolesFaired(rest, maxEdges, counts, flat);
    });
}

int IFS_countSharedPositions(IFS_IfsEdit& edit) {
    const IFS_Ifs& ifs = edit.getIfs();
    const std::vector<float>& coord = ifs.getCoord();
    const int nCoord = static_cast<int>(coord.size() / 3);
    std::vector<unsigned char> used(nCoord, 0);
    for (const int v : ifs.getCoordIndex())
        if (v >= 0 && v < nCoord)
            used[v] = 1;
    std::vector<std::array<float, 3>> points;
    for (int v = 0; v < nCoord; ++v)
        if (used[v] && std::isfinite(coord[3 * static_cast<size_t>(v)]) &&
            std::isfinite(coord[3 * static_cast<size_t>(v) + 1]) &&
            std::isfinite(coord[3 * static_cast<size_t>(v) + 2]))
            points.push_back({coord[3 * static_cast<size_t>(v)], coord[3 * static_cast<size_t>(v) + 1],
                              coord[3 * static_cast<size_t>(v) + 2]});
    // Equal points are alike whatever their order, and -0 beside +0 counts the same
    // either way round: the count does not depend on the threads.
    IFS_sortOnThreads(points, std::less<>(),
                      IFS_Threads::forBytes(points.size() * sizeof(points[0])));
    int shared = 0;
    for (size_t i = 1; i < points.size(); ++i)
        shared += points[i] == points[i - 1] && (i < 2 || points[i - 1] != points[i - 2]);
    return shared;
}
