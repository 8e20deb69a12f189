// Every editing operation on larger meshes (closed, open, non-manifold) carrying every
// kind of property binding: the record stays consistent and the mesh describes it.
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace {

using edittest::consistencyErrors;

// A torus grid of n x n cells. Cell kinds cycle: two triangles; a 4-tile around a centre;
// two triangles of which one is split at a centre (an order-3 vertex); and, when `open`,
// two triangles of which one is left out (a three-sided hole).
void makeTorus(IFS_Ifs& ifs, int n, bool open) {
    ifs.clear();
    // The reference stays valid while points are appended, because only the vector's storage
    // moves, not the vector. The lambda below depends on that.
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    const auto point = [&](float u, float v) {
        // u and v count cells, so u = n lands on the same angle as u = 0. The tube has radius 1
        // and its centre runs at radius 3, which keeps the mesh within 4 of the axis.
        const float a = 6.2831853f * u / n;
        const float b = 6.2831853f * v / n;
        coord.insert(coord.end(), {(3 + std::cos(b)) * std::cos(a), (3 + std::cos(b)) * std::sin(a),
                                   std::sin(b)});
        // The number of the vertex just appended: with 144 points stored and one more added, 435 /
        // 3 - 1 = 144.
        return static_cast<int>(coord.size() / 3) - 1;
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            point(static_cast<float>(i), static_cast<float>(j));
    }
    // Wraps both directions so that the last row and column join the first: for n = 12, at(12, 3)
    // is 36, the same vertex as at(0, 3). This holds only while the grid points are the first n *
    // n vertices, so cell centres must be added afterwards.
    const auto at = [n](int i, int j) { return (j % n) * n + (i % n); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // For n = 12 the kinds come out equally often: 48 cells each when closed, 36 each when
            // open. An n that the cycle length does not divide would break the pattern at the seam
            // and change the counts the tests expect.
            const int kind = (i + 2 * j) % (open ? 4 : 3);
            if (kind == 1) {
                const int m = point(i + 0.5f, j + 0.5f);
                // Four triangles fan around m, which gives an interior vertex of order 4.
                index.insert(index.end(), {a, b, m, -1, b, c, m, -1, c, d, m, -1, d, a, m, -1});
            } else if (kind == 2) {
                // The centre must lie inside triangle a b c, the half of the cell where u exceeds
                // v; 0.6 and 0.3 do. The other half, a c d, stays whole, so m has exactly three
                // triangles.
                const int m = point(i + 0.6f, j + 0.3f);
                index.insert(index.end(), {a, b, m, -1, b, c, m, -1, c, a, m, -1, a, c, d, -1});
            } else if (kind == 3) {
                // Without a c d the sides a-c, c-d and d-a each keep one face. The cells across
                // c-d and d-a are of kinds 1 and 2, so two holes never share a side.
                index.insert(index.end(), {a, b, c, -1});
            } else {
                index.insert(index.end(), {a, b, c, -1, a, c, d, -1});
            }
        }
    }
}

// Adds non-manifold features: a fin of three faces on one edge, a second sheet touching
// the mesh at one vertex, a flipped face, a dangling two-corner face and an isolated
// vertex.
void addDefects(IFS_Ifs& ifs) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    // The first new vertex. Of the six added, base to base + 4 are used by faces below and base +
    // 5 is named by none. They sit at x = 10 and beyond, clear of the torus.
    const int base = static_cast<int>(coord.size() / 3);
    for (int k = 0; k < 6; ++k)
        coord.insert(coord.end(), {10.0f + k, 0.5f * k, 1.0f});
    // Edge 0-1 already has a face from cell (0, 0) and one from the last row, so this is its
    // third.
    index.insert(index.end(), {0, 1, base, -1});            // fin on edge 0-1
    index.insert(index.end(), {5, base + 1, base + 2, -1}); // sheet at vertex 5
    index.insert(index.end(), {5, base + 2, base + 3, -1});
    index.insert(index.end(), {base + 3, base + 4, -1}); // dangling pair
    // Relies on the first face being the triangle of cell (0, 0): for n = 12 it changes from 0 1
    // 13 to 0 13 1.
    std::swap(index[1], index[2]);                       // first face flipped
}

// Two mixes of bindings. Besides the normals they are named after, each one also binds colours and
// texture coordinates in a different way.
enum Properties { VERTEX_NORMALS, CORNER_NORMALS };

// Call this last, once the mesh is complete: arrays are sized from the current vertex, face and
// corner counts, so a face added later would have no values.
void addProperties(IFS_Ifs& ifs, Properties kind) {
    const int nV = ifs.getNumberOfVertices();
    const int nFaces = ifs.getNumberOfFaces();
    const std::vector<int>& index = ifs.getCoordIndex();
    if (kind == VERTEX_NORMALS) {
        for (int v = 0; v < nV; ++v)
            ifs.getNormal().insert(ifs.getNormal().end(), {0, 0, 1});
        ifs.setColorPerVertex(false); // PER_FACE colours with an index
        ifs.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int f = 0; f < nFaces; ++f)
            ifs.getColorIndex().push_back(f % 3);
        for (int p = 0; p < static_cast<int>(index.size()); ++p) { // PER_CORNER texCoords
            // The index runs parallel to coordIndex, with -1 at the same positions. The value
            // depends on the vertex, so all corners of one vertex agree: vertex 13 takes entry 6
            // everywhere.
            ifs.getTexCoordIndex().push_back(index[p] < 0 ? -1 : index[p] % 7);
        }
        for (int k = 0; k < 7; ++k)
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {0.1f * k, 0.2f * k});
    } else {
        for (int p = 0; p < static_cast<int>(index.size()); ++p) { // PER_CORNER normals
            // Chosen by position and not by vertex, so corners meeting at one vertex can carry
            // different normals.
            ifs.getNormalIndex().push_back(index[p] < 0 ? -1 : p % 5);
        }
        for (int k = 0; k < 5; ++k)
            ifs.getNormal().insert(ifs.getNormal().end(), {0.6f, 0.8f * (k % 2), 0.0f});
        ifs.setColorPerVertex(false); // PER_FACE colours without an index
        // One colour triple per face in face order, so removing or adding a face must shift the
        // colours themselves, with no index to absorb the change.
        for (int f = 0; f < nFaces; ++f)
            ifs.getColor().insert(ifs.getColor().end(), {static_cast<float>(f % 2), 0, 0});
        for (int v = 0; v < nV; ++v) // PER_VERTEX texture coordinates
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {0.5f, 0.25f});
    }
}

// The name is more than a label: the consistency test reads it to decide which results must be
// manifold, so renaming an entry can change what is checked.
struct Operation {
    std::string name;
    std::function<bool(IFS_IfsEdit&)> run;
};

// Flags elements 0, n, 2n and so on: a count of 10 with n = 3 flags 0, 3, 6 and 9. A count of 0
// gives an empty mask; n must be positive or the loop would not advance.
std::vector<unsigned char> everyNth(int count, int n) {
    std::vector<unsigned char> flags(count, 0);
    for (int i = 0; i < count; i += n)
        flags[i] = 1;
    return flags;
}

// Masks are built inside the lambdas, from the mesh at hand, because their lengths must match its
// counts, which differ from one fixture to the next.
const Operation kOperations[] = {
    {"removeFaces",
     [](IFS_IfsEdit& e) { return e.removeFaces(everyNth(e.getMesh().getNumberOfFaces(), 3)); }},
    {"removeVertices",
     [](IFS_IfsEdit& e) {
         return e.removeVertices(everyNth(e.getIfs().getNumberOfVertices(), 5));
     }},
    {"removeSmallComponents", [](IFS_IfsEdit& e) { return e.removeSmallComponents(5); }},
    {"makeOrientedManifold",
     [](IFS_IfsEdit& e) {
         std::vector<int> v_stitch;
         return e.makeOrientedManifold(v_stitch);
     }},
    {"makeManifold",
     [](IFS_IfsEdit& e) {
         std::vector<int> v_stitch;
         return e.makeManifold(v_stitch);
     }},
    {"cutEdges",
     [](IFS_IfsEdit& e) {
         std::vector<unsigned char> mask = everyNth(e.getMesh().getNumberOfEdges(), 4);
         std::vector<int> v_stitch;
         return e.cutEdges(mask, v_stitch);
     }},
    {"separateFaces then merge",
     [](IFS_IfsEdit& e) {
         // Neither result is looked at here; the checks after the operation judge the outcome.
         e.separateFaces();
         e.mergeCoincidentVertices();
         return true;
     }},
    {"removeInternalOrder3Vertices",
     [](IFS_IfsEdit& e) { return e.removeInternalOrder3Vertices(); }},
    {"removeInternalOrder4Vertices",
     [](IFS_IfsEdit& e) {
         e.removeInternalOrder4Vertices(); // false only says that vertices went
         return true;
     }},
    {"fillHoles", [](IFS_IfsEdit& e) { return e.fillHoles(10); }},
    {"weldVertices", [](IFS_IfsEdit& e) { return IFS_weldVertices(e, 0.6f); }},
    {"separateFaces then weld",
     [](IFS_IfsEdit& e) {
         e.separateFaces();
         return IFS_weldVertices(e, 1e-6f);
     }},
    {"triangulate", [](IFS_IfsEdit& e) { return IFS_triangulate(e); }},
    {"decimate", [](IFS_IfsEdit& e) { return IFS_decimate(e, 0.5f, 1.0f); }},
    {"cutLabelBoundaries",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels;
         // Both property mixes bind colours per face, so there are labels to cut along. If none
         // can be had, the cut is skipped and the entry reports failure.
         return e.getFaceColorLabels(0, labels) && e.cutLabelBoundaries(labels);
     }},
    {"orientFaces",
     [](IFS_IfsEdit& e) {
         IFS_OrientCounts counts;
         return IFS_orientFaces(e, counts);
     }},
    {"fillAllHoles",
     [](IFS_IfsEdit& e) {
         IFS_HoleCounts counts;
         // INT_MAX lifts the limit on loop length, unlike the fillHoles entry, which stops at 10.
         return IFS_fillAllHoles(e, INT_MAX, counts);
     }},
    {"removeDegenerateFaces",
     [](IFS_IfsEdit& e) {
         IFS_DegenerateCounts counts;
         return IFS_removeDegenerateFaces(e, counts);
     }},
    {"order 3, order 4, fill, stitch in turn",
     [](IFS_IfsEdit& e) {
         std::vector<int> v_stitch;
         // Kept in a variable because the order 4 step must run in between and its result must
         // stay out of the && chain, where a false would skip the filling and stitching.
         const bool order3 = e.removeInternalOrder3Vertices();
         e.removeInternalOrder4Vertices();
         return order3 && e.fillHoles(3) && e.makeOrientedManifold(v_stitch);
     }},
};

TEST(EditingMeshes, EveryOperationKeepsTheRecordConsistent) {
    for (bool open : {false, true}) {
        for (bool defects : {false, true}) {
            for (Properties properties : {VERTEX_NORMALS, CORNER_NORMALS}) {
                for (const Operation& operation : kOperations) {
                    SCOPED_TRACE(
                        operation.name + (open ? " open" : " closed") +
                        (defects ? " non-manifold" : "") +
                        (properties == VERTEX_NORMALS ? " vertex normals" : " corner normals"));
                    // A fresh record for each combination, so no operation works on what another
                    // one left.
                    IFS_Ifs ifs;
                    makeTorus(ifs, 12, open);
                    if (defects)
                        addDefects(ifs);
                    addProperties(ifs, properties);
                    // A fixture that is already inconsistent would make the later checks
                    // meaningless, so the whole test stops here.
                    ASSERT_TRUE(consistencyErrors(ifs).empty());
                    IFS_IfsEdit edit(ifs);
                    EXPECT_TRUE(operation.run(edit));
                    // Compared with an empty list, and not tested with empty(), so that a failure
                    // prints the messages.
                    EXPECT_EQ(consistencyErrors(ifs), std::vector<std::string>{});
                    // Catches an operation that changes the record without rebuilding the mesh
                    // from it.
                    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
                    // An operation that deleted everything would pass the checks above.
                    EXPECT_GT(ifs.getNumberOfFaces(), 0);
                    // rfind with position 0 matches only at the start, so names beginning with
                    // "remove" are left out, while "order 3, order 4, ..." is still checked.
                    // Welding is left out too: neighbours around the tube are 2 sin 15° = 0.52
                    // apart, within the 0.6 passed to it, so distinct vertices can merge.
                    if (!defects && !open && operation.name.rfind("remove", 0) != 0 &&
                        operation.name != "weldVertices" && operation.name != "cutEdges" &&
                        operation.name != "cutLabelBoundaries") {
                        EXPECT_TRUE(edit.getMesh().isOrientedManifold());
                    }
                }
            }
        }
    }
}

TEST(EditingMeshes, ClosedTorusLosesExactlyItsRemovableVertices) {
    IFS_Ifs ifs;
    makeTorus(ifs, 12, false);
    // 240 vertices: 144 grid points, 48 centres of order 4 and 48 of order 3.
    const int nV = ifs.getNumberOfVertices();
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.removeInternalOrder3Vertices());
    EXPECT_EQ(ifs.getNumberOfVertices(), nV - 48);     // one split cell in three
    ASSERT_FALSE(edit.removeInternalOrder4Vertices()); // false: vertices were removed
    // 240 - 48 - 48 leaves just the 12 x 12 grid points.
    EXPECT_EQ(ifs.getNumberOfVertices(), 144);
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    std::vector<int> v_stitch;
    ASSERT_TRUE(edit.makeOrientedManifold(v_stitch));
    // The mesh is already manifold, so no vertex is split and the map has one entry for each of
    // the 144.
    EXPECT_EQ(static_cast<int>(v_stitch.size()), 144);
}

TEST(EditingMeshes, NonManifoldFixtureFileIsMended) {
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(testfiles::dataFile("edit/non-manifold.wrl").c_str()));
    ASSERT_TRUE(consistencyErrors(ifs).empty());
    IFS_IfsEdit edit(ifs);
    // Makes sure the fixture really is broken; otherwise the mending below would prove nothing.
    EXPECT_FALSE(edit.getMesh().isOrientedManifold());
    std::vector<int> v_stitch;
    ASSERT_TRUE(edit.makeOrientedManifold(v_stitch));
    EXPECT_TRUE(edit.getMesh().isOrientedManifold());
    EXPECT_TRUE(consistencyErrors(ifs).empty());
    // Three floats for each entry of v_stitch: the colours have to keep pace with the vertices
    // that were split.
    EXPECT_EQ(ifs.getColor().size(), 3 * v_stitch.size());
}

TEST(EditingMeshes, DamagedRecordsAreNeverReadOutsideTheirArrays) {
    // Each damage leaves faces naming values that do not exist; the operations must still
    // finish, and the mesh must describe the record they leave.
    const std::function<void(IFS_Ifs&)> damages[] = {
        [](IFS_Ifs& ifs) { ifs.getCoord().resize(ifs.getCoord().size() - 30); },
        [](IFS_Ifs& ifs) { ifs.getNormal().resize(ifs.getNormal().size() / 2); },
        [](IFS_Ifs& ifs) { ifs.getColorIndex().resize(ifs.getColorIndex().size() / 2); },
        [](IFS_Ifs& ifs) { ifs.getColor().resize(4); },
        [](IFS_Ifs& ifs) {
            // Only the vertex-normal mix has this index, with seven values, so 1000 is far out of
            // range. The step of 7 also hits separators: position 7 held a -1.
            for (size_t p = 0; p < ifs.getTexCoordIndex().size(); p += 7)
                ifs.getTexCoordIndex()[p] = 1000;
            // Acts on the corner-normal mix, the only one with a normal index. -7 is negative
            // without being the usual -1.
            for (size_t p = 0; p < ifs.getNormalIndex().size(); p += 5)
                ifs.getNormalIndex()[p] = -7;
        },
        [](IFS_Ifs& ifs) {
            std::vector<int>& index = ifs.getTexCoordIndex();
            // Leaves the index nine entries shorter than coordIndex. The size test keeps the
            // unsigned subtraction from wrapping when the index is empty, as it is in the
            // corner-normal mix.
            index.resize(index.size() > 9 ? index.size() - 9 : 0);
        },
    };
    for (size_t k = 0; k < std::size(damages); ++k) {
        for (Properties properties : {VERTEX_NORMALS, CORNER_NORMALS}) {
            for (const Operation& operation : kOperations) {
                SCOPED_TRACE(operation.name + " damage " + std::to_string(k));
                IFS_Ifs ifs;
                makeTorus(ifs, 8, true);
                addDefects(ifs);
                addProperties(ifs, properties);
                // The damage comes before the edit object is made, so the mesh is built from the
                // damaged record as well.
                damages[k](ifs);
                IFS_IfsEdit edit(ifs);
                testing::internal::CaptureStderr(); // remapping may report a bad entry
                (void)operation.run(edit);
                (void)testing::internal::GetCapturedStderr();
                // The operation's result is ignored, since it may refuse a damaged record; what
                // counts is that it returns and that mesh and record agree.
                EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
            }
        }
    }
}

} // namespace
