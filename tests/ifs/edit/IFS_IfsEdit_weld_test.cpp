// Welding vertices within a distance: which vertices join, where they go, what happens to
// faces that collapse and to the values bound to them.
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using edittest::consistencyErrors;

// Two triangles over the unit square, stored with separate corners; the second lies
// `gap` above the first, so its corners at (1, 0) and (0, 1) are `gap` from the first's.
void twoSeparateTriangles(IFS_Ifs& ifs, float gap) {
    edittest::setMesh(ifs, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, gap, 1, 1, gap, 0, 1, gap},
                      {0, 1, 2, -1, 3, 4, 5, -1});
}

struct WeldCase {
    std::string name;
    float distance;
    std::vector<float> coord;
    std::vector<int> coordIndex;
};

const WeldCase kTwoTriangleCases[] = {
    {"gap within the distance welds the shared edge",
     1e-6f,
     {0, 0, 0, 1, 0, 5e-8f, 0, 1, 5e-8f, 1, 1, 1e-7f},
     {0, 1, 2, -1, 1, 3, 2, -1}},
    {"gap beyond the distance welds nothing",
     1e-8f,
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1e-7f, 1, 1, 1e-7f, 0, 1, 1e-7f},
     {0, 1, 2, -1, 3, 4, 5, -1}},
};

TEST(WeldVertices, JoinsVerticesWithinTheDistance) {
    for (const WeldCase& c : kTwoTriangleCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        twoSeparateTriangles(ifs, 1e-7f);
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(IFS_weldVertices(edit, c.distance));
        EXPECT_EQ(ifs.getCoordIndex(), c.coordIndex);
        ASSERT_EQ(ifs.getCoord().size(), c.coord.size());
        for (size_t i = 0; i < c.coord.size(); ++i)
            EXPECT_FLOAT_EQ(ifs.getCoord()[i], c.coord[i]) << "at " << i;
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), 2);
        EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    }
}

TEST(WeldVertices, RefusesDistancesThatAreNotPositiveAndFinite) {
    for (const float distance : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(distance);
        IFS_Ifs ifs;
        twoSeparateTriangles(ifs, 0.0f);
        IFS_IfsEdit edit(ifs);
        EXPECT_FALSE(IFS_weldVertices(edit, distance));
        EXPECT_EQ(ifs.getNumberOfVertices(), 6);
    }
}

// Brute force: the groups of the graph of pairs at most d apart, as each vertex's
// smallest group member.
std::vector<int> groupsByAllPairs(const std::vector<float>& coord, float d) {
    const int n = static_cast<int>(coord.size() / 3);
    std::vector<int> group(n);
    for (int v = 0; v < n; ++v)
        group[v] = v;
    for (bool changed = true; changed;) {
        changed = false;
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) {
                    const double x = static_cast<double>(coord[3 * a + k]) - coord[3 * b + k];
                    sum += x * x;
                }
                if (sum <= static_cast<double>(d) * d && group[b] > group[a]) {
                    group[b] = group[a];
                    changed = true;
                }
            }
        }
    }
    return group;
}

// "At most the distance" includes the distance itself. The coordinates are dyadic, so
// the distance of each pair, in doubles as in exact arithmetic, is the given one exactly
// (0.75, 1 and 1.25 are a 3-4-5 triangle), or the next float beyond it.
TEST(WeldVertices, PairsExactlyTheDistanceApartWeld) {
    const float beyond = std::nextafter(0.5f, 1.0f);
    const struct {
        const char* name;
        float distance;
        std::vector<float> pair; // two vertices
        bool welds;
    } cases[] = {
        {"along an axis", 0.5f, {0, 0, 0, 0.5f, 0, 0}, true},
        {"across the origin", 0.5f, {-0.25f, 0, 0, 0.25f, 0, 0}, true},
        {"3-4-5 in a plane", 1.25f, {1, 2, 3, 1.75f, 3, 3}, true},
        {"3-4-5 below zero", 1.25f, {0, -0.75f, -1, 0, -1.5f, 0}, true},
        {"one float beyond", 0.5f, {0, 0, 0, beyond, 0, 0}, false},
        {"one float within", beyond, {0, 0, 0, 0.5f, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, c.pair, {});
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(IFS_weldVertices(edit, c.distance));
        EXPECT_EQ(ifs.getNumberOfVertices(), c.welds ? 1 : 2);
        if (c.welds && ifs.getNumberOfVertices() == 1) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ifs.getCoord()[k], (c.pair[k] + c.pair[3 + k]) / 2);
        }
    }
}

TEST(WeldVertices, GroupsAreTheLinkedPartsOfClosePairs) {
    // A cloud around the origin (negative coordinates too) with many pairs near the
    // distance, and chains that link vertices farther apart than it.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-3.0f, 3.0f);
    std::vector<float> coord;
    for (int v = 0; v < 400; ++v)
        coord.insert(coord.end(), {uniform(random), uniform(random), uniform(random) * 0.1f});
    for (const float d : {0.05f, 0.2f, 0.45f}) {
        SCOPED_TRACE(d);
        const std::vector<int> group = groupsByAllPairs(coord, d);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, coord, {});
        IFS_IfsEdit edit(ifs);
        ASSERT_TRUE(IFS_weldVertices(edit, d));
        // Welded vertices are numbered by their smallest member, so the brute-force group
        // of every old vertex predicts its new number.
        std::vector<int> numberOfGroup(group.size(), -1);
        int next = 0;
        for (size_t v = 0; v < group.size(); ++v)
            if (numberOfGroup[group[v]] < 0)
                numberOfGroup[group[v]] = next++;
        EXPECT_EQ(ifs.getNumberOfVertices(), next);
        // Each new vertex is the mean of its group.
        for (int g = 0; g < next && g < ifs.getNumberOfVertices(); ++g) {
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (size_t v = 0; v < group.size(); ++v) {
                if (numberOfGroup[group[v]] != g)
                    continue;
                for (int k = 0; k < 3; ++k)
                    sum[k] += coord[3 * v + k];
                ++count;
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_FLOAT_EQ(ifs.getCoord()[3 * g + k], static_cast<float>(sum[k] / count));
        }
    }
}

TEST(WeldVertices, CollapsedFacesGoWithTheirValues) {
    // A triangle and a quad on a line of three vertices 0.6 apart (a chain at distance 1)
    // plus far vertices: the triangle on the chain collapses to one vertex and goes, the
    // quad loses one corner of two that merge and stays as a triangle.
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {0, 0, 0, 0.6f, 0, 0, 1.2f, 0, 0, 5, 0, 0, 5, 5, 0, 0, 5, 0},
                      {0, 1, 2, -1, 0, 1, 3, 4, -1, 4, 5, 0, -1});
    ifs.setColorPerVertex(false); // per-face colours
    ifs.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ifs.getTexCoord() = {0,    0, 0.1f, 0, 0.2f, 0, 0.3f, 0, 0.4f, 0,
                         0.5f, 0, 0.6f, 0, 0.7f, 0, 0.8f, 0, 0.9f, 0};
    ifs.getTexCoordIndex() = {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8, 9, -1};
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_weldVertices(edit, 1.0f));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1, 2, 3, 0, -1}));
    EXPECT_EQ(ifs.getColor(), (std::vector<float>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(ifs.getTexCoordIndex(), (std::vector<int>{3, 5, 6, -1, 7, 8, 9, -1}));
    EXPECT_FLOAT_EQ(ifs.getCoord()[0], 0.6f);
    EXPECT_EQ(ifs.getNumberOfVertices(), 4);
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), 2);
}

TEST(WeldVertices, AveragesPerVertexValues) {
    // Vertex 1 is used by no face and still welds with vertex 0.
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {0, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, 1, 0}, {0, 2, 3, -1});
    ifs.getNormal() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    ifs.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_weldVertices(edit, 0.2f));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 2, -1}));
    const float h = std::sqrt(0.5f);
    const std::vector<float> normals = {h, h, 0, 0, 0, 1, 0, 0, 1};
    const std::vector<float> colors = {0.5f, 0.5f, 0, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(ifs.getNormal().size(), 9u);
    ASSERT_EQ(ifs.getColor().size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(ifs.getNormal()[i], normals[i]);
        EXPECT_FLOAT_EQ(ifs.getColor()[i], colors[i]);
    }
    EXPECT_FLOAT_EQ(ifs.getCoord()[2], 0.05f);
}

TEST(WeldVertices, NonFiniteCoordinatesNeverWeld) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    IFS_Ifs ifs;
    edittest::setMesh(ifs, {nan, 0, 0, nan, 0, 0, inf, 0, 0, inf, 0, 0, 0, 0, 0, 0, 0, 0},
                      {0, 1, 4, -1, 2, 3, 5, -1, -1});
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_weldVertices(edit, 1.0f));
    EXPECT_EQ(ifs.getNumberOfVertices(), 5); // only the two at the origin join
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1, 4, -1, 2, 3, 4, -1, -1}));
    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
}

} // namespace
