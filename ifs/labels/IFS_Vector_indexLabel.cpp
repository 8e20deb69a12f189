// IFS_Vector: label comparisons, label indexing with the heap, and averaging by class.
#include "ifs/labels/IFS_Heap.h"
#include "ifs/topology/IFS_Vector.h"

#include <cstdarg>
#include <cstdio>

// Groups items that carry equal integer labels and reduces their float data to one value per
// group. Labels go through a heap so that equal ones come out next to each other; one pass then
// numbers the classes and records where each starts in the output order. The averaging takes that
// order and those starts and yields a mean or a member for each class. The comparison callbacks
// receive only two pointers, so they read the tuple length from this per-thread variable, which
// must be set before they run.
thread_local int IFS_Vector::labelDimension = 1;

// Lexicographic order: the first differing component decides, so (1, 9) comes before (2, 0). Equal
// tuples give true.
bool IFS_Vector::labelLessOrEqual(const void* a, const void* b) {
    const int* x = static_cast<const int*>(a);
    const int* y = static_cast<const int*>(b);
    for (int i = 0; i < labelDimension; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i];
    }
    return true;
}

bool IFS_Vector::labelEqual(const void* a, const void* b) {
    const int* x = static_cast<const int*>(a);
    const int* y = static_cast<const int*>(b);
    for (int i = 0; i < labelDimension; ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

// A NaN compares as less or equal in both directions and ends the comparison at its component. For
// (NaN, 1) and (2, 0) both orders give true, although valueEqual is false because 1 > 0.
bool IFS_Vector::valueLessOrEqual(const void* a, const void* b) {
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    for (int i = 0; i < labelDimension; ++i) {
        if (x[i] > y[i])
            return false;
        if (!(x[i] >= y[i]))
            return true; // smaller, or unordered against a NaN
    }
    return true;
}

// Tests with < and > rather than !=, so a NaN component counts as equal to anything.
bool IFS_Vector::valueEqual(const void* a, const void* b) {
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    for (int i = 0; i < labelDimension; ++i) {
        if (x[i] < y[i] || x[i] > y[i])
            return false;
    }
    return true;
}

namespace {

// The progress lines of indexLabel, which print whatever the debug switch unless quiet.
[[gnu::format(printf, 2, 3)]] void trace(bool quiet, const char* format, ...) {
    if (quiet)
        return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace

// Gives each source item a class number in v_index and each class one label in v_labelDst. If
// labels 7, 3, 7 leave the heap as items 1, 0, 2, the order is 1, 0, 2, the starts are 0, 1, 3,
// v_index is 1, 0, 1 and v_labelDst is 3, 7. v_label must not be one of the output vectors, as
// those are cleared before the labels are read.
bool IFS_Vector::indexLabel(int nVsrc, const std::vector<int>& v_label, std::vector<int>& v_index,
                            std::vector<int>& v_labelDst, std::vector<int>* v_order,
                            std::vector<int>* v_partStart, bool quiet) {
    trace(quiet, "IFS_Vector::indexLabel {\n");
    if (nVsrc <= 0)
        return false;
    // Integer division: 7 values for 3 items give tuples of 2, and the last value is never used.
    const int dimLabel = static_cast<int>(v_label.size() / nVsrc);
    if (dimLabel < 1)
        return false;
    trace(quiet, "nVsrc    = %d\n", nVsrc);
    trace(quiet, "dimLabel = %d\n", dimLabel);
    trace(quiet, "%d\n", 0);

    v_index.clear();
    v_labelDst.clear();
    if (v_order != nullptr) {
        v_order->clear();
        v_order->reserve(nVsrc);
    }
    if (v_partStart != nullptr)
        v_partStart->clear();
    trace(quiet, "%d\n", 1);

    // The heap's callbacks read the dimension from here; the heap is filled right after.
    labelDimension = dimLabel;
    IFS_Heap heap(labelLessOrEqual, labelEqual, nVsrc);
    // Items go in by ascending index because the id that comes back with each one is used below as
    // its source index.
    for (int i = 0; i < nVsrc; ++i)
        heap.insert(&v_label[static_cast<size_t>(i) * dimLabel]);
    trace(quiet, "%d\n", 2);

    std::vector<int> indx(nVsrc, -1);
    int classes = 0, start = 0, size = 0;
    int previousId = -1;
    const int* previous = nullptr;
    for (int k = 0; k < nVsrc; ++k) {
        IFS_Heap::Item item = nullptr;
        const int id = heap.takeTop(item);
        const int* label = static_cast<const int*>(item);
        if (v_order != nullptr)
            v_order->push_back(id);
        // Comparing with the previous item alone is enough, since equal labels leave the heap in
        // one run.
        if (previous != nullptr && labelEqual(label, previous)) {
            indx[id] = indx[previousId];
            ++size;
        } else {
            if (v_partStart != nullptr) {
                // size still holds the length of the class just finished, so start moves to the
                // first position of the new one. For the first class it is 0.
                start += size;
                v_partStart->push_back(start);
            }
            size = 0;
            indx[id] = classes++;
            ++size;
            v_labelDst.insert(v_labelDst.end(), label, label + dimLabel);
        }
        previous = label;
        previousId = id;
    }
    if (v_partStart != nullptr) {
        // Closing entry: class k spans entries k to k + 1 of the starts, so the last class needs
        // an end too.
        v_partStart->push_back(start + size);
        trace(quiet, "v_partStart.size()-1 = %d\n",
                     static_cast<int>(v_partStart->size()) - 1);
    }
    trace(quiet, "indx.size() = %d\n", nVsrc);
    trace(quiet, "nVdst    = %d\n", static_cast<int>(v_labelDst.size()) / dimLabel);
    v_index.swap(indx);
    trace(quiet, "}\n");
    return true;
}

// Reduces v_data to one tuple per part, the mean or, when closest is 1, the member nearest to it.
// Every check comes before the first write, so a false return leaves v_out as it was.
bool IFS_Vector::averagePartitions(const std::vector<int>& v_order,
                                   const std::vector<int>& v_partStart,
                                   const std::vector<float>& v_data, std::vector<float>& v_out,
                                   unsigned char closest) {
    const int nItems = static_cast<int>(v_order.size());
    if (nItems <= 0)
        return false;
    const int nParts = static_cast<int>(v_partStart.size()) - 1;
    // This also rejects an empty v_partStart, for which nParts is -1, before its first entry is
    // read.
    if (nParts < 1 || nParts > nItems)
        return false;
    // The tuple length follows from the sizes, so surplus values can change it: 4 items with 12
    // floats give 3, with 16 floats 4.
    const int dim = static_cast<int>(v_data.size() / nItems);
    if (dim < 1)
        return false;
    // Parts must be runs of v_order, and members items of v_data: check before reading.
    if (v_partStart[0] < 0 || v_partStart[nParts] > nItems)
        return false;
    for (int k = 0; k < nParts; ++k) {
        if (v_partStart[k + 1] < v_partStart[k])
            return false;
    }
    for (const int member : v_order) {
        if (member < 0 || member >= nItems)
            return false;
    }

    std::vector<float> result(static_cast<size_t>(nParts) * dim, 0.0f);
    for (int k = 0; k < nParts; ++k) {
        float* mean = &result[static_cast<size_t>(k) * dim];
        const int first = v_partStart[k], last = v_partStart[k + 1];
        if (first == last)
            continue; // an empty part keeps zeros rather than 0/0
        for (int m = first; m < last; ++m) {
            const float* value = &v_data[static_cast<size_t>(v_order[m]) * dim];
            for (int c = 0; c < dim; ++c)
                mean[c] += value[c];
        }
        const float count = static_cast<float>(last - first);
        for (int c = 0; c < dim; ++c)
            mean[c] /= count;
        if (closest != 1)
            continue;
        const float* best = nullptr;
        float bestDistance = 0.0f;
        for (int m = first; m < last; ++m) {
            const float* value = &v_data[static_cast<size_t>(v_order[m]) * dim];
            float distance = 0.0f;
            for (int c = 0; c < dim; ++c) {
                const float d = value[c] - mean[c];
                distance += d * d;
            }
            // Strict comparison keeps the earliest member in v_order on a tie. Values 0, 1 and 5
            // have mean 2 and squared distances 4, 1 and 9, so 1 is chosen.
            if (best == nullptr || distance < bestDistance) {
                best = value;
                bestDistance = distance;
            }
        }
        // best is set here, because empty parts were skipped above and the first member is always
        // taken.
        for (int c = 0; c < dim; ++c)
            mean[c] = best[c];
    }
    v_out.swap(result); // also right when v_out is v_data: it was only read above
    return true;
}

// Runs the grouping and the averaging in one call. v_index is already filled when the averaging
// runs, so it stays changed even if that step returns false.
bool IFS_Vector::averageByLabel(int nVsrc, const std::vector<int>& v_label,
                                std::vector<int>& v_index, const std::vector<float>& v_data,
                                std::vector<float>& v_out, unsigned char closest) {
    if (nVsrc <= 0 || static_cast<int>(v_data.size()) < nVsrc ||
        static_cast<int>(v_label.size()) < nVsrc)
        return false;
    std::vector<int> labelDst, order, partStart;
    if (!indexLabel(nVsrc, v_label, v_index, labelDst, &order, &partStart))
        return false;
    return averagePartitions(order, partStart, v_data, v_out, closest);
}
