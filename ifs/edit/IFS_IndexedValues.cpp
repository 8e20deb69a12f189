// Expanding, merging and compacting one value array with its index array, and the
// averaging of values that the vertex removals use.
#include "ifs/edit/IFS_IndexedValues.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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
    if (!index.empty())
        expandIndexedValues(keepSeparators, values, index, d);
    const int nItems = static_cast<int>(values.size()) / d;
    std::vector<int> order(nItems);
    std::iota(order.begin(), order.end(), 0);
    const float* v = values.data();
    std::sort(order.begin(), order.end(), [v, d](int a, int b) {
        const int c =
            compareItems(v + static_cast<size_t>(a) * d, v + static_cast<size_t>(b) * d, d);
        return c != 0 ? c < 0 : a < b; // ties by item number keep the sort deterministic
    });
    std::vector<int> newNumber(nItems);
    std::vector<float> distinct;
    int nDistinct = 0;
    for (int i = 0; i < nItems; ++i) {
        const float* item = v + static_cast<size_t>(order[i]) * d;
        if (i == 0 ||
            compareItems(distinct.data() + static_cast<size_t>(nDistinct - 1) * d, item, d) != 0) {
            if (distinct.empty())
                distinct.reserve(values.size());
            distinct.insert(distinct.end(), item, item + d);
            ++nDistinct;
        }
        newNumber[order[i]] = nDistinct - 1;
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
    // here because the destination may be one of the sources.
    static std::vector<float> scratch;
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
