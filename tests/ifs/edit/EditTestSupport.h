// Helpers of the editing tests: building small records in code and reading the record's
// own consistency check.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace edittest {

// The "ERROR" lines that the record's dump prints, in order.
inline std::vector<std::string> consistencyErrors(const IFS_Ifs& ifs) {
    std::FILE* file = std::tmpfile();
    ifs.dump(file);
    std::rewind(file);
    std::vector<std::string> errors;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        if (std::string(line).find("ERROR") != std::string::npos)
            errors.emplace_back(line);
    }
    std::fclose(file);
    return errors;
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

} // namespace edittest
