// Reordering: vertices and faces renumbered so that neighbours lie near each other in
// memory, which every later walk over a shuffled soup profits from.
#pragma once

class IFS_IfsEdit;

// Renumbers the vertices along a Morton (Z-order) curve through the bounding box (21
// bits per axis; vertices with a NaN or infinite coordinate last, ties in the old order)
// and lists the faces by their smallest new vertex (ties in the old order), each face
// keeping its corners in their cyclic order. coord and PER_VERTEX values follow their
// vertices, PER_FACE values their faces and PER_CORNER values their corners, so the mesh
// is the same but for the numbering. The same record gives the same numbering whatever
// the thread count. Always true. O(vertices log vertices + corners log faces).
bool IFS_reorderSpatially(IFS_IfsEdit& edit);
