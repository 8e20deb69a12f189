// IFS_Faces: the face-start table over one coordIndex-style index array. It answers
// in constant time where face f begins and how many corners it has.
#pragma once

#include <vector>

class IFS_Faces {
public:
    // Binds the table to `index` and builds it. The array is not owned and must
    // outlive the table; `minVertices` is the least vertex count the table reports.
    explicit IFS_Faces(std::vector<int>& index, int minVertices = 0);
    IFS_Faces(const IFS_Faces&) = delete;
    IFS_Faces& operator=(const IFS_Faces&) = delete;

    // Rebuilds the table over `array`, copying it into the bound array first when it is
    // another object. An unterminated last face is closed with -1. The current vertex
    // count is the minimum for the new one (0 after `clear`). O(array).
    void setIndex(const std::vector<int>& array);
    // The same with `minVertices` as the least vertex count in place of the current one.
    void setIndex(const std::vector<int>& array, int minVertices);
    void clear(); // no faces, no vertices; the bound array is left alone
    void release(); // clear, and the table's memory handed back

    // Largest index plus one, at least the minimum; 0 for an empty array. A largest index
    // of INT_MAX saturates the count at INT_MAX instead of wrapping.
    int getNumberOfVertices() const { return nV; }
    int getNumberOfFaces() const { return static_cast<int>(faceStart.size()) - 1; }
    // Corners of face f, its terminator excluded. f is not checked by any face query.
    int getFaceSize(int f) const { return faceStart[f + 1] - faceStart[f] - 1; }
    // Position in the index array of the first corner of face f.
    int getFaceStart(int f) const { return faceStart[f]; }
    // The face's corners follow contiguously from the returned address.
    const int* getFace(int f) const { return index.data() + faceStart[f]; }
    int* getFace(int f) { return index.data() + faceStart[f]; }
    int getFaceVertex(int f, int j) const { return index[faceStart[f] + j]; }
    // Stores v at corner j of face f and returns the address written.
    int* setFaceVertex(int f, int j, int v);
    // Global corner number: corners are numbered in array order, terminators skipped.
    int getCorner(int f, int j) const { return faceStart[f] + j - f; }
    int getNumberOfCorners() const { return faceStart.back() - getNumberOfFaces(); }
    const std::vector<int>& getIndex() const { return index; }
    std::vector<int>& getIndex() { return index; }

    // First position of v in face f, or -1. O(face).
    int getVertexPosition(int f, int v) const;
    // Cyclic neighbours of v's first position in face f; -1 when v is not in the face.
    int getPreviousPosition(int f, int v) const;
    int getNextPosition(int f, int v) const;
    int getPreviousVertex(int f, int v) const;
    int getNextVertex(int f, int v) const;
    // The vertex following the side a-b of face f in whichever direction the face runs
    // it (the opposite vertex of a triangle); -1 when f < 0, a or b is missing, or they
    // are not adjacent.
    int getVertexAfterEdge(int f, int a, int b) const;

    // True when face f names one vertex at two of its corners; `scratch` is room for a
    // large face's sorted copy. O(face) for small faces, O(face log face) for others.
    bool repeatsVertex(int f, std::vector<int>& scratch) const;

    bool isTriangleMesh() const;      // true for zero faces; O(faces)
    int getNumberOfTriangles() const; // fan triangles of faces with 3 or more corners

    // Clears `out` and fills it with the face's vertices, dropping a vertex equal to the
    // one before it (cyclically); empties it when fewer than 3 remain. True when out
    // holds more than 2 vertices. O(face).
    bool getFaceLoop(int f, std::vector<int>& out) const;
    // The same on map[vertex] for every vertex; map must cover the face's vertices.
    bool getFaceLoop(int f, std::vector<int>& out, const std::vector<int>& map) const;

    // True as soon as a face holds one vertex at two positions. O(corners log face).
    bool hasRepeatedVertices() const;
    // Sets the flag of every face below both the flag count and the face count whose flag
    // is 0 and which holds a vertex twice; returns how many flags this call set.
    int markFacesWithRepeatedVertices(std::vector<unsigned char>& flags) const;

private:
    int nV = 0;                    // set by setIndex from the array and the minimum
    std::vector<int> faceStart{0}; // one entry per face, then the array length
    std::vector<int>& index;       // the described array; it belongs to the caller
};
