// IFS_Heap: an indexed binary heap over item handles, ordered by two comparison callbacks.
// It sorts labels into classes, value vectors for merging and faces into canonical order.
#pragma once

#include <vector>

class IFS_Heap {
public:
    // A handle is the address of an item's first value; the heap never owns or reads it,
    // only hands it to the callbacks.
    using Item = const void*;
    // True when a may be taken before b (both less-or-equal callbacks of the library are
    // true for equal items).
    using InOrder = bool (*)(Item a, Item b);
    // True when a and b are equal.
    using Same = bool (*)(Item a, Item b);

    // `capacity` slots are allocated at once (none when it is 0 or less); slot s starts
    // with id s, so while every insertion precedes every removal the ids are the
    // insertion numbers 0, 1, 2, ...
    IFS_Heap(InOrder inOrder, Same same, int capacity);
    IFS_Heap(const IFS_Heap&) = delete;
    IFS_Heap& operator=(const IFS_Heap&) = delete;

    // Adds an item and returns its id. Grows by one slot when all slots are in use.
    // O(log count).
    int insert(Item item);
    // Removes the first item in order into `item` and returns its id; -1 with `item`
    // untouched when the heap is empty. O(log count).
    int takeTop(Item& item);

    int getCount() const { return count; }

private:
    // Slot i may sit above slot j: in order, or equal with the smaller id.
    bool before(int i, int j) const;
    void swapSlots(int a, int b);
    void siftUp();
    void siftDown(int a);

    InOrder inOrder;
    Same same;
    int count = 0;             // items in the heap occupy slots 0 .. count-1
    std::vector<Item> items;   // the item in each slot; slots from count on were taken out
    std::vector<int> position; // by id: the slot holding it
    std::vector<int> id;       // by slot: the id of its item; position[id[s]] == s
};
