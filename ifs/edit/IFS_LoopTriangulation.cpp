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

// Angle between two normals, 0 when they agree; 0 when either has no direction and pi
// when it cannot be computed, so a broken neighbour never looks better than a flat one.
double angleBetween(const Vec& a, const Vec& b) {
    const double la = std::sqrt(dot(a, a));
    const double lb = std::sqrt(dot(b, b));
    if (la == 0.0 || lb == 0.0)
        return 0.0;
    const double c = dot(a, b) / (la * lb);
    if (!std::isfinite(c))
        return std::numbers::pi;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

// Area within a relative 1e-9 counts as equal: loops that are planar have many
// triangulations whose areas differ only by rounding.
bool lessWeight(double areaA, double angleA, double areaB, double angleB) {
    const double tolerance = 1e-9 * std::fmax(std::fabs(areaA), std::fabs(areaB));
    if (std::fabs(areaA - areaB) > tolerance)
        return areaA < areaB;
    return angleA < angleB;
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
    // its least area, the largest dihedral angle inside it and the apex of its triangle
    // on the chord (-1 for a side, which needs no triangle).
    std::vector<double> area(cells, infinity);
    std::vector<float> angle(cells, 0.0f);
    std::vector<int> apex(cells, -1);
    std::vector<unsigned char> usable(cells, 0); // chord i-k may be a triangle side
    const auto at = [n](int i, int k) { return static_cast<size_t>(i) * n + k; };
    for (int i = 0; i + 1 < n; ++i) {
        area[at(i, i + 1)] = 0.0;
        usable[at(i, i + 1)] = 1;
        for (int k = i + 2; k < n; ++k)
            usable[at(i, k)] = (i == 0 && k == n - 1) || allowed(i, k);
    }
    std::vector<Vec> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = pointAt(points, i);
    const bool withNormals = sideNormals.size() >= 3 * static_cast<size_t>(n);
    // Normal of whatever lies across chord i-k inside cell (i, k).
    const auto inside = [&](int i, int k) -> Vec {
        if (k == i + 1)
            return withNormals ? pointAt(sideNormals, i) : Vec{0, 0, 0};
        const int m = apex[at(i, k)];
        return cross(p[m] - p[i], p[k] - p[i]);
    };
    for (int span = 2; span < n; ++span) {
        for (int i = 0; i + span < n; ++i) {
            const int k = i + span;
            if (!usable[at(i, k)])
                continue;
            double bestArea = infinity;
            double bestAngle = infinity;
            int best = -1;
            for (int m = i + 1; m < k; ++m) {
                const double sub = area[at(i, m)] + area[at(m, k)];
                if (!(sub < infinity))
                    continue;
                const Vec normal = cross(p[m] - p[i], p[k] - p[i]);
                const double total = sub + 0.5 * std::sqrt(dot(normal, normal));
                if (!(total < infinity)) // NaN coordinates give no usable triangle
                    continue;
                if (best >= 0 && total - bestArea > 1e-9 * std::fmax(total, bestArea))
                    continue; // clearly larger: its angles need not be computed
                double worst = std::fmax(angle[at(i, m)], angle[at(m, k)]);
                worst = std::fmax(worst, angleBetween(normal, inside(i, m)));
                worst = std::fmax(worst, angleBetween(normal, inside(m, k)));
                if (i == 0 && k == n - 1 && withNormals)
                    worst = std::fmax(worst, angleBetween(normal, pointAt(sideNormals, n - 1)));
                if (best < 0 || lessWeight(total, worst, bestArea, bestAngle)) {
                    bestArea = total;
                    bestAngle = worst;
                    best = m;
                }
            }
            if (best < 0)
                continue;
            area[at(i, k)] = bestArea;
            angle[at(i, k)] = static_cast<float>(bestAngle);
            apex[at(i, k)] = best;
        }
    }
    if (apex[at(0, n - 1)] < 0)
        return false;
    // Unfold the chosen triangles from the closing side inward, without recursion.
    std::vector<std::pair<int, int>> pending{{0, n - 1}};
    while (!pending.empty()) {
        const auto [i, k] = pending.back();
        pending.pop_back();
        if (k - i < 2)
            continue;
        const int m = apex[at(i, k)];
        triangles.insert(triangles.end(), {i, m, k});
        pending.emplace_back(i, m);
        pending.emplace_back(m, k);
    }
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
