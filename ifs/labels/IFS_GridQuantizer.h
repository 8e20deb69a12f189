// IFS_GridQuantizer: quantises interleaved points of any dimension on a uniform grid of
// 2^bits cells per axis over their bounding box, all cells of the size set by the
// largest extent.
#pragma once

#include <vector>

class IFS_GridQuantizer {
public:
    // A dimension of 0 or less makes a quantizer without dimensions: its boxes stay
    // empty and quantize and dequantize fail.
    IFS_GridQuantizer(int dimension, int bits);

    int getDimension() const { return static_cast<int>(min.size()); }
    int getBits() const { return bits; }
    const std::vector<float>& getMin() const { return min; }
    const std::vector<float>& getSize() const { return size; }
    float getMeanError() const { return meanError; }
    float getMaxError() const { return maxError; }

    // The box of the points (size / dimension of them); unchanged when there are none.
    void setBoundingBox(const std::vector<float>& points);
    // Grows the box to hold `n` interleaved points starting at `points`.
    void extendBoundingBox(int n, const float* points);
    void extendBoundingBox(const std::vector<float>& points);
    float getMaxSize() const; // the largest extent, never below 0

    // labels becomes one cell number per coordinate (zeros first). Fails on an empty
    // box, on bits outside 1 .. 30 and at the first coordinate outside the grid (NaN
    // included), leaving the labels not yet reached at 0. Sets both errors, relative
    // to the grid extent.
    bool quantize(const std::vector<float>& points, std::vector<int>& labels);
    // points becomes the lower cell corner of every label. Fails like quantize.
    bool dequantize(const std::vector<int>& labels, std::vector<float>& points) const;

private:
    std::vector<float> min;  // lower corner of the box, one value per dimension
    std::vector<float> size; // extent of the box along each dimension
    int bits = 0;
    float meanError = 0.0f;
    float maxError = 0.0f;
};
