// IFS_Partition: union-find with union by size and path compression, and the set lists.
#include "ifs/topology/IFS_Partition.h"

#include <cassert>

IFS_Partition::IFS_Partition(int n) {
    if (n <= 0)
        return;
    capacity = n;
    parent.resize(n);
    setSize.resize(n);
    reset(n);
}

void IFS_Partition::reset(int n) {
    if (n <= 0 || n > capacity)
        return;
    nElements = nSets = n;
    for (int i = 0; i < n; ++i) {
        parent[i] = i;
        setSize[i] = 1;
    }
}

int IFS_Partition::find(int i) {
    assert(i >= 0 && i < nElements);
    int r = i;
    while (parent[r] != r)
        r = parent[r];
    while (parent[i] != r) { // second walk: point the whole path at the representative
        const int up = parent[i];
        parent[i] = r;
        i = up;
    }
    return r;
}

int IFS_Partition::join(int i, int j) {
    const int ri = find(i);
    const int rj = find(j);
    if (ri == rj)
        return ri;
    --nSets;
    if (setSize[ri] >= setSize[rj]) {
        parent[rj] = ri;
        setSize[ri] += setSize[rj];
        setSize[rj] = 0;
        return ri;
    }
    parent[ri] = rj;
    setSize[rj] += setSize[ri];
    setSize[ri] = 0;
    return rj;
}

void IFS_Partition::normalize() {
    // smallest[r] ends as the smallest member of r's set; elements are visited in
    // increasing order, so the first member met is the smallest.
    std::vector<int> smallest(nElements, -1);
    for (int i = 0; i < nElements; ++i) {
        const int r = find(i);
        if (smallest[r] < 0)
            smallest[r] = i;
    }
    for (int r = 0; r < nElements; ++r) {
        const int s = smallest[r];
        if (setSize[r] > 0 && s < r) {
            parent[r] = s; // members still pointing at r reach s through it
            parent[s] = s;
            setSize[s] = setSize[r];
            setSize[r] = 0;
        }
    }
}

void IFS_Partition::makeSetLists() {
    normalize();
    nListedSets = nSets;
    setLists.assign(static_cast<std::size_t>(nSets) + 1 + nElements, 0);
    int* setStart = setLists.data();
    int* setMember = setStart + nSets + 1;
    // setNumber[r]: the number of representative r; sets are numbered by smallest member,
    // and after normalize every representative is its set's smallest member.
    std::vector<int> setNumber(nElements, -1);
    int k = 0;
    for (int i = 0; i < nElements; ++i)
        if (setSize[i] > 0)
            setNumber[i] = k++;
    assert(k == nSets);
    for (int i = 0; i < nElements; ++i)
        setStart[setNumber[find(i)] + 1] += 1;
    for (int s = 0; s < nSets; ++s)
        setStart[s + 1] += setStart[s];
    std::vector<int> fill(setStart, setStart + nSets); // next free place of every run
    for (int i = 0; i < nElements; ++i)
        setMember[fill[setNumber[find(i)]]++] = i;
}

void IFS_Partition::getSet(int k, int& count, const int*& members) const {
    if (k < 0 || k >= nListedSets) {
        count = 0;
        members = nullptr;
        return;
    }
    const int* setStart = setLists.data();
    count = setStart[k + 1] - setStart[k];
    members = setStart + nListedSets + 1 + setStart[k];
}
