// Counting the triangles around each vertex, the common first step of the removals of
// internal vertices of order 3 and 4.
#pragma once

#include <vector>

class IFS_Mesh;

// True when triangle t names one vertex twice.
inline bool hasRepeatedVertex(const int* t) {
    return t[0] == t[1] || t[1] == t[2] || t[2] == t[0];
}

// For every vertex of `mesh`, the number of triangles using it; 0 for a vertex that also
// lies on a face of another size, on a triangle that repeats a vertex, or on an edge that
// is not regular, since such a vertex can never be removed. O(corners + edges).
std::vector<int> countInteriorTriangles(const IFS_Mesh& mesh);

// The `order` triangles around every vertex v with slot[v] >= 0 (slots numbered 0 ..
// nSlots - 1), in increasing face order: star[order * slot[v] + i]. Every such vertex
// lies on exactly `order` triangles, as countInteriorTriangles found. O(corners).
std::vector<int> collectStars(const IFS_Mesh& mesh, const std::vector<int>& slot, int nSlots,
                              int order);
