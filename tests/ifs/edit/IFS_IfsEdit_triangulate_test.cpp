// Cutting polygons into triangles: convex faces as fans, concave ones by ear clipping in
// their own plane, with values kept per corner and per face.
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using edittest::consistencyErrors;

// Twice the signed area of a polygon given by 2D points, by the shoelace formula.
double area2(const std::vector<double>& xy) {
    double sum = 0;
    const size_t n = xy.size() / 2;
    // Each edge, including the one back to corner 0, adds a cross product. The 2 by 1 quad gives 0
    // + 2 + 2 + 0 = 4, twice its area; clockwise it would give -4.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        sum += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    return sum;
}

// Even-odd rule: a ray from (x, y) towards +x crosses the outline an odd number of times when the
// point is inside.
bool insidePolygon(double x, double y, const std::vector<double>& xy) {
    bool inside = false;
    const size_t n = xy.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // The ends must lie on different sides of y, which leaves out horizontal edges and so
        // keeps yj - yi from being zero in the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

struct PolygonCase {
    std::string name;
    std::vector<double> xy; // counter-clockwise about +z
};

// Entries must be counter-clockwise, as the total area is compared with a positive area2. In the
// dart a fan from corner 0 would start with (0,0) (2,1) (4,0), whose area2 is -4, so a plain fan
// fails there.
const PolygonCase kPolygons[] = {
    {"quad", {0, 0, 2, 0, 2, 1, 0, 1}},
    {"L-shape", {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}},
    {"concave pentagon (dart)", {0, 0, 2, 1, 4, 0, 2, 3, 2, 1.5}},
    {"L-shape starting at its reflex corner", {1, 1, 1, 2, 0, 2, 0, 0, 2, 0, 2, 1}},
    {"comb", {0, 0, 5, 0, 5, 3, 4, 3, 4, 1, 3, 1, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3}},
};

// The polygon placed in a tilted plane (so the projection matters), wound either way,
// with a per-corner texture coordinate that names its own corner and one colour per face.
void placePolygon(IFS_Ifs& ifs, const std::vector<double>& xy, bool reversed) {
    const int k = static_cast<int>(xy.size() / 2);
    std::vector<float> coord;
    std::vector<int> face;
    for (int i = 0; i < k; ++i) {
        // Reversed, vertex i takes polygon corner k - 1 - i; the test maps vertices back with the
        // same formula.
        const int j = reversed ? k - 1 - i : i;
        const double x = xy[2 * j], y = xy[2 * j + 1];
        // The squares of 0.6 and 0.8 add to 1, so y keeps its length along the tilted direction,
        // and shapes and areas match the 2D outline up to float rounding.
        coord.insert(coord.end(), {static_cast<float>(x), static_cast<float>(0.6 * y),
                                   static_cast<float>(0.8 * y + 3)});
        face.push_back(i);
    }
    face.push_back(-1);
    face.insert(face.end(), {0, 1, 2, -1}); // a triangle that stays as it is
    edittest::setMesh(ifs, coord, face);
    // Coordinate i is (i, 0) and corner i names it, so the texture index starts out equal to the
    // coordinate index and a mix-up of corners shows as a difference.
    for (int i = 0; i < k; ++i)
        ifs.getTexCoord().insert(ifs.getTexCoord().end(), {static_cast<float>(i), 0});
    for (int i = 0; i <= k; ++i)
        ifs.getTexCoordIndex().push_back(i < k ? i : -1);
    ifs.getTexCoordIndex().insert(ifs.getTexCoordIndex().end(), {0, 1, 2, -1});
    ifs.setColorPerVertex(false);
    ifs.getColor() = {1, 0, 0, 0, 1, 0};
}

TEST(Triangulate, EveryTriangleLiesInsideItsPolygon) {
    for (const PolygonCase& c : kPolygons) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(c.name + (reversed ? " clockwise" : ""));
            IFS_Ifs ifs;
            placePolygon(ifs, c.xy, reversed);
            const int k = static_cast<int>(c.xy.size() / 2);
            IFS_IfsEdit edit(ifs);
            ASSERT_TRUE(IFS_triangulate(edit));
            EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
            const std::vector<int>& index = ifs.getCoordIndex();
            // k corners give k - 2 triangles, plus the one untouched triangle: the quad gives 3
            // faces. It must hold before the loops below read four entries per triangle.
            ASSERT_EQ(ifs.getNumberOfFaces(), k - 2 + 1);
            EXPECT_EQ(edit.getMesh().getNumberOfFaces(), k - 1);
            // Every corner keeps its own texture coordinate; faces keep their colour.
            EXPECT_EQ(ifs.getTexCoordIndex(), index);
            std::vector<float> colors;
            for (int t = 0; t < k - 2; ++t)
                colors.insert(colors.end(), {1, 0, 0});
            colors.insert(colors.end(), {0, 1, 0});
            EXPECT_EQ(ifs.getColor(), colors);
            double total = 0;
            for (int t = 0; t < k - 2; ++t) {
                std::vector<double> triangle;
                double cx = 0, cy = 0;
                for (int j = 0; j < 3; ++j) {
                    const int v = index[4 * t + j];
                    const int original = reversed ? k - 1 - v : v;
                    triangle.insert(triangle.end(), {c.xy[2 * original], c.xy[2 * original + 1]});
                    cx += c.xy[2 * original] / 3;
                    cy += c.xy[2 * original + 1] / 3;
                }
                // Wound as the face was, and inside it.
                EXPECT_GT(reversed ? -area2(triangle) : area2(triangle), 0) << "triangle " << t;
                EXPECT_TRUE(insidePolygon(cx, cy, c.xy)) << "triangle " << t;
                total += std::fabs(area2(triangle));
            }
            // Centroids inside the outline would still allow overlaps or gaps; the summed areas
            // must also match the outline's.
            EXPECT_NEAR(total, area2(c.xy), 1e-9);
            EXPECT_EQ(std::vector<int>(index.end() - 4, index.end()),
                      (std::vector<int>{0, 1, 2, -1}));
        }
    }
}

// Five convex corners give three triangles around corner 0, and the exact order of the output is
// fixed.
TEST(Triangulate, ConvexFaceBecomesTheFanFromItsFirstCorner) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0}, {0, 1, 2, 3, 4, -1});
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_triangulate(edit));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1, 0, 3, 4, -1}));
}

TEST(Triangulate, FacesWithoutAPlaneBecomeFans) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The quad gives two triangles from corner 0. The empty face, a lone -1, and the two-corner
    // face 0, 1 have nothing to cut and stay in place.
    const std::vector<int> fan = {0, 1, 2, -1, 0, 2, 3, -1, -1, 0, 1, -1};
    const std::vector<std::vector<float>> coords = {
        {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0},   // collinear
        {0, 0, 0, 1, 0, 0, nan, 1, 0, 0, 1, 0}, // a NaN coordinate
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // one point
    };
    for (const std::vector<float>& coord : coords) {
        IFS_Ifs ifs;
        edittest::setMesh(ifs, coord, {0, 1, 2, 3, -1, -1, 0, 1, -1});
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(IFS_triangulate(edit));
        EXPECT_EQ(ifs.getCoordIndex(), fan);
        EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    }
}

} // namespace
