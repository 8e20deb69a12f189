// IFS_IfsEdit: colouring faces by an integer label through a fixed colour ramp.
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

void makeColorRamp(int n, std::vector<float>& colors) {
    colors.clear();
    if (n < 2)
        return;
    colors.assign(3 * static_cast<size_t>(n), 0.0f);
    const int key[4] = {0, (n - 1) / 3, (2 * n - 2) / 3, n - 1};
    const float keyColor[4][3] = {{1, 1, 0}, {1, 0, 0}, {0, 0.75f, 0}, {0, 0, 1}};
    // Later keys overwrite earlier ones where they coincide (small n).
    for (int i = 0; i < 4; ++i)
        std::copy_n(keyColor[i], 3, &colors[3 * static_cast<size_t>(key[i])]);
    for (int s = 0; s < 3; ++s) {
        const int start = key[s], end = key[s + 1];
        const float* a = &colors[3 * static_cast<size_t>(start)];
        const float* b = &colors[3 * static_cast<size_t>(end)];
        for (int c = start + 1; c < end; ++c) {
            for (int i = 0; i < 3; ++i) {
                colors[3 * static_cast<size_t>(c) + i] =
                    (static_cast<float>(c - start) * b[i] + static_cast<float>(end - c) * a[i]) /
                    static_cast<float>(end - start);
            }
        }
    }
}

bool IFS_IfsEdit::colorFacesByLabel(const std::vector<int>& labels) {
    const OperationScope scope(*this);
    const int nF = getMesh().getNumberOfFaces();
    if (static_cast<int>(labels.size()) != nF)
        return false;
    if (nF == 0) {
        // No faces: nothing to colour, and no colours that no face would use.
        ifs.clearColor();
        ifs.setColorPerVertex(false);
        return true;
    }
    std::vector<int> index = labels;
    const auto [lo, hi] = std::minmax_element(index.begin(), index.end());
    const int64_t low = *lo, high = *hi;
    const int64_t shift = low < 0 ? -low : 0;
    const int64_t n = high + 1 + shift;
    // The ramp holds 3 floats per colour; refuse a label span whose ramp cannot be sized.
    if (n > std::numeric_limits<int>::max() / 3)
        return false;
    if (shift > 0) {
        for (int& label : index)
            label = static_cast<int>(label + shift);
    }
    // A single label value still needs a colour: a ramp of one colour is empty, and an
    // index into no colours would leave the record inconsistent. Two colours are made
    // and label 0 takes the first.
    std::vector<float> ramp;
    makeColorRamp(std::max(2, static_cast<int>(n)), ramp);
    ifs.getColor().swap(ramp);
    ifs.getColorIndex().swap(index);
    ifs.setColorPerVertex(false);
    return true;
}
