// Topology on hostile data: a vertex of very high degree, a face of very many corners,
// and vertex numbers near the integer limit in the face table and in a merge. The
// HighDegree suite runs under a tight ctest TIMEOUT (tests/CMakeLists.txt), so a build
// whose cost grows with the square of a vertex's degree fails there instead of passing
// slowly; so does the ManyCorners suite for the square of a face's size.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/topology/IFS_Faces.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Mesh.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr int kFan = 300000;

// A disc tessellated from its centre: triangles (centre, i, i + 1) over a ring of
// kFan + 1 vertices numbered from `first`.
std::vector<int> fan(int centre, int first) {
    std::vector<int> index;
    index.reserve(4 * static_cast<std::size_t>(kFan));
    for (int i = 0; i < kFan; ++i)
        index.insert(index.end(), {centre, first + i, first + i + 1, -1});
    return index;
}

TEST(HighDegree, FanAroundOneVertexBuildsInBulk) {
    // The centre as the smallest vertex puts every spoke in one bucket; as the largest
    // it gives that vertex a list of every spoke.
    for (const bool centreFirst : {true, false}) {
        SCOPED_TRACE(centreFirst ? "centre 0" : "centre last");
        std::vector<int> index = centreFirst ? fan(0, 1) : fan(kFan + 1, 0);
        IFS_Mesh mesh(index);
        EXPECT_EQ(mesh.getNumberOfVertices(), kFan + 2);
        EXPECT_EQ(mesh.getNumberOfFaces(), kFan);
        EXPECT_EQ(mesh.getNumberOfEdges(), 2 * kFan + 1); // kFan + 1 spokes, kFan rim sides
        EXPECT_EQ(mesh.getNumberOfBoundaryEdges(), kFan + 2);
        EXPECT_EQ(mesh.getNumberOfRegularEdges(), kFan - 1);
        EXPECT_EQ(mesh.getNumberOfSingularEdges(), 0);
        EXPECT_TRUE(mesh.isOrientedManifold());
        EXPECT_EQ(mesh.getNumberOfConnectedComponents(), 1);
        const int centre = centreFirst ? 0 : kFan + 1;
        const int ring = centreFirst ? 1 : 0;
        const IFS_Edge* e = mesh.getEdge(centre, ring + kFan / 2);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(mesh.getNumberOfEdgeFaces(e), 2);
    }
}

// The same fan, every triangle used twice: each spoke then has four faces.
TEST(HighDegree, DoubledFanHasSingularSpokes) {
    std::vector<int> index = fan(0, 1);
    const std::vector<int> again = index;
    index.insert(index.end(), again.begin(), again.end());
    IFS_Mesh mesh(index);
    EXPECT_EQ(mesh.getNumberOfEdges(), 2 * kFan + 1);
    EXPECT_EQ(mesh.getNumberOfSingularEdges(), kFan - 1);
    EXPECT_EQ(mesh.getNumberOfRegularEdges(), kFan + 2); // boundary sides, used twice
}

// One face of many corners lining a hole along all of them: each side's face normal is
// worked out once per face, not once per side (which costs the square of the corners and
// runs past the ManyCorners suite's ctest TIMEOUT).
TEST(ManyCorners, HoleAlongOneFace) {
    constexpr int kCorners = 100000;
    IFS_Ifs ifs;
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    for (int i = 0; i < kCorners; ++i) {
        const double a = 2 * 3.14159265358979 * i / kCorners;
        coord.insert(coord.end(), {static_cast<float>(std::cos(a)),
                                   static_cast<float>(std::sin(a)), 0.0f});
        index.push_back(i);
    }
    index.push_back(-1);
    IFS_IfsEdit edit(ifs);
    IFS_HoleCounts counts;
    ASSERT_TRUE(IFS_fillAllHoles(edit, INT_MAX, counts));
    EXPECT_EQ(counts.filled[kCorners], 1);
    EXPECT_EQ(counts.triangles, kCorners - 2);
    EXPECT_EQ(ifs.getNumberOfFaces(), kCorners - 1);
}

// "Largest vertex number + 1" of INT_MAX saturates instead of wrapping negative; the
// face table itself allocates by faces, not by that count.
TEST(HostileTopology, LargestIndexAtTheIntegerLimit) {
    std::vector<int> index = {0, 1, INT_MAX, -1, INT_MAX - 1, -1};
    IFS_Faces faces(index);
    EXPECT_EQ(faces.getNumberOfVertices(), INT_MAX);
    EXPECT_EQ(faces.getNumberOfFaces(), 2);
    EXPECT_EQ(faces.getNumberOfCorners(), 4);
    std::vector<int> other = {0};
    IFS_Faces minimum(other, INT_MAX);
    EXPECT_EQ(minimum.getNumberOfVertices(), INT_MAX);
}

// entry + offset near the limit saturates: no signed overflow, and a merge that only
// appends never builds a topology sized by such an entry.
TEST(HostileTopology, MergeShiftsNearTheIntegerLimit) {
    IFS_Ifs first;
    first.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    first.getCoordIndex() = {0, 1, 2, -1};
    IFS_Ifs second;
    second.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    second.getCoordIndex() = {INT_MAX - 3, INT_MAX - 2, INT_MAX, -1, 0, 1, 2};
    second.getNormal() = {0, 0, 1};
    second.getNormalIndex() = {INT_MAX, 0};
    second.setNormalPerVertex(false);
    first.getNormal() = {0, 0, 1};
    first.setNormalPerVertex(false);
    IFS_IfsEdit edit(first);
    EXPECT_TRUE(edit.merge(second));
    EXPECT_EQ(first.getCoordIndex(),
              (std::vector<int>{0, 1, 2, -1, INT_MAX, INT_MAX, INT_MAX, -1, 3, 4, 5, -1}));
    EXPECT_EQ(first.getNormalIndex(), (std::vector<int>{0, INT_MAX, 1}));
}

} // namespace
