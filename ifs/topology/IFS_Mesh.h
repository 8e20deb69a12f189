// IFS_Mesh: the topology of one index array (normally a record's coordIndex): its face
// table, the edges with the faces around each, edge and vertex classes, the oriented
// manifold test, corner fans and connected components, plus face geometry and labels.
// Everything is computed when the mesh is built; the queries are cheap afterwards.
#pragma once

#include "ifs/topology/IFS_Faces.h"
#include "ifs/topology/IFS_MeshGraph.h"
#include "ifs/topology/IFS_Partition.h"

#include <cstdio>
#include <memory>
#include <vector>

class IFS_Mesh : public IFS_Faces {
public:
    // How partitionCorners decides which edges join the corners of their faces.
    enum CornerMode {
        ORIENTED = 0,   // regular edges whose two faces run them in opposite directions
        UNORIENTED = 1, // regular edges
        MASKED = 2      // edges whose flag is 0, whatever their number of faces
    };

    // Builds the face table over `index` (closing an unterminated last face with -1) with
    // `minVertices` as least vertex count, then the graph, classes and components.
    IFS_Mesh(std::vector<int>& index, int minVertices = 0);
    ~IFS_Mesh();
    IFS_Mesh(const IFS_Mesh&) = delete;
    IFS_Mesh& operator=(const IFS_Mesh&) = delete;

    // clear, then the face table over `array` (copied into the bound array when it is
    // another one) with minimum 0, then graph and components when it is not empty. The
    // vertex count becomes the largest index plus one.
    void build(const std::vector<int>& array, int minVertices = 0);
    void rebuild(); // build over the bound array itself, after editing it
    // From now on every build keeps a copy of the index array as it saw it, so that
    // describesIndex can tell whether the array has been changed since (an O(array)
    // copy per build). The first copy is of the array as it is now: call it right after
    // a build.
    void keepBuiltIndex();
    // True when a copy is kept and the bound array holds exactly what the last build saw:
    // the face table, graph and components then describe it. O(array).
    bool describesIndex() const;
    // No faces, no graph, no components. The seven class counts keep their values until
    // the next classification.
    void clear();
    // clear, with the memory of the face table, graph and components handed back; the
    // kept copy of the index array stays, and describesIndex still compares with it.
    void release();

    // nV of the face table; after a clear over a non-empty array, computed from it.
    int getNumberOfVertices() const;
    // Both may build the graph (and its classification) first when it is missing.
    int getNumberOfEdges();
    bool isOrientedManifold();

    int getNumberOfIsolatedEdges() const { return nIsolatedEdges; }
    int getNumberOfBoundaryEdges() const { return nBoundaryEdges; }
    int getNumberOfRegularEdges() const { return nRegularEdges; }
    int getNumberOfSingularEdges() const { return nSingularEdges; }
    int getNumberOfIsolatedVertices() const { return nIsolatedVertices; }
    int getNumberOfRegularVertices() const { return nRegularVertices; }
    int getNumberOfSingularVertices() const { return nSingularVertices; }

    // The graph, or null when there is none (a mesh without vertices).
    const IFS_MeshGraph* getGraph() const { return graph.get(); }

    // Edge queries. Without a graph, or for an edge number outside the edges, they answer
    // null, -1, 0 or false. Edge records are valid until the next build.
    const IFS_Edge* getEdge(int a, int b) const;
    // Edges whose smaller vertex is v, by increasing larger vertex.
    const IFS_Edge* getFirstEdge(int v) const;
    const IFS_Edge* getNextEdge(const IFS_Edge* e) const;
    const IFS_Edge* getIncidentEdge(int v) const;
    int getNumberOfEdgeFaces(int n) const;
    int getNumberOfEdgeFaces(const IFS_Edge* e) const;
    int getEdgeFace(int n, int i) const; // -1 for i outside the edge's faces
    int getEdgeFace(const IFS_Edge* e, int i) const;
    int getOppositeFace(int n, int f) const;
    int getOppositeFace(const IFS_Edge* e, int f) const;
    int getFirstEdgeFace(int n) const;
    bool isIsolatedEdge(int n) const;
    bool isIsolatedEdge(const IFS_Edge* e) const;
    bool isBoundaryEdge(int n) const;
    bool isBoundaryEdge(const IFS_Edge* e) const;
    bool isRegularEdge(int n) const;
    bool isRegularEdge(const IFS_Edge* e) const;
    bool isSingularEdge(int n) const;
    bool isSingularEdge(const IFS_Edge* e) const;
    bool isManifoldEdge(int n) const;
    bool isManifoldEdge(const IFS_Edge* e) const;
    // Positions of e's vertex0 (p0) and vertex1 (p1) in face f at the first side of f
    // joining them; both -1 and false when e is null, f is not a face or no side matches.
    bool findEdgeInFace(const IFS_Edge* e, int f, int& p0, int& p1) const;
    // For an edge a-b with 1 or 2 faces, the first face in which b directly follows a;
    // otherwise -1.
    int getDirectedEdgeFace(int a, int b) const;

    // flags becomes one 0 per vertex; both ends of every boundary edge are set.
    void markBoundaryVertices(std::vector<unsigned char>& flags) const;
    // flags becomes one 0 per vertex; vertices with exactly one oriented fan are set.
    void markRegularVertices(std::vector<unsigned char>& flags) const;
    // flags (by edge number) is extended with zeros to the edge count when shorter;
    // every edge of the class is then set, other flags stay.
    void markIsolatedEdges(std::vector<unsigned char>& flags) const;
    void markBoundaryEdges(std::vector<unsigned char>& flags) const;
    void markRegularEdges(std::vector<unsigned char>& flags) const;
    void markSingularEdges(std::vector<unsigned char>& flags) const;

    // A new partition of the corner numbers whose sets are the corner fans of `mode`.
    // MASKED needs edgeFlags (extended with zeros to the edge count); without them, or
    // for an unknown mode, every corner stays alone. O(corners + edges * faces per edge).
    std::unique_ptr<IFS_Partition>
    partitionCorners(int mode, std::vector<unsigned char>* edgeFlags = nullptr) const;
    void classifyEdges();    // the four edge counts from the graph
    void classifyVertices(); // the three vertex counts from the oriented corner fans
    // Makes the graph and classifies when the mesh has vertices and no graph yet.
    void buildGraph();
    // Finds the connected components unless they are already built.
    void buildComponents();

    // Components: those with faces first, in order of their first face, then every vertex
    // no face uses, one component each. May build the components first.
    int getNumberOfConnectedComponents();
    int getNumberOfComponentVertices(int k) const;  // 0 for k outside the components
    int getComponentVertex(int k, int i) const;     // -1 for i outside the run
    int getNumberOfComponentFaces(int k) const;     // 0 for k outside the components
    int getComponentFace(int k, int i) const;       // -1 for i outside the run
    int getNumberOfComponentTriangles(int k) const; // sum of face size - 2
    int getNumberOfComponentEdges(int k);           // uses and idles the edge cursor
    // Component cursor.
    bool setCurrentComponent(int k);
    int getCurrentComponent() const { return currentComponent; }
    void firstComponent() { currentComponent = 0; }
    void nextComponent();
    bool isComponentsEnd() const { return currentComponent == nComponents; }
    int getNumberOfCurrentComponentVertices() const;
    int getCurrentComponentVertex(int i) const;
    // Edge cursor over the edges of component k, each met once under its smaller vertex;
    // null after the last one, and the next call starts again from the first.
    const IFS_Edge* getFirstComponentEdge(int k);
    const IFS_Edge* getNextComponentEdge(int k);

    // Geometry from a coordinate array of 3 floats per vertex. Each returns false,
    // appending nothing, when coord holds fewer than 3 floats per vertex (or a face names
    // a vertex outside the mesh). Centroids and unit normals append 3 floats per face;
    // faces with fewer than 3 corners get a zero normal. O(corners).
    bool getFaceCentroids(const std::vector<float>& coord, std::vector<float>& out) const;
    bool getFaceNormals(const std::vector<float>& coord, std::vector<float>& out) const;
    // Appends 3 floats per vertex: the normalised sum of the area-weighted normals of the
    // faces around the vertex (zero for a vertex without such faces).
    bool getVertexNormals(const std::vector<float>& coord, std::vector<float>& out) const;
    // Clears faceLabels and gives every face d = labels / vertices values: a label among
    // those of its vertices, chosen by counting (see the source). False when the mesh has
    // no vertices or d < 1. O(corners log face).
    bool getFaceLabels(const std::vector<int>& vertexLabels, std::vector<int>& faceLabels) const;

    // Editing support (ifs/edit/)
    // Re-derives the vertices from the corner fans of `mode` (see partitionCorners): every
    // fan becomes a vertex, numbered in order of first appearance in coordIndex, and
    // v_stitch gets, per new vertex, the old vertex it came from. When every used vertex
    // has exactly one fan and no vertex is unused, coordIndex stays and v_stitch is the
    // identity; otherwise coordIndex is rewritten and the mesh rebuilt. Always true.
    bool stitchCorners(int mode, std::vector<unsigned char>* edgeMask, std::vector<int>& v_stitch);
    // Appends the boundary loops to `loops`, each closed by -1 and listed against the
    // winding of the faces along it. With `sides`, appends per loop entry the coordIndex
    // position of the first corner of the face side joining it to the next entry (-1 at
    // the terminators). O(corners + boundary log boundary).
    void boundaryLoops(std::vector<int>& loops, std::vector<int>* sides = nullptr) const;

    // Statistics (ifs/labels/)

    // Writes the topology summary, one line per connected component and, when dump is
    // 1, every face and edge to `out` in a block titled `name` ("IFS_Mesh" when null).
    // May build the graph and components; leaves the component cursor at the end.
    void printStatistics(std::FILE* out, unsigned char dump, const char* name = nullptr);
    // Writes every face in canonical form and canonical order to standard error (see
    // IFS_FaceOrder). flags becomes one 0 per face. Returns 0. O(F log F · face size).
    int printSortedCoordIndex(std::vector<unsigned char>& flags) const;

private:
    bool hasEdgeNumber(int n) const { return graph && n >= 0 && n < graph->getNumberOfEdges(); }
    bool cornersBelow(int limit) const;
    void resetComponents();
    void copyBuiltIndex();
    void joinFacesOnThreads(int* parent, int nV, int nF, int threads) const;

    // The index array as the last build saw it, kept after keepBuiltIndex; builtIndexValid
    // is false from a clear to the next build.
    bool keepsBuiltIndex = false;
    bool builtIndexValid = false;
    std::vector<int> builtIndex;
    // Owned graph; null until buildGraph, and again after clear.
    std::unique_ptr<IFS_MeshGraph> graph;
    // Class counts, written by classifyEdges and classifyVertices only.
    int nIsolatedEdges = 0;
    int nBoundaryEdges = 0;
    int nRegularEdges = 0;
    int nSingularEdges = 0;
    int nIsolatedVertices = 0;
    int nRegularVertices = 0;
    int nSingularVertices = 0;
    // Components, written by buildComponents; nComponents is 0 while they are not built.
    int nComponents = 0;
    int currentComponent = 0;
    std::vector<int> componentVertexStart;
    std::vector<int> componentVertex;
    std::vector<int> componentFaceStart;
    std::vector<int> componentFace;
    // Edge cursor: position in the component's vertex run and the current edge (null when
    // idle). Kept between calls because the cursor functions take only the component.
    int edgeCursorPosition = 0;
    const IFS_Edge* edgeCursorEdge = nullptr;
};
