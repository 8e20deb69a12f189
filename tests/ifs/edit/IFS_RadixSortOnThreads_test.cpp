// The radix sort on threads against std::stable_sort: equal keys keep their order.
#include "ifs/edit/IFS_RadixSortOnThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<std::uint64_t, int>; // key, original place

TEST(RadixSortOnThreads, SortsStablyLikeStableSort) {
    struct Case {
        const char* name;
        std::uint64_t mask;   // the key bits that vary
        std::uint64_t always; // bits every key has: a digit that every item shares
    };
    const Case cases[] = {
        {"few keys, many ties", 0x7, 0},
        {"keys over all 64 bits", ~std::uint64_t{0}, 0},
        {"high bits only", 0xFFF0000000000000ull, 0x00000ABCDE000000ull},
        {"one key for all", 0, 0x123456789ull},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            std::uint64_t state = 7;
            std::vector<Item> items(100003);
            for (std::size_t i = 0; i < items.size(); ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                items[i] = {(state & c.mask) | c.always, static_cast<int>(i)};
            }
            std::vector<Item> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const Item& a, const Item& b) { return a.first < b.first; });
            IFS_radixSortOnThreads(items, [](const Item& item) { return item.first; }, 64,
                                   threads);
            EXPECT_EQ(items, expected);
        }
    }
}

} // namespace
