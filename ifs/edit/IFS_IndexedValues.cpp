// Expanding, merging and compacting one value array with its index array, and the
// averaging of values that the vertex removals use.
#include "ifs/edit/IFS_IndexedValues.h"

#include "ifs/edit/IFS_SortOnThreads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// A total order on floats for sorting: NaN after every number and equal to itself.
// -0 and +0 compare equal, as floats do.
int compareFloats(float a, float b) {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareItems(const float* a, const float* b, int d) {
    for (int k = 0; k < d; ++k) {
        const int c = compareFloats(a[k], b[k]);
        if (c != 0)
            return c;
    }
    return 0;
}

// An order-preserving integer image of a float: NaN after every number and equal to
// itself, -0 equal to +0, so that integer comparison sorts as compareFloats does.
uint32_t sortKey(float f) {
    if (std::isnan(f))
        return 0xFFFFFFFFu;
    if (f == 0.0f)
        f = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Stable radix sort on 16-bit digits, least significant first: items start in number
// order, so equal keys keep it. A digit that every item shares costs one counting pass.
template <int D, typename Item> void radixSort(std::vector<Item>& items) {
    const int nItems = static_cast<int>(items.size());
    std::vector<Item> sorted(nItems);
    std::vector<int> start(65537);
    for (int k = D - 1; k >= 0; --k) {
        for (int shift = 0; shift < 32; shift += 16) {
            std::fill(start.begin(), start.end(), 0);
            for (const Item& item : items)
                ++start[((item.key[k] >> shift) & 0xFFFFu) + 1];
            if (std::find(start.begin() + 1, start.end(), nItems) != start.end())
                continue;
            for (int b = 1; b <= 65536; ++b)
                start[b] += start[b - 1];
            for (const Item& item : items)
                sorted[start[(item.key[k] >> shift) & 0xFFFFu]++] = item;
            items.swap(sorted);
        }
    }
}

// Sorts the items of D floats by their keys (ties by item number, so the first of equal
// items gives the kept value), numbers the distinct ones and lists them in `distinct`.
template <int D>
int mergeEqualItems(const std::vector<float>& values, int nItems, std::vector<int>& newNumber,
                    std::vector<float>& distinct) {
    struct Item {
        std::array<uint32_t, D> key;
        int number;
    };
    std::vector<Item> items(nItems);
    for (int i = 0; i < nItems; ++i) {
        for (int k = 0; k < D; ++k)
            items[i].key[k] = sortKey(values[static_cast<size_t>(i) * D + k]);
        items[i].number = i;
    }
    if (nItems < 65536) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.key != b.key ? a.key < b.key : a.number < b.number;
        });
    } else {
        radixSort<D>(items);
    }
    distinct.reserve(static_cast<size_t>(nItems) * D);
    int nDistinct = 0;
    for (int i = 0; i < nItems; ++i) {
        if (i == 0 || items[i].key != items[i - 1].key) {
            const auto first = values.begin() + static_cast<size_t>(items[i].number) * D;
            distinct.insert(distinct.end(), first, first + D);
            ++nDistinct;
        }
        newNumber[items[i].number] = nDistinct - 1;
    }
    return nDistinct;
}

uint64_t mixBits(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// The distinct keys of D floats that an index selects, found by hashing in index order:
// every key gets a number in order of its first selection, with the position that first
// selected it. The table grows by doubling, so it stays at most half full.
template <int D> class KeyTable {
public:
    using Key = std::array<uint32_t, D>;

    int numberOf(const Key& key, int position) {
        if (2 * (keys.size() + 1) > slots.size())
            grow();
        const size_t mask = slots.size() - 1;
        for (size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            const int k = slots[s];
            if (k < 0) {
                slots[s] = static_cast<int>(keys.size());
                keys.push_back(key);
                firstPosition.push_back(position);
                return slots[s];
            }
            if (sameKey(keys[k], key))
                return k;
        }
    }

    std::vector<Key> keys;
    std::vector<int> firstPosition;

private:
    // Word by word: a library comparison of three words costs a call per probe.
    static bool sameKey(const Key& a, const Key& b) {
        bool same = true;
        for (int k = 0; k < D; ++k)
            same = same && a[k] == b[k];
        return same;
    }
    static uint64_t hashOf(const Key& key) {
        uint64_t h = 0;
        for (const uint32_t k : key)
            h = mixBits(h ^ k);
        return h;
    }
    void grow() {
        slots.assign(std::max<size_t>(16, 2 * slots.size()), -1);
        const size_t mask = slots.size() - 1;
        for (size_t k = 0; k < keys.size(); ++k) {
            size_t s = hashOf(keys[k]) & mask;
            while (slots[s] >= 0)
                s = (s + 1) & mask;
            slots[s] = static_cast<int>(k);
        }
    }

    std::vector<int> slots; // key numbers, -1 for a free slot
};

// mergeSelectedItems for a large index, with the same result, on `threads` threads. A
// sample sort: splitters taken from a sorted sample of the keys cut the key order into
// buckets of some thousand positions each; the valid positions are moved to their
// buckets (each bucket in position order), and each bucket is sorted by (key, position)
// on its own, in cache. Equal keys share a bucket, so a run of equal keys starts at its
// first position, and the buckets in order give the global rank of every key. Where the
// splitters fall decides only how the work divides, never the result.
template <int D>
void mergeSelectedItemsInBuckets(std::vector<float>& values, std::vector<int>& index, int threads) {
    using Key = std::array<uint32_t, D>;
    struct Item {
        Key key;
        int position;
    };
    const int nItems = static_cast<int>(values.size()) / D;
    const int n = static_cast<int>(index.size());
    const float* v = values.data();
    int* entry = index.data();
    const auto keyAt = [v, entry](int p) {
        Key key;
        for (int k = 0; k < D; ++k)
            key[k] = sortKey(v[static_cast<size_t>(entry[p]) * D + k]);
        return key;
    };
    const auto valid = [entry, nItems](int p) { return entry[p] >= 0 && entry[p] < nItems; };
    // Splitters: every 32nd distinct key of an evenly spaced sample, 32 per bucket.
    constexpr size_t kBucketSize = 8192;
    constexpr size_t kSamplesPerBucket = 32;
    const size_t wanted = std::min<size_t>(4096, std::max<size_t>(1, static_cast<size_t>(n) / kBucketSize));
    std::vector<Key> splitters;
    if (wanted > 1) {
        const size_t nSamples = wanted * kSamplesPerBucket;
        for (size_t i = 0; i < nSamples; ++i) {
            const int p = static_cast<int>(static_cast<size_t>(n) * i / nSamples);
            if (valid(p))
                splitters.push_back(keyAt(p));
        }
        std::sort(splitters.begin(), splitters.end());
        splitters.erase(std::unique(splitters.begin(), splitters.end()), splitters.end());
        size_t kept = 0;
        for (size_t i = kSamplesPerBucket; i < splitters.size(); i += kSamplesPerBucket)
            splitters[kept++] = splitters[i];
        splitters.resize(kept);
    }
    const size_t nBuckets = splitters.size() + 1;
    constexpr uint16_t kNoBucket = 0xFFFF; // nBuckets stays below it
    const auto bucketOf = [&splitters](const Key& key) {
        return static_cast<uint16_t>(std::upper_bound(splitters.begin(), splitters.end(), key) -
                                     splitters.begin());
    };
    const size_t pieces = threads > 1 ? static_cast<size_t>(threads) * 4 : 1;
    const auto range = [](size_t k, size_t pieces, size_t total) {
        return std::pair<size_t, size_t>(total * k / pieces, total * (k + 1) / pieces);
    };
    // Every position's bucket, counted per piece of the index.
    std::vector<uint16_t> bucketAt;
    IFS_Threads::resizeFresh(bucketAt, static_cast<size_t>(n), threads);
    std::vector<size_t> start(pieces * nBuckets, 0);
    IFS_Threads::run(pieces, threads, [&](size_t piece) {
        const auto [from, to] = range(piece, pieces, static_cast<size_t>(n));
        size_t* count = &start[piece * nBuckets];
        for (size_t p = from; p < to; ++p) {
            const int q = static_cast<int>(p);
            const uint16_t b = valid(q) ? bucketOf(keyAt(q)) : kNoBucket;
            bucketAt[p] = b;
            if (b != kNoBucket)
                ++count[b];
        }
    });
    // Bucket by bucket, piece by piece within a bucket.
    std::vector<size_t> bucketStart(nBuckets + 1, 0);
    size_t at = 0;
    for (size_t b = 0; b < nBuckets; ++b) {
        bucketStart[b] = at;
        for (size_t piece = 0; piece < pieces; ++piece) {
            const size_t count = start[piece * nBuckets + b];
            start[piece * nBuckets + b] = at;
            at += count;
        }
    }
    bucketStart[nBuckets] = at;
    std::vector<Item> items;
    IFS_Threads::resizeFresh(items, at, threads);
    IFS_Threads::run(pieces, threads, [&](size_t piece) {
        const auto [from, to] = range(piece, pieces, static_cast<size_t>(n));
        size_t* next = &start[piece * nBuckets];
        for (size_t p = from; p < to; ++p) {
            if (bucketAt[p] != kNoBucket)
                items[next[bucketAt[p]]++] = {keyAt(static_cast<int>(p)), static_cast<int>(p)};
        }
    });
    // Each bucket sorted; its distinct keys counted.
    std::vector<size_t> distinctStart(nBuckets + 1, 0);
    IFS_Threads::run(nBuckets, threads, [&](size_t b) {
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]);
        std::sort(first, last, [](const Item& a, const Item& c) {
            return a.key != c.key ? a.key < c.key : a.position < c.position;
        });
        size_t count = 0;
        for (auto i = first; i < last; ++i)
            count += i == first || i->key != (i - 1)->key;
        distinctStart[b + 1] = count;
    });
    for (size_t b = 0; b < nBuckets; ++b)
        distinctStart[b + 1] += distinctStart[b];
    const int nDistinct = static_cast<int>(distinctStart[nBuckets]);
    // The first position of each key gives its value; every position takes its key's
    // rank. A position belongs to one bucket, so no thread reads an entry another writes.
    std::vector<float> distinct;
    IFS_Threads::resizeFresh(distinct, static_cast<size_t>(nDistinct) * D, threads);
    IFS_Threads::run(nBuckets, threads, [&](size_t b) {
        size_t rank = distinctStart[b];
        for (size_t i = bucketStart[b]; i < bucketStart[b + 1]; ++i) {
            const Item& item = items[i];
            if (i > bucketStart[b] && item.key != items[i - 1].key)
                ++rank;
            if (i == bucketStart[b] || item.key != items[i - 1].key)
                std::copy_n(values.begin() + static_cast<size_t>(entry[item.position]) * D, D,
                            distinct.begin() + rank * D);
            entry[item.position] = static_cast<int>(rank);
        }
    });
    IFS_Threads::run(pieces, threads, [&](size_t piece) {
        const auto [from, to] = range(piece, pieces, static_cast<size_t>(n));
        for (size_t p = from; p < to; ++p) {
            if (bucketAt[p] == kNoBucket)
                entry[p] = entry[p] < 0 ? -1 : nDistinct;
        }
    });
    values.swap(distinct);
}

// removeDuplicateValues with separators kept over a non-empty index, without expanding
// the values first: the distinct items that the index selects are found by hashing, and
// only they are sorted. The result equals expanding and sorting every selected item: the
// kept value of equal items is that of the first position selecting one, ties in the
// order cannot occur between distinct keys, and an entry that selects nothing comes after
// every distinct item.
template <int D> void mergeSelectedItems(std::vector<float>& values, std::vector<int>& index) {
    const int threads = IFS_Threads::forBytes(index.size() * sizeof(int));
    if (threads > 1) {
        mergeSelectedItemsInBuckets<D>(values, index, threads);
        return;
    }
    const int nItems = static_cast<int>(values.size()) / D;
    const int n = static_cast<int>(index.size());
    KeyTable<D> table;
    std::vector<int> numberAt(n, -1);
    for (int p = 0; p < n; ++p) {
        const int e = index[p];
        if (e < 0 || e >= nItems)
            continue;
        typename KeyTable<D>::Key key;
        for (int k = 0; k < D; ++k)
            key[k] = sortKey(values[static_cast<size_t>(e) * D + k]);
        numberAt[p] = table.numberOf(key, p);
    }
    const int nDistinct = static_cast<int>(table.keys.size());
    std::vector<int> order(nDistinct);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&table](int a, int b) { return table.keys[a] < table.keys[b]; });
    std::vector<int> rank(nDistinct);
    std::vector<float> distinct(static_cast<size_t>(nDistinct) * D);
    for (int r = 0; r < nDistinct; ++r) {
        rank[order[r]] = r;
        const int e = index[table.firstPosition[order[r]]];
        std::copy_n(values.begin() + static_cast<size_t>(e) * D, D,
                    distinct.begin() + static_cast<size_t>(r) * D);
    }
    for (int p = 0; p < n; ++p) {
        if (index[p] < 0)
            index[p] = -1;
        else
            index[p] = numberAt[p] >= 0 ? rank[numberAt[p]] : nDistinct;
    }
    values.swap(distinct);
}

int mergeEqualItemsOfAnySize(const std::vector<float>& values, int d, int nItems,
                             std::vector<int>& newNumber, std::vector<float>& distinct) {
    std::vector<int> order(nItems);
    std::iota(order.begin(), order.end(), 0);
    const float* v = values.data();
    std::sort(order.begin(), order.end(), [v, d](int a, int b) {
        const int c =
            compareItems(v + static_cast<size_t>(a) * d, v + static_cast<size_t>(b) * d, d);
        return c != 0 ? c < 0 : a < b;
    });
    distinct.reserve(values.size());
    int nDistinct = 0;
    for (int i = 0; i < nItems; ++i) {
        const float* item = v + static_cast<size_t>(order[i]) * d;
        if (i == 0 || compareItems(v + static_cast<size_t>(order[i - 1]) * d, item, d) != 0) {
            distinct.insert(distinct.end(), item, item + d);
            ++nDistinct;
        }
        newNumber[order[i]] = nDistinct - 1;
    }
    return nDistinct;
}

} // namespace

void expandIndexedValues(bool keepSeparators, std::vector<float>& values, std::vector<int>& index,
                         int d) {
    if (index.empty() || d <= 0)
        return;
    const int nItems = static_cast<int>(values.size()) / d;
    const int n = static_cast<int>(index.size());
    std::vector<float> newValues;
    if (!keepSeparators) {
        for (int i = 0; i < n; ++i) {
            if (index[i] < 0 || index[i] >= nItems)
                return; // a per-face entry that selects nothing: stay indexed
        }
        newValues.reserve(static_cast<size_t>(n) * d);
        for (int i = 0; i < n; ++i)
            newValues.insert(newValues.end(), values.begin() + static_cast<size_t>(index[i]) * d,
                             values.begin() + static_cast<size_t>(index[i] + 1) * d);
        values.swap(newValues);
        index.clear();
        return;
    }
    int nValid = 0;
    for (int i = 0; i < n; ++i)
        nValid += index[i] >= 0 && index[i] < nItems;
    newValues.reserve(static_cast<size_t>(nValid) * d);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const int e = index[i];
        if (e < 0) {
            index[i] = -1;
        } else if (e < nItems) {
            newValues.insert(newValues.end(), values.begin() + static_cast<size_t>(e) * d,
                             values.begin() + static_cast<size_t>(e + 1) * d);
            index[i] = next++;
        } else {
            index[i] = nValid; // past the new end: still selects nothing
        }
    }
    values.swap(newValues);
}

void removeDuplicateValues(bool keepSeparators, std::vector<float>& values, std::vector<int>& index,
                           int d) {
    if (d <= 0)
        return;
    if (keepSeparators && !index.empty() && d == 3) {
        mergeSelectedItems<3>(values, index);
        return;
    }
    if (!index.empty())
        expandIndexedValues(keepSeparators, values, index, d);
    const int nItems = static_cast<int>(values.size()) / d;
    std::vector<int> newNumber(nItems);
    std::vector<float> distinct;
    int nDistinct = 0;
    switch (d) {
    case 1:
        nDistinct = mergeEqualItems<1>(values, nItems, newNumber, distinct);
        break;
    case 2:
        nDistinct = mergeEqualItems<2>(values, nItems, newNumber, distinct);
        break;
    case 3:
        nDistinct = mergeEqualItems<3>(values, nItems, newNumber, distinct);
        break;
    default:
        nDistinct = mergeEqualItemsOfAnySize(values, d, nItems, newNumber, distinct);
        break;
    }
    values.swap(distinct);
    if (index.empty()) {
        index.swap(newNumber);
        return;
    }
    for (int& e : index) {
        if (e >= 0)
            e = e < nItems ? newNumber[e] : nDistinct;
    }
}

void removeFlaggedItems(const std::vector<unsigned char>& flags, std::vector<int>& index,
                        std::vector<float>& values, int d) {
    const int n = static_cast<int>(flags.size());
    if (!index.empty()) {
        const int end = std::min(n, static_cast<int>(index.size()));
        int kept = 0;
        for (int i = 0; i < end; ++i) {
            if (!flags[i])
                index[kept++] = index[i];
        }
        index.resize(kept);
        return;
    }
    if (d <= 0)
        return;
    const int end = std::min(n, static_cast<int>(values.size()) / d);
    int kept = 0;
    for (int i = 0; i < end; ++i) {
        if (flags[i])
            continue;
        std::copy_n(values.begin() + static_cast<size_t>(i) * d, d,
                    values.begin() + static_cast<size_t>(kept) * d);
        ++kept;
    }
    values.resize(static_cast<size_t>(kept) * d);
}

void averageValues(int d, float* destination, std::span<const float* const> sources) {
    if (d <= 0 || destination == nullptr)
        return;
    // Kept between calls so that averaging allocates only when d grows; the mean is formed
    // here because the destination may be one of the sources. One per thread, so that
    // meshes edited on different threads do not share it.
    static thread_local std::vector<float> scratch;
    scratch.assign(d, 0.0f);
    int count = 0;
    for (const float* source : sources) {
        if (source == nullptr)
            continue;
        for (int k = 0; k < d; ++k)
            scratch[k] += source[k];
        ++count;
    }
    for (int k = 0; k < d; ++k)
        destination[k] = count > 0 ? scratch[k] / static_cast<float>(count) : 0.0f;
}

void averageNormals(float* destination, std::span<const float* const> sources) {
    if (destination == nullptr)
        return;
    averageValues(3, destination, sources);
    float sumOfSquares = 0.0f;
    for (int k = 0; k < 3; ++k)
        sumOfSquares += destination[k] * destination[k];
    if (sumOfSquares > 0.0f) {
        const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sumOfSquares)));
        for (int k = 0; k < 3; ++k)
            destination[k] *= scale;
    }
}
