// Welding: joining vertices that lie within a distance of each other.
#pragma once

class IFS_IfsEdit;

// Welds every group of vertices linked by pairs at most `distance` apart (Euclidean,
// in double precision): the groups are the connected parts of the graph of such pairs,
// so they do not depend on the vertex order, and a chain of close pairs welds however
// long it grows. Each group becomes one vertex at the mean of its members, numbered in
// order of the group's smallest old vertex; unused vertices take part like the others.
// PER_VERTEX values become the mean over the group (normals scaled to unit length).
// Vertices with a NaN or infinite coordinate never weld. A face whose consecutive
// corners (cyclically) now name one vertex keeps the first of them, with its
// per-corner values; a face that thus falls below 3 corners is removed with its
// per-face values. Faces that lose no corner stay as they were. False, changing
// nothing, unless distance is finite and above 0. O(vertices + corners) through a
// hash of grid cells of that side, however crowded a cell (only two crowded cells
// whose vertices all lie just beyond the distance cost the product of their sizes).
bool IFS_weldVertices(IFS_IfsEdit& edit, float distance);
