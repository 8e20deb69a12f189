// Helpers for the label tests: small records, the dump's consistency messages and the
// text an operation writes to standard error.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace labeltest {

// A record with the given coordinates and faces.
inline void makeRecord(IFS_Ifs& ifs, const std::vector<float>& coord,
                       const std::vector<int>& coordIndex) {
    ifs.clear();
    ifs.getCoord() = coord;
    ifs.getCoordIndex() = coordIndex;
}

// The "ERROR" lines of the record's dump, concatenated; "" for a consistent record.
inline std::string dumpErrors(const IFS_Ifs& ifs) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return "no scratch file";
    ifs.dump(file);
    std::rewind(file);
    std::string errors;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::string(line).find("ERROR") != std::string::npos)
            errors += line;
    }
    std::fclose(file);
    return errors;
}

// Everything `body` writes to standard error.
inline std::string captureStderr(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// The closed tetrahedron over vertices 0..3, consistently oriented.
inline const std::vector<float> kTetraCoord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const std::vector<int> kTetraFaces = {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 0, 3, 2, -1};

// An n×n grid of quadrilaterals split into triangles, (n+1)² vertices in the xy-plane.
inline void makeGrid(IFS_Ifs& ifs, int n) {
    std::vector<float> coord;
    std::vector<int> faces;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            coord.push_back(static_cast<float>(i));
            coord.push_back(static_cast<float>(j));
            coord.push_back(0.0f);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int v = j * (n + 1) + i;
            faces.insert(faces.end(), {v, v + 1, v + n + 2, -1, v, v + n + 2, v + n + 1, -1});
        }
    }
    makeRecord(ifs, coord, faces);
}

} // namespace labeltest
