// MeshGenerator: closed test meshes made in code, for the benchmarks, the baseline
// programs and make_torus. Both shapes are consistently oriented closed manifolds, so
// every edge is regular and every vertex has one fan.
#pragma once

#include <vector>

struct GeneratedMesh {
    std::vector<float> coord;    // three floats per vertex
    std::vector<int> coordIndex; // triangles, each closed by -1
    int getNumberOfVertices() const { return static_cast<int>(coord.size() / 3); }
    int getNumberOfFaces() const { return static_cast<int>(coordIndex.size() / 4); }
};

// A rippled torus of about `triangles` triangles: a grid of U x V vertices (U >= V >= 3,
// U * V = triangles / 2 when that factors so, else the nearest grid above it), two
// triangles per grid cell. All coordinates lie within (-14, 14), so "%8.4f" keeps them
// in 8 characters.
GeneratedMesh makeTorus(int triangles);

// A double cone over a ring of `triangles` / 2 vertices (at least 3): vertices 0 and 1
// are the apexes, each used by half of the faces, so their degree is the ring size.
GeneratedMesh makeBipyramid(int triangles);
