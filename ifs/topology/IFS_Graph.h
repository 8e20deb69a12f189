// IFS_Graph: a graph on vertices 0 .. n-1 with one IFS_Edge record per edge in a flat
// array and, per vertex, a singly linked list of the edges starting there, sorted by
// their other end. Unoriented graphs store every edge under its smaller vertex.
#pragma once

#include "ifs/topology/IFS_Edge.h"

#include <vector>

class IFS_Graph {
public:
    // The unoriented graph of the face sides of `index` (faces closed by negative
    // entries), numbered and frozen. An unterminated last face of the caller's array is
    // closed with -1. The vertex count is the largest entry plus one, at least
    // `minVertices`; an empty array gives a graph without vertices. O(corners + vertices).
    IFS_Graph(std::vector<int>& index, int minVertices, int debug);
    // n vertices (none when n <= 0), no edges, not frozen.
    IFS_Graph(int n, bool oriented, int debug);
    IFS_Graph(const IFS_Graph&) = delete;
    IFS_Graph& operator=(const IFS_Graph&) = delete;

    int getNumberOfVertices() const { return static_cast<int>(firstEdge.size()); }
    // Records in the edge array, deleted ones included.
    int getNumberOfEdges() const { return static_cast<int>(edge.size() / 4); }
    bool isOriented() const { return oriented; }
    bool isFrozen() const { return frozen; }

    // Handle of the edge a-b (either order unless oriented), or -1; -1 also when a or b
    // is outside the vertices or a == b. O(degree of the smaller vertex).
    int findEdge(int a, int b) const;
    // Record of findEdge, or null. Record addresses stay valid until a record is added.
    const IFS_Edge* getEdge(int a, int b) const;
    IFS_Edge* getEdge(int a, int b);
    // Record at handle h (0, 4, 8, ...), or null for -1. h is not otherwise checked.
    const IFS_Edge* getEdgeAt(int h) const { return h < 0 ? nullptr : record(h); }
    IFS_Edge* getEdgeAt(int h) { return h < 0 ? nullptr : record(h); }
    // Head of v's list, the record after e in its list, and the first edge ever added that
    // touches v; null when there is none. v and e are not checked.
    const IFS_Edge* getFirstEdge(int v) const { return getEdgeAt(firstEdge[v]); }
    IFS_Edge* getFirstEdge(int v) { return getEdgeAt(firstEdge[v]); }
    const IFS_Edge* getNextEdge(const IFS_Edge* e) const { return getEdgeAt(e->getNext()); }
    IFS_Edge* getNextEdge(const IFS_Edge* e) { return getEdgeAt(e->getNext()); }
    const IFS_Edge* getIncidentEdge(int v) const { return getEdgeAt(incidentEdge[v]); }
    IFS_Edge* getIncidentEdge(int v) { return getEdgeAt(incidentEdge[v]); }

    // Adds the edge a-b carrying `data` unless the graph is frozen, the edge exists,
    // a or b is negative, or a == b. Grows the vertices to cover both ends. Reuses the
    // most recently deleted record first. O(degree).
    void addEdge(int a, int b, int data);
    // Unlinks the edge a-b and keeps its record for reuse; numbers stay as they were.
    void deleteEdge(int a, int b);
    // Numbers the edges 0, 1, ... vertex by vertex along each list and freezes the graph;
    // does nothing when already frozen.
    void numberEdges();

    // out becomes one entry per vertex: the edges with that vertex at either end.
    void getVertexDegrees(std::vector<int>& out) const;
    // Appends 3 zero floats per record to out and writes the midpoint of every listed
    // edge as point (vertices + edge number) of out. False, appending nothing, when coord
    // or out holds fewer than 3 floats per vertex.
    bool getEdgeMidpoints(const std::vector<float>& coord, std::vector<float>& out) const;

    // Adds every side (corner p, corner p+1 cyclically) of every face of `index` with the
    // result of adding them one by one through addEdge(a, b, -1): the same records,
    // handles, lists and incident edges. Sides touching a vertex outside the graph and
    // entries after the last terminator add nothing. On an unoriented graph without
    // records the sides are sorted in bulk, O(sides + vertices); otherwise they go
    // through addEdge. With `numbered` the graph is then numbered and frozen.
    void addFaceSides(const std::vector<int>& index, bool numbered);

    // Label factorisation and smoothing (ifs/labels/)

    // Classes of vertices with equal labels (v_label: size / vertices values each)
    // joined by edges whose two ends have equal labels, numbered by their smallest
    // vertex. v_index gets the class of every vertex, v_labelDst the label of every
    // class. Prints to standard error whatever the debug switch. False without vertices
    // or with fewer label values than vertices.
    bool factorizeVertexLabel(const std::vector<int>& v_label, std::vector<int>& v_index,
                              std::vector<int>& v_labelDst) const;
    // Values (in: size / vertices floats per vertex) smoothed into out (which may be in)
    // by `iterations` umbrella steps alternating lambda and mu; an odd count runs one
    // fewer. Optional arrays by edge number (weights, default 1; features, 1 = feature
    // edge) and by vertex (fixed, 1 = never moves) are padded in place when short. A
    // vertex on a feature edge moves along feature edges only. Edges never numbered
    // weigh 1 and are no features. Each step moves a vertex by the factor times its
    // weighted delta, divided by its weight sum when that sum is above 0 (so with
    // negative weights a sum of 0 or below moves it by the undivided delta). False
    // without vertices or values, and when iterations <= 0 (out then holds a copy of
    // in). O(iterations · edges · dim).
    bool smooth(const std::vector<float>& in, std::vector<float>& out, float lambda, float mu,
                int iterations, std::vector<float>* weights, std::vector<unsigned char>* features,
                std::vector<unsigned char>* fixed) const;
    // smooth with edge weight x where the labels (size / vertices values per vertex) of
    // the two ends agree and 1 - x where they differ. False unless 0 < x < 1 and every
    // vertex has a label.
    bool smoothVertexLabel(const std::vector<float>& in, std::vector<float>& out, float lambda,
                           float mu, int iterations, const std::vector<int>& labels, float x,
                           std::vector<unsigned char>* features,
                           std::vector<unsigned char>* fixed) const;
    // out (vertices · dim floats) becomes each vertex's value minus the weighted mean of
    // its neighbours', sums (one per vertex) the weight sums. weights has one entry per
    // edge number. An oriented edge counts for its first end only.
    void laplacian(int dim, const float* values, float* out, const float* weights,
                   float* sums) const;
    // out (which may be in) becomes sum of c[i]·T(i)(in) for i = 0 .. count, T(0) the
    // identity, T(1) half a unit-weight Laplacian step, T(i) = 2·T(1)·T(i-1) - T(i-2).
    // False without vertices or values, when count <= 0 (out then holds a copy of in)
    // or when c holds fewer than count + 1 coefficients. O(count · edges · dim).
    bool polynomialFilter(const std::vector<float>& in, std::vector<float>& out,
                          const std::vector<float>& c, int count) const;
    // out (one float per vertex) becomes the weighted mean length of the edges at each
    // vertex, sums the weight sums. An oriented edge counts for its first end only.
    void averageEdgeLength(int dim, const float* values, float* out, const float* weights,
                           float* sums) const;

protected:
    // A graph without vertices or edges, unoriented, not frozen, for derived builders.
    explicit IFS_Graph(int debug);
    // Closes an unterminated last face of the array with -1 and gives the graph its
    // vertices: the largest entry plus one, at least minVertices. False, leaving the
    // graph without vertices, for an empty array.
    bool prepareVertices(std::vector<int>& index, int minVertices);
    // The bulk path of addFaceSides; returns the number of closed faces. When
    // edgeFaceStart is given (the graph is then numbered), it also gets one offset per
    // edge number plus the total, and edgeFace the faces of every side grouped by edge
    // number, increasing within each edge.
    int addFaceSidesInBulk(const std::vector<int>& index, bool numbered,
                           std::vector<int>* edgeFaceStart, std::vector<int>* edgeFace);

    int debug = 0; // trace switch of this object, fixed by the constructor

private:
    int addFaceSidesOnThreads(const std::vector<int>& index, bool numbered,
                              std::vector<int>* edgeFaceStart, std::vector<int>* edgeFace,
                              int threads);
    void linkLists(int nEdges, int* handle, bool numbered, int threads = 1);

private:
    const IFS_Edge* record(int h) const { return reinterpret_cast<const IFS_Edge*>(&edge[h]); }
    IFS_Edge* record(int h) { return reinterpret_cast<IFS_Edge*>(&edge[h]); }

    bool frozen = false;           // set by numberEdges; addEdge then does nothing
    bool oriented = false;         // fixed at construction
    std::vector<int> edge;         // IFS_Edge records, four integers each
    std::vector<int> firstEdge;    // per vertex: head handle of its list, -1 when empty
    std::vector<int> incidentEdge; // per vertex: first handle ever added touching it, or -1
    std::vector<int> freeEdge;     // handles of deleted records, reused last in first out
};
