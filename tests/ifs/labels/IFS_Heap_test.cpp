// Tests of the indexed heap: order of distinct items, order of equal items, empty heap.
#include "ifs/labels/IFS_Heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Orders and compares heap items by the int each one points at, so the tests can feed addresses of
// plain ints to a heap that works through callbacks. A test inserts pointers, then takes the top
// until the returned id turns negative. The choice between less-or-equal and strict less decides
// the order in which equal values leave.
bool intLessOrEqual(IFS_Heap::Item a, IFS_Heap::Item b) {
    return *static_cast<const int*>(a) <= *static_cast<const int*>(b);
}
bool intLess(IFS_Heap::Item a, IFS_Heap::Item b) {
    return *static_cast<const int*>(a) < *static_cast<const int*>(b);
}
bool intEqual(IFS_Heap::Item a, IFS_Heap::Item b) {
    return *static_cast<const int*>(a) == *static_cast<const int*>(b);
}

// Ids in the order the heap yields them.
std::vector<int> drain(IFS_Heap& heap) {
    std::vector<int> ids;
    IFS_Heap::Item item = nullptr;
    // A negative id marks the empty heap, so the loop empties the heap completely. The item
    // pointer is overwritten on each turn and ignored here.
    for (int id = heap.takeTop(item); id >= 0; id = heap.takeTop(item))
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(Heap, YieldsIdsInOrder) {
    struct Case {
        const char* name;
        IFS_Heap::InOrder inOrder;
        int capacity;
        std::vector<int> values;
        std::vector<int> ids;
    };
    const Case kCases[] = {
        {"distinct values sort", intLessOrEqual, 5, {7, 3, 9, 1, 4}, {3, 1, 4, 0, 2}},
        {"equal values under less-or-equal leave out of insertion order",
         intLessOrEqual,
         4,
         {5, 5, 5, 5},
         {0, 2, 1, 3}},
        {"equal values under strict order leave in insertion order",
         intLess,
         4,
         {5, 5, 5, 5},
         {0, 1, 2, 3}},
        {"slots grow past the capacity", intLessOrEqual, 0, {2, 0, 1}, {1, 2, 0}},
        {"labels 7 3 7 1 3", intLessOrEqual, 5, {7, 3, 7, 1, 3}, {3, 1, 4, 0, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IFS_Heap heap(c.inOrder, intEqual, c.capacity);
        // Ids count up from 0 in insertion order, so an expected id is also an index into values:
        // in the first case id 3 comes first because values[3] is 1.
        for (int i = 0; i < static_cast<int>(c.values.size()); ++i)
            EXPECT_EQ(heap.insert(&c.values[i]), i);
        EXPECT_EQ(drain(heap), c.ids);
    }
}

TEST(Heap, TakeTopOnEmptyHeapLeavesItem) {
    IFS_Heap heap(intLessOrEqual, intEqual, 3);
    const int value = 4;
    // A non-null start value lets the test notice a heap that clears the pointer.
    IFS_Heap::Item item = &value;
    EXPECT_EQ(heap.takeTop(item), -1);
    EXPECT_EQ(item, &value);
}

TEST(Heap, ReusesSlotsAfterRemoval) {
    IFS_Heap heap(intLessOrEqual, intEqual, 2);
    const int values[] = {8, 2, 5};
    heap.insert(&values[0]);
    heap.insert(&values[1]);
    IFS_Heap::Item item = nullptr;
    EXPECT_EQ(heap.takeTop(item), 1);
    EXPECT_EQ(item, &values[1]);
    heap.insert(&values[2]); // takes the freed slot and the id still stored there
    std::vector<int> out;
    // Reads the value through the item, since an id may have been reused: 5 leaves before 8.
    while (heap.takeTop(item) >= 0)
        out.push_back(*static_cast<const int*>(item));
    EXPECT_EQ(out, (std::vector<int>{5, 8}));
}
