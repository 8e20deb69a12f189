// IFS_FaceStarts: where the faces of a coordIndex start, found on worker threads for a
// large array: every range of it counts its terminators first, so that each range then
// writes the starts of the faces it ends at their places; and where the writers cut it.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

// Sets starts to 0 followed by i + 1 for every terminator (negative value) i of `index`,
// in order; false (starts then undefined) when refuse(v) holds for a value v, which every
// value is shown to. Uses up to `threads` threads.
template <typename T, typename Refuse>
bool IFS_faceStarts(const std::vector<int>& index, int threads, std::vector<T>& starts,
                    Refuse refuse) {
    const std::size_t n = index.size();
    const std::size_t step = std::max<std::size_t>(IFS_Threads::chunkBytes() / sizeof(int), 1);
    const std::size_t nRanges = threads > 1 ? std::max<std::size_t>((n + step - 1) / step, 1) : 1;
    const auto first = [&](std::size_t k) { return k * n / nRanges; };
    std::vector<std::size_t> before(nRanges + 1, 0); // terminators before range k
    std::atomic<bool> refused{false};
    IFS_Threads::run(nRanges, threads, [&](std::size_t k) {
        std::size_t terminators = 0;
        bool bad = false;
        for (std::size_t i = first(k), end = first(k + 1); i < end; ++i) {
            const int v = index[i];
            terminators += v < 0;
            bad |= refuse(v);
        }
        before[k + 1] = terminators;
        if (bad)
            refused.store(true);
    });
    if (refused.load())
        return false;
    for (std::size_t k = 0; k < nRanges; ++k)
        before[k + 1] += before[k];
    starts.clear();
    starts.reserve(before[nRanges] + 2); // room for an unterminated last face
    IFS_Threads::resizeFresh(starts, before[nRanges] + 1, threads);
    IFS_Threads::run(nRanges, threads, [&](std::size_t k) {
        T* to = starts.data() + before[k] + 1;
        for (std::size_t i = first(k), end = first(k + 1); i < end; ++i) {
            if (index[i] < 0)
                *to++ = static_cast<T>(i + 1);
        }
    });
    return true;
}

// Cuts `index` into ranges of whole faces for the writers' threads, about a piece of text
// each (two digits or more and a space for a corner): `at` gets each range's first
// position and then index.size(); returns the number of ranges (one on one thread).
inline std::size_t IFS_faceRangeCuts(const std::vector<int>& index, int threads,
                                     std::vector<std::size_t>& at) {
    const std::size_t n = index.size();
    const std::size_t perRange = std::max<std::size_t>(IFS_Threads::chunkBytes() / 8, 1);
    const std::size_t nRanges =
        threads > 1 ? std::max<std::size_t>((n + perRange - 1) / perRange, 1) : 1;
    at.assign(nRanges + 1, n);
    at[0] = 0;
    // Each range starts at the first face that starts at or after its share of the corners.
    IFS_Threads::run(nRanges - 1, threads, [&](std::size_t k) {
        std::size_t p = (k + 1) * n / nRanges;
        while (p < n && index[p - 1] >= 0)
            ++p;
        at[k + 1] = p;
    });
    return nRanges;
}
