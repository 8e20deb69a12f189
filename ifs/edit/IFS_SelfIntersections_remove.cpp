// IFS_SelfIntersections: removing the faces that intersect and closing what they leave.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// component gets the connected component of every face.
const std::vector<int>& componentOfFaces(IFS_IfsEdit& edit, std::vector<int>& component) {
    IFS_Mesh& mesh = edit.getMesh();
    component.assign(mesh.getNumberOfFaces(), -1);
    const int nComponents = mesh.getNumberOfConnectedComponents();
    for (int k = 0; k < nComponents; ++k) {
        const int nF = mesh.getNumberOfComponentFaces(k);
        for (int i = 0; i < nF; ++i)
            component[mesh.getComponentFace(k, i)] = k;
    }
    return component;
}

// The signed volume the faces enclose (fans from each face's first corner against the
// origin); faces naming a vertex without coordinates add nothing.
double signedVolume(const IFS_Ifs& ifs) {
    const std::vector<float>& c = ifs.getCoord();
    const std::size_t nV = c.size() / 3;
    const std::vector<int>& index = ifs.getCoordIndex();
    double volume = 0;
    for (std::size_t start = 0, p = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        for (std::size_t k = start + 1; k + 1 < p; ++k) {
            const std::size_t a = index[start], b = index[k], d = index[k + 1];
            if (a >= nV || b >= nV || d >= nV)
                continue;
            const float* x = &c[3 * a];
            const float* y = &c[3 * b];
            const float* z = &c[3 * d];
            volume += (double(x[0]) * (double(y[1]) * z[2] - double(y[2]) * z[1]) -
                       double(x[1]) * (double(y[0]) * z[2] - double(y[2]) * z[0]) +
                       double(x[2]) * (double(y[0]) * z[1] - double(y[1]) * z[0])) / 6;
        }
        start = p + 1;
    }
    return volume;
}

// Sets remove[f] for every face f that shares a vertex with a face of `flags`.
void flagFacesSharingAVertex(const IFS_Ifs& ifs, const std::vector<unsigned char>& flags,
                             std::vector<unsigned char>& remove) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<unsigned char> touched(static_cast<std::size_t>(ifs.getNumberOfVertices()), 0);
    int f = 0;
    for (const int v : coordIndex) {
        if (v < 0)
            ++f;
        else if (flags[f] && static_cast<std::size_t>(v) < touched.size())
            touched[v] = 1;
    }
    f = 0;
    for (const int v : coordIndex) {
        if (v < 0)
            ++f;
        else if (static_cast<std::size_t>(v) < touched.size() && touched[v])
            remove[f] = 1;
    }
}

// Keeps every face of a component that would lose half of its faces or more: what would
// be left of it is mostly patch.
void spareMostlyRemovedComponents(const std::vector<int>& component,
                                  std::vector<unsigned char>& remove) {
    std::vector<int> size, lost;
    for (std::size_t g = 0; g < remove.size() && g < component.size(); ++g) {
        const int k = component[g];
        if (k < 0)
            continue;
        if (static_cast<std::size_t>(k) >= size.size()) {
            size.resize(k + 1, 0);
            lost.resize(k + 1, 0);
        }
        ++size[k];
        lost[k] += remove[g];
    }
    for (std::size_t g = 0; g < remove.size() && g < component.size(); ++g) {
        const int k = component[g];
        if (k >= 0 && 2 * lost[k] >= size[k])
            remove[g] = 0;
    }
}

} // namespace

bool IFS_removeSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                                 IFS_SelfIntersectionRepair& counts, double mostVolumeChange) {
    counts = IFS_SelfIntersectionRepair{};
    IFS_Ifs& ifs = edit.getIfs();
    std::vector<int> component;
    IFS_SelfIntersections found;
    IFS_findSelfIntersections(ifs, found, &componentOfFaces(edit, component));
    counts.pairsFound = found.pairs;
    for (int round = 0; round < std::max(1, maxRounds) && found.pairs > 0; ++round) {
        // The faces that intersect, and every face that shares a vertex with one: the
        // patch that replaces them then starts on faces that were clear.
        std::vector<unsigned char> remove(found.faceFlags.size(), 0);
        flagFacesSharingAVertex(ifs, found.faceFlags, remove);
        spareMostlyRemovedComponents(component, remove);
        const int removed = static_cast<int>(std::count(remove.begin(), remove.end(), 1));
        if (removed == 0)
            break;
        // A round whose patches meet more than it removed is taken back: the holes of a
        // band cut around a tube, say, close as discs across it.
        IFS_Ifs before;
        before = ifs;
        const long long pairsBefore = found.pairs;
        if (!edit.removeFaces(remove))
            break;
        IFS_HoleCounts holes;
        IFS_fillAllHolesFaired(edit, INT_MAX, holes, flat);
        IFS_findSelfIntersections(ifs, found, &componentOfFaces(edit, component));
        const double volumeBefore = signedVolume(before), volumeAfter = signedVolume(ifs);
        const bool reshaped =
            std::abs(volumeAfter - volumeBefore) > mostVolumeChange * std::abs(volumeBefore);
        if (found.pairs >= pairsBefore || reshaped) {
            ifs = before;
            edit.getMesh(); // rebuilt over the restored faces
            found.pairs = pairsBefore;
            break;
        }
        counts.removedFaces += removed;
        ++counts.rounds;
        for (const auto& [size, n] : holes.filled)
            counts.holesFilled[size] += n;
        counts.holesLeft = holes.left;
    }
    counts.pairsLeft = found.pairs;
    return true;
}

namespace {

// Kept faces that the removal would cut off from the rest of their component (a triangle
// whose neighbours all go, say) go too, when no larger than what the component loses:
// filled, such an island would close into a sliver of its own.
void removeIslands(const std::vector<int>& coordIndex, const std::vector<int>& component,
                   std::vector<unsigned char>& remove) {
    const int nF = static_cast<int>(std::min(remove.size(), component.size()));
    std::vector<std::array<int, 3>> sides; // lower vertex, higher vertex, face
    int f = 0, begin = 0;
    for (int p = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] >= 0)
            continue;
        if (f < nF && !remove[f] && component[f] >= 0) {
            for (int q = begin; q < p; ++q) {
                const int a = coordIndex[q], b = coordIndex[q + 1 < p ? q + 1 : begin];
                sides.push_back({std::min(a, b), std::max(a, b), f});
            }
        }
        ++f;
        begin = p + 1;
    }
    std::sort(sides.begin(), sides.end());
    std::vector<int> parent(nF);
    for (int g = 0; g < nF; ++g)
        parent[g] = g;
    const auto root = [&](int g) {
        while (parent[g] != g)
            g = parent[g] = parent[parent[g]];
        return g;
    };
    for (std::size_t i = 1; i < sides.size(); ++i) {
        if (sides[i][0] == sides[i - 1][0] && sides[i][1] == sides[i - 1][1])
            parent[root(sides[i][2])] = root(sides[i - 1][2]);
    }
    std::map<int, int> pieceSize, largest, lost;
    for (int g = 0; g < nF; ++g) {
        if (component[g] < 0)
            continue;
        if (remove[g])
            ++lost[component[g]];
        else
            ++pieceSize[root(g)];
    }
    for (const auto& [piece, n] : pieceSize) {
        int& most = largest[component[piece]];
        most = std::max(most, n);
    }
    for (int g = 0; g < nF; ++g) {
        if (remove[g] || component[g] < 0)
            continue;
        const int n = pieceSize[root(g)];
        if (n < largest[component[g]] && n <= lost[component[g]])
            remove[g] = 1;
    }
}

// The faces to take out for the intersecting ones: those alone (ring 0), or with every
// face that shares a vertex with one (ring 1). A component that would lose half of its
// faces or more is left whole.
std::vector<unsigned char> facesToRemove(const IFS_Ifs& ifs,
                                         const std::vector<unsigned char>& flags,
                                         const std::vector<int>& component, int ring) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<unsigned char> remove = flags;
    if (ring > 0)
        flagFacesSharingAVertex(ifs, flags, remove);
    removeIslands(coordIndex, component, remove);
    spareMostlyRemovedComponents(component, remove);
    return remove;
}

struct Flip {
    int first, second; // the two triangles, as face numbers
    int u, v, a, b;    // u, v, a and v, u, b become u, b, a and b, v, a
};

// Start in coordIndex of every face, and -1 for faces other than triangles.
std::vector<int> triangleStarts(const std::vector<int>& coordIndex) {
    std::vector<int> start;
    int begin = 0;
    for (int p = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] < 0) {
            start.push_back(p - begin == 3 ? begin : -1);
            begin = p + 1;
        }
    }
    return start;
}

bool hasArea(const std::vector<float>& c, int x, int y, int z) {
    const float* p = &c[3 * static_cast<std::size_t>(x)];
    const float* q = &c[3 * static_cast<std::size_t>(y)];
    const float* r = &c[3 * static_cast<std::size_t>(z)];
    const double e[3] = {double{q[0]} - p[0], double{q[1]} - p[1], double{q[2]} - p[2]};
    const double g[3] = {double{r[0]} - p[0], double{r[1]} - p[1], double{r[2]} - p[2]};
    const double n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2],
                         e[0] * g[1] - e[1] * g[0]};
    const double area2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const double longest = std::max(
        {e[0] * e[0] + e[1] * e[1] + e[2] * e[2], g[0] * g[0] + g[1] * g[1] + g[2] * g[2]});
    return area2 > 1e-12 * longest * longest;
}

// How far the quad u, b, v, a is from flat: the volume of the tetrahedron of its corners
// over the 3/2 power of its area, 0 for a flat quad.
double bend(const std::vector<float>& c, int u, int v, int a, int b) {
    const auto at = [&](int x, int k) { return double{c[3 * static_cast<std::size_t>(x) + k]}; };
    double e[3][3];
    const int others[3] = {v, a, b};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            e[i][k] = at(others[i], k) - at(u, k);
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    const auto area = [&](int x, int y, int z) {
        double p[3], q[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = at(y, k) - at(x, k);
            q[k] = at(z, k) - at(x, k);
        }
        const double n0 = p[1] * q[2] - p[2] * q[1], n1 = p[2] * q[0] - p[0] * q[2],
                     n2 = p[0] * q[1] - p[1] * q[0];
        return std::sqrt(n0 * n0 + n1 * n1 + n2 * n2) / 2;
    };
    const double quad = area(u, v, a) + area(v, u, b);
    return quad > 0 ? std::abs(det) / 6 / std::pow(quad, 1.5) : INFINITY;
}

// Edge flips across the sides of the flagged triangles: the diagonal of a quad split the
// wrong way (a twisted strip, a fold over a crease) makes two triangles cross their
// neighbours, and the other diagonal keeps every vertex where it is. Each triangle takes
// part in one flip at most; no flip makes an edge that exists already, a triangle without
// area, a vertex of fewer than three faces, or a quad that is not nearly flat (that flip
// would reshape the surface, not mend a split).
std::vector<Flip> proposeFlips(const IFS_Ifs& ifs, const std::vector<unsigned char>& flags) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    const std::vector<int> start = triangleStarts(coordIndex);
    const int nF = static_cast<int>(start.size());
    // Faces around each vertex.
    std::vector<int> first(nV + 1, 0), faces;
    int f = 0;
    for (const int v : coordIndex) {
        if (v < 0)
            ++f;
        else if (v < nV)
            ++first[v + 1];
    }
    for (int v = 0; v < nV; ++v)
        first[v + 1] += first[v];
    faces.resize(first[nV]);
    std::vector<int> fill(first.begin(), first.end() - 1);
    f = 0;
    for (const int v : coordIndex) {
        if (v < 0)
            ++f;
        else if (v < nV)
            faces[fill[v]++] = f;
    }
    std::vector<int> faceStart(nF + 1, 0);
    f = 0;
    for (int p = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] < 0)
            faceStart[++f] = p + 1;
    }
    const auto corners = [&](int g, int k) { return coordIndex[start[g] + k]; };
    const auto hasVertex = [&](int g, int x) { // any face, not only triangles
        for (int p = faceStart[g]; p + 1 < faceStart[g + 1]; ++p) {
            if (coordIndex[p] == x)
                return true;
        }
        return false;
    };
    std::vector<unsigned char> used(nF, 0);
    std::vector<Flip> flips;
    for (int t = 0; t < nF; ++t) {
        if (!flags[t] || start[t] < 0 || used[t])
            continue;
        for (int k = 0; k < 3 && !used[t]; ++k) {
            const int u = corners(t, k), v = corners(t, (k + 1) % 3), a = corners(t, (k + 2) % 3);
            if (u >= nV || v >= nV || a >= nV || u == v || v == a || a == u)
                continue;
            int other = -1, shared = 0;
            for (int i = first[u]; i < first[u + 1]; ++i) {
                const int g = faces[i];
                if (g != t && hasVertex(g, v)) {
                    other = g;
                    ++shared;
                }
            }
            if (shared != 1 || used[other] || start[other] < 0)
                continue;
            int b = -1;
            for (int j = 0; j < 3; ++j) {
                if (corners(other, j) == v && corners(other, (j + 1) % 3) == u)
                    b = corners(other, (j + 2) % 3);
            }
            if (b < 0 || b >= nV || b == a)
                continue;
            if (first[u + 1] - first[u] < 4 || first[v + 1] - first[v] < 4)
                continue;
            bool joined = false;
            for (int i = first[a]; i < first[a + 1] && !joined; ++i)
                joined = hasVertex(faces[i], b);
            if (joined || !hasArea(coord, u, b, a) || !hasArea(coord, b, v, a))
                continue;
            if (bend(coord, u, v, a, b) > 0.01)
                continue;
            flips.push_back({t, other, u, v, a, b});
            used[t] = used[other] = 1;
        }
    }
    return flips;
}

void applyFlip(std::vector<int>& coordIndex, const std::vector<int>& start, const Flip& x,
               bool undo) {
    int* p = &coordIndex[start[x.first]];
    int* q = &coordIndex[start[x.second]];
    if (undo) {
        p[0] = x.u, p[1] = x.v, p[2] = x.a;
        q[0] = x.v, q[1] = x.u, q[2] = x.b;
    } else {
        p[0] = x.u, p[1] = x.b, p[2] = x.a;
        q[0] = x.b, q[1] = x.v, q[2] = x.a;
    }
}

// Whether the record carries values per corner, which a flip would have to move too.
bool hasCornerValues(const IFS_Ifs& ifs) {
    return ifs.getNormalBinding() == IFS_Ifs::PER_CORNER ||
           ifs.getColorBinding() == IFS_Ifs::PER_CORNER ||
           ifs.getTexCoordBinding() == IFS_Ifs::PER_CORNER;
}

// Faces by the cells of a uniform grid that their fan triangles' boxes overlap, for the
// local tests of the flips.
class FaceGrid {
public:
    FaceGrid(const IFS_Ifs& ifs, const std::vector<int>& faceStart, double cell)
        : coord(ifs.getCoord()), coordIndex(ifs.getCoordIndex()), faceStart(faceStart),
          size(cell > 0 ? cell : 1) {
        const int nF = static_cast<int>(faceStart.size()) - 1;
        for (int k = 0; k < 3; ++k)
            origin[k] = INFINITY;
        const std::size_t nV = coord.size() / 3;
        for (std::size_t v = 0; v < nV; ++v) {
            for (int k = 0; k < 3; ++k) {
                if (std::isfinite(coord[3 * v + k]))
                    origin[k] = std::min(origin[k], double{coord[3 * v + k]});
            }
        }
        for (int f = 0; f < nF; ++f) {
            double lo[3], hi[3];
            if (!box(f, lo, hi))
                continue;
            long long from[3], to[3], cells = 1;
            for (int k = 0; k < 3; ++k) {
                from[k] = cellOf(lo[k], k);
                to[k] = cellOf(hi[k], k);
                cells *= to[k] - from[k] + 1;
            }
            if (cells > 512) {
                big.push_back(f);
                bigBoxes.push_back({float(lo[0]), float(lo[1]), float(lo[2]), float(hi[0]),
                                    float(hi[1]), float(hi[2])});
                continue;
            }
            for (long long x = from[0]; x <= to[0]; ++x)
                for (long long y = from[1]; y <= to[1]; ++y)
                    for (long long z = from[2]; z <= to[2]; ++z)
                        entries.push_back({key(x, y, z), f});
        }
        std::sort(entries.begin(), entries.end());
    }

    // The box of face f's corners; false when a corner has no finite coordinates.
    bool box(int f, double* lo, double* hi) const {
        for (int k = 0; k < 3; ++k) {
            lo[k] = INFINITY;
            hi[k] = -INFINITY;
        }
        for (int p = faceStart[f]; p + 1 < faceStart[f + 1]; ++p) {
            const int v = coordIndex[p];
            if (v < 0 || 3 * static_cast<std::size_t>(v) + 2 >= coord.size())
                return false;
            for (int k = 0; k < 3; ++k) {
                const double c = coord[3 * static_cast<std::size_t>(v) + k];
                if (!std::isfinite(c))
                    return false;
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
            }
        }
        return lo[0] <= hi[0];
    }

    // Faces whose cells the box overlaps (some more than once), besides the big ones.
    void near(const double* lo, const double* hi, std::vector<int>& out) const {
        out.clear();
        for (long long x = cellOf(lo[0], 0); x <= cellOf(hi[0], 0); ++x)
            for (long long y = cellOf(lo[1], 1); y <= cellOf(hi[1], 1); ++y)
                for (long long z = cellOf(lo[2], 2); z <= cellOf(hi[2], 2); ++z) {
                    const std::uint64_t k = key(x, y, z);
                    auto it = std::lower_bound(entries.begin(), entries.end(),
                                               std::pair<std::uint64_t, int>{k, INT_MIN});
                    for (; it != entries.end() && it->first == k; ++it)
                        out.push_back(it->second);
                }
    }

    // Faces over too many cells to enter, which every query has to look at.
    const std::vector<int>& bigFaces() const { return big; }
    // Their boxes as they were when the grid was built: low corner, then high corner.
    const std::vector<std::array<float, 6>>& bigFaceBoxes() const { return bigBoxes; }

private:
    long long cellOf(double c, int k) const {
        return static_cast<long long>(std::clamp((c - origin[k]) / size, 0.0, 2097151.0));
    }
    static std::uint64_t key(long long x, long long y, long long z) {
        return static_cast<std::uint64_t>(x) << 42 | static_cast<std::uint64_t>(y) << 21 |
               static_cast<std::uint64_t>(z);
    }

    const std::vector<float>& coord;
    const std::vector<int>& coordIndex;
    const std::vector<int>& faceStart;
    double size;
    double origin[3];
    std::vector<std::pair<std::uint64_t, int>> entries;
    std::vector<int> big;
    std::vector<std::array<float, 6>> bigBoxes;
};

// Up to `passes` times, proposes flips (proposeFlips) on the faces that `found` flags and
// applies, one after the other, those after which the two triangles meet fewer faces than
// before, of any component, so that no flip pushes a shell through another (decided
// exactly, against the faces as they are then, found through a grid of the faces built
// once); a face flips once at most. Returns the flips made. The pairs of `found` change by
// the change within components; the flags of the flipped faces are brought up to date,
// those of the faces they met before stay set.
std::vector<Flip> flipWhereFewerMeet(IFS_Ifs& ifs, const std::vector<int>& component,
                                     IFS_SelfIntersections& found, int passes) {
    std::vector<Flip> proposed = proposeFlips(ifs, found.faceFlags);
    if (proposed.empty())
        return {};
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int> start = triangleStarts(coordIndex);
    const int nF = static_cast<int>(start.size());
    std::vector<int> faceStart(nF + 1, 0);
    for (int p = 0, f = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] < 0)
            faceStart[++f] = p + 1;
    }
    // Cells of the middle size of the quads: a few long ones then span many cells, rather
    // than every query returning most of the mesh.
    const auto extentOf = [&](const Flip& x) {
        double most = 0;
        for (int k = 0; k < 3; ++k) {
            double lo = INFINITY, hi = -INFINITY;
            for (const int v : {x.u, x.v, x.a, x.b}) {
                lo = std::min(lo, double{coord[3 * static_cast<std::size_t>(v) + k]});
                hi = std::max(hi, double{coord[3 * static_cast<std::size_t>(v) + k]});
            }
            most = std::max(most, hi - lo);
        }
        return most;
    };
    std::vector<double> extent;
    for (const Flip& x : proposed)
        extent.push_back(extentOf(x));
    std::nth_element(extent.begin(), extent.begin() + extent.size() / 2, extent.end());
    const double cell = extent[extent.size() / 2];
    const FaceGrid grid(ifs, faceStart, cell);
    std::vector<int> partner(nF, -1); // the other face of a flip made here
    std::vector<int> near;
    const auto point = [&](int v) { return &coord[3 * static_cast<std::size_t>(v)]; };
    // The faces around the quad of x: in its cells, and the other faces of flips made.
    const auto gather = [&](const Flip& x) {
        double lo[3], hi[3], lo2[3], hi2[3];
        grid.box(x.first, lo, hi);
        grid.box(x.second, lo2, hi2);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], lo2[k]);
            hi[k] = std::max(hi[k], hi2[k]);
        }
        grid.near(lo, hi, near);
        for (std::size_t i = 0, n = near.size(); i < n; ++i) {
            if (partner[near[i]] >= 0)
                near.push_back(partner[near[i]]);
        }
        for (const int g : grid.bigFaces()) {
            if (partner[g] >= 0)
                near.push_back(partner[g]);
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
    };
    // Faces met by the two faces of x as they now are, of `near` and the big ones: in all,
    // and in their own component.
    const auto meets = [&](const Flip& x) {
        int count = 0, within = 0;
        for (const int own : {x.first, x.second}) {
            const int* c = &coordIndex[start[own]];
            const float* const t[3] = {point(c[0]), point(c[1]), point(c[2])};
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min({t[0][k], t[1][k], t[2][k]});
                hi[k] = std::max({t[0][k], t[1][k], t[2][k]});
            }
            const auto test = [&](int g) {
                if (g == x.first || g == x.second)
                    return;
                bool apart = false;
                for (int k = 0; k < 3 && !apart; ++k) {
                    float glo = INFINITY, ghi = -INFINITY;
                    for (int p = faceStart[g]; p + 1 < faceStart[g + 1]; ++p) {
                        glo = std::min(glo, point(coordIndex[p])[k]);
                        ghi = std::max(ghi, point(coordIndex[p])[k]);
                    }
                    apart = ghi < lo[k] || hi[k] < glo;
                }
                bool met = false;
                for (int p = faceStart[g] + 1; !apart && !met && p + 2 < faceStart[g + 1]; ++p) {
                    const float* const s[3] = {point(coordIndex[faceStart[g]]),
                                               point(coordIndex[p]), point(coordIndex[p + 1])};
                    met = IFS_trianglesIntersect(t, s);
                }
                count += met;
                within += met && component[g] == component[own];
            };
            for (const int g : near)
                test(g);
            const std::vector<int>& big = grid.bigFaces();
            const std::vector<std::array<float, 6>>& bigBox = grid.bigFaceBoxes();
            for (std::size_t i = 0; i < big.size(); ++i) {
                const std::array<float, 6>& b = bigBox[i];
                if (partner[big[i]] < 0 && (b[3] < lo[0] || hi[0] < b[0] || b[4] < lo[1] ||
                                            hi[1] < b[1] || b[5] < lo[2] || hi[2] < b[2]))
                    continue; // as it was, and apart
                if (partner[big[i]] < 0 || !std::binary_search(near.begin(), near.end(), big[i]))
                    test(big[i]);
            }
        }
        const int* c = &coordIndex[start[x.first]];
        const int* d = &coordIndex[start[x.second]];
        const float* const t[3] = {point(c[0]), point(c[1]), point(c[2])};
        const float* const s[3] = {point(d[0]), point(d[1]), point(d[2])};
        const int pair = IFS_trianglesIntersect(t, s);
        return std::pair<int, int>{count + pair, within + pair};
    };
    std::vector<Flip> kept;
    for (int pass = 0; pass < passes && found.pairs > 0; ++pass) {
        if (pass > 0)
            proposed = proposeFlips(ifs, found.faceFlags);
        const std::size_t keptBefore = kept.size();
        for (const Flip& x : proposed) {
            // A quad many times the middle size is no split at the surface's own scale
            // (the sides of a spike, say), and would look at much of the mesh.
            if (partner[x.first] >= 0 || partner[x.second] >= 0 || extentOf(x) > 8 * cell)
                continue;
            gather(x);
            const auto [before, withinBefore] = meets(x);
            applyFlip(coordIndex, start, x, false);
            const auto [after, withinAfter] = meets(x);
            if (after < before && withinAfter <= withinBefore) {
                partner[x.first] = x.second;
                partner[x.second] = x.first;
                kept.push_back(x);
                found.pairs += withinAfter - withinBefore;
                found.faceFlags[x.first] = found.faceFlags[x.second] = withinAfter > 0;
            } else {
                applyFlip(coordIndex, start, x, true);
            }
        }
        if (kept.size() == keptBefore)
            break;
    }
    return kept;
}

} // namespace

bool IFS_mendSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                               IFS_SelfIntersectionRepair& counts, double mostVolumeChange,
                               long long* pairsBetween) {
    counts = IFS_SelfIntersectionRepair{};
    IFS_Ifs& ifs = edit.getIfs();
    IFS_SelfIntersections found;
    // Most meshes have none at all: one search without components settles it.
    IFS_findSelfIntersections(ifs, found);
    const long long allBefore = found.pairs;
    if (pairsBetween)
        *pairsBetween = 0;
    if (allBefore == 0)
        return true;
    std::vector<int> component;
    IFS_findSelfIntersections(ifs, found, &componentOfFaces(edit, component));
    counts.pairsFound = found.pairs;
    IFS_Ifs original;
    original = ifs;
    const double volumeStart = signedVolume(ifs);
    const auto keepsShape = [&] {
        return !(std::abs(signedVolume(ifs) - volumeStart) >
                 mostVolumeChange * std::abs(volumeStart));
    };
    const bool flips = !hasCornerValues(ifs);
    for (int round = 0; round < std::max(1, maxRounds) && found.pairs > 0; ++round) {
        bool progress = false;
        // Flips first: they remove nothing. Each pass decides them exactly against the
        // faces around, so one search afterwards sets the flags right.
        if (flips) {
            IFS_Ifs before;
            before = ifs;
            const long long pairsBefore = found.pairs;
            IFS_SelfIntersections flipped = found;
            if (!flipWhereFewerMeet(ifs, component, flipped, 4).empty()) {
                edit.meshChanged();
                IFS_findSelfIntersections(ifs, flipped, &component);
                if (flipped.pairs < pairsBefore && keepsShape()) {
                    found = std::move(flipped);
                    progress = true;
                } else {
                    ifs = before;
                    edit.getMesh(); // rebuilt over the restored faces
                }
            }
        }
        // Then the faces that intersect, alone, and with a ring around them when the
        // patch over them alone still meets something.
        for (int ring = 0; ring < 2 && found.pairs > 0; ++ring) {
            std::vector<unsigned char> remove =
                facesToRemove(ifs, found.faceFlags, component, ring);
            const int removed = static_cast<int>(std::count(remove.begin(), remove.end(), 1));
            if (removed == 0)
                break;
            IFS_Ifs before;
            before = ifs;
            const long long pairsBefore = found.pairs;
            const int openBefore = edit.getMesh().getNumberOfBoundaryEdges();
            const int partsBefore = edit.getMesh().getNumberOfConnectedComponents();
            if (!edit.removeFaces(remove))
                break;
            IFS_HoleCounts holes;
            IFS_fillAllHolesFaired(edit, INT_MAX, holes, flat);
            IFS_SelfIntersections trial;
            std::vector<int> trialComponent;
            IFS_findSelfIntersections(ifs, trial, &componentOfFaces(edit, trialComponent));
            // Faces that touched only at corners leave loops the filling cannot close, and
            // a band cut around a tube closes as two ends: both are damage, not mending.
            IFS_Mesh& mesh = edit.getMesh();
            if (trial.pairs >= pairsBefore || !keepsShape() ||
                mesh.getNumberOfBoundaryEdges() > openBefore ||
                mesh.getNumberOfConnectedComponents() > partsBefore) {
                ifs = before;
                edit.getMesh(); // rebuilt over the restored faces
                continue;
            }
            found = std::move(trial);
            component = std::move(trialComponent);
            counts.removedFaces += removed;
            for (const auto& [size, n] : holes.filled)
                counts.holesFilled[size] += n;
            counts.holesLeft = holes.left;
            progress = true;
            break;
        }
        if (!progress)
            break;
        ++counts.rounds;
    }
    // Changes that leave most of the crossings in place reshaped the mesh for little: the
    // mesh goes back to what it was given.
    if (counts.rounds > 0 && 2 * found.pairs > counts.pairsFound) {
        ifs = original;
        edit.getMesh(); // rebuilt over the restored faces
        found.pairs = counts.pairsFound;
        counts = IFS_SelfIntersectionRepair{};
        counts.pairsFound = counts.pairsLeft = found.pairs;
    }
    counts.pairsLeft = found.pairs;
    if (pairsBetween && counts.rounds == 0) {
        *pairsBetween = allBefore - counts.pairsFound; // nothing changed
    } else if (pairsBetween) {
        IFS_SelfIntersections all;
        IFS_findSelfIntersections(ifs, all);
        *pairsBetween = all.pairs - found.pairs;
    }
    return true;
}
