// IFS_SelfIntersections: exact triangle-triangle tests on float coordinates, the
// bounding-volume hierarchy that proposes the pairs, and the removal of what intersects.
#include "ifs/edit/IFS_SelfIntersections.h"

#include "ifs/edit/IFS_MortonCode.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// ---- Exact signs of determinants over float coordinates ----------------------------

constexpr double kEpsilon = 1.1102230246251565e-16; // 2^-53
// Bounds on the rounding error of the double evaluations relative to their permanents.
constexpr double kOrient3dBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;
constexpr double kOrient2dBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// a + b exactly as s + t.
inline void twoSum(double a, double b, double& s, double& t) {
    s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    t = (a - av) + (b - bv);
}

// Sums doubles exactly as a nonoverlapping expansion of increasing magnitude.
class Expansion {
public:
    void add(double b) {
        if (b == 0.0)
            return;
        int m = 0;
        double q = b;
        for (int i = 0; i < n; ++i) {
            double s, t;
            twoSum(q, e[i], s, t);
            q = s;
            if (t != 0.0)
                e[m++] = t;
        }
        if (q != 0.0)
            e[m++] = q;
        n = m;
    }
    int sign() const { return n == 0 ? 0 : e[n - 1] > 0 ? 1 : -1; }

private:
    double e[128];
    int n = 0;
};

// Adds s * x * y * z exactly: x * y is exact in double (two 24-bit mantissas), and split
// into halves of at most 26 bits its products with z are exact too.
inline void addProduct3(Expansion& sum, double s, float x, float y, float z) {
    const double p = double{x} * y;
    const double c = 134217729.0 * p; // 2^27 + 1
    const double high = c - (c - p);
    const double low = p - high;
    sum.add(s * (high * z));
    sum.add(s * (low * z));
}

// s * det[p; q; r] added term by term.
void addDet3(Expansion& sum, double s, const float* p, const float* q, const float* r) {
    addProduct3(sum, s, p[0], q[1], r[2]);
    addProduct3(sum, -s, p[0], q[2], r[1]);
    addProduct3(sum, -s, p[1], q[0], r[2]);
    addProduct3(sum, s, p[1], q[2], r[0]);
    addProduct3(sum, s, p[2], q[0], r[1]);
    addProduct3(sum, -s, p[2], q[1], r[0]);
}

int orient3dExact(const float* a, const float* b, const float* c, const float* d) {
    // det[a-d; b-d; c-d] is the 4x4 determinant of the rows (p, 1).
    Expansion sum;
    addDet3(sum, 1.0, a, b, c);
    addDet3(sum, -1.0, a, b, d);
    addDet3(sum, 1.0, a, c, d);
    addDet3(sum, -1.0, b, c, d);
    return sum.sign();
}

// Sign of det[a-d; b-d; c-d]: which side of the plane a, b, c the point d lies on.
int orient3d(const float* a, const float* b, const float* c, const float* d) {
    const double adx = double{a[0]} - d[0], bdx = double{b[0]} - d[0], cdx = double{c[0]} - d[0];
    const double ady = double{a[1]} - d[1], bdy = double{b[1]} - d[1], cdy = double{c[1]} - d[1];
    const double adz = double{a[2]} - d[2], bdz = double{b[2]} - d[2], cdz = double{c[2]} - d[2];
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    const double bound = kOrient3dBound * permanent;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return orient3dExact(a, b, c, d);
}

// Sign of the 2D orientation of a, b, c in the coordinates i and j.
int orient2d(const float* a, const float* b, const float* c, int i, int j) {
    const double left = (double{a[i]} - c[i]) * (double{b[j]} - c[j]);
    const double right = (double{a[j]} - c[j]) * (double{b[i]} - c[i]);
    const double det = left - right;
    const double bound = kOrient2dBound * (std::fabs(left) + std::fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    Expansion sum; // products of two floats are exact in double
    sum.add(double{a[i]} * b[j]);
    sum.add(-(double{a[i]} * c[j]));
    sum.add(-(double{a[j]} * b[i]));
    sum.add(double{a[j]} * c[i]);
    sum.add(double{b[i]} * c[j]);
    sum.add(-(double{b[j]} * c[i]));
    return sum.sign();
}

// ---- Triangle-triangle intersection ------------------------------------------------

struct Triangle {
    float v[3][3];
    int face;
    std::uint8_t drop; // the axis whose omission keeps the triangle's area
};

// The axis to drop so that the triangle projects with nonzero area; 3 when it has none.
int projectionAxis(const float* a, const float* b, const float* c) {
    const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
    const double w[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
    const double n[3] = {std::fabs(u[1] * w[2] - u[2] * w[1]), std::fabs(u[2] * w[0] - u[0] * w[2]),
                         std::fabs(u[0] * w[1] - u[1] * w[0])};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return n[x] > n[y]; });
    for (const int k : order) {
        if (orient2d(a, b, c, (k + 1) % 3, (k + 2) % 3) != 0)
            return k;
    }
    return 3;
}

bool sameSide(int s1, int s2, int s3) { // all strictly positive or all strictly negative
    return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
}

bool onSegment2d(const float* p, const float* a, const float* b, int i, int j) {
    return std::min(a[i], b[i]) <= p[i] && p[i] <= std::max(a[i], b[i]) &&
           std::min(a[j], b[j]) <= p[j] && p[j] <= std::max(a[j], b[j]);
}

// Closed segments pq and ab in the plane of the coordinates i, j.
bool segmentsMeet2d(const float* p, const float* q, const float* a, const float* b, int i, int j) {
    const int d1 = orient2d(p, q, a, i, j), d2 = orient2d(p, q, b, i, j);
    const int d3 = orient2d(a, b, p, i, j), d4 = orient2d(a, b, q, i, j);
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    return (d1 == 0 && onSegment2d(a, p, q, i, j)) || (d2 == 0 && onSegment2d(b, p, q, i, j)) ||
           (d3 == 0 && onSegment2d(p, a, b, i, j)) || (d4 == 0 && onSegment2d(q, a, b, i, j));
}

bool pointInTriangle2d(const float* p, const Triangle& t, int i, int j) {
    const int o = orient2d(t.v[0], t.v[1], t.v[2], i, j);
    for (int k = 0; k < 3; ++k) {
        if (orient2d(t.v[k], t.v[(k + 1) % 3], p, i, j) == -o)
            return false;
    }
    return true;
}

// Segment pq and triangle t in one plane, projected along `drop`.
bool segmentMeetsTriangle2d(const float* p, const float* q, const Triangle& t, int drop) {
    const int i = (drop + 1) % 3, j = (drop + 2) % 3;
    if (pointInTriangle2d(p, t, i, j) || pointInTriangle2d(q, t, i, j))
        return true;
    for (int k = 0; k < 3; ++k) {
        if (segmentsMeet2d(p, q, t.v[k], t.v[(k + 1) % 3], i, j))
            return true;
    }
    return false;
}

// Closed segment pq and closed triangle t, given the sides op, oq of p and q from t's plane.
bool segmentMeetsTriangle(const float* p, const float* q, int op, int oq, const Triangle& t) {
    if (op == oq && op != 0)
        return false;
    if (op == 0 && oq == 0)
        return segmentMeetsTriangle2d(p, q, t, t.drop);
    // The line pq crosses the plane within the segment: inside the triangle when the
    // line passes no edge on the outer side.
    const int s1 = orient3d(p, q, t.v[0], t.v[1]);
    const int s2 = orient3d(p, q, t.v[1], t.v[2]);
    const int s3 = orient3d(p, q, t.v[2], t.v[0]);
    return !((s1 > 0 || s2 > 0 || s3 > 0) && (s1 < 0 || s2 < 0 || s3 < 0));
}

bool samePoint(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool coplanarTrianglesMeet(const Triangle& a, const Triangle& b) {
    for (int k = 0; k < 3; ++k) {
        if (segmentMeetsTriangle2d(a.v[k], a.v[(k + 1) % 3], b, a.drop))
            return true;
    }
    return pointInTriangle2d(b.v[0], a, (a.drop + 1) % 3, (a.drop + 2) % 3);
}

bool trianglesMeet(const Triangle& a, const Triangle& b) {
    // Corners in common, by position.
    int sharedA[3], sharedB[3];
    int shared = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (samePoint(a.v[i], b.v[k])) {
                sharedA[shared] = i;
                sharedB[shared] = k;
                ++shared;
                break;
            }
        }
    }
    if (shared == 3)
        return true; // the same triangle twice
    if (shared == 2) {
        // Apart from the edge, they meet only when folded onto each other in one plane.
        const int oa = 3 - sharedA[0] - sharedA[1];
        const int ob = 3 - sharedB[0] - sharedB[1];
        const float* u = a.v[sharedA[0]];
        const float* w = a.v[sharedA[1]];
        if (orient3d(u, w, a.v[oa], b.v[ob]) != 0)
            return false;
        const int i = (a.drop + 1) % 3, j = (a.drop + 2) % 3;
        return orient2d(u, w, a.v[oa], i, j) == orient2d(u, w, b.v[ob], i, j);
    }
    if (shared == 1) {
        // Beyond the common corner, the edge opposite it in one triangle meets the other.
        const float* a1 = a.v[(sharedA[0] + 1) % 3];
        const float* a2 = a.v[(sharedA[0] + 2) % 3];
        const float* b1 = b.v[(sharedB[0] + 1) % 3];
        const float* b2 = b.v[(sharedB[0] + 2) % 3];
        const int sa1 = orient3d(b.v[0], b.v[1], b.v[2], a1);
        const int sa2 = orient3d(b.v[0], b.v[1], b.v[2], a2);
        // Both far corners strictly on one side of b's plane: every point of a but the
        // common corner lies off that plane, so they meet nowhere else.
        if (sa1 == sa2 && sa1 != 0)
            return false;
        const int sb1 = orient3d(a.v[0], a.v[1], a.v[2], b1);
        const int sb2 = orient3d(a.v[0], a.v[1], a.v[2], b2);
        return segmentMeetsTriangle(a1, a2, sa1, sa2, b) ||
               segmentMeetsTriangle(b1, b2, sb1, sb2, a);
    }
    int ob[3], oa[3];
    for (int k = 0; k < 3; ++k)
        ob[k] = orient3d(a.v[0], a.v[1], a.v[2], b.v[k]);
    if (sameSide(ob[0], ob[1], ob[2]))
        return false;
    for (int k = 0; k < 3; ++k)
        oa[k] = orient3d(b.v[0], b.v[1], b.v[2], a.v[k]);
    if (sameSide(oa[0], oa[1], oa[2]))
        return false;
    if (ob[0] == 0 && ob[1] == 0 && ob[2] == 0)
        return coplanarTrianglesMeet(a, b);
    // Not in one plane: the common segment, if any, ends on an edge of one of them.
    for (int k = 0; k < 3; ++k) {
        const int l = (k + 1) % 3;
        if (segmentMeetsTriangle(a.v[k], a.v[l], oa[k], oa[l], b) ||
            segmentMeetsTriangle(b.v[k], b.v[l], ob[k], ob[l], a))
            return true;
    }
    return false;
}

// ---- Triangles of the record --------------------------------------------------------

struct Box {
    float lo[3], hi[3];
};

Box emptyBox() {
    const float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

void grow(Box& box, const Box& other) {
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min(box.lo[k], other.lo[k]);
        box.hi[k] = std::max(box.hi[k], other.hi[k]);
    }
}

Box boxOf(const Triangle& t) {
    Box box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min({t.v[0][k], t.v[1][k], t.v[2][k]});
        box.hi[k] = std::max({t.v[0][k], t.v[1][k], t.v[2][k]});
    }
    return box;
}

bool overlap(const Box& a, const Box& b) {
    return a.lo[0] <= b.hi[0] && b.lo[0] <= a.hi[0] && a.lo[1] <= b.hi[1] && b.lo[1] <= a.hi[1] &&
           a.lo[2] <= b.hi[2] && b.lo[2] <= a.hi[2];
}

struct FaceTable {
    std::vector<int> start; // per face its first coordIndex position, then one past the end
    std::vector<int> size;  // corners per face
};

FaceTable faceTable(const std::vector<int>& coordIndex) {
    FaceTable table;
    const int n = static_cast<int>(coordIndex.size());
    int begin = 0;
    for (int p = 0; p < n; ++p) {
        if (coordIndex[p] < 0) {
            table.start.push_back(begin);
            table.size.push_back(p - begin);
            begin = p + 1;
        }
    }
    if (begin < n) { // an unterminated last face
        table.start.push_back(begin);
        table.size.push_back(n - begin);
    }
    return table;
}

// Fan triangle k of face f, or false when a corner has no finite coordinates or the
// triangle has no area.
// With drop below 3, the triangle is known to take part and drop is its projection axis.
bool fanTriangle(const IFS_Ifs& ifs, const FaceTable& table, int f, int k, Triangle& t,
                 int drop = 3) {
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::size_t nV = coord.size() / 3;
    const int p = table.start[f];
    const int corners[3] = {coordIndex[p], coordIndex[p + k + 1], coordIndex[p + k + 2]};
    for (int c = 0; c < 3; ++c) {
        if (corners[c] < 0 || static_cast<std::size_t>(corners[c]) >= nV)
            return false;
        for (int a = 0; a < 3; ++a) {
            t.v[c][a] = coord[3 * static_cast<std::size_t>(corners[c]) + a];
            if (!std::isfinite(t.v[c][a]))
                return false;
        }
    }
    t.face = f;
    t.drop = static_cast<std::uint8_t>(drop < 3 ? drop : projectionAxis(t.v[0], t.v[1], t.v[2]));
    return t.drop < 3;
}

// A triangle of the search's tree: its corners, face and projection axis.
struct TreeTriangle {
    int corner[3];
    int face;
    std::uint8_t drop;
};

struct Keyed {
    std::uint64_t key;
    int triangle;
    int face; // the triangle's face; filling what would be padding
    bool operator<(const Keyed& o) const {
        return key != o.key ? key < o.key : triangle < o.triangle;
    }
};

// Sorts on up to `threads` threads: pieces sorted apart, then merged pairwise.
void parallelSort(std::vector<Keyed>& items, int threads) {
    const std::size_t n = items.size();
    const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 65536));
    std::vector<std::size_t> bounds(pieces + 1);
    for (std::size_t k = 0; k <= pieces; ++k)
        bounds[k] = n * k / pieces;
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::sort(items.begin() + bounds[k], items.begin() + bounds[k + 1]);
    });
    std::vector<Keyed> other(n);
    for (std::size_t width = 1; width < pieces; width *= 2) {
        const std::size_t merges = (pieces + 2 * width - 1) / (2 * width);
        IFS_Threads::run(merges, threads, [&](std::size_t m) {
            const std::size_t lo = bounds[2 * width * m];
            const std::size_t mid = bounds[std::min(pieces, 2 * width * m + width)];
            const std::size_t hi = bounds[std::min(pieces, 2 * width * m + 2 * width)];
            std::merge(items.begin() + lo, items.begin() + mid, items.begin() + mid,
                       items.begin() + hi, other.begin() + lo);
        });
        items.swap(other);
    }
}

constexpr int kLeafSize = 4;

} // namespace

void IFS_findSelfIntersections(const IFS_Ifs& ifs, IFS_SelfIntersections& result,
                               const std::vector<int>* faceGroup) {
    result = IFS_SelfIntersections{};
    const int threads = IFS_Threads::count();
    const FaceTable table = faceTable(ifs.getCoordIndex());
    const int nF = static_cast<int>(table.size.size());
    result.faceFlags.assign(nF, 0);
    const int* group =
        faceGroup && static_cast<int>(faceGroup->size()) == nF ? faceGroup->data() : nullptr;
    // Fan triangles, numbered face by face.
    std::vector<int> firstTriangle(nF + 1, 0);
    for (int f = 0; f < nF; ++f)
        firstTriangle[f + 1] = firstTriangle[f] + std::max(0, table.size[f] - 2);
    const int nAll = firstTriangle[nF];
    if (nAll < 2)
        return;
    // Which fan triangles take part (their projection axis + 1, else 0), and the box
    // around them, without keeping the
    // triangles: they are made again in the order of the tree, which keeps the peak of
    // memory to one copy of them.
    std::vector<unsigned char> usable(nAll, 0);
    const std::size_t facePieces = (static_cast<std::size_t>(nF) + 4095) / 4096;
    std::vector<Box> pieceBounds(facePieces, emptyBox());
    IFS_Threads::run(facePieces, threads, [&](std::size_t piece) {
        const int end = std::min<int>(nF, static_cast<int>((piece + 1) * 4096));
        Triangle t;
        for (int f = static_cast<int>(piece * 4096); f < end; ++f) {
            for (int k = 0; k + 2 < table.size[f]; ++k) {
                if (fanTriangle(ifs, table, f, k, t)) {
                    usable[firstTriangle[f] + k] = static_cast<unsigned char>(t.drop + 1);
                    grow(pieceBounds[piece], boxOf(t));
                }
            }
        }
    });
    Box bounds = emptyBox();
    for (const Box& b : pieceBounds)
        grow(bounds, b);
    std::vector<Keyed> order;
    order.reserve(nAll);
    for (int f = 0; f < nF; ++f) {
        for (int t = firstTriangle[f]; t < firstTriangle[f + 1]; ++t) {
            if (usable[t])
                order.push_back({0, t, f});
        }
    }
    const int n = static_cast<int>(order.size());
    if (n < 2)
        return;
    // Morton keys of the centroids within the box of all usable triangles.
    double scale[3];
    for (int k = 0; k < 3; ++k) {
        const double extent = double{bounds.hi[k]} - bounds.lo[k];
        scale[k] = extent > 0 ? 2097151.0 / (3.0 * extent) : 0.0;
    }
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    // The corners of fan triangle `t` of face `f`.
    const auto cornersOf = [&](int t, int f) {
        const int p = table.start[f];
        const int k = t - firstTriangle[f];
        return std::array<int, 3>{coordIndex[p], coordIndex[p + k + 1], coordIndex[p + k + 2]};
    };
    const std::size_t pieces = (static_cast<std::size_t>(n) + 16383) / 16384;
    IFS_Threads::run(pieces, threads, [&](std::size_t piece) {
        const int end = std::min<int>(n, static_cast<int>((piece + 1) * 16384));
        for (int i = static_cast<int>(piece * 16384); i < end; ++i) {
            const std::array<int, 3> corners = cornersOf(order[i].triangle, order[i].face);
            std::uint64_t key = 0;
            for (int a = 0; a < 3; ++a) {
                double sum = 0;
                for (const int v : corners)
                    sum += double{coord[3 * static_cast<std::size_t>(v) + a]} - bounds.lo[a];
                const double cell = std::clamp(sum * scale[a], 0.0, 2097151.0);
                key |= IFS_spreadBits21(static_cast<std::uint64_t>(cell)) << a;
            }
            order[i].key = key;
        }
    });
    parallelSort(order, threads);
    // The triangles in tree order by their corners only: their coordinates and boxes are
    // made again where a leaf is visited, from the coordinates in place, which keeps the
    // search's own arrays to a few bytes per triangle.
    std::vector<TreeTriangle> tri(n);
    IFS_Threads::run(pieces, threads, [&](std::size_t piece) {
        const int end = std::min<int>(n, static_cast<int>((piece + 1) * 16384));
        for (int i = static_cast<int>(piece * 16384); i < end; ++i) {
            const int t = order[i].triangle;
            const std::array<int, 3> corners = cornersOf(t, order[i].face);
            tri[i] = {{corners[0], corners[1], corners[2]}, order[i].face,
                      static_cast<std::uint8_t>(usable[t] - 1)};
        }
    });
    std::vector<Keyed>().swap(order);
    std::vector<unsigned char>().swap(usable);
    // Triangles and boxes of one leaf, made from the corners.
    struct Leaf {
        Triangle t[kLeafSize];
        Box box[kLeafSize];
        int lo = 0, hi = 0;
    };
    const auto makeLeaf = [&](int j, Leaf& leaf) {
        leaf.lo = j * kLeafSize;
        leaf.hi = std::min(n, leaf.lo + kLeafSize);
        for (int i = leaf.lo; i < leaf.hi; ++i) {
            Triangle& t = leaf.t[i - leaf.lo];
            for (int c = 0; c < 3; ++c)
                for (int a = 0; a < 3; ++a)
                    t.v[c][a] = coord[3 * static_cast<std::size_t>(tri[i].corner[c]) + a];
            t.face = tri[i].face;
            t.drop = tri[i].drop;
            leaf.box[i - leaf.lo] = boxOf(t);
        }
    };

    // A complete binary tree over the leaves: node k has children 2k and 2k + 1, and
    // leaf j (triangles kLeafSize * j onwards) is node leaves + j.
    const int nLeaves = (n + kLeafSize - 1) / kLeafSize;
    int depth = 0;
    while ((1 << depth) < nLeaves)
        ++depth;
    const int leaves = 1 << depth;
    std::vector<Box> node(2 * static_cast<std::size_t>(leaves), emptyBox());
    const std::size_t leafPieces = (static_cast<std::size_t>(nLeaves) + 4095) / 4096;
    IFS_Threads::run(leafPieces, threads, [&](std::size_t piece) {
        const int end = std::min<int>(nLeaves, static_cast<int>((piece + 1) * 4096));
        Leaf leaf;
        for (int j = static_cast<int>(piece * 4096); j < end; ++j) {
            makeLeaf(j, leaf);
            Box& b = node[leaves + j];
            for (int i = 0; i < leaf.hi - leaf.lo; ++i)
                grow(b, leaf.box[i]);
        }
    });
    for (int level = depth - 1; level >= 0; --level) {
        const int first = 1 << level;
        const std::size_t levelPieces = (static_cast<std::size_t>(first) + 4095) / 4096;
        IFS_Threads::run(levelPieces, threads, [&](std::size_t piece) {
            const int end = std::min<int>(2 * first, first + static_cast<int>((piece + 1) * 4096));
            for (int k = first + static_cast<int>(piece * 4096); k < end; ++k) {
                node[k] = node[2 * k];
                grow(node[k], node[2 * k + 1]);
            }
        });
    }

    // Each leaf meets the leaves from itself onwards; pieces of leaves run on the threads.
    std::vector<std::atomic<unsigned char>> flags(nF);
    const std::size_t queryPieces = (static_cast<std::size_t>(nLeaves) + 255) / 256;
    std::vector<long long> found(queryPieces, 0);
    // Pairs with a polygon among them, which several of its fan triangles may make again:
    // counted once each after sorting.
    std::vector<std::vector<std::uint64_t>> polygonPairs(queryPieces);
    IFS_Threads::run(queryPieces, threads, [&](std::size_t piece) {
        std::vector<int> stack;
        long long count = 0;
        Leaf mine, theirs;
        const auto meet = [&](const Leaf& x, int i, const Leaf& y, int j) {
            const Triangle& a = x.t[i];
            const Triangle& b = y.t[j];
            if (!overlap(x.box[i], y.box[j]) || a.face == b.face ||
                (group && group[a.face] != group[b.face]) || !trianglesMeet(a, b))
                return;
            flags[a.face].store(1, std::memory_order_relaxed);
            flags[b.face].store(1, std::memory_order_relaxed);
            if (table.size[a.face] == 3 && table.size[b.face] == 3) {
                ++count;
                return;
            }
            const auto low = static_cast<std::uint32_t>(std::min(a.face, b.face));
            const auto high = static_cast<std::uint32_t>(std::max(a.face, b.face));
            polygonPairs[piece].push_back(std::uint64_t{low} << 32 | high);
        };
        const int end = std::min<int>(nLeaves, static_cast<int>((piece + 1) * 256));
        for (int leaf = static_cast<int>(piece * 256); leaf < end; ++leaf) {
            const Box& own = node[leaves + leaf];
            makeLeaf(leaf, mine);
            const int size = mine.hi - mine.lo;
            stack.assign(1, 1);
            while (!stack.empty()) {
                const int k = stack.back();
                stack.pop_back();
                const int level = std::bit_width(static_cast<unsigned>(k)) - 1;
                const int span = depth - level; // the node covers 2^span leaves
                const int lastLeaf = ((k + 1) << span) - leaves - 1;
                if (lastLeaf < leaf || !overlap(own, node[k]))
                    continue;
                if (k < leaves) {
                    stack.push_back(2 * k + 1);
                    stack.push_back(2 * k);
                    continue;
                }
                const int other = k - leaves;
                if (other == leaf) {
                    for (int i = 0; i < size; ++i)
                        for (int j = i + 1; j < size; ++j)
                            meet(mine, i, mine, j);
                    continue;
                }
                makeLeaf(other, theirs);
                for (int i = 0; i < size; ++i) {
                    if (!overlap(mine.box[i], node[k]))
                        continue; // the other leaf's box holds all of its triangles
                    for (int j = 0; j < theirs.hi - theirs.lo; ++j)
                        meet(mine, i, theirs, j);
                }
            }
        }
        found[piece] = count;
    });
    for (const long long c : found)
        result.pairs += c;
    std::vector<std::uint64_t> pairs;
    for (std::vector<std::uint64_t>& some : polygonPairs) {
        pairs.insert(pairs.end(), some.begin(), some.end());
        std::vector<std::uint64_t>().swap(some);
    }
    std::sort(pairs.begin(), pairs.end());
    result.pairs += std::unique(pairs.begin(), pairs.end()) - pairs.begin();
    for (int f = 0; f < nF; ++f) {
        result.faceFlags[f] = flags[f].load(std::memory_order_relaxed);
        result.faces += result.faceFlags[f];
    }
}

bool IFS_trianglesIntersect(const float* const a[3], const float* const b[3]) {
    Triangle s, t;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            s.v[c][k] = a[c][k];
            t.v[c][k] = b[c][k];
            if (!std::isfinite(s.v[c][k]) || !std::isfinite(t.v[c][k]))
                return false;
        }
    }
    s.face = 0;
    t.face = 1;
    s.drop = static_cast<std::uint8_t>(projectionAxis(s.v[0], s.v[1], s.v[2]));
    t.drop = static_cast<std::uint8_t>(projectionAxis(t.v[0], t.v[1], t.v[2]));
    return s.drop < 3 && t.drop < 3 && trianglesMeet(s, t);
}
