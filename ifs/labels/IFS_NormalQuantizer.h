// IFS_NormalQuantizer: quantises unit vectors on a subdivided octahedron. A label holds
// 3 octant bits above 2·level index bits naming one small triangle of the octant's face.
#pragma once

#include <vector>

class IFS_NormalQuantizer {
public:
    // level = (bits - 3) / 2, truncated toward zero; width 2·level + 3, or 3 when the
    // level is negative. Levels above 14 are lowered to 14 so that labels fit in 31 bits.
    // A negative level encodes and decodes as level 0 (octant only).
    explicit IFS_NormalQuantizer(int bits);

    // The label of v (3 floats). A vector whose absolute components sum to 0, or that
    // is not finite, has no direction and gets index 0 of the octant its signs select.
    int encode(const float v[3]) const;
    // The unit vector of `label`: the normalised centroid of its small triangle. Bits
    // above the label width are ignored.
    void decode(int label, float v[3]) const;

    // labels becomes one label per vector (3 floats each); sets meanError and maxError
    // from 1 - decoded·input. An empty array gives 0 for both. Returns true.
    bool quantize(const std::vector<float>& normals, std::vector<int>& labels);
    // normals becomes 3 floats per label. Returns true.
    bool dequantize(const std::vector<int>& labels, std::vector<float>& normals) const;

    int getLevel() const { return level; }
    int getBits() const { return bits; }
    float getMeanError() const { return meanError; }
    float getMaxError() const { return maxError; }

private:
    int level = 0;
    int bits = 3;
    float meanError = 0.0f;
    float maxError = 0.0f;
};
