// IFS_IfsEdit: cutting every polygon into triangles by ear clipping in the plane of its
// Newell normal.
#include "ifs/edit/IFS_IfsEdit_triangulate.h"

#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Faces above this size become fans: ear clipping costs up to the cube of the corner count.
constexpr int kMaxEarClippingCorners = 4096;

struct Point {
    double x;
    double y;
};

// Twice the signed area of the triangle a, b, c: positive when it turns left.
double turn(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// How far p lies to the left of the line from a to b.
double leftOf(const Point& a, const Point& b, const Point& p) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    return length > 0 ? turn(a, b, p) / length : 0;
}

// Inside or on the triangle a, b, c (which turns left), or within `tolerance` of it, but
// not at one of its corners. The tolerance keeps an ear from being cut off by a corner
// that lies on its far side only through the rounding of the projection.
bool inTriangle(const Point& p, const Point& a, const Point& b, const Point& c, double tolerance) {
    if (same(p, a) || same(p, b) || same(p, c))
        return false;
    return leftOf(a, b, p) >= -tolerance && leftOf(b, c, p) >= -tolerance &&
           leftOf(c, a, p) >= -tolerance;
}

// The face's corners projected onto the plane of its Newell normal, turning left when the
// face winds counter-clockwise about that normal. False when a corner has no finite
// coordinates or the normal is zero.
bool projectFace(const std::vector<float>& coord, const int* vertices, int k,
                 std::vector<Point>& points) {
    const int nV = static_cast<int>(coord.size() / 3);
    std::vector<double> p(3 * static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        if (vertices[i] >= nV)
            return false;
        for (int j = 0; j < 3; ++j) {
            p[3 * i + j] = coord[3 * static_cast<size_t>(vertices[i]) + j];
            if (!std::isfinite(p[3 * i + j]))
                return false;
        }
    }
    double n[3] = {0, 0, 0};
    for (int i = 0; i < k; ++i) {
        const double* a = &p[3 * i];
        const double* b = &p[3 * ((i + 1) % k)];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length))
        return false;
    for (double& c : n)
        c /= length;
    // u is perpendicular to n, built from the axis along which n is smallest; v = n x u,
    // so that (u, v, n) is right-handed and left turns in (u, v) are turns about n.
    const int axis = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2])
                         ? 0
                         : (std::fabs(n[1]) <= std::fabs(n[2]) ? 1 : 2);
    double e[3] = {0, 0, 0};
    e[axis] = 1;
    double u[3] = {n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
    const double uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u)
        c /= uLength;
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                         n[0] * u[1] - n[1] * u[0]};
    points.resize(k);
    for (int i = 0; i < k; ++i) {
        const double* a = &p[3 * i];
        points[i] = {a[0] * u[0] + a[1] * u[1] + a[2] * u[2],
                     a[0] * v[0] + a[1] * v[1] + a[2] * v[2]};
    }
    return true;
}

// Appends the triangles of one face as corner numbers 0 .. k-1 (three per triangle).
// Ears are clipped going round from corner 1, so a convex face becomes the fan from corner
// 0; when no ear is left, the rest becomes a fan from its first remaining corner.
void clipEars(const std::vector<Point>& points, std::vector<int>& triangles) {
    const int k = static_cast<int>(points.size());
    // Distances below a millionth of the face's extent count as zero.
    double low[2] = {points[0].x, points[0].y};
    double high[2] = {points[0].x, points[0].y};
    for (const Point& p : points) {
        low[0] = std::min(low[0], p.x), low[1] = std::min(low[1], p.y);
        high[0] = std::max(high[0], p.x), high[1] = std::max(high[1], p.y);
    }
    const double tolerance = 1e-6 * std::hypot(high[0] - low[0], high[1] - low[1]);
    std::vector<int> prev(k);
    std::vector<int> next(k);
    for (int i = 0; i < k; ++i) {
        prev[i] = (i + k - 1) % k;
        next[i] = (i + 1) % k;
    }
    // Only a corner that does not clearly turn left can lie inside an ear.
    std::vector<unsigned char> reflex(k);
    int nReflex = 0;
    const auto classify = [&](int i) {
        const bool r = !(leftOf(points[prev[i]], points[next[i]], points[i]) < -tolerance);
        nReflex += static_cast<int>(r) - static_cast<int>(reflex[i]);
        reflex[i] = r;
    };
    for (int i = 0; i < k; ++i)
        classify(i);
    const auto isEar = [&](int i) {
        if (reflex[i])
            return false;
        const Point& a = points[prev[i]];
        const Point& b = points[i];
        const Point& c = points[next[i]];
        for (int j = next[next[i]]; nReflex > 0 && j != prev[i]; j = next[j]) {
            if (reflex[j] && inTriangle(points[j], a, b, c, tolerance))
                return false;
        }
        return true;
    };
    int remaining = k;
    int i = 1 % k;
    for (int failures = 0; remaining > 3 && failures < remaining;) {
        if (!isEar(i)) {
            i = next[i];
            ++failures;
            continue;
        }
        triangles.insert(triangles.end(), {prev[i], i, next[i]});
        const int before = prev[i];
        const int after = next[i];
        next[before] = after;
        prev[after] = before;
        if (reflex[i])
            --nReflex;
        reflex[i] = 0;
        --remaining;
        classify(before);
        classify(after);
        i = after;
        failures = 0;
    }
    // The last triangle, or the fan of a rest without ears.
    const int first = prev[i];
    for (int j = next[first]; next[j] != first; j = next[j])
        triangles.insert(triangles.end(), {first, j, next[j]});
}

} // namespace

bool IFS_triangulate(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    const int debug = IFS_Ifs::debugLevel;
    if (debug != 0)
        std::fprintf(stderr, "IFS_IfsEdit::triangulate {\n");
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int n = static_cast<int>(coordIndex.size());
    std::vector<int> positions;
    std::vector<int> faceOf;
    positions.reserve(n);
    faceOf.reserve(n / 3);
    std::vector<Point> points;
    std::vector<int> triangles;
    int nPolygons = 0;
    for (int start = 0, f = 0, p = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        const int k = p - start;
        if (k <= 3) {
            for (int q = start; q <= p; ++q)
                positions.push_back(q < p ? q : -1);
            faceOf.push_back(f);
        } else {
            ++nPolygons;
            triangles.clear();
            if (k <= kMaxEarClippingCorners &&
                projectFace(ifs.getCoord(), &coordIndex[start], k, points))
                clipEars(points, triangles);
            else
                for (int j = 1; j + 1 < k; ++j)
                    triangles.insert(triangles.end(), {0, j, j + 1});
            for (size_t t = 0; t < triangles.size(); t += 3) {
                positions.insert(positions.end(), {start + triangles[t], start + triangles[t + 1],
                                                   start + triangles[t + 2], -1});
                faceOf.push_back(f);
            }
        }
        start = p + 1;
        ++f;
    }
    if (nPolygons > 0) {
        rewriteFaces(ifs, positions, faceOf);
        edit.meshChanged();
    }
    if (debug != 0) {
        std::fprintf(stderr, "  triangulated faces = %d\n", nPolygons);
        std::fprintf(stderr, "} IFS_IfsEdit::triangulate\n");
    }
    return true;
}
