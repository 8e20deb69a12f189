// IFS_FaceOrder: sorts the faces of a mesh into a canonical order of their canonical
// forms, so that meshes with the same faces list them alike whatever the order,
// rotation and orientation of each face.
#pragma once

#include <vector>

class IFS_Mesh;

class IFS_FaceOrder {
public:
    // Fills `order` (cleared first) with every face number of `mesh` in canonical order:
    // fewer corners first, then by canonical vertices; equal forms keep increasing face
    // order. Only one IFS_FaceOrder may exist at a time (see the class-wide data below).
    // O(faces log faces · face size).
    IFS_FaceOrder(const IFS_Mesh& mesh, std::vector<int>& order);
    virtual ~IFS_FaceOrder(); // empties the class-wide face data
    IFS_FaceOrder(const IFS_FaceOrder&) = delete;
    IFS_FaceOrder& operator=(const IFS_FaceOrder&) = delete;

    // Position of the face's smallest vertex where its canonical form starts; -1 for f
    // outside the faces.
    static int getStart(int f);
    // 1 when the canonical form runs forward through the face, -1 when backward; 1 for
    // f outside the faces.
    static int getDirection(int f);
    // The i-th canonical vertex of face f (0 <= i < face size, unchecked).
    static int getCanonicalVertex(int f, int i);

private:
    static bool inOrder(const void* a, const void* b);
    static bool same(const void* a, const void* b);
    static int faceOf(const void* item);

    // The face data the heap's comparisons read. They receive only two item handles, so
    // the mesh and the per-face canonical starts and directions live here: the
    // constructor sets them before filling its heap and the destructor empties them.
    // A face's handle is the address of its entry of `start`. Per thread: one order at a
    // time on each thread, and threads sorting different meshes do not meet.
    static thread_local const IFS_Mesh* mesh;
    static thread_local std::vector<int> start;
    static thread_local std::vector<signed char> direction;
};
