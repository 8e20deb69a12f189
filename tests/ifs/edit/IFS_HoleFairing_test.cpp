// Tests of hole patches refined and faired to follow the surface around them.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"
#include "tests/ifs/edit/SphereMesh.h"

#include <gtest/gtest.h>

#include <climits>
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

} // namespace
