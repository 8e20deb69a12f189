// IFS_Partition: disjoint sets over the integers 0 .. n-1 (union by size, path
// compression), with an optional listing of every set's members in canonical order.
#pragma once

#include <vector>

class IFS_Partition {
public:
    // n <= 0 gives an empty partition that can never hold elements.
    explicit IFS_Partition(int n);
    IFS_Partition(const IFS_Partition&) = delete;
    IFS_Partition& operator=(const IFS_Partition&) = delete;

    // Every element of 0 .. n-1 alone again; ignored when n <= 0 or n exceeds the
    // capacity. Set lists already made are left stale.
    void reset(int n);
    // Representative of i's set; i must be an element. Iterative, compresses the path.
    int find(int i);
    // Merges the sets of i and j and returns the merged set's representative. The larger
    // set's representative stays; on equal sizes the one of i.
    int join(int i, int j);

    int getCapacity() const { return capacity; }
    int getNumberOfElements() const { return nElements; }
    int getNumberOfSets() const { return nSets; }
    // Positive exactly at representatives (the set's size there), 0 elsewhere.
    int getSetSize(int i) const { return setSize[i]; }

    // Makes each set's smallest element its representative. O(n).
    void normalize();
    // Normalizes, numbers the sets by increasing smallest member and lists every set's
    // members in increasing order. O(n).
    void makeSetLists();
    // Members of set k after makeSetLists, valid until the partition changes; count 0
    // and a null address for k outside 0 .. sets-1 or before any set lists exist.
    void getSet(int k, int& count, const int*& members) const;

private:
    int capacity = 0;          // elements the arrays were made for, fixed at construction
    int nElements = 0;         // current element count, set by reset
    int nSets = 0;             // current number of sets
    int nListedSets = -1;      // sets when makeSetLists last ran; -1 before it ran
    std::vector<int> parent;   // a representative is its own parent
    std::vector<int> setSize;  // set size at representatives, 0 elsewhere
    std::vector<int> setLists; // setStart (nListedSets + 1 offsets), then setMember
};
