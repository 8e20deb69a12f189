// Holes: closing boundary loops of any length with triangles that wind as the faces
// around them. The three-sided filling is IFS_IfsEdit::fillHoles.
#pragma once

#include <map>

class IFS_IfsEdit;

// Holes by size (edges of the boundary loop): how many were filled and left.
struct IFS_HoleCounts {
    std::map<int, int> filled;
    std::map<int, int> left;
    int triangles = 0; // faces added
};
// IFS_IfsEdit::fillHoles, then every boundary loop of 3 up to maxEdges edges is closed with
// triangles that wind as the faces around it, and again while new loops appear.
// Loops of up to IFS_minimumAreaLoopLimit
// edges get the triangulation of least total
// area (ties broken by the smaller largest dihedral angle), longer ones a greedy
// ear clipping by smallest angle in the loop's plane; neither uses an edge the
// mesh already has, so no edge gets a third face, nor joins two loop vertices at one
// position. A loop neither can close stays
// open. New faces take their values as in fillHoles: per face from the face across
// the loop's first edge, per corner from their vertex across the loop edge leaving
// it. O(loop edges^3) for the small loops, O(n log n) for the others.
// Like the other repairs, it rewrites the record with every property kept consistent,
// rebuilds the mesh when coordIndex changed, fills in its counts (cleared first) and
// returns true: it does not fail.
bool IFS_fillAllHoles(IFS_IfsEdit& edit, int maxEdges, IFS_HoleCounts& counts);
// Where the least-area triangulation's cubic cost stays below a second here, also for
// nearly planar loops, whose many equal areas the dihedral angles must decide.
inline constexpr int IFS_minimumAreaLoopLimit = 500;
