// IFS_Heap: insertion, removal and the sift operations of the indexed heap.
#include "ifs/labels/IFS_Heap.h"

#include <utility>

// Keeps a binary heap in flat arrays, where slot a has its children at 2a+1 and 2a+2. insert fills
// the first free slot and sifts up; takeTop swaps the top with the last item and sifts the
// replacement down. Items and ids move together, and position is kept as the inverse of id. A
// removed item leaves its id in the freed slot, so a later insertion there takes that id over.
IFS_Heap::IFS_Heap(InOrder inOrder, Same same, int capacity) : inOrder(inOrder), same(same) {
    if (capacity <= 0)
        return;
    items.assign(capacity, nullptr);
    position.resize(capacity);
    id.resize(capacity);
    for (int s = 0; s < capacity; ++s)
        position[s] = id[s] = s;
}

bool IFS_Heap::before(int i, int j) const {
    if (inOrder(items[i], items[j]))
        return true;
    // The id settles ties only when inOrder is false for equal items, as it is in IFS_FaceOrder.
    return same(items[i], items[j]) && id[i] < id[j];
}

void IFS_Heap::swapSlots(int a, int b) {
    const int nSlots = static_cast<int>(position.size());
    if (a == b || a >= nSlots || b >= nSlots)
        return;
    std::swap(items[a], items[b]);
    std::swap(id[a], id[b]);
    // The ids are already exchanged here, so each slot is recorded under the id it now holds.
    position[id[a]] = a;
    position[id[b]] = b;
}

void IFS_Heap::siftUp() {
    int b = count - 1;
    while (b > 0) {
        const int a = (b - 1) / 2;
        if (before(a, b))
            return;
        swapSlots(a, b);
        b = a;
    }
}

void IFS_Heap::siftDown(int a) {
    if (a < 0 || a >= count - 1)
        return;
    for (;;) {
        const int l = 2 * a + 1;
        if (l >= count)
            return;
        int d = before(l, a) ? l : a;
        const int r = 2 * a + 2;
        if (r < count && before(r, d))
            d = r;
        if (d == a)
            return;
        swapSlots(a, d);
        a = d;
    }
}

int IFS_Heap::insert(Item item) {
    const int s = count++;
    if (s < static_cast<int>(position.size())) {
        items[s] = item; // the slot keeps the id it already has
    } else {
        items.push_back(item);
        position.push_back(s);
        id.push_back(s);
    }
    // The id is read before sifting, which may move it to another slot.
    const int result = id[s];
    siftUp();
    return result;
}

int IFS_Heap::takeTop(Item& item) {
    if (count <= 0)
        return -1;
    // Shrinking first keeps the removed item, parked in slot count, out of the sift.
    --count;
    swapSlots(0, count);
    siftDown(0);
    item = items[count];
    return id[count];
}
