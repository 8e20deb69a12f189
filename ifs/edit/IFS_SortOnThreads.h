// IFS_SortOnThreads: std::sort for a strict total order (no two items equivalent), on
// threads for a large array. Pieces are sorted at once, then merged pairwise, round by
// round, the pairs of a round at once. Under a total order the sorted array is unique, so
// the result is that of std::sort whatever the number of threads.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T, typename Less>
void IFS_sortOnThreads(std::vector<T>& items, Less less, int threads) {
    const std::size_t n = items.size();
    if (threads <= 1 || n < 2 * static_cast<std::size_t>(threads)) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const std::size_t pieces = static_cast<std::size_t>(threads);
    std::vector<std::size_t> bound(pieces + 1);
    for (std::size_t k = 0; k <= pieces; ++k)
        bound[k] = n * k / pieces;
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::sort(items.begin() + bound[k], items.begin() + bound[k + 1], less);
    });
    std::vector<T> spare(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &spare;
    for (std::size_t width = 1; width < pieces; width *= 2) {
        const std::size_t pairs = (pieces + 2 * width - 1) / (2 * width);
        IFS_Threads::run(pairs, threads, [&](std::size_t p) {
            const std::size_t first = bound[2 * width * p];
            const std::size_t middle = bound[std::min(pieces, 2 * width * p + width)];
            const std::size_t last = bound[std::min(pieces, 2 * width * (p + 1))];
            std::merge(from->begin() + first, from->begin() + middle, from->begin() + middle,
                       from->begin() + last, to->begin() + first, less);
        });
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(spare);
}
