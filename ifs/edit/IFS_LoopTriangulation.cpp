// Triangulating a closed loop of points: least total area by dynamic programming, and
// greedy ear clipping by smallest angle.
#include "ifs/edit/IFS_LoopTriangulation.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <tuple>
#include <utility>

namespace {

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec pointAt(const std::vector<double>& points, int i) {
    return {points[3 * static_cast<size_t>(i)], points[3 * static_cast<size_t>(i) + 1],
            points[3 * static_cast<size_t>(i) + 2]};
}

// The direction of v as a unit vector; zero when v has no length, NaN when it cannot be
// computed.
Vec unitOf(const Vec& v) {
    const double length = std::sqrt(dot(v, v));
    if (length == 0.0)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// How far two unit normals bend apart: 1 - cos of the angle between them, which orders
// angles as they do without an arccosine. 0 when they agree or either has no direction,
// 2 when it cannot be computed, so a broken neighbour never looks better than a flat one.
double bendBetween(const Vec& a, const Vec& b) {
    const auto none = [](const Vec& v) { return v.x == 0 && v.y == 0 && v.z == 0; };
    if (none(a) || none(b))
        return 0.0;
    const double c = dot(a, b);
    if (!std::isfinite(c))
        return 2.0;
    return 1.0 - std::fmax(-1.0, std::fmin(1.0, c));
}

// The triangles chosen by a table of apexes (apex[i * n + k] the third corner over the side
// from i to k), unfolded from the closing side 0..n-1 inward, without recursion.
void unfoldApexes(const std::vector<int>& apex, int n, std::vector<int>& triangles) {
    std::vector<std::pair<int, int>> pending{{0, n - 1}};
    while (!pending.empty()) {
        const auto [i, k] = pending.back();
        pending.pop_back();
        if (k - i < 2)
            continue;
        const int m = apex[static_cast<size_t>(i) * n + k];
        triangles.insert(triangles.end(), {i, m, k});
        pending.emplace_back(i, m);
        pending.emplace_back(m, k);
    }
}

} // namespace

bool triangulateLoopMinimumArea(const std::vector<double>& points,
                                const std::vector<double>& sideNormals,
                                const IFS_DiagonalTest& allowed, std::vector<int>& triangles) {
    const int n = static_cast<int>(points.size() / 3);
    if (n < 3)
        return false;
    const double infinity = std::numeric_limits<double>::infinity();
    const size_t cells = static_cast<size_t>(n) * n;
    // Cell (i, k), i < k, describes the loop part from i to k closed by the chord i-k:
    // its least area, the largest dihedral angle inside it (as a bend, see bendBetween)
    // and the apex of its triangle
    // on the chord (-1 for a side, which needs no triangle). The area is mirrored in
    // cell (k, i), so that the inner loop reads both of its terms along a row.
    std::vector<double> area(cells, infinity);
    std::vector<float> angle(cells, 0.0f);
    std::vector<int> apex(cells, -1);
    std::vector<unsigned char> usable(cells, 0); // chord i-k may be a triangle side
    const auto at = [n](int i, int k) { return static_cast<size_t>(i) * n + k; };
    for (int i = 0; i + 1 < n; ++i) {
        area[at(i, i + 1)] = area[at(i + 1, i)] = 0.0;
        usable[at(i, i + 1)] = 1;
        for (int k = i + 2; k < n; ++k)
            usable[at(i, k)] = (i == 0 && k == n - 1) || allowed(i, k);
    }
    std::vector<Vec> p(n);
    std::vector<double> x(n), y(n), z(n); // the same points, one array per axis
    for (int i = 0; i < n; ++i) {
        p[i] = pointAt(points, i);
        x[i] = p[i].x;
        y[i] = p[i].y;
        z[i] = p[i].z;
    }
    std::vector<double> total(n); // per apex: the area of the cell being decided
    const bool withNormals = sideNormals.size() >= 3 * static_cast<size_t>(n);
    // Per cell (i, k): the unit normal of whatever lies across chord i-k inside it, the
    // face across the side for a side, else the triangle on the chord once decided.
    std::vector<Vec> inside(cells, Vec{0, 0, 0});
    for (int i = 0; withNormals && i + 1 < n; ++i)
        inside[at(i, i + 1)] = unitOf(pointAt(sideNormals, i));
    const Vec closingSide = withNormals ? unitOf(pointAt(sideNormals, n - 1)) : Vec{0, 0, 0};
    // The largest bend of cell (i, k) with apex m, and that apex triangle's unit normal.
    const auto worstAngle = [&](int i, int m, int k, Vec& normal) {
        normal = unitOf(cross(p[m] - p[i], p[k] - p[i]));
        double worst = std::fmax(angle[at(i, m)], angle[at(m, k)]);
        worst = std::fmax(worst, bendBetween(normal, inside[at(i, m)]));
        worst = std::fmax(worst, bendBetween(normal, inside[at(m, k)]));
        if (i == 0 && k == n - 1)
            worst = std::fmax(worst, bendBetween(normal, closingSide));
        return worst;
    };
    Vec scratch;
    for (int span = 2; span < n; ++span) {
        for (int i = 0; i + span < n; ++i) {
            const int k = i + span;
            if (!usable[at(i, k)])
                continue;
            const double* left = &area[at(i, 0)];  // left[m]: cell (i, m)
            const double* right = &area[at(k, 0)]; // right[m]: cell (m, k), mirrored
            // The areas of every apex first, in a loop without branches that the
            // compiler can vectorise; then the choice among them.
            const double cx = x[k] - x[i], cy = y[k] - y[i], cz = z[k] - z[i];
            for (int m = i + 1; m < k; ++m) {
                const double ux = x[m] - x[i], uy = y[m] - y[i], uz = z[m] - z[i];
                const double nx = uy * cz - uz * cy;
                const double ny = uz * cx - ux * cz;
                const double nz = ux * cy - uy * cx;
                total[m] = left[m] + right[m] + 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
            }
            double bestArea = infinity;
            double bestAngle = -1.0; // computed only when a tie needs it
            int best = -1;
            for (int m = i + 1; m < k; ++m) {
                if (!(total[m] < infinity)) // refused chords, NaN coordinates
                    continue;
                if (best >= 0) {
                    // Planar loops have many triangulations whose areas differ only by
                    // rounding: within a relative 1e-9 they count as equal.
                    const double tolerance = 1e-9 * std::fmax(total[m], bestArea);
                    if (total[m] - bestArea > tolerance)
                        continue;
                    if (bestArea - total[m] <= tolerance) { // equal areas: angles decide
                        if (bestAngle < 0.0)
                            bestAngle = worstAngle(i, best, k, scratch);
                        const double candidate = worstAngle(i, m, k, scratch);
                        if (candidate < bestAngle) {
                            bestArea = total[m];
                            bestAngle = candidate;
                            best = m;
                        }
                        continue;
                    }
                }
                bestArea = total[m];
                bestAngle = -1.0;
                best = m;
            }
            if (best < 0)
                continue;
            area[at(i, k)] = area[at(k, i)] = bestArea;
            angle[at(i, k)] = static_cast<float>(worstAngle(i, best, k, inside[at(i, k)]));
            apex[at(i, k)] = best;
        }
    }
    if (apex[at(0, n - 1)] < 0)
        return false;
    unfoldApexes(apex, n, triangles);
    return true;
}

bool triangulateLoopFlattestFolds(const std::vector<double>& points,
                                  const std::vector<double>& sideNormals,
                                  const IFS_DiagonalTest& allowed, std::vector<int>& triangles) {
    const int n = static_cast<int>(points.size() / 3);
    if (n < 3)
        return false;
    const double infinity = std::numeric_limits<double>::infinity();
    const size_t cells = static_cast<size_t>(n) * n;
    const auto at = [n](int i, int k) { return static_cast<size_t>(i) * n + k; };
    // Cell (i, k), i < k: the loop part from i to k closed by the chord i-k, its largest
    // bend, its area, the apex on the chord and the unit normal of that triangle (for a
    // side, of the face across it).
    std::vector<double> bend(cells, infinity), area(cells, infinity);
    std::vector<int> apex(cells, -1);
    std::vector<Vec> inside(cells, Vec{0, 0, 0});
    std::vector<Vec> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = pointAt(points, i);
    const bool withNormals = sideNormals.size() >= 3 * static_cast<size_t>(n);
    for (int i = 0; i + 1 < n; ++i) {
        bend[at(i, i + 1)] = area[at(i, i + 1)] = 0.0;
        if (withNormals)
            inside[at(i, i + 1)] = unitOf(pointAt(sideNormals, i));
    }
    const Vec closingSide = withNormals ? unitOf(pointAt(sideNormals, n - 1)) : Vec{0, 0, 0};
    for (int span = 2; span < n; ++span) {
        for (int i = 0; i + span < n; ++i) {
            const int k = i + span;
            if (!(i == 0 && k == n - 1) && !allowed(i, k))
                continue;
            double bestBend = infinity, bestArea = infinity;
            int best = -1;
            Vec bestNormal{0, 0, 0};
            for (int m = i + 1; m < k; ++m) {
                if (!(area[at(i, m)] < infinity) || !(area[at(m, k)] < infinity))
                    continue;
                const Vec c = cross(p[m] - p[i], p[k] - p[i]);
                const double a = area[at(i, m)] + area[at(m, k)] + 0.5 * std::sqrt(dot(c, c));
                if (!std::isfinite(a))
                    continue;
                const Vec normal = unitOf(c);
                double b = std::fmax(bend[at(i, m)], bend[at(m, k)]);
                b = std::fmax(b, bendBetween(normal, inside[at(i, m)]));
                b = std::fmax(b, bendBetween(normal, inside[at(m, k)]));
                if (i == 0 && k == n - 1)
                    b = std::fmax(b, bendBetween(normal, closingSide));
                // Bends that differ by rounding alone (a flat loop's) are equal.
                const double tolerance = 1e-9 * std::fmax(a, bestArea);
                if (b < bestBend - 1e-12 || (b <= bestBend + 1e-12 && a < bestArea - tolerance)) {
                    bestBend = b;
                    bestArea = a;
                    best = m;
                    bestNormal = normal;
                }
            }
            if (best < 0)
                continue;
            bend[at(i, k)] = bestBend;
            area[at(i, k)] = bestArea;
            apex[at(i, k)] = best;
            inside[at(i, k)] = bestNormal;
        }
    }
    if (apex[at(0, n - 1)] < 0)
        return false;
    unfoldApexes(apex, n, triangles);
    return true;
}

bool triangulateLoopByEars(const std::vector<double>& points, const IFS_DiagonalTest& allowed,
                           std::vector<int>& triangles) {
    const int n = static_cast<int>(points.size() / 3);
    if (n < 3)
        return false;
    std::vector<Vec> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = pointAt(points, i);
    // The loop's vector area gives the plane in which angles are measured, and its
    // direction which side is inside (the loop runs counter-clockwise about it).
    Vec normal{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Vec c = cross(p[i] - p[0], p[(i + 1) % n] - p[0]);
        normal = {normal.x + c.x, normal.y + c.y, normal.z + c.z};
    }
    const double length = std::sqrt(dot(normal, normal));
    if (length > 0.0 && std::isfinite(length))
        normal = {normal.x / length, normal.y / length, normal.z / length};
    std::vector<int> prev(n), next(n), version(n, 0);
    for (int i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    // Interior angle at i in [0, 2 pi); an angle that cannot be computed goes last.
    const auto interior = [&](int i) {
        const Vec toNext = p[next[i]] - p[i];
        const Vec toPrev = p[prev[i]] - p[i];
        double a = std::atan2(dot(cross(toNext, toPrev), normal), dot(toNext, toPrev));
        if (!std::isfinite(a))
            return 2 * std::numbers::pi;
        return a < 0.0 ? a + 2 * std::numbers::pi : a;
    };
    using Ear = std::tuple<double, int, int>; // angle, position, version when queued
    std::priority_queue<Ear, std::vector<Ear>, std::greater<Ear>> ears;
    const auto offer = [&](int i) {
        ++version[i];
        const int a = prev[i];
        const int b = next[i];
        if (allowed(std::min(a, b), std::max(a, b)))
            ears.emplace(interior(i), i, version[i]);
    };
    for (int i = 0; i < n; ++i)
        offer(i);
    std::vector<int> cut;
    cut.reserve(3 * static_cast<size_t>(n - 2));
    int remaining = n;
    int last = 0; // a position still on the loop
    while (remaining > 3) {
        if (ears.empty())
            return false;
        const auto [a, i, queuedVersion] = ears.top();
        ears.pop();
        if (queuedVersion != version[i])
            continue; // its neighbours changed since it was queued
        const int before = prev[i];
        const int after = next[i];
        cut.insert(cut.end(), {before, i, after});
        next[before] = after;
        prev[after] = before;
        version[i] = -1; // off the loop
        --remaining;
        last = before;
        offer(before);
        offer(after);
    }
    cut.insert(cut.end(), {prev[last], last, next[last]});
    // Each ear is three consecutive positions of the loop that remains, so it winds as
    // the loop.
    triangles.insert(triangles.end(), cut.begin(), cut.end());
    return true;
}
