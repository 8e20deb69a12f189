// A generated mesh for tests that read and write many values: a grid of quads cut into
// triangles, with coordinates of both signs and many digits and texture coordinates.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <cmath>

namespace testfiles {

// Replaces `ifs` with a side x side grid of vertices.
inline void makeGrid(IFS_Ifs& ifs, int side) {
    ifs.clear();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            ifs.getCoord().insert(ifs.getCoord().end(),
                                  {x * 0.37f - 3.1f, y * -1.013f, std::sin(x * 0.7f + y) * 9.5f});
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {x / float(side), y / float(side)});
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            ifs.getCoordIndex().insert(ifs.getCoordIndex().end(),
                                       {a, a + 1, a + side, -1, a + 1, a + side + 1, a + side, -1});
        }
    }
}

} // namespace testfiles
