// Helpers of the editing tests: building small records in code and reading the record's
// own consistency check.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <string>
#include <utility>
#include <vector>

namespace edittest {

// The record's consistency problems, each as the line the dump prints for it.
inline std::vector<std::string> consistencyErrors(const IFS_Ifs& ifs) {
    std::vector<std::string> problems;
    ifs.check(problems);
    for (std::string& problem : problems)
        problem = "  ERROR : " + problem + "\n";
    return problems;
}

// A record with the given coordinates and faces and no properties.
inline void setMesh(IFS_Ifs& ifs, const std::vector<float>& coord,
                    const std::vector<int>& coordIndex) {
    ifs.clear();
    ifs.getCoord() = coord;
    ifs.getCoordIndex() = coordIndex;
}

// Coordinates for n vertices: vertex v at (v, 2v, 3v), so every vertex is distinct and
// its number can be read back from its x coordinate.
inline std::vector<float> numberedCoord(int n) {
    std::vector<float> coord;
    for (int v = 0; v < n; ++v) {
        coord.push_back(static_cast<float>(v));
        coord.push_back(static_cast<float>(2 * v));
        coord.push_back(static_cast<float>(3 * v));
    }
    return coord;
}

// x coordinates of every vertex: with numberedCoord, the old number of each vertex.
inline std::vector<float> xOf(const std::vector<float>& coord) {
    std::vector<float> x;
    for (size_t i = 0; i < coord.size(); i += 3)
        x.push_back(coord[i]);
    return x;
}

// A closed octahedron, consistently oriented outward: vertices +x, -x, +y, -y, +z, -z.
inline const std::vector<float> kOctahedronCoord = {1, 0,  0, -1, 0, 0, 0, 1, 0,
                                                    0, -1, 0, 0,  0, 1, 0, 0, -1};
inline const std::vector<int> kOctahedron = {0, 2, 4, -1, 2, 1, 4, -1, 1, 3, 4, -1, 3, 0, 4, -1,
                                             2, 0, 5, -1, 1, 2, 5, -1, 3, 1, 5, -1, 0, 3, 5, -1};

// The edge count of coordIndex sides whose two directions disagree in number: 0 for a
// consistently oriented closed mesh, where every side a-b has one partner b-a.
inline int unpairedSides(const std::vector<int>& coordIndex) {
    std::vector<std::pair<int, int>> sides;
    for (size_t start = 0, p = 0; p < coordIndex.size(); ++p) {
        if (coordIndex[p] >= 0)
            continue;
        for (size_t q = start; q < p; ++q) {
            const size_t r = q + 1 < p ? q + 1 : start;
            sides.emplace_back(coordIndex[q], coordIndex[r]);
        }
        start = p + 1;
    }
    int unpaired = 0;
    for (const auto& [a, b] : sides) {
        int forward = 0;
        int backward = 0;
        for (const auto& [c, d] : sides) {
            forward += c == a && d == b;
            backward += c == b && d == a;
        }
        unpaired += forward != backward;
    }
    return unpaired;
}

} // namespace edittest
