// The collapse queue on its own: the first pass in blocks gives a closed surface, and the
// same one on any number of threads.
#include "ifs/edit/IFS_QuadricDecimation.h"
#include "ifs/io/IFS_Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A closed torus of n x m cells, two triangles each.
void makeTorus(int n, int m, std::vector<float>& coord, std::vector<int>& tri) {
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, b = 2 * M_PI * j / m;
            coord.insert(coord.end(), {static_cast<float>((3 + std::cos(b)) * std::cos(a)),
                                       static_cast<float>((3 + std::cos(b)) * std::sin(a)),
                                       static_cast<float>(std::sin(b))});
        }
    const auto at = [n, m](int i, int j) { return (j % m) * n + (i % n); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
            tri.insert(tri.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                   at(i + 1, j + 1), at(i, j + 1)});
}

TEST(QuadricDecimation, BlocksGiveOneClosedSurfaceWhateverTheThreads) {
    std::vector<float> coord;
    std::vector<int> tri;
    makeTorus(80, 40, coord, tri); // 6400 triangles
    IFS_DecimationSettings settings;
    settings.targetTriangles = 640;
    settings.blockTriangles = 500; // 12 blocks
    const int before = IFS_Threads::count();
    std::vector<float> firstCoord;
    std::vector<int> firstTri, firstKept;
    for (const auto& [moveBorders, threads] :
         {std::pair(false, 1), std::pair(false, 8), std::pair(true, 1), std::pair(true, 8)}) {
        SCOPED_TRACE(std::to_string(moveBorders) + " " + std::to_string(threads));
        settings.moveBorders = moveBorders;
        IFS_Threads::setCount(threads);
        std::vector<float> c = coord;
        std::vector<int> t = tri, kept;
        IFS_decimateTriangles(c, t, {}, {}, settings, kept);
        EXPECT_EQ(t.size(), 3u * 640);
        ASSERT_EQ(kept.size() * 3, t.size());
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        // Every edge has two faces, run once each way; no triangle names a vertex twice.
        std::map<std::pair<int, int>, int> runs;
        for (size_t f = 0; f < t.size(); f += 3)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NE(t[f + k], t[f + (k + 1) % 3]);
                ++runs[{t[f + k], t[f + (k + 1) % 3]}];
            }
        for (const auto& [edge, count] : runs) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(runs.count({edge.second, edge.first}), 1u);
        }
        if (threads == 1) {
            firstCoord = c, firstTri = t, firstKept = kept;
        } else {
            EXPECT_EQ(c, firstCoord);
            EXPECT_EQ(t, firstTri);
            EXPECT_EQ(kept, firstKept);
        }
    }
    IFS_Threads::setCount(before);
}

TEST(QuadricDecimation, JudgesTheTopologyAcrossASeamByPlace) {
    // A free vertex u = 0 on a fan of four triangles around it, b = 1, w = 3, c = 2, v = 4
    // (with two more faces on v, to 9), and a patch of two triangles on the far side of a
    // seam whose diagonal joins copies of v and w (5 = w', 6 = v'). v and w are no
    // neighbours on u's side, but moving u onto either of them would give their edge, which
    // the patch has, two faces more. The collapses cost nothing, and the one onto v is
    // tried first.
    std::vector<float> coord = {0.1f, 0, 0, 0,  -1, 0, 0, 1,     0, 1, 0,    0, -1, 0, 0,
                                1,    0, 0, -1, 0,  0, 0, -0.5f, 1, 0, 0.5f, 1, -2, 0, 0};
    const std::vector<int> group = {0, 1, 2, 3, 4, 3, 4, 7, 8, 9};
    const std::vector<unsigned char> locked = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int> tri = {0, 4, 1, 0, 1, 3, 0, 3, 2, 0, 2, 4, 4, 1, 9, 4, 9, 2, 6, 5, 7, 5, 6, 8};
    IFS_DecimationSettings settings;
    settings.targetTriangles = 0;
    std::vector<int> kept;
    IFS_decimateTriangles(coord, tri, locked, group, settings, kept);
    // Only the collapses onto b or c are allowed; either keeps every edge on two faces.
    EXPECT_EQ(tri.size(), 3u * 6);
    std::map<std::pair<int, int>, int> faces;
    for (size_t f = 0; f < tri.size(); f += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = group[tri[f + k]], b = group[tri[f + (k + 1) % 3]];
            ++faces[{std::min(a, b), std::max(a, b)}];
        }
    for (const auto& [edge, count] : faces)
        EXPECT_LE(count, 2) << edge.first << " " << edge.second;
}

} // namespace
