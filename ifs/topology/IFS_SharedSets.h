// IFS_SharedSets: disjoint sets over a parent array that several threads may join in at
// once. The smaller root always wins, so every root is the smallest member of its set and
// every parent is smaller than its child: the sets, and so their roots, do not depend on
// the order of the joins nor on how many threads made them. Finding uses path halving;
// every parent a thread writes is an ancestor in the same set, so concurrent halving
// never changes a set.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace IFS_SharedSets {

inline int load(int* parent, int i) {
    return std::atomic_ref<int>(parent[i]).load(std::memory_order_relaxed);
}

// The root of i's set. Safe while other threads join.
inline int find(int* parent, int i) {
    for (;;) {
        const int p = load(parent, i);
        if (p == i)
            return i;
        const int g = load(parent, p);
        if (g != p) { // halve: i skips to its grandparent, still in its set
            int expected = p;
            std::atomic_ref<int>(parent[i]).compare_exchange_weak(expected, g,
                                                                  std::memory_order_relaxed);
        }
        i = g;
    }
}

// Joins the sets of a and b. Returns true when they were two sets. Safe on threads.
inline bool join(int* parent, int a, int b) {
    for (;;) {
        a = find(parent, a);
        b = find(parent, b);
        if (a == b)
            return false;
        if (b < a) {
            const int t = a;
            a = b;
            b = t;
        }
        int expected = b; // b must still be a root for the link to hold
        if (std::atomic_ref<int>(parent[b]).compare_exchange_strong(expected, a,
                                                                    std::memory_order_relaxed))
            return true;
    }
}

// Calls work(begin, end) over pieces of [0, n) on `threads` threads (one piece per thread
// below a few thousand items).
template <typename Work> void forRanges(std::size_t n, int threads, Work&& work) {
    if (threads <= 1 || n < 2) {
        work(std::size_t{0}, n);
        return;
    }
    const std::size_t pieces = std::min<std::size_t>(n, static_cast<std::size_t>(threads) * 8);
    IFS_Threads::run(pieces, threads,
                     [&](std::size_t k) { work(n * k / pieces, n * (k + 1) / pieces); });
}

} // namespace IFS_SharedSets
