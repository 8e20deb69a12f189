// Reordering vertices and faces along a Morton curve: the same mesh with every value at
// its vertex, face and corner, and neighbours near each other in the numbering.
#include "ifs/edit/IFS_IfsEdit_reorder.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/support/GridMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Each face as the coordinates, texture coordinates and colour of its corners, rotated
// to start at its smallest corner, the faces sorted: the mesh without its numbering.
std::vector<std::vector<float>> faceSet(const IFS_Ifs& ifs) {
    std::vector<std::vector<float>> faces;
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::vector<int>& texIndex = ifs.getTexCoordIndex();
    int face = 0;
    std::vector<std::vector<float>> corners;
    for (std::size_t p = 0; p < index.size(); ++p) {
        if (index[p] < 0) {
            std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()),
                        corners.end());
            std::vector<float> f;
            for (const auto& c : corners)
                f.insert(f.end(), c.begin(), c.end());
            f.insert(f.end(), ifs.getColor().begin() + 3 * face, ifs.getColor().begin() + 3 * face + 3);
            faces.push_back(f);
            corners.clear();
            ++face;
            continue;
        }
        const int v = index[p], t = texIndex[p];
        corners.push_back({ifs.getCoord()[3 * v], ifs.getCoord()[3 * v + 1], ifs.getCoord()[3 * v + 2],
                           ifs.getNormal()[3 * v], ifs.getTexCoord()[2 * t],
                           ifs.getTexCoord()[2 * t + 1]});
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

// The median distance in the numbering between the two ends of a face side (a curve
// through space jumps now and then, so the mean says little).
int medianSpread(const IFS_Ifs& ifs) {
    const std::vector<int>& index = ifs.getCoordIndex();
    std::vector<int> spreads;
    for (std::size_t p = 0; p + 1 < index.size(); ++p) {
        if (index[p] >= 0 && index[p + 1] >= 0)
            spreads.push_back(std::abs(index[p] - index[p + 1]));
    }
    std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
    return spreads[spreads.size() / 2];
}

// A 60 x 60 grid with its vertices and faces shuffled, a normal per vertex, a colour per
// face and texture coordinates per corner.
void shuffledGrid(IFS_Ifs& ifs) {
    testfiles::makeGrid(ifs, 60);
    std::mt19937 random(7);
    const int nV = ifs.getNumberOfVertices();
    std::vector<int> order(nV);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<float> coord(ifs.getCoord().size());
    for (int k = 0; k < nV; ++k)
        std::copy_n(ifs.getCoord().begin() + 3 * order[k], 3, coord.begin() + 3 * k);
    std::vector<int> at(nV);
    for (int k = 0; k < nV; ++k)
        at[order[k]] = k;
    std::vector<std::array<int, 3>> triangles;
    const std::vector<int>& index = ifs.getCoordIndex();
    for (std::size_t p = 0; p < index.size(); p += 4)
        triangles.push_back({at[index[p]], at[index[p + 1]], at[index[p + 2]]});
    std::shuffle(triangles.begin(), triangles.end(), random);
    ifs.getCoord() = coord;
    ifs.getCoordIndex().clear();
    ifs.getTexCoordIndex().clear();
    ifs.getTexCoord().clear();
    ifs.getNormal().clear();
    ifs.getColor().clear();
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            ifs.getCoordIndex().push_back(triangles[f][k]);
            ifs.getTexCoordIndex().push_back(static_cast<int>(ifs.getTexCoord().size() / 2));
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {float(f), float(k)});
        }
        ifs.getCoordIndex().push_back(-1);
        ifs.getTexCoordIndex().push_back(-1);
        ifs.getColor().insert(ifs.getColor().end(), {f / 4000.0f, 0.5f, 1.0f});
    }
    for (int v = 0; v < nV; ++v)
        ifs.getNormal().insert(ifs.getNormal().end(), {0, 0, float(v % 7)});
    ifs.setColorPerVertex(false);
}

TEST(ReorderSpatially, KeepsTheMeshAndBringsNeighboursTogether) {
    IFS_Ifs ifs;
    shuffledGrid(ifs);
    const auto before = faceSet(ifs);
    const int spreadBefore = medianSpread(ifs);
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(IFS_reorderSpatially(edit));
    EXPECT_EQ(faceSet(ifs), before);
    EXPECT_EQ(ifs.getNumberOfVertices(), 3600);
    EXPECT_LT(medianSpread(ifs), spreadBefore / 5) << spreadBefore;
    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
    // The order depends on the mesh alone: once more changes nothing.
    IFS_Ifs once;
    once = ifs;
    ASSERT_TRUE(IFS_reorderSpatially(edit));
    EXPECT_EQ(ifs.getCoord(), once.getCoord());
    EXPECT_EQ(ifs.getCoordIndex(), once.getCoordIndex());
}

TEST(ReorderSpatially, OrdersFacesBySmallestVertexTiesInTheOldOrder) {
    // Enough faces for the bulk sort, on threads; the old number of each face is its
    // colour, and two faces past the vertices come last, in their old order.
    IFS_Ifs ifs;
    testfiles::makeGrid(ifs, 200);
    const int nV = ifs.getNumberOfVertices();
    std::vector<std::array<int, 3>> triangles;
    const std::vector<int>& index = ifs.getCoordIndex();
    for (std::size_t p = 0; p < index.size(); p += 4)
        triangles.push_back({index[p], index[p + 1], index[p + 2]});
    std::shuffle(triangles.begin(), triangles.end(), std::mt19937(3));
    triangles.insert(triangles.begin() + 5, {nV + 4, nV + 2, nV + 3});
    triangles.insert(triangles.begin() + 1, {nV + 2, nV + 9, nV + 5});
    ifs.getCoordIndex().clear();
    ifs.getTexCoordIndex().clear();
    ifs.getTexCoord().clear();
    ifs.getNormal().clear();
    ifs.getColor().clear();
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        ifs.getCoordIndex().insert(ifs.getCoordIndex().end(),
                                   {triangles[f][0], triangles[f][1], triangles[f][2], -1});
        ifs.getColor().insert(ifs.getColor().end(), {float(f), 0.0f, 0.0f});
    }
    ifs.setColorPerVertex(false);
    const int before = IFS_Threads::count();
    IFS_Threads::setChunkBytes(4096);
    IFS_Threads::setCount(4);
    IFS_IfsEdit edit(ifs);
    const bool reordered = IFS_reorderSpatially(edit);
    IFS_Threads::setCount(before);
    IFS_Threads::setChunkBytes(0);
    ASSERT_TRUE(reordered);
    const std::vector<int>& after = ifs.getCoordIndex();
    ASSERT_EQ(after.size(), 4 * triangles.size());
    std::pair<int, float> last{-1, -1.0f};
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        const int least = std::min({after[4 * f], after[4 * f + 1], after[4 * f + 2]});
        const std::pair<int, float> key{least, ifs.getColor()[3 * f]};
        ASSERT_LT(last, key) << "face " << f;
        last = key;
    }
    EXPECT_EQ(ifs.getColor()[3 * (triangles.size() - 2)], 1.0f);
    EXPECT_EQ(ifs.getColor()[3 * (triangles.size() - 1)], 6.0f);
}

} // namespace
