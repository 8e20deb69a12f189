// Decimation: reducing the triangle count by quadric-error edge collapse.
#pragma once

class IFS_IfsEdit;
enum class IFS_DecimateMethod;

// Reduces the triangles to `ratio` of their number by quadric-error edge collapse,
// stopping early where the error relative to the mesh extent would exceed `error`.
// Faces are triangulated first (IFS_triangulate). Vertices on a border (an edge with one face) stay
// in place; only vertices of finite coordinates and triangles of three such vertices take part, the
// others stay as they were. Per-corner values and per-face colours split vertices into seams that
// the collapse keeps; per-face normals are recomputed from the new triangles. Vertices and values
// that nothing uses any more are removed. False, changing nothing, unless 0 <= ratio <= 1 and error
// >= 0 (infinity allowed).
bool IFS_decimate(IFS_IfsEdit& edit, float ratio, float error);
// As above, by the method given: Quadric is the above, QuadricFreeBorders lets border
// vertices move (seams still stay), Fast collapses every edge onto one of its ends.
bool IFS_decimate(IFS_IfsEdit& edit, float ratio, float error, IFS_DecimateMethod method);
