// IFS_Edge: one edge record of an IFS_Graph, four integers laid out inside the graph's
// flat edge array. Records are reached through the graph and are never created alone.
#pragma once

class IFS_Edge {
public:
    IFS_Edge() = delete;
    IFS_Edge(const IFS_Edge&) = delete;
    IFS_Edge& operator=(const IFS_Edge&) = delete;

    // vertex1 for any non-zero i, else vertex0. In an unoriented graph vertex0 < vertex1.
    int getVertex(int i) const { return i != 0 ? vertex1 : vertex0; }
    // The edge number once the graph is numbered; before that the data given to addEdge.
    int getNumber() const { return number; }
    void setNumber(int value) { number = value; }
    // Handle of the next record in vertex0's list, -1 at the end.
    int getNext() const { return next; }
    void setNext(int handle) { next = handle; }

private:
    friend class IFS_Graph;
    int vertex0;
    int vertex1;
    int number;
    int next;
};
