// IFS_Repair: telling faces without area within float precision, and folding zero-area
// triangles into their neighbours instead of leaving holes where they were.
#include "ifs/edit/IFS_EdgeKeys.h"
#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

namespace {

// Below this share of its squared longest side a face's doubled area is rounding of
// float coordinates: 2^-23, one unit in the last place of a float's mantissa.
constexpr double kZeroAreaRatio = 1.0 / 8388608.0;
// A corner closer to the line through the others than this share of the largest
// coordinate magnitude (2^-22: one to two float steps there) lies on it within rounding:
// rounding to float moves a point on the line, and the line's two ends, by half a step
// along each axis at most.
constexpr double kCoordinateSteps = 1.0 / 4194304.0;
// Polygons of more corners keep their first corner: trying every start costs the square.
constexpr int kLargestRotated = 64;

bool hasCoordinates(const std::vector<float>& coord, const int* face, int size) {
    const size_t nCoord = coord.size() / 3;
    for (int j = 0; j < size; ++j) {
        if (face[j] < 0 || static_cast<size_t>(face[j]) >= nCoord)
            return false;
    }
    return true;
}

double distance(const float* a, const float* b) {
    const double d[3] = {double{a[0]} - b[0], double{a[1]} - b[1], double{a[2]} - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}


// One pass over the faces: what each zero-area triangle becomes. False when no triangle
// qualified.
bool mendOnce(IFS_Ifs& ifs, int& mended) {
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    std::vector<int> start; // per face its first position, then the array length + 1
    for (int p = 0, s = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] < 0) {
            start.push_back(s);
            s = p + 1;
        }
    }
    const int nF = static_cast<int>(start.size());
    start.push_back(static_cast<int>(coordIndex.size()));
    const auto size = [&](int f) { return start[f + 1] - start[f] - 1; };
    const auto qualifies = [&](int f) {
        const int* face = &coordIndex[start[f]];
        return size(f) == 3 && face[0] != face[1] && face[1] != face[2] && face[2] != face[0] &&
               hasCoordinates(coord, face, 3) && IFS_isZeroAreaFace(coord, face, 3);
    };
    // Most meshes have none: the edges are only looked at when one is there. Ranges of
    // faces are searched on the threads, and the first face found is the smallest.
    std::atomic<int> found{nF};
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nF),
                              IFS_Threads::forBytes(coordIndex.size() * sizeof(int)),
                              [&](std::size_t begin, std::size_t end) {
        for (int f = static_cast<int>(begin); f < static_cast<int>(end) && f < found.load(); ++f) {
            if (qualifies(f)) {
                for (int known = found.load(); f < known && !found.compare_exchange_weak(known, f);)
                    ;
                return;
            }
        }
    });
    const int first = found.load();
    if (first == nF)
        return false;
    std::vector<std::pair<std::uint64_t, int>> edges; // (edge, face), sorted
    for (int f = 0; f < nF; ++f) {
        for (int j = 0, n = size(f); j < n; ++j) {
            const int a = coordIndex[start[f] + j];
            const int b = coordIndex[start[f] + (j + 1) % n];
            if (a != b)
                edges.emplace_back(IFS_edgeKey(a, b), f);
        }
    }
    std::sort(edges.begin(), edges.end());
    int nV = 0;
    for (const int v : coordIndex)
        nV = std::max(nV, v + 1);
    std::vector<int> parent(nV);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<unsigned char> touched(nF, 0);
    std::vector<unsigned char> deleted(nF, 0);
    std::vector<std::vector<int>> replacement(nF); // positions of the faces replacing f
    bool changed = false;
    bool collapsed = false;
    for (int f = first; f < nF; ++f) {
        if (touched[f] || !qualifies(f))
            continue;
        const int* face = &coordIndex[start[f]];
        const float* q[3];
        double largest = 0.0;
        for (int k = 0; k < 3; ++k) {
            q[k] = &coord[3 * static_cast<size_t>(face[k])];
            for (int i = 0; i < 3; ++i)
                largest = std::max(largest, std::fabs(double{q[k][i]}));
        }
        // The longest side runs from corner k to k + 1; corner c is the other one.
        int k = 0;
        double side[3];
        for (int i = 0; i < 3; ++i) {
            side[i] = distance(q[i], q[(i + 1) % 3]);
            if (side[i] > side[k])
                k = i;
        }
        const int a = k;
        const int b = (k + 1) % 3;
        const int c = (k + 2) % 3;
        const double tolerance = kCoordinateSteps * largest;
        const double toA = side[c]; // side c runs from c to a
        const double toB = side[b]; // side b runs from b to c
        if (side[k] <= tolerance || toA <= tolerance || toB <= tolerance) {
            // A needle: its short side collapses, the corners becoming one vertex (all
            // three when even the longest side is that short).
            const int keep = toB <= tolerance && side[k] > tolerance ? face[b] : face[a];
            for (int i = 0; i < 3; ++i) {
                const bool joins = side[k] <= tolerance || i == c;
                if (joins && face[i] != keep)
                    parent[IFS_findRoot(parent, face[i])] = IFS_findRoot(parent, keep);
            }
            touched[f] = 1;
            changed = collapsed = true;
            ++mended;
            continue;
        }
        // A cap: corner c lies on side a-b; the faces across that side take it.
        const auto range =
            std::equal_range(edges.begin(), edges.end(), std::make_pair(IFS_edgeKey(face[a], face[b]), -1),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
        // Each face across takes the corner when none changes in this pass already and
        // no triangle without area comes of it (a face across lying on the line too).
        bool free = true;
        for (auto it = range.first; it != range.second && free; ++it) {
            const int g = it->second;
            if (g == f)
                continue;
            free = !touched[g];
            if (free && size(g) == 3) {
                const int* other = &coordIndex[start[g]];
                int d = other[0];
                for (int j = 0; j < 3; ++j)
                    if (other[j] != face[a] && other[j] != face[b])
                        d = other[j];
                const int first[3] = {face[a], face[c], d};
                const int second[3] = {face[c], face[b], d};
                free = !IFS_isZeroAreaFace(coord, first, 3) && !IFS_isZeroAreaFace(coord, second, 3);
            }
        }
        if (!free)
            continue;
        const int pc = start[f] + c;
        for (auto it = range.first; it != range.second; ++it) {
            const int g = it->second;
            if (g == f || touched[g])
                continue;
            const int n = size(g);
            const int* other = &coordIndex[start[g]];
            int u = -1; // the corner of g at which it runs along the side
            for (int j = 0; j < n && u < 0; ++j) {
                const int x = other[j];
                const int y = other[(j + 1) % n];
                if ((x == face[a] && y == face[b]) || (x == face[b] && y == face[a]))
                    u = j;
            }
            if (u < 0)
                continue;
            const int pu = start[g] + u;
            const int pv = start[g] + (u + 1) % n;
            std::vector<int>& out = replacement[g];
            if (n == 3) {
                const int pd = start[g] + (u + 2) % 3;
                out = {pu, pc, pd, -1, pc, pv, pd, -1};
            } else {
                out = {pc}; // then the corners from the side's end round to its start
                for (int j = 1; j <= n; ++j)
                    out.push_back(start[g] + (u + j) % n);
                out.push_back(-1);
            }
            touched[g] = 1;
        }
        touched[f] = 1;
        deleted[f] = 1;
        changed = true;
        ++mended;
    }
    if (!changed)
        return false;
    std::vector<int> positions;
    std::vector<int> faceOf;
    positions.reserve(coordIndex.size() + 8);
    for (int f = 0; f < nF; ++f) {
        if (deleted[f])
            continue;
        if (!replacement[f].empty()) {
            for (const int p : replacement[f]) {
                positions.push_back(p);
                if (p < 0)
                    faceOf.push_back(f);
            }
            continue;
        }
        for (int p = start[f]; p < start[f] + size(f); ++p)
            positions.push_back(p);
        positions.push_back(-1);
        faceOf.push_back(f);
    }
    rewriteFaces(ifs, positions, faceOf);
    if (collapsed) {
        for (int& v : ifs.getCoordIndex())
            if (v >= 0)
                v = IFS_findRoot(parent, v);
    }
    return true;
}

} // namespace

bool IFS_isZeroAreaFace(const std::vector<float>& coord, const int* face, int size) {
    if (size < 3)
        return true;
    if (!hasCoordinates(coord, face, size))
        return false;
    const float* o = &coord[3 * static_cast<size_t>(face[0])];
    double normal[3] = {0.0, 0.0, 0.0};
    double longest = 0.0;
    double largest = 0.0;
    for (int j = 0; j < size; ++j) {
        const float* a = &coord[3 * static_cast<size_t>(face[j])];
        const float* b = &coord[3 * static_cast<size_t>(face[j + 1 < size ? j + 1 : 0])];
        const double u[3] = {double{a[0]} - o[0], double{a[1]} - o[1], double{a[2]} - o[2]};
        const double w[3] = {double{b[0]} - o[0], double{b[1]} - o[1], double{b[2]} - o[2]};
        normal[0] += u[1] * w[2] - u[2] * w[1];
        normal[1] += u[2] * w[0] - u[0] * w[2];
        normal[2] += u[0] * w[1] - u[1] * w[0];
        const double side[3] = {w[0] - u[0], w[1] - u[1], w[2] - u[2]};
        longest = std::fmax(longest, side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
        for (int k = 0; k < 3; ++k)
            largest = std::fmax(largest, std::fabs(double{a[k]}));
    }
    const double doubledArea =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // False for NaN: every comparison with it fails.
    return doubledArea <= kZeroAreaRatio * longest ||
           doubledArea <= kCoordinateSteps * largest * std::sqrt(longest);
}

int IFS_mendZeroAreaTriangles(IFS_IfsEdit& edit) {
    int mended = 0;
    for (int round = 0; round < 8; ++round) {
        if (!mendOnce(edit.getIfs(), mended))
            break;
        edit.getMesh(); // catches up with the rewritten faces
    }
    return mended;
}

int IFS_startFansWithArea(IFS_IfsEdit& edit) {
    IFS_Ifs& ifs = edit.getIfs();
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    // True when the fan of the face of n corners at `face`, from corner r, has a
    // triangle without area.
    const auto flatFan = [&](const int* face, int n, int r) {
        for (int j = 1; j + 1 < n; ++j) {
            const int triangle[3] = {face[r], face[(r + j) % n], face[(r + j + 1) % n]};
            if (IFS_isZeroAreaFace(coord, triangle, 3))
                return true;
        }
        return false;
    };
    std::vector<int> positions;
    std::vector<int> faceOf;
    positions.reserve(coordIndex.size());
    int turned = 0;
    for (int p = 0, s = 0, f = 0; p < static_cast<int>(coordIndex.size()); ++p) {
        if (coordIndex[p] >= 0)
            continue;
        const int n = p - s;
        const int* face = coordIndex.data() + s;
        int start = 0;
        if (n >= 4 && n <= kLargestRotated && hasCoordinates(coord, face, n) &&
            !IFS_isZeroAreaFace(coord, face, n) && flatFan(face, n, 0)) {
            for (int r = 1; r < n && start == 0; ++r)
                if (!flatFan(face, n, r))
                    start = r;
            turned += start > 0;
        }
        for (int j = 0; j < n; ++j)
            positions.push_back(s + (start + j) % n);
        positions.push_back(-1);
        faceOf.push_back(f++);
        s = p + 1;
    }
    if (turned == 0)
        return 0;
    rewriteFaces(ifs, positions, faceOf);
    edit.getMesh(); // catches up with the rewritten faces
    return turned;
}
