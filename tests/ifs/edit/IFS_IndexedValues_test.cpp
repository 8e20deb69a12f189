// Expanding, merging and compacting value arrays with their index arrays; averaging.
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/io/IFS_Threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// d is the number of floats per item; the After fields hold what the in-place calls must leave.
struct ValuesCase {
    std::string name;
    bool keepSeparators;
    std::vector<float> values;
    std::vector<int> index;
    int d;
    std::vector<float> valuesAfter;
    std::vector<int> indexAfter;
};

// With d = 2 the index 1, 1, 0 copies (3,4), (3,4) and (1,2), and the corners are renumbered 0, 1,
// 2. Entry 9 has no item among two, so it becomes 2, the first number past the expanded values.
// Without separators the values end up in index order and the index is emptied, unless an entry
// names no item, like 4 of two; then both arrays stay.
const ValuesCase kExpandCases[] = {
    {"empty index changes nothing", true, {1, 2, 3, 4}, {}, 2, {1, 2, 3, 4}, {}},
    {"corners get their own copies",
     true,
     {1, 2, 3, 4},
     {1, 1, -1, 0, -1},
     2,
     {3, 4, 3, 4, 1, 2},
     {0, 1, -1, 2, -1}},
    {"terminators below -1 become -1", true, {7}, {0, -5}, 1, {7}, {0, -1}},
    {"missing value stays missing", true, {7, 8}, {0, 9, -1, 1}, 1, {7, 8}, {0, 2, -1, 1}},
    {"per-face index is dropped", false, {1, 2, 3}, {2, 2, 0}, 1, {3, 3, 1}, {}},
    {"per-face index with a bad entry stays", false, {1, 2}, {1, 4}, 1, {1, 2}, {1, 4}},
};

TEST(IndexedValues, ExpandsIndexedValues) {
    for (const ValuesCase& c : kExpandCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values;
        std::vector<int> index = c.index;
        expandIndexedValues(c.keepSeparators, values, index, c.d);
        EXPECT_EQ(values, c.valuesAfter);
        EXPECT_EQ(index, c.indexAfter);
    }
}

// Results are sorted and the index follows: 3, 1, 2 becomes 1, 2, 3, so entry 0 turns into 2 and
// entry 1 into 0. An empty index is filled with one entry per old item: (5,1), (1,2), (5,1) gives
// 1, 0, 1. An entry past the values becomes the merged count, as 3 becomes 1 when a single 4 is
// left.
const ValuesCase kDuplicateCases[] = {
    {"no index becomes the old-to-new map",
     true,
     {5, 1, 1, 2, 5, 1},
     {},
     2,
     {1, 2, 5, 1},
     {1, 0, 1}},
    {"indexed corners share sorted values",
     true,
     {3, 1, 2},
     {0, 1, -1, 2, 0, -1},
     1,
     {1, 2, 3},
     {2, 0, -1, 1, 2, -1}},
    {"components compared in order",
     true,
     {1, 9, 1, 2, 0, 9},
     {},
     2,
     {0, 9, 1, 2, 1, 9},
     {2, 1, 0}},
    {"missing value stays missing", true, {4, 4}, {0, 3, -1}, 1, {4}, {0, 1, -1}},
    {"empty values", true, {}, {}, 3, {}, {}},
};

TEST(IndexedValues, RemovesDuplicateValues) {
    for (const ValuesCase& c : kDuplicateCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values;
        std::vector<int> index = c.index;
        removeDuplicateValues(c.keepSeparators, values, index, c.d);
        EXPECT_EQ(values, c.valuesAfter);
        EXPECT_EQ(index, c.indexAfter);
    }
}

// NaN is unequal to itself and unordered under <, which a plain sort cannot handle. The expected
// order has NaN after the numbers, with both NaNs sharing item 2.
TEST(IndexedValues, MergesNaNWithItselfWithoutBreakingTheSort) {
    const float nan = std::nanf("");
    std::vector<float> values = {nan, 1, nan, 0, 1};
    std::vector<int> index;
    removeDuplicateValues(true, values, index, 1);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 1);
    EXPECT_TRUE(std::isnan(values[2]));
    EXPECT_EQ(index, (std::vector<int>{2, 1, 2, 0, 1}));
}

TEST(IndexedValues, MergesLargeArraysLikeSmallOnes) {
    // Enough items for the bulk sort; five distinct component values (-0 equals 0, NaN
    // equals itself) give 125 distinct items.
    const float nan = std::nanf("");
    const float pool[] = {-1.0f, -0.0f, 0.0f, 0.5f, nan, 2.0f};
    std::vector<float> values;
    // A fixed seed makes the same data on each run; unsigned arithmetic wraps, and higher bits are
    // taken because the low bits of such a generator repeat quickly.
    unsigned state = 12345;
    for (int i = 0; i < 3 * 70000; ++i) {
        state = state * 1103515245u + 12345u;
        values.push_back(pool[(state >> 16) % 6]);
    }
    const std::vector<float> original = values;
    std::vector<int> index;
    removeDuplicateValues(true, values, index, 3);
    ASSERT_EQ(values.size(), 3u * 125);
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // Puts NaN after every number and never before another NaN, so same and less agree on one
    // order.
    const auto less = [](float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
    for (size_t i = 3; i < values.size(); i += 3) {
        const bool ascending =
            less(values[i - 3], values[i]) ||
            (same(values[i - 3], values[i]) &&
             (less(values[i - 2], values[i + 1]) ||
              (same(values[i - 2], values[i + 1]) && less(values[i - 1], values[i + 2]))));
        EXPECT_TRUE(ascending) << "at item " << i / 3;
    }
    ASSERT_EQ(index.size(), 70000u);
    // Each map entry must lead back to an item equal to the old one; same is used because a zero
    // may come back with the other sign.
    for (size_t i = 0; i < index.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(same(values[3 * index[i] + k], original[3 * i + k])) << "item " << i;
    }
}

TEST(IndexedValues, MergesSelectedItemsAsExpandingThenSortingDoes) {
    // Indexed triples with repeats, -0 beside 0, NaN, terminators of any negative value,
    // entries past the values and values no entry selects; small and bulk sizes.
    const float nan = std::nanf("");
    const float pool[] = {-1.0f, -0.0f, 0.0f, 0.5f, nan, 2.0f, 3.0f};
    for (const int nEntries : {12, 1000, 200000}) {
        SCOPED_TRACE(nEntries);
        unsigned state = 99;
        const auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % range;
        };
        std::vector<float> values;
        // For 12 entries there are 5 items and 16 floats, so the last float belongs to no item.
        const int nItems = nEntries / 3 + 1;
        for (int i = 0; i < 3 * nItems + 1; ++i) // one float of an incomplete item
            values.push_back(pool[next(7)]);
        std::vector<int> index;
        for (int p = 0; p < nEntries; ++p) {
            const unsigned r = next(20);
            index.push_back(r == 0 ? -1 : r == 1 ? -5 : r == 2 ? nItems + 3 : next(nItems));
        }
        // The expansion, then the merge of the expanded items through their item map.
        std::vector<float> expectedValues = values;
        std::vector<int> expectedIndex = index;
        expandIndexedValues(true, expectedValues, expectedIndex, 3);
        std::vector<int> itemMap;
        // Taken before the merge shrinks the array, as it separates copied items from missing ones
        // in expectedIndex.
        const int nValid = static_cast<int>(expectedValues.size() / 3);
        removeDuplicateValues(true, expectedValues, itemMap, 3);
        // Valid entries go through the map; missing ones take the merged item count, the number
        // the direct call must give them.
        for (int& e : expectedIndex)
            if (e >= 0)
                e = e < nValid ? itemMap[e] : static_cast<int>(expectedValues.size() / 3);
        removeDuplicateValues(true, values, index, 3);
        EXPECT_EQ(index, expectedIndex);
        ASSERT_EQ(values.size(), expectedValues.size());
        // Bytes are compared because == would fail on equal NaNs and miss a 0 in place of -0, so
        // which zero survives is fixed too.
        EXPECT_EQ(std::memcmp(values.data(), expectedValues.data(), values.size() * 4), 0);
    }
}

TEST(IndexedValues, MergesManyDistinctSelectedItemsOnAnyThreadCount) {
    // Large enough for the bucketed merge, with some hundred thousand distinct triples
    // (many buckets) and repeats spread over the whole index.
    std::vector<float> values;
    unsigned state = 5;
    const auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    const int nItems = 150000;
    // Steps of 0.25 from -20 to 29.75 are exact in float; 200 choices per component allow 8
    // million triples for 150000 items.
    for (int i = 0; i < 3 * nItems; ++i)
        values.push_back(static_cast<float>(next(200)) * 0.25f - 20.0f);
    std::vector<int> index;
    for (int p = 0; p < 400000; ++p)
        index.push_back(next(50) == 0 ? -1 : next(100) == 0 ? nItems : next(nItems));
    std::vector<float> expectedValues = values;
    std::vector<int> expectedIndex = index;
    expandIndexedValues(true, expectedValues, expectedIndex, 3);
    std::vector<int> itemMap;
    const int nValid = static_cast<int>(expectedValues.size() / 3);
    removeDuplicateValues(true, expectedValues, itemMap, 3);
    for (int& e : expectedIndex)
        if (e >= 0)
            e = e < nValid ? itemMap[e] : static_cast<int>(expectedValues.size() / 3);
    // The thread settings outlast the test, so the old count is kept to be put back at the end.
    const int before = IFS_Threads::count();
    IFS_Threads::setChunkBytes(4096); // threads for this small an index too
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        IFS_Threads::setCount(threads);
        std::vector<float> merged = values;
        std::vector<int> mergedIndex = index;
        removeDuplicateValues(true, merged, mergedIndex, 3);
        EXPECT_EQ(mergedIndex, expectedIndex);
        ASSERT_EQ(merged.size(), expectedValues.size());
        EXPECT_EQ(std::memcmp(merged.data(), expectedValues.data(), merged.size() * 4), 0);
    }
    IFS_Threads::setCount(before);
    IFS_Threads::setChunkBytes(0);
}

struct FlaggedCase {
    std::string name;
    std::vector<unsigned char> flags;
    std::vector<int> index;
    std::vector<float> values;
    std::vector<int> indexAfter;
    std::vector<float> valuesAfter;
};

// Items have d = 2 floats and a nonzero flag removes. While there is an index, flags apply to its
// positions and the values stay; with an empty index they apply to the items, so flag 0 removes
// (1,2).
const FlaggedCase kFlaggedCases[] = {
    {"index entries are dropped", {0, 1, 0, 1}, {5, 6, 7, 8}, {1, 2}, {5, 7}, {1, 2}},
    {"index positions past the flags go", {0, 0}, {5, 6, 7}, {}, {5, 6}, {}},
    {"values are dropped without an index", {1, 0, 0}, {}, {1, 2, 3, 4, 5, 6}, {}, {3, 4, 5, 6}},
    {"flags past the values read nothing", {0, 1, 0, 0}, {}, {1, 2, 3, 4}, {}, {1, 2}},
};

TEST(IndexedValues, RemovesFlaggedItems) {
    for (const FlaggedCase& c : kFlaggedCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        std::vector<float> values = c.values;
        removeFlaggedItems(c.flags, index, values, 2);
        EXPECT_EQ(index, c.indexAfter);
        EXPECT_EQ(values, c.valuesAfter);
    }
}

TEST(IndexedValues, AveragesIntoOneOfTheSources) {
    float a[3] = {1, 0, 0};
    const float b[3] = {0, 3, 0};
    // The null source is skipped and not counted: the results are 1 / 2 and 3 / 2, not thirds.
    // Since a is also the output, it must not be overwritten before it has been read.
    const float* sources[] = {a, b, nullptr};
    averageValues(3, a, sources);
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    EXPECT_FLOAT_EQ(a[1], 1.5f);
    EXPECT_FLOAT_EQ(a[2], 0.0f);

    float n[3] = {2, 0, 0};
    const float m[3] = {0, 2, 0};
    // The average is scaled to unit length: (2,0,0) and (0,2,0) average to (1,1,0), which becomes
    // about (0.707, 0.707, 0).
    const float* normals[] = {n, m};
    averageNormals(n, normals);
    EXPECT_NEAR(n[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(n[1], std::sqrt(0.5f), 1e-6);

    float z[2] = {4, 4};
    averageValues(2, z, {});
    EXPECT_EQ(z[0], 0.0f);
    // Zero normals have no direction; the result must be 0, where dividing by the length would
    // give NaN.
    const float zero[3] = {0, 0, 0};
    float out[3] = {9, 9, 9};
    const float* zeros[] = {zero};
    averageNormals(out, zeros);
    EXPECT_EQ(out[0], 0.0f);
}

} // namespace
