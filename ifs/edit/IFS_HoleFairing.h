// IFS_HoleFairing: hole patches that follow the surface. The minimal triangulation of a
// hole is refined to the density of the triangles around it and its new vertices are
// placed so that the patch continues the surface's curvature.
#pragma once

#include "ifs/edit/IFS_IfsEdit_fillHoles.h"

class IFS_IfsEdit;

// IFS_fillAllHoles(edit, maxEdges, counts), then refineAndFairPatches on the faces it added. With
// `flat`, IFS_fillAllHoles alone. Always true.
bool IFS_fillAllHolesFaired(IFS_IfsEdit& edit, int maxEdges, IFS_HoleCounts& counts,
                            bool flat = false);

// Treats the faces from face number firstFace on, all triangles, as patches closing holes
// of the faces before them: each set of them joined by edges is one patch, its vertices
// on faces before firstFace fixed. A patch bounded by one loop of more than
// IFS_minimumAreaLoopLimit edges is first replaced by a fan from a new vertex
// at the loop's centroid. Then every patch triangle whose centroid lies farther from its
// corners than the edges around them are long (the mean length of a fixed vertex's
// edges outside the patch, carried to new vertices) is split at its centroid, with
// Delaunay flips of the patch's inner edges between rounds of splitting (no flip makes
// an edge the mesh has); a patch that would get more than about 20000 new vertices gets
// proportionally larger triangles. The new vertices then move to the solution of the
// bi-Laplacian system of the cotangent Laplacian (weights kept within [0.2, 5]) over the
// patch (the least squares of the Laplacians of its vertices, each weighted by the inverse
// root of a third of the area of the triangles at it, by Eigen's sparse Cholesky
// factorisation), the fixed vertices and their neighbours giving the boundary values, so
// that the patch meets the surface smoothly. A patch of up to 200 loop vertices and 5000
// new ones is then refined and faired again from its faired shape, up to three times in
// all, while that lowers its bending (the edge lengths times 1 - cos of the angles between
// neighbouring faces, the faces outside the loop included); a patch bounded by one simple
// loop of 4 to 200 edges is also rebuilt from the loop's triangulation of flattest folds
// (triangulateLoopFlattestFolds), refined and faired the same way, and the one that
// bends less is kept.
// Where the faces around a patch all lie on two to six planes whose creases are all
// convex or all concave (the flat sides, edges and corners of a machined part, or of a
// cavity), the new vertices then move onto those planes and patch edges that cross a
// crease are split on it (at the corner where creases meet), so that the patch rebuilds
// the sides, their creases and corners instead of rounding them off; the faired patch
// stays when that would turn a triangle, leave one without area or put two vertices at
// one position.
// New vertices are appended: PER_VERTEX values are the mean of the split triangle's
// corners (normals of unit length); PER_CORNER values give a new vertex's corners one
// new value, the mean of the split corners', and keep each fixed vertex's value; PER_FACE
// values follow the face a triangle was cut from. The rewritten triangles replace the
// patch faces at the end of coordIndex. Nothing changes when a patch face is not a
// triangle or names a vertex without finite coordinates. Returns the number of vertices
// added. O(patch triangles log) for the refinement, and a sparse solve per patch.
int IFS_refineAndFairPatches(IFS_IfsEdit& edit, int firstFace);
