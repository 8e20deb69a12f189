// IFS_GridQuantizer: bounding boxes, quantisation and reconstruction on the grid.
#include "ifs/labels/IFS_GridQuantizer.h"

#include <cmath>

namespace {

// 2^bits cells must be countable in a signed 32-bit label.
constexpr int kMaxBits = 30;

} // namespace

// The box starts as the single point at the origin with no extent, so quantize and dequantize fail
// until a box with a positive extent is set.
IFS_GridQuantizer::IFS_GridQuantizer(int dimension, int bits) : bits(bits) {
    if (dimension > 0) {
        min.assign(dimension, 0.0f);
        size.assign(dimension, 0.0f);
    }
}

void IFS_GridQuantizer::setBoundingBox(const std::vector<float>& points) {
    const int d = getDimension();
    if (d <= 0)
        return;
    // Values beyond the last whole point are ignored: 7 floats in 3 dimensions are 2 points.
    const int n = static_cast<int>(points.size() / d);
    if (n <= 0)
        return;
    // Collapsing the box onto the first point discards the previous box; the extension below then
    // only has to grow it.
    for (int i = 0; i < d; ++i) {
        min[i] = points[i];
        size[i] = 0.0f;
    }
    extendBoundingBox(n, points.data());
}

// Growth starts from the current box, so on a new quantizer without setBoundingBox the origin
// stays inside.
void IFS_GridQuantizer::extendBoundingBox(int n, const float* points) {
    const int d = getDimension();
    for (int k = 0; k < n; ++k) {
        const float* p = points + static_cast<size_t>(k) * d;
        for (int i = 0; i < d; ++i) {
            const float delta = p[i] - min[i];
            if (delta >= 0.0f) {
                if (delta > size[i])
                    size[i] = delta;
            } else if (delta < 0.0f) {
                // The extent grows by what the lower corner drops, which keeps the upper corner in
                // place: min 2, size 3 and a point at 1 give min 1, size 4, with the top still at
                // 5.
                size[i] += -delta;
                min[i] = p[i];
            }
        }
    }
}

void IFS_GridQuantizer::extendBoundingBox(const std::vector<float>& points) {
    const int d = getDimension();
    if (d <= 0)
        return;
    extendBoundingBox(static_cast<int>(points.size() / d), points.data());
}

float IFS_GridQuantizer::getMaxSize() const {
    float largest = 0.0f;
    for (const float s : size) {
        if (s > largest)
            largest = s;
    }
    return largest;
}

bool IFS_GridQuantizer::quantize(const std::vector<float>& points, std::vector<int>& labels) {
    const int d = getDimension();
    const int n = d > 0 ? static_cast<int>(points.size() / d) : 0;
    // The labels are resized before the checks, so even a failing call replaces the old contents
    // with zeros.
    labels.assign(static_cast<size_t>(n) * (d > 0 ? d : 0), 0);
    const float S = getMaxSize();
    if (d <= 0 || !(S > 0.0f) || bits < 1 || bits > kMaxBits)
        return false;
    const float cells = std::ldexp(1.0f, bits);
    const float cell = std::ldexp(1.0f, -bits);
    // Half a cell of margin on each side, so the box's extreme points sit mid-cell.
    const float h = S * std::ldexp(1.0f, -bits - 1);
    // All axes share this extent, so shorter ones use only part of their cells. With S = 2 and
    // bits = 1, h is 0.5 and E is 3: measured from min, cell 0 spans -0.5 to 1 and cell 1 spans 1
    // to 2.5.
    const float E = 2.0f * h + S;
    const int lastCell = (1 << bits) - 1;
    meanError = maxError = 0.0f;
    for (int k = 0; k < n; ++k) {
        float squared = 0.0f;
        for (int i = 0; i < d; ++i) {
            const float p = points[static_cast<size_t>(k) * d + i];
            const float t = (p - min[i] + h) / E;
            // The margin counts as grid, so a point up to h outside the box still gets a label.
            if (!(t >= 0.0f && t <= 1.0f))
                return false; // outside the grid, or not a number
            int label = static_cast<int>(std::floor(t * cells));
            if (label > lastCell)
                label = lastCell; // t == 1 lies on the far face of the last cell
            labels[static_cast<size_t>(k) * d + i] = label;
            const float reconstruction = (static_cast<float>(label) * cell) * E + min[i] - h;
            const float e = reconstruction - p;
            squared += e * e;
        }
        // The error is the distance from the point to the lower corner of its cell, the same
        // position dequantize returns, not to the cell centre.
        const float L = squared > 0.0f ? std::sqrt(squared) : 0.0f;
        if (L > maxError)
            maxError = L;
        meanError += L;
    }
    if (n > 0)
        meanError /= static_cast<float>(n);
    // Scaling waits for the full loop, so the errors are relative to E only after a true return.
    maxError /= E;
    meanError /= E;
    return true;
}

bool IFS_GridQuantizer::dequantize(const std::vector<int>& labels,
                                   std::vector<float>& points) const {
    const int d = getDimension();
    const float S = getMaxSize();
    if (d <= 0 || !(S > 0.0f) || bits < 1 || bits > kMaxBits)
        return false;
    const float cell = std::ldexp(1.0f, -bits);
    const float h = S * std::ldexp(1.0f, -bits - 1);
    const float E = 2.0f * h + S;
    const int count = static_cast<int>(labels.size());
    points.assign(count, 0.0f);
    for (int k = 0; k < count; ++k) {
        const int i = k % d;
        // This inverts quantize only with the same box and bits. Labels are not range-checked; one
        // outside the grid simply gives a point outside it.
        points[k] = (static_cast<float>(labels[k]) * cell) * E + min[i] - h;
    }
    return true;
}
