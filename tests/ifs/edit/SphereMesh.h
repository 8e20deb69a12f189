// A closed sphere of latitude bands for the tests of intersections and hole filling.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <array>
#include <cmath>
#include <numbers>

namespace spheretest {

// Appends a sphere of `bands` latitude bands and `segments` meridians, wound outward:
// one vertex at each pole, triangles throughout (2 * segments * (bands - 1) of them).
inline void appendSphere(IFS_Ifs& ifs, int bands, int segments, float radius,
                         std::array<float, 3> centre) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    const int base = static_cast<int>(coord.size() / 3);
    const auto add = [&](double x, double y, double z) {
        coord.push_back(static_cast<float>(centre[0] + radius * x));
        coord.push_back(static_cast<float>(centre[1] + radius * y));
        coord.push_back(static_cast<float>(centre[2] + radius * z));
    };
    add(0, 0, 1);
    for (int i = 1; i < bands; ++i) {
        const double theta = std::numbers::pi * i / bands;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * std::numbers::pi * j / segments;
            add(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    add(0, 0, -1);
    const int south = base + 1 + (bands - 1) * segments;
    const auto ring = [&](int i, int j) { return base + 1 + (i - 1) * segments + j % segments; };
    for (int j = 0; j < segments; ++j)
        index.insert(index.end(), {base, ring(1, j), ring(1, j + 1), -1});
    for (int i = 1; i + 1 < bands; ++i) {
        for (int j = 0; j < segments; ++j) {
            index.insert(index.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), -1});
            index.insert(index.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1), -1});
        }
    }
    for (int j = 0; j < segments; ++j)
        index.insert(index.end(), {ring(bands - 1, j), south, ring(bands - 1, j + 1), -1});
}

} // namespace spheretest
