// IFS_SelfIntersections: finding the pairs of faces that pierce, cross or overlap each
// other, within a component and between components, and removing them.
#pragma once

#include <cmath>
#include <map>
#include <vector>

class IFS_Ifs;
class IFS_IfsEdit;

struct IFS_SelfIntersections {
    long long pairs = 0;                  // face pairs that intersect
    int faces = 0;                        // faces in at least one such pair
    std::vector<unsigned char> faceFlags; // one per face, 1 for those faces
};

// Counts the pairs of faces that have a point in common other than the vertices and
// edges they share. Faces are cut virtually into fan triangles from their first corner,
// and two faces intersect when a triangle of one meets a triangle of the other as closed
// point sets: a touching corner and an overlap within one plane count. Vertices of equal
// coordinates are one vertex, so two triangles that share a vertex meet only when they
// meet elsewhere, and two that share an edge only when they fold onto each other within
// their plane. Every decision is exact for the float coordinates (a floating-point
// filter, then expansion arithmetic where the filter cannot decide). Triangles without
// area, or with a vertex that has no finite coordinates, take no part; a face repeated
// with the same corners counts as overlapping its copy. result is cleared first.
// Candidate pairs come from a bounding-volume hierarchy over the triangles, built and
// queried on IFS_Threads::count() threads; the result does not depend on their number.
// O(n log n + candidate pairs) for n triangles. With faceGroup (one entry per face, else
// ignored), only faces of equal entries make pairs: the intersections within components.
void IFS_findSelfIntersections(const IFS_Ifs& ifs, IFS_SelfIntersections& result,
                               const std::vector<int>* faceGroup = nullptr);

// Whether two triangles, given by their corners, intersect as IFS_findSelfIntersections
// decides it for two fan triangles of different faces (false when one has no area or a
// corner without finite coordinates).
bool IFS_trianglesIntersect(const float* const a[3], const float* const b[3]);

struct IFS_SelfIntersectionRepair {
    int rounds = 0;                 // rounds that removed faces
    int removedFaces = 0;           // faces removed over all rounds
    long long pairsFound = 0;       // pairs meeting within components before the first round
    long long pairsLeft = 0;        // and when done
    std::map<int, int> holesFilled; // by loop size, over all rounds
    std::map<int, int> holesLeft;   // after the last round's filling
};

// Removes every face of a pair that intersects within one connected component (shells
// that pass through each other are left as they are: removing their faces would cut
// pieces off a model that a slicer simply joins) together with the faces that share a vertex
// with one, closes the holes that opens with IFS_fillAllHoles (refined and faired unless
// `flat`), and repeats while intersections remain, at most maxRounds times (at least 1).
// A round after which as many pairs intersect as before it, or more, is undone and ends
// the repair (a copy of the record is kept meanwhile). Counts are cleared first. Always
// true.
// With `mostVolumeChange` finite, a round that changes the signed volume of the mesh's
// faces by more than that share of it is undone too and ends the removal: on a part of a
// few large faces the ring around a small crossing takes whole sides, and the patch would
// reshape the part.
bool IFS_removeSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                                 IFS_SelfIntersectionRepair& counts,
                                 double mostVolumeChange = INFINITY);

// As IFS_removeSelfIntersections with mostVolumeChange, measured from the volume before
// the first round, but each round first flips the diagonal between two triangles where
// that clears the triangles that intersect without moving a vertex, then removes the
// intersecting faces alone and closes their holes, and takes a ring around them only when
// that patch still meets something. A round stops the repair when none of these leaves
// fewer pairs within the shape's bound. Flips are left out on a record with values per
// corner. When what is left is more than half of what was found, the record goes back to
// what it was (counts as if no round had run). pairsBetween, when given, gets the pairs left between different components
// (shells that pass through each other, which only a union would mend). Always true.
bool IFS_mendSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                               IFS_SelfIntersectionRepair& counts, double mostVolumeChange,
                               long long* pairsBetween = nullptr);
