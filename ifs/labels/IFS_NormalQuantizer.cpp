// IFS_NormalQuantizer: octahedral encoding and decoding of directions.
#include "ifs/labels/IFS_NormalQuantizer.h"

#include <cmath>

namespace {

// Level 14 is the largest whose labels (2·14 + 3 = 31 bits) fit a signed 32-bit integer.
constexpr int kMaxLevel = 14;

} // namespace

IFS_NormalQuantizer::IFS_NormalQuantizer(int requestedBits) {
    level = (requestedBits - 3) / 2; // C++ division truncates toward zero, as required
    if (level > kMaxLevel)
        level = kMaxLevel;
    bits = level < 0 ? 3 : 2 * level + 3;
}

int IFS_NormalQuantizer::encode(const float v[3]) const {
    const int n = level < 0 ? 0 : level;
    const int r = 1 << n;
    float x = v[0], y = v[1], z = v[2];
    const int o = (x < 0.0f ? 4 : 0) | (y < 0.0f ? 2 : 0) | (z < 0.0f ? 1 : 0);
    x = std::fabs(x);
    y = std::fabs(y);
    z = std::fabs(z);
    const float sum = x + y + z;
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return o << (2 * n); // no direction: the octant's first triangle
    // Scaled by s the vector lies on the octant face X + Y + Z = r.
    const float s = static_cast<float>(r) / sum;
    float xs = x * s, ys = y * s;
    if (!std::isfinite(s)) { // a subnormal sum: scale through the ratios instead
        xs = x / sum * static_cast<float>(r);
        ys = y / sum * static_cast<float>(r);
    }
    int X = static_cast<int>(xs);
    int Y = static_cast<int>(ys);
    const int W = static_cast<int>(static_cast<float>(r) - xs - ys);
    const int upper = (r - X - Y - W == 2) ? 1 : 0; // inside the upside-down triangle
    if (upper == 0) {
        if (X == r)
            X = r - 1;
        else if (X + Y == r)
            Y = Y - 1;
    }
    int index = Y * (2 * r - Y) + 2 * X + upper;
    // Rounding at a cell border must not produce a triangle outside the octant face.
    if (index < 0)
        index = 0;
    else if (index > r * r - 1)
        index = r * r - 1;
    return (o << (2 * n)) | index;
}

void IFS_NormalQuantizer::decode(int label, float v[3]) const {
    const int n = level < 0 ? 0 : level;
    const int r = 1 << n;
    const int mask = (1 << (2 * n)) - 1;
    const int index = label & mask;
    const int o = (label >> (2 * n)) & 7;
    const double rr = static_cast<double>(r);
    const int Y = static_cast<int>(rr - std::sqrt(rr * rr - index));
    const int p = index - Y * (2 * r - Y);
    const int X = p / 2;
    const int upper = p % 2;
    // Three times the centroid of the small triangle, scaled by 1/r.
    const float invR = 1.0f / static_cast<float>(r);
    float x = static_cast<float>((X + upper) + (X + 1) + X) * invR;
    float y = static_cast<float>((Y + upper) + Y + (Y + 1)) * invR;
    float z = 3.0f - x - y;
    if (o & 4)
        x = -x;
    if (o & 2)
        y = -y;
    if (o & 1)
        z = -z;
    const float f =
        static_cast<float>(1.0 / std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                           static_cast<double>(z) * z));
    v[0] = x * f;
    v[1] = y * f;
    v[2] = z * f;
}

bool IFS_NormalQuantizer::quantize(const std::vector<float>& normals, std::vector<int>& labels) {
    const int count = static_cast<int>(normals.size() / 3);
    labels.assign(count, 0);
    meanError = maxError = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float* v = &normals[3 * i];
        labels[i] = encode(v);
        float d[3];
        decode(labels[i], d);
        const float e = 1.0f - (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]);
        if (e > maxError)
            maxError = e;
        sum += e;
    }
    if (count > 0)
        meanError = sum / static_cast<float>(count);
    return true;
}

bool IFS_NormalQuantizer::dequantize(const std::vector<int>& labels,
                                     std::vector<float>& normals) const {
    const int count = static_cast<int>(labels.size());
    normals.assign(3 * static_cast<size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i)
        decode(labels[i], &normals[3 * i]);
    return true;
}
