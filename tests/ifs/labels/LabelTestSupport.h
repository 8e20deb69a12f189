// Helpers for the label tests: small records, the record's consistency problems and the
// text an operation writes to standard error.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <gtest/gtest.h>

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

// The record's consistency problems, each as the line the dump prints for it,
// concatenated; "" for a consistent record.
inline std::string dumpErrors(const IFS_Ifs& ifs) {
    std::vector<std::string> problems;
    ifs.check(problems);
    std::string errors;
    for (const std::string& problem : problems)
        errors += "  ERROR : " + problem + "\n";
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
