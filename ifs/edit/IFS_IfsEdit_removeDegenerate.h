// Degenerate faces: deleting faces that name a vertex twice, have no area or repeat an
// earlier face.
#pragma once

class IFS_IfsEdit;

struct IFS_DegenerateCounts {
    int repeatedVertex = 0; // faces naming one vertex twice
    int zeroArea = 0;       // faces of fewer than 3 corners or without area
    int duplicate = 0;      // later copies of a face, in any rotation or orientation
};
// Deletes faces that name a vertex twice, faces without area (fewer than 3 corners,
// or no area within the precision of float coordinates: IFS_isZeroAreaFace of
// ifs/edit/IFS_Repair.h) and every face that repeats an earlier face's
// vertex cycle in any rotation or direction. Vertices and value arrays stay; the
// per-face and per-corner entries of deleted faces go. Faces naming a vertex
// without coordinates are kept. O(corners log corners).
// Like the other repairs, it rewrites the record with every property kept consistent,
// rebuilds the mesh when coordIndex changed, fills in its counts (cleared first) and
// returns true: it does not fail.
bool IFS_removeDegenerateFaces(IFS_IfsEdit& edit, IFS_DegenerateCounts& counts);
