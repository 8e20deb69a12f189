// Triangulation: cutting every polygon into triangles.
#pragma once

class IFS_IfsEdit;

// Every face of more than 3 corners becomes triangles, listed in its place: a convex
// face a fan from its first corner, any other one the ear clipping of its projection
// onto the plane of its Newell normal, or a fan when that normal is zero, no ear is
// left or the face has more than 4096 corners. Triangles wind as their face did;
// per-corner values follow their corners and per-face values their face. Faces of 3
// corners or fewer stay. Always true. O(corners) for convex faces.
bool IFS_triangulate(IFS_IfsEdit& edit);
