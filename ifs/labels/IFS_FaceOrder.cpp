// IFS_FaceOrder: canonical forms of faces and their sort through the heap.
#include "ifs/labels/IFS_FaceOrder.h"

#include "ifs/labels/IFS_Heap.h"
#include "ifs/topology/IFS_Mesh.h"

#include <cassert>

// Two faces with the same cycle of distinct vertices, started anywhere and run either way, yield
// the same sequence here, so they compare vertex by vertex. The constructor finds a start and a
// direction for each non-empty face, then sends the address of every start entry through an
// IFS_Heap to get the order. The callbacks turn an address back into a face number and read the
// mesh through these statics, so object and mesh must outlive the canonical vertex lookups on that
// thread.
thread_local const IFS_Mesh* IFS_FaceOrder::mesh = nullptr;
thread_local std::vector<int> IFS_FaceOrder::start;
thread_local std::vector<signed char> IFS_FaceOrder::direction;

IFS_FaceOrder::IFS_FaceOrder(const IFS_Mesh& m, std::vector<int>& order) {
    assert(mesh == nullptr && "only one IFS_FaceOrder may exist at a time");
    mesh = &m;
    const int nF = m.getNumberOfFaces();
    start.assign(nF, 0);
    direction.assign(nF, 1);
    for (int f = 0; f < nF; ++f) {
        const int n = m.getFaceSize(f);
        if (n == 0)
            continue; // an empty face has an empty canonical form
        const int* face = m.getFace(f);
        int s = 0;
        for (int j = 1; j < n; ++j) {
            if (face[j] < face[s])
                s = j;
        }
        start[f] = s;
        // The form runs towards the smaller neighbour of the smallest vertex. Face 5 2 7 3 has s =
        // 1 with 7 after and 5 before it, so the direction is -1 and the form reads 2 5 3 7.
        direction[f] = face[(s + 1) % n] < face[(s + n - 1) % n] ? 1 : -1;
    }
    order.clear();
    order.reserve(nF);
    IFS_Heap heap(inOrder, same, nF);
    // The handles point into start, so it must not be resized until the heap is drained. Inserting
    // every face before the first removal makes heap ids equal face numbers, which settles ties in
    // face order.
    for (int f = 0; f < nF; ++f)
        heap.insert(&start[f]);
    IFS_Heap::Item item = nullptr;
    while (heap.takeTop(item) >= 0)
        order.push_back(faceOf(item));
}

IFS_FaceOrder::~IFS_FaceOrder() {
    mesh = nullptr;
    start.clear();
    direction.clear();
}

int IFS_FaceOrder::getStart(int f) {
    return f >= 0 && f < static_cast<int>(start.size()) ? start[f] : -1;
}

int IFS_FaceOrder::getDirection(int f) {
    return f >= 0 && f < static_cast<int>(direction.size()) ? direction[f] : 1;
}

int IFS_FaceOrder::getCanonicalVertex(int f, int i) {
    const int n = mesh->getFaceSize(f);
    // Adding n before subtracting i keeps the left operand of % from going negative for i below n.
    const int p = direction[f] > 0 ? (start[f] + i) % n : (start[f] + n - i) % n;
    return mesh->getFaceVertex(f, p);
}

int IFS_FaceOrder::faceOf(const void* item) {
    return static_cast<int>(static_cast<const int*>(item) - start.data());
}

bool IFS_FaceOrder::inOrder(const void* a, const void* b) {
    const int fa = faceOf(a), fb = faceOf(b);
    const int na = mesh->getFaceSize(fa), nb = mesh->getFaceSize(fb);
    if (na != nb)
        return na < nb;
    for (int i = 0; i < na; ++i) {
        const int va = getCanonicalVertex(fa, i), vb = getCanonicalVertex(fb, i);
        if (va != vb)
            return va < vb;
    }
    return false; // equal forms are not in order; the heap then keeps face order
}

bool IFS_FaceOrder::same(const void* a, const void* b) {
    const int fa = faceOf(a), fb = faceOf(b);
    const int n = mesh->getFaceSize(fa);
    if (n != mesh->getFaceSize(fb))
        return false;
    for (int i = 0; i < n; ++i) {
        if (getCanonicalVertex(fa, i) != getCanonicalVertex(fb, i))
            return false;
    }
    return true;
}
