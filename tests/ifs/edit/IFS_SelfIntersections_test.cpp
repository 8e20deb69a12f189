// Tests of finding intersecting face pairs and of removing them.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"
#include "tests/ifs/edit/SphereMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the search for face pairs that meet, and the two ways of getting rid of them, on meshes
// built in memory. A table of two-face meshes with known answers pins down the search itself. The
// later tests then use that search as the judge of removal and mending, run again on the edited
// mesh instead of relying on the returned counts alone. Those tests work on generated spheres that
// cross one another or have one vertex pushed through the far side. The thread count is shared
// state, so tests that change it set it back to 1 after the call.
struct PairCase {
    const char* name;
    std::vector<float> coord;
    std::vector<int> coordIndex;
    // Expected number of intersecting face pairs. With two faces it can only be 0 or 1, and the
    // test derives the expected number of flagged faces from it.
    long long pairs;
};

// The nearest floats on either side of 0.5. In float arithmetic 0.25 + 0.25 + z rounds to exactly
// 1 for both, so a plane test done in floats would take either corner to lie on the plane.
const float kBelow = std::nextafter(0.5f, 0.0f);
const float kAbove = std::nextafter(0.5f, 1.0f);

// Triangle A in the plane x + y + z = 1; B's corner (0.25, 0.25, z) lies on it for z 0.5,
// one float step above or below it otherwise, B's other corners well above.
std::vector<float> apexNearPlane(float z) {
    // B's other corners have coordinate sums 6 and 7, beyond the plane's 1. A first corner just
    // below the plane therefore makes B cross it inside A, while one just above leaves B wholly on
    // one side.
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25f, 0.25f, z, 2, 2, 2, 2, 3, 2};
}

// Two triangles with no index in common, each closed by -1. Corners at equal positions still have
// different indices here.
const std::vector<int> kTwoApart = {0, 1, 2, -1, 3, 4, 5, -1};

// Mere touching counts as a pair, but contact limited to a shared corner or edge does not. Two
// faces on a common edge give 0 when folded or flat, and 1 when one lies over the other. Sharing
// goes by position too: the unwelded neighbours repeat two corners under new indices and still
// give 0. The quadrilaterals meet in more than one of their triangles but count as one pair of
// faces.
const PairCase kPairs[] = {
    {"apart", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1}, kTwoApart, 0},
    {"piercing", {0, 0, 0, 2, 0, 0, 0, 2, 0, 0.5f, 0.5f, -1, 0.5f, 0.5f, 1, 3, 3, 0}, kTwoApart, 1},
    {"corner on the other's face", apexNearPlane(0.5f), kTwoApart, 1},
    {"corner one float step above the face", apexNearPlane(kAbove), kTwoApart, 0},
    {"corner one float step below the face", apexNearPlane(kBelow), kTwoApart, 1},
    {"corner on the other's edge",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 1, -1, 1, 1, -1, -1},
     kTwoApart,
     1},
    {"edges touching at a point",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, -1, 1, 0, 1, 1, -1, 0},
     kTwoApart,
     1},
    {"edges crossing inside",
     {0, 0, 0, 2, 0, 0, 1, 0, 2, 1, -1, 1, 1, 1, 1, 1, 1, 5},
     kTwoApart,
     1},
    {"shared edge, folded along it",
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
     {0, 1, 2, -1, 1, 0, 3, -1},
     0},
    {"shared edge, flat", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, -1, 0}, {0, 1, 2, -1, 1, 0, 3, -1}, 0},
    {"shared edge, folded onto each other",
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
     {0, 1, 2, -1, 1, 0, 3, -1},
     1},
    {"shared corner only",
     {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 1, 0, -1, 1},
     {0, 1, 2, -1, 0, 3, 4, -1},
     0},
    {"shared corner, far edge pierces",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 1, -1, 1, 0.2f, 1},
     {0, 1, 2, -1, 0, 3, 4, -1},
     1},
    {"shared corner, overlapping in one plane",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 1, 0, 1, 2, 0},
     {0, 1, 2, -1, 0, 3, 4, -1},
     1},
    {"one plane, overlapping",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 0.5f, 0.5f, 0, 3, 0.5f, 0, 0.5f, 3, 0},
     kTwoApart,
     1},
    {"one plane, one inside the other",
     {0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 1, 2, 0},
     kTwoApart,
     1},
    {"one plane, corner touching an edge",
     {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 1, 0, 2, 2, 0, 3, 1, 0},
     kTwoApart,
     1},
    {"one plane, apart", {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 1, 0, 3, 1, 0, 2, 2, 0}, kTwoApart, 0},
    {"same corners twice", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1, 2, 1, 0, -1}, 1},
    {"neighbours not welded",
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, -1},
     {0, 1, 2, -1, 3, 4, 5, -1},
     0},
    {"quadrilaterals crossing through both halves count once",
     {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 1, -1, -1, 1, 3, -1, 1, 3, 1, 1, -1, 1},
     {0, 1, 2, 3, -1, 4, 5, 6, 7, -1},
     1},
    {"a face without area takes no part",
     {0, 0, 0, 2, 0, 0, 1, 0, 0, 1, -1, -1, 1, 1, 1, 1, 1, -1},
     kTwoApart,
     0},
};

TEST(SelfIntersections, DecidesTrianglePairsExactly) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.name);
        IFS_Ifs ifs;
        edittest::setMesh(ifs, c.coord, c.coordIndex);
        IFS_SelfIntersections found;
        IFS_findSelfIntersections(ifs, found);
        EXPECT_EQ(found.pairs, c.pairs);
        EXPECT_EQ(found.faces, c.pairs > 0 ? 2 : 0);
        // The flags hold one entry per face, also when nothing intersects.
        ASSERT_EQ(found.faceFlags.size(), 2u);
    }
}

TEST(SelfIntersections, SameResultOnAnyNumberOfThreads) {
    // Two spheres through each other, and a closed one apart that meets nothing.
    IFS_Ifs ifs;
    spheretest::appendSphere(ifs, 40, 60, 1.0f, {0, 0, 0});
    // The centres are about 1.2 apart, less than the radii's sum of 1.8 and more than their
    // difference of 0.2, so the surfaces cross.
    spheretest::appendSphere(ifs, 30, 50, 0.8f, {1.2f, 0.1f, 0.05f});
    spheretest::appendSphere(ifs, 10, 10, 0.5f, {5, 0, 0});
    const int nF = ifs.getNumberOfFaces();
    IFS_SelfIntersections one;
    IFS_findSelfIntersections(ifs, one);
    // Keeps the comparison below from passing on two empty results.
    EXPECT_GT(one.pairs, 50);
    // The last sphere has 2 * 10 * 9 = 180 faces, so the last 100 flags all belong to it.
    EXPECT_EQ(std::count(one.faceFlags.end() - 100, one.faceFlags.end(), 1), 0);
    for (const int threads : {2, 5}) {
        IFS_Threads::setCount(threads);
        IFS_SelfIntersections many;
        IFS_findSelfIntersections(ifs, many);
        IFS_Threads::setCount(1);
        EXPECT_EQ(many.pairs, one.pairs) << threads;
        EXPECT_EQ(many.faceFlags, one.faceFlags) << threads;
    }
    ASSERT_EQ(static_cast<int>(one.faceFlags.size()), nF);
    // Each sphere alone is clear of itself.
    IFS_Ifs alone;
    spheretest::appendSphere(alone, 40, 60, 1.0f, {0, 0, 0});
    IFS_findSelfIntersections(alone, one);
    EXPECT_EQ(one.pairs, 0);
}

TEST(SelfIntersections, RemovalLeavesShellsThatCrossEachOther) {
    IFS_Ifs ifs;
    spheretest::appendSphere(ifs, 24, 32, 1.0f, {0, 0, 0});
    const int first = ifs.getNumberOfFaces();
    spheretest::appendSphere(ifs, 24, 32, 1.0f, {1, 0, 0});
    // One group number per face: 0 for the first sphere, 1 for the second. With groups given,
    // pairs between different groups are not counted, and neither sphere meets itself, so the
    // search finds 0.
    std::vector<int> group(ifs.getNumberOfFaces(), 0);
    std::fill(group.begin() + first, group.end(), 1);
    IFS_SelfIntersections found;
    IFS_findSelfIntersections(ifs, found, &group);
    EXPECT_EQ(found.pairs, 0);
    IFS_findSelfIntersections(ifs, found);
    const long long between = found.pairs;
    // Shows that the spheres do cross, so the zeros below come from leaving such pairs alone.
    EXPECT_GT(between, 0);
    IFS_IfsEdit edit(ifs);
    IFS_SelfIntersectionRepair counts;
    ASSERT_TRUE(IFS_removeSelfIntersections(edit, 3, false, counts));
    EXPECT_EQ(counts.pairsFound, 0);
    EXPECT_EQ(counts.removedFaces, 0);
    EXPECT_EQ(ifs.getNumberOfFaces(), 2 * first);
}

TEST(SelfIntersections, RemovalLeavesAClosedMeshWithoutThem) {
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "faired");
        IFS_Ifs ifs;
        spheretest::appendSphere(ifs, 24, 32, 1.0f, {0, 0, 0});
        // A dent: a few vertices pushed through the opposite side.
        std::vector<float>& coord = ifs.getCoord();
        // Vertex 300 lies on ring 10 of 23, and only its x changes, from about -0.54 to 0.80. That
        // puts it about 1.17 from the centre, outside the opposite side, and the faces around it
        // stretch through the sphere.
        coord[3 * 300 + 0] *= -1.5f;
        IFS_IfsEdit edit(ifs);
        IFS_SelfIntersectionRepair counts;
        ASSERT_TRUE(IFS_removeSelfIntersections(edit, 5, flat, counts));
        EXPECT_GT(counts.pairsFound, 0);
        EXPECT_EQ(counts.pairsLeft, 0);
        EXPECT_GE(counts.rounds, 1);
        EXPECT_GT(counts.removedFaces, 0);
        EXPECT_TRUE(counts.holesLeft.empty());
        // Taking faces out opens holes, so a mesh without boundary edges shows that they were
        // filled again.
        EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
        EXPECT_EQ(edit.getMesh().getNumberOfSingularEdges(), 0);
        EXPECT_TRUE(edittest::consistencyErrors(ifs).empty());
        IFS_SelfIntersections after;
        IFS_findSelfIntersections(ifs, after);
        EXPECT_EQ(after.pairs, 0);
    }
}

// Sums the signed volumes of tetrahedra between the origin and the triangles of each face. On a
// closed mesh wound outward the parts outside cancel and the sum is positive.
double enclosedVolume(const IFS_Ifs& ifs) {
    const std::vector<float>& c = ifs.getCoord();
    const std::vector<int>& index = ifs.getCoordIndex();
    double volume = 0;
    for (std::size_t start = 0, p = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        // Fans the face from its first corner: 0 1 2 3 -1 gives (0, 1, 2) and (0, 2, 3). A face
        // with fewer than three corners adds nothing.
        for (std::size_t k = start + 1; k + 1 < p; ++k) {
            const float* x = &c[3 * index[start]];
            const float* y = &c[3 * index[k]];
            const float* z = &c[3 * index[k + 1]];
            volume += (double(x[0]) * (double(y[1]) * z[2] - double(y[2]) * z[1]) -
                       double(x[1]) * (double(y[0]) * z[2] - double(y[2]) * z[0]) +
                       double(x[2]) * (double(y[0]) * z[1] - double(y[1]) * z[0])) / 6;
        }
        start = p + 1;
    }
    return volume;
}

// The mending -repair runs: a spike through the far side of a fine sphere goes with the
// faces it crosses alone and the sphere comes back; on a coarse sphere the same spike
// cannot go within the volume bound and the sphere stays as given; shells that cross
// each other are counted apart and kept. The same result on 1 and 8 threads.
TEST(SelfIntersections, MendingKeepsTheShape) {
    const struct {
        const char* name;
        int bands, segments;
        bool secondSphere;
        bool mended;
    } cases[] = {
        {"spike through a fine sphere", 40, 60, false, true},
        {"spike through a coarse sphere", 12, 16, false, false},
        {"spike, and a second sphere through the first", 40, 60, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs given;
        spheretest::appendSphere(given, c.bands, c.segments, 1.0f, {0, 0, 0});
        // For 40 bands of 60 there are 2342 vertices, which gives 1174, on ring 20 of 39. It must
        // be computed before a second sphere adds vertices.
        const int spike = given.getNumberOfVertices() / 2 + 3; // on the equator
        for (int k = 0; k < 3; ++k)
            given.getCoord()[3 * spike + k] *= -1.2f;
        // This sphere reaches down to z = 0.7, so it cuts the first near its pole, well away from
        // the spike at the equator.
        if (c.secondSphere)
            spheretest::appendSphere(given, 24, 32, 0.5f, {0, 0, 1.2f});
        IFS_SelfIntersections all;
        IFS_findSelfIntersections(given, all);
        const double volume = enclosedVolume(given);
        IFS_Ifs results[2];
        for (const int threads : {1, 8}) {
            IFS_Threads::setCount(threads);
            IFS_Ifs& ifs = results[threads == 8];
            ifs = given;
            IFS_IfsEdit edit(ifs);
            IFS_SelfIntersectionRepair counts;
            // Starts at a value no count can have; in the mended case without a second sphere, the
            // last check needs a real 0 here.
            long long between = -1;
            ASSERT_TRUE(IFS_mendSelfIntersections(edit, 3, false, counts, 0.02, &between));
            IFS_Threads::setCount(1);
            EXPECT_GT(counts.pairsFound, 0);
            // Pairs within a shell and pairs between shells are counted apart, and together they
            // must give what the plain search found.
            EXPECT_EQ(counts.pairsFound + (c.secondSphere ? between : 0), all.pairs);
            EXPECT_EQ(between > 0, c.secondSphere);
            EXPECT_EQ(edit.getMesh().getNumberOfBoundaryEdges(), 0);
            EXPECT_EQ(edit.getMesh().getNumberOfSingularEdges(), 0);
            // The same 2 percent as the bound passed to the mending, measured against the mesh
            // with its spike.
            EXPECT_LT(std::abs(enclosedVolume(ifs) - volume), 0.02 * volume);
            if (!c.mended) {
                // A mesh that cannot be mended within the bound keeps all its pairs and its faces,
                // so the checks of a successful mending are skipped.
                EXPECT_EQ(counts.pairsLeft, counts.pairsFound);
                EXPECT_EQ(ifs.getCoordIndex(), given.getCoordIndex());
                continue;
            }
            EXPECT_EQ(counts.pairsLeft, 0);
            EXPECT_GE(counts.rounds, 1);
            IFS_SelfIntersections after;
            IFS_findSelfIntersections(ifs, after);
            // Only the crossings between the two shells remain, in unchanged number.
            EXPECT_EQ(after.pairs, between);
        }
        // Exact equality, floats included: the thread count may not change even the order of faces
        // or vertices.
        EXPECT_EQ(results[0].getCoordIndex(), results[1].getCoordIndex());
        EXPECT_EQ(results[0].getCoord(), results[1].getCoord());
    }
}

} // namespace
