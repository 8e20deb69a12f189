// IFS_RadixSortOnThreads: a stable sort by a 64-bit key, least significant digit first,
// on threads for a large array. Each pass counts the digits of every piece, then every
// piece moves its items to its own run of each digit's range, so equal keys keep their
// order whatever the number of threads: the result is that of std::stable_sort by key.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts `items` by keyOf(item), a std::uint64_t of which only the low `bits` bits may be
// set. O(n bits / 11); below a few ten thousand items, std::stable_sort.
template <typename T, typename KeyOf>
void IFS_radixSortOnThreads(std::vector<T>& items, KeyOf keyOf, int bits, int threads) {
    const std::size_t n = items.size();
    if (n < 65536) {
        std::stable_sort(items.begin(), items.end(),
                         [&keyOf](const T& a, const T& b) { return keyOf(a) < keyOf(b); });
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    const std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    std::vector<std::size_t> bound(pieces + 1);
    for (std::size_t k = 0; k <= pieces; ++k)
        bound[k] = n * k / pieces;
    std::vector<T> spare;
    IFS_Threads::resizeFresh(spare, n, threads);
    std::vector<std::size_t> count(pieces * kDigits);
    for (int shift = 0; shift < bits; shift += kDigitBits) {
        const auto digitOf = [&keyOf, shift](const T& item) {
            return static_cast<std::size_t>(keyOf(item) >> shift) & (kDigits - 1);
        };
        IFS_Threads::run(pieces, threads, [&](std::size_t k) {
            std::size_t* c = &count[k * kDigits];
            std::fill(c, c + kDigits, 0);
            for (std::size_t i = bound[k]; i < bound[k + 1]; ++i)
                ++c[digitOf(items[i])];
        });
        // Starts digit by digit, piece by piece within a digit.
        std::size_t at = 0;
        bool shared = false; // every item has this digit: the pass would move nothing
        for (std::size_t d = 0; d < kDigits; ++d) {
            std::size_t total = 0;
            for (std::size_t k = 0; k < pieces; ++k) {
                const std::size_t c = count[k * kDigits + d];
                count[k * kDigits + d] = at + total;
                total += c;
            }
            shared = shared || total == n;
            at += total;
        }
        if (shared)
            continue;
        IFS_Threads::run(pieces, threads, [&](std::size_t k) {
            std::size_t* next = &count[k * kDigits];
            for (std::size_t i = bound[k]; i < bound[k + 1]; ++i)
                spare[next[digitOf(items[i])]++] = items[i];
        });
        items.swap(spare);
    }
}
