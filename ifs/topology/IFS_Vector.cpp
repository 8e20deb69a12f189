// IFS_Vector: normals and centroids of float triples.
#include "ifs/topology/IFS_Vector.h"

#include <cmath>

void IFS_Vector::triangleNormal(const float* p0, const float* p1, const float* p2, float* out,
                                bool normalize) {
    const float ux = p1[0] - p0[0];
    const float uy = p1[1] - p0[1];
    const float uz = p1[2] - p0[2];
    const float vx = p2[0] - p0[0];
    const float vy = p2[1] - p0[1];
    const float vz = p2[2] - p0[2];
    out[0] = uy * vz - uz * vy;
    out[1] = uz * vx - ux * vz;
    out[2] = ux * vy - uy * vx;
    if (normalize)
        IFS_Vector::normalize(out);
}

void IFS_Vector::centroid(const float* coord, int n, const int* corners, float* out) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) {
        const float* p = coord + 3 * static_cast<long long>(corners[i]);
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
    }
    const float count = static_cast<float>(n); // 0 corners divide 0 by 0: not a number
    for (int i = 0; i < 3; ++i)
        out[i] = sum[i] / count;
}

void IFS_Vector::polygonNormal(const float* coord, int n, const int* corners, float* out,
                               bool normalize) {
    if (n < 3)
        return;
    auto point = [coord, corners](int i) { return coord + 3 * static_cast<long long>(corners[i]); };
    if (n == 3) {
        triangleNormal(point(0), point(1), point(2), out, normalize);
        return;
    }
    // A fan around the centroid sums to the area vector of any simple polygon, planar
    // or not, and does not depend on which corner the face starts at.
    float c[3];
    centroid(coord, n, corners, c);
    out[0] = out[1] = out[2] = 0.0f;
    for (int i = 0; i < n; ++i) {
        float t[3];
        triangleNormal(c, point(i), point(i + 1 < n ? i + 1 : 0), t, false);
        out[0] += t[0];
        out[1] += t[1];
        out[2] += t[2];
    }
    if (normalize)
        IFS_Vector::normalize(out);
}

void IFS_Vector::normalize(float* v) {
    const double x = v[0];
    const double y = v[1];
    const double z = v[2];
    const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}
