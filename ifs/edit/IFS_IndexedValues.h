// Array work on one property: a value array of d floats per item and the index array
// that selects items from it, as the editing operations compact, expand and merge them.
// A reference to an item that does not exist is never read: it stays a reference to a
// missing item (at or past the end of the new value array), so a check of the record
// still finds it.
#pragma once

#include <span>
#include <vector>

// Gives every index entry its own copy of the value it selects. With keepSeparators the
// index becomes 0, 1, 2, ... with its negative entries kept as -1 in place; without, the
// values become the selected values in index order and the index is emptied (per-face
// indices, which hold no separators). Nothing happens when the index is empty, and,
// without keepSeparators, when an entry selects no value (the record stays indexed).
// O(index).
void expandIndexedValues(bool keepSeparators, std::vector<float>& values, std::vector<int>& index,
                         int d);

// Merges equal items: after an expansion (when the index is not empty), the values become
// the distinct items in ascending order, compared component by component (NaN after every
// number, equal to itself). An empty index becomes the map from every old item to its new
// number; otherwise every non-negative entry is renumbered. O(n log n).
void removeDuplicateValues(bool keepSeparators, std::vector<float>& values, std::vector<int>& index,
                           int d);

// With n the flag count: a non-empty index keeps its entries at positions below n whose
// flag is 0; otherwise the values keep their items numbered below n whose flag is 0.
// O(n).
void removeFlaggedItems(const std::vector<unsigned char>& flags, std::vector<int>& index,
                        std::vector<float>& values, int d);

// Writes the component-wise mean of the sources into the d floats at destination, which
// may be one of the sources. Null sources are skipped; with none left the destination
// receives zeros.
void averageValues(int d, float* destination, std::span<const float* const> sources);
// averageValues with d = 3, then scaled to unit length; a zero vector stays zero.
void averageNormals(float* destination, std::span<const float* const> sources);
