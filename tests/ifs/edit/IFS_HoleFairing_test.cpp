// Tests of hole patches refined and faired to follow the surface around them.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"
#include "tests/ifs/edit/SphereMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <cmath>
#include <vector>

namespace {

// Signed volume of a triangle mesh.
double volumeOf(const IFS_Ifs& ifs) {
    const std::vector<float>& c = ifs.getCoord();
    const std::vector<int>& index = ifs.getCoordIndex();
    double volume = 0;
    for (std::size_t p = 0; p + 3 < index.size() + 1; p += 4) {
        const float* a = &c[3 * index[p]];
        const float* b = &c[3 * index[p + 1]];
        const float* d = &c[3 * index[p + 2]];
        volume += (double{a[0]} * (double{b[1]} * d[2] - double{b[2]} * d[1]) -
                   double{a[1]} * (double{b[0]} * d[2] - double{b[2]} * d[0]) +
                   double{a[2]} * (double{b[0]} * d[1] - double{b[1]} * d[0])) /
                  6;
    }
    return volume;
}

// Removes the faces whose corners all lie above the height z.
void cutCap(IFS_IfsEdit& edit, float z) {
    const IFS_Ifs& ifs = edit.getIfs();
    const std::vector<int>& index = ifs.getCoordIndex();
    std::vector<unsigned char> flags;
    for (std::size_t p = 0; p < index.size(); p += 4) {
        bool above = true;
        for (int k = 0; k < 3; ++k)
            above = above && ifs.getCoord()[3 * index[p + k] + 2] > z;
        flags.push_back(above);
    }
    ASSERT_TRUE(edit.removeFaces(flags));
}

struct CapCase {
    const char* name;
    int bands, segments;
    float cutAbove;
};

const CapCase kCaps[] = {
    {"cap of a fine sphere", 32, 48, 0.6f},
    {"loop longer than the least-area limit", 8, 600, 0.3f},
};

TEST(HoleFairing, CappedSphereRegainsItsVolume) {
    for (const CapCase& c : kCaps) {
        SCOPED_TRACE(c.name);
        double volume[2];
        for (const bool flat : {true, false}) {
            IFS_Ifs ifs;
            spheretest::appendSphere(ifs, c.bands, c.segments, 1.0f, {0, 0, 0});
            const double whole = volumeOf(ifs);
            IFS_IfsEdit edit(ifs);
            cutCap(edit, c.cutAbove);
            // Per-vertex colours and per-corner texture coordinates must stay consistent.
            ifs.getColor().assign(ifs.getCoord().size(), 0.5f);
            ifs.getTexCoord() = {0, 0, 1, 1};
            ifs.getTexCoordIndex() = ifs.getCoordIndex();
            for (int& e : ifs.getTexCoordIndex())
                e = e < 0 ? -1 : e % 2;
            IFS_HoleCounts counts;
            ASSERT_TRUE(IFS_fillAllHolesFaired(edit, INT_MAX, counts, flat));
            EXPECT_EQ(counts.filled.size(), 1u);
            EXPECT_TRUE(counts.left.empty());
            const IFS_Mesh& mesh = edit.getMesh();
            EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), 0);
            EXPECT_EQ(mesh.getNumberOfSingularEdges(), 0);
            EXPECT_TRUE(edit.getMesh().isOrientedManifold());
            EXPECT_TRUE(edittest::consistencyErrors(ifs).empty());
            IFS_SelfIntersections found;
            IFS_findSelfIntersections(ifs, found);
            EXPECT_EQ(found.pairs, 0);
            volume[flat ? 0 : 1] = std::fabs(volumeOf(ifs) - whole) / whole;
        }
        // The lid loses the cap's volume; the faired patch less than a third of that.
        EXPECT_LT(volume[1], volume[0] / 3);
    }
}

// Appends a cube of side 2 * half about the origin, each side an n x n grid of triangles,
// wound outward or (a cavity's wall) inward.
void appendCube(IFS_Ifs& ifs, float half, int n, bool inward) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    std::vector<std::array<int, 3>> grid; // integer positions, to share the sides' edges
    const auto vertex = [&](std::array<int, 3> at) {
        for (std::size_t v = 0; v < grid.size(); ++v) {
            if (grid[v] == at)
                return static_cast<int>(v);
        }
        grid.push_back(at);
        for (const int c : at)
            coord.push_back(half * (2.0f * c / n - 1.0f));
        return static_cast<int>(grid.size()) - 1;
    };
    const int base = static_cast<int>(coord.size() / 3);
    for (int axis = 0; axis < 3; ++axis) {
        for (const int side : {0, n}) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    int quad[4];
                    const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; ++k) {
                        std::array<int, 3> at;
                        at[axis] = side;
                        at[(axis + 1) % 3] = i + di[k];
                        at[(axis + 2) % 3] = j + dj[k];
                        quad[k] = base + vertex(at);
                    }
                    // (axis + 1) x (axis + 2) is +axis: the far side keeps this order.
                    const bool flip = (side == 0) != inward;
                    if (flip) {
                        index.insert(index.end(), {quad[0], quad[2], quad[1], -1});
                        index.insert(index.end(), {quad[0], quad[3], quad[2], -1});
                    } else {
                        index.insert(index.end(), {quad[0], quad[1], quad[2], -1});
                        index.insert(index.end(), {quad[0], quad[2], quad[3], -1});
                    }
                }
            }
        }
    }
}

// Removes the faces whose centroids lie within r of the point p.
void cutAround(IFS_IfsEdit& edit, std::array<float, 3> p, float r) {
    const IFS_Ifs& ifs = edit.getIfs();
    const std::vector<int>& index = ifs.getCoordIndex();
    std::vector<unsigned char> flags;
    for (std::size_t f = 0; f < index.size(); f += 4) {
        double d2 = 0;
        for (int a = 0; a < 3; ++a) {
            double c = 0;
            for (int k = 0; k < 3; ++k)
                c += ifs.getCoord()[3 * index[f + k] + a] / 3.0;
            d2 += (c - p[a]) * (c - p[a]);
        }
        flags.push_back(d2 < double{r} * r);
    }
    ASSERT_TRUE(edit.removeFaces(flags));
}

struct CubeCase {
    const char* name;
    bool inward;
    std::array<float, 3> centre; // of the hole, on a cube of half side 1
    float radius;
};

// Holes across the sharp edges and corners of a box come back as the box itself: the
// patch follows the sides' planes into the crease and the corner instead of rounding
// them off. A cavity's wall (wound inward, its creases concave from the solid) too.
TEST(HoleFairing, HolesAcrossCreasesKeepTheSidesFlat) {
    const CubeCase cases[] = {
        {"across an edge", false, {1, 0, 1}, 0.5f},
        {"around a corner", false, {1, 1, 1}, 0.8f},
        {"around a corner off centre", false, {1, 0.6f, 0.9f}, 0.7f},
        {"a cavity's corner", true, {1, 1, 1}, 0.8f},
        {"over three sides of a cavity", true, {0.9f, 0, 1}, 1.0f},
    };
    for (const CubeCase& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        appendCube(ifs, 1.0f, 6, c.inward);
        const double whole = volumeOf(ifs);
        IFS_IfsEdit edit(ifs);
        cutAround(edit, c.centre, c.radius);
        ASSERT_GT(edit.getMesh().getNumberOfBoundaryEdges(), 0);
        IFS_HoleCounts counts;
        ASSERT_TRUE(IFS_fillAllHolesFaired(edit, INT_MAX, counts));
        EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
        EXPECT_TRUE(edit.getMesh().isOrientedManifold());
        EXPECT_TRUE(edittest::consistencyErrors(ifs).empty());
        EXPECT_NEAR(volumeOf(ifs), whole, 1e-5 * std::fabs(whole));
        // Every vertex on the cube's surface: its largest coordinate magnitude is 1.
        const std::vector<float>& coord = ifs.getCoord();
        for (std::size_t v = 0; v < coord.size(); v += 3) {
            const float m = std::max({std::fabs(coord[v]), std::fabs(coord[v + 1]),
                                      std::fabs(coord[v + 2])});
            ASSERT_NEAR(m, 1.0f, 1e-5f) << "vertex " << v / 3;
        }
    }
}

// Appends the closed surface of a set of cubes of side `size` (filled(i, j, k) over the
// grid n[0] x n[1] x n[2]), each cube side two triangles wound outward.
template <class Filled>
void appendCubes(IFS_Ifs& ifs, std::array<int, 3> n, float size, Filled filled) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    std::map<std::array<int, 3>, int> vertexAt;
    const auto vertex = [&](std::array<int, 3> at) {
        const auto [it, fresh] = vertexAt.emplace(at, static_cast<int>(coord.size() / 3));
        if (fresh)
            for (const int c : at)
                coord.push_back(size * c);
        return it->second;
    };
    const auto inside = [&](std::array<int, 3> c) {
        for (int a = 0; a < 3; ++a)
            if (c[a] < 0 || c[a] >= n[a])
                return false;
        return filled(c[0], c[1], c[2]);
    };
    for (int i = 0; i < n[0]; ++i)
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k) {
                if (!filled(i, j, k))
                    continue;
                for (int axis = 0; axis < 3; ++axis)
                    for (const int sign : {-1, 1}) {
                        std::array<int, 3> next = {i, j, k};
                        next[axis] += sign;
                        if (inside(next))
                            continue;
                        int quad[4];
                        const int du[4] = {0, 1, 1, 0}, dw[4] = {0, 0, 1, 1};
                        for (int q = 0; q < 4; ++q) {
                            std::array<int, 3> at = {i, j, k};
                            at[axis] += sign > 0;
                            at[(axis + 1) % 3] += du[q];
                            at[(axis + 2) % 3] += dw[q];
                            quad[q] = vertex(at);
                        }
                        if (sign > 0) {
                            index.insert(index.end(), {quad[0], quad[1], quad[2], -1});
                            index.insert(index.end(), {quad[0], quad[2], quad[3], -1});
                        } else {
                            index.insert(index.end(), {quad[0], quad[2], quad[1], -1});
                            index.insert(index.end(), {quad[0], quad[3], quad[2], -1});
                        }
                    }
            }
}

// A step has creases of both kinds: the edge of each tread is convex, the foot of the
// riser above it concave. Holes across them come back flat and sharp too.
TEST(HoleFairing, HolesAcrossStepsKeepTheirCreases) {
    const struct {
        const char* name;
        std::array<float, 3> centre;
        float radius;
    } cases[] = {
        {"at the foot of the riser", {1.0f, 0.5f, 1.0f}, 0.45f},
        {"over the edge of the upper tread", {1.0f, 0.5f, 2.0f}, 0.45f},
        // Wide holes, which the edge lengths around refine too coarsely for the planes.
        {"over the lower step's side and bottom", {0.5f, 0.0f, 0.0f}, 0.9f},
        {"over the upper step's side and bottom", {1.5f, 1.0f, 0.5f}, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        // Two steps of 1 x 1 x 1 and 1 x 1 x 2, cubes of a third.
        appendCubes(ifs, {6, 3, 6}, 1.0f / 3, [](int i, int, int k) { return k < (i < 3 ? 3 : 6); });
        const double whole = volumeOf(ifs);
        IFS_IfsEdit edit(ifs);
        cutAround(edit, c.centre, c.radius);
        ASSERT_GT(edit.getMesh().getNumberOfBoundaryEdges(), 0);
        IFS_HoleCounts counts;
        ASSERT_TRUE(IFS_fillAllHolesFaired(edit, INT_MAX, counts));
        EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
        EXPECT_TRUE(edit.getMesh().isOrientedManifold());
        EXPECT_NEAR(volumeOf(ifs), whole, 1e-5 * whole);
    }
}

} // namespace
