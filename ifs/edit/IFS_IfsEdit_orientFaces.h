// Orientation: giving the faces of every patch one winding, and reversing faces, with
// normals and per-corner values following the faces.
#pragma once

#include <vector>

class IFS_Edge;
class IFS_IfsEdit;
class IFS_Mesh;

// True when face f runs edge e from the edge's vertex 0 to its vertex 1; false also when
// the face does not hold the edge. O(face size).
bool IFS_runsForward(const IFS_Mesh& mesh, const IFS_Edge* e, int f);

// A patch is a set of faces joined across regular edges: the faces that one walk of
// IFS_orientFaces reaches.
struct IFS_OrientCounts {
    int flippedFaces = 0;
    int patches = 0;       // patches of faces with at least one corner
    int closedPatches = 0; // patches whose every face side lies on a regular edge
    int nonOrientable = 0; // patches that no choice of face windings makes agree
    int outward = 0;       // closed patches that now enclose a positive volume
};
// Flips faces so that the two faces of every regular edge run it in opposite
// directions: each patch is walked from its first face (without recursion) and then
// keeps the winding most of its faces had. A closed orientable patch is then turned
// as a whole when its enclosed signed volume is negative (positive when ccw is
// false); a non-orientable patch keeps the walk's windings. A flipped face lists its
// corners in reverse from its first one, and per-corner values follow their corners.
// Normals turn with the faces: per-face and per-corner normals are negated for
// flipped faces (a value shared with faces that keep their winding is copied
// first), a per-vertex normal when most faces using its vertex were flipped.
// O(corners + edges).
// Like the other repairs, it rewrites the record with every property kept consistent,
// rebuilds the mesh when coordIndex changed, fills in its counts (cleared first) and
// returns true: it does not fail.
bool IFS_orientFaces(IFS_IfsEdit& edit, IFS_OrientCounts& counts);

// Reverses every flagged face (flags: one per face, 1 meaning reverse) as IFS_orientFaces
// turns a face: its corners in coordIndex, and in every per-corner index, are listed in
// reverse from its first one; per-face and per-corner normals are negated (a value
// shared with faces that are not reversed is copied first), a per-vertex normal when
// most faces using its vertex are reversed. The mesh is rebuilt. False, changing nothing,
// unless there is one flag per face. O(corners + values).
[[nodiscard]] bool IFS_reverseFaces(IFS_IfsEdit& edit, const std::vector<unsigned char>& flags);
// Reverses face f alone, as IFS_reverseFaces does; its per-vertex normals turn when no
// other face uses their vertex. False, changing nothing, unless f is a face number.
// O(corners + values).
[[nodiscard]] bool IFS_reverseFace(IFS_IfsEdit& edit, int f);
