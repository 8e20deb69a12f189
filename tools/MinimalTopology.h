// MinimalTopology: the smallest build of what the mesh topology holds, from a face list
// in memory, used as the yardstick for the library's own build. It numbers the edges by
// (smaller vertex, larger vertex), lists the faces of every edge, classifies edges and
// vertices (oriented corner fans) and groups vertices and faces into components.
#pragma once

#include <vector>

struct MinimalTopology {
    int nVertices = 0;
    int nFaces = 0;
    int nEdges = 0;
    std::vector<int> faceStart;       // one entry per face, then the array length
    std::vector<int> vertexEdgeStart; // edges whose smaller vertex is v: [v], [v + 1])
    std::vector<int> edgeVertex1;     // larger vertex of each edge
    std::vector<int> edgeFaceStart;   // nEdges + 1 offsets into edgeFace
    std::vector<int> edgeFace;        // faces of each edge, increasing
    int edgeClass[4] = {0, 0, 0, 0};  // isolated, boundary, regular, singular
    int vertexClass[3] = {0, 0, 0};   // isolated, regular, singular
    int nComponents = 0;
    std::vector<int> componentVertexStart, componentVertex;
    std::vector<int> componentFaceStart, componentFace;
};

// Builds everything from `coordIndex` (faces closed by negative entries; a missing last
// terminator is treated as present) over at least `minVertices` vertices, which the
// largest index raises when needed. O(n log d) for n corners and largest degree d.
void buildMinimalTopology(const std::vector<int>& coordIndex, int minVertices,
                          MinimalTopology& topology);
