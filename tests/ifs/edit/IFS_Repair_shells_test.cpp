// The nesting of solids in the sorting of shells: many small closed cubes, some inside a
// sphere and some outside it within its box, each wound by where it lies.
#include "ifs/edit/IFS_Repair.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/SphereMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Appends a cube of side `side` with its lowest corner at `low`, wound outward or inward.
void appendCube(IFS_Ifs& ifs, std::array<float, 3> low, float side, bool outward) {
    static const int kTriangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                          {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                          {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    const int base = ifs.getNumberOfVertices();
    for (int c = 0; c < 8; ++c)
        for (int a = 0; a < 3; ++a)
            ifs.getCoord().push_back(low[a] + ((c >> a) & 1 ? side : 0.0f));
    for (const auto& t : kTriangles) {
        const int second = outward ? t[1] : t[2];
        const int third = outward ? t[2] : t[1];
        ifs.getCoordIndex().insert(ifs.getCoordIndex().end(),
                                   {base + t[0], base + second, base + third, -1});
    }
}

// Six times the signed volume of the faces [first, first + count) of the record.
double sixVolume(const IFS_Ifs& ifs, int first, int count) {
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::vector<float>& c = ifs.getCoord();
    double six = 0;
    for (int f = first; f < first + count; ++f) {
        const float* a = &c[3 * index[4 * f]];
        const float* b = &c[3 * index[4 * f + 1]];
        const float* d = &c[3 * index[4 * f + 2]];
        six += a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
               a[2] * (b[0] * d[1] - b[1] * d[0]);
    }
    return six;
}

TEST(SortShells, CubesInsideASolidAreCavitiesAndCubesBesideItAreNot) {
    IFS_Ifs ifs;
    spheretest::appendSphere(ifs, 24, 48, 5.0f, {0, 0, 0});
    const int sphereFaces = ifs.getNumberOfFaces();
    // 30 cubes inside the sphere and 30 in the corners of its box, outside it; a third of
    // each wound inward to begin with.
    std::vector<bool> within;
    for (int k = 0; k < 60; ++k) {
        const bool in = k % 2 == 0;
        const float s = (k / 2 % 3 == 0 ? -1.0f : 1.0f) * (in ? 0.5f : 4.3f);
        const float t = (k / 2 % 5 < 2 ? -1.0f : 1.0f) * (in ? 2.0f : 4.3f);
        const float u = in ? -3.0f + 0.1f * static_cast<float>(k) : 4.3f - 0.05f * static_cast<float>(k);
        appendCube(ifs, {s, t, u}, 0.1f, k % 3 != 0);
        within.push_back(in);
    }
    IFS_IfsEdit edit(ifs);
    IFS_ShellCounts counts;
    std::vector<unsigned char> sheetFaces;
    ASSERT_TRUE(IFS_sortShells(edit, counts, sheetFaces));
    EXPECT_EQ(counts.cavities, 30);
    EXPECT_EQ(counts.strayComponents, 0);
    ASSERT_EQ(ifs.getNumberOfFaces(), sphereFaces + 60 * 12);
    EXPECT_GT(sixVolume(ifs, 0, sphereFaces), 0.0);
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const double six = sixVolume(ifs, sphereFaces + 12 * k, 12);
        EXPECT_NEAR(std::fabs(six), 6e-3, 1e-4);
        EXPECT_EQ(six < 0, within[k]);
    }
}

} // namespace
