// IFS_StlFacets: facet normals and the binary facet count.
#include "ifs/io/IFS_StlFacets.h"

#include <cmath>

// Normalizes a facet's stored normal, falling back to one computed from its corners, and decodes
// the facet count from a binary header.
void IFS_stlFixNormal(float* n, const float* a, const float* b, const float* c) {
    // Squaring in double keeps large or tiny floats in range: 1e30 squared would overflow a float.
    const double sum = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
    // A NaN sum also fails this test, so it takes the fallback below.
    const float len = sum > 0 ? static_cast<float>(std::sqrt(sum)) : 0.0f;
    if (len > 0) {
        for (int i = 0; i < 3; ++i)
            n[i] = static_cast<float>(n[i] / double(len));
        return;
    }
    IFS_stlTriangleNormal(a, b, c, n);
}

void IFS_stlTriangleNormal(const float* a, const float* b, const float* c, float* n) {
    float u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = static_cast<float>(double(b[i]) - a[i]);
        v[i] = static_cast<float>(double(c[i]) - a[i]);
    }
    // Corner order sets the sign: (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
    n[0] = static_cast<float>(double(u[1]) * v[2] - double(u[2]) * v[1]);
    n[1] = static_cast<float>(double(u[2]) * v[0] - double(u[0]) * v[2]);
    n[2] = static_cast<float>(double(u[0]) * v[1] - double(u[1]) * v[0]);
    const double cross = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
    const float crossLen = cross > 0 ? static_cast<float>(std::sqrt(cross)) : 0.0f;
    if (crossLen > 0) {
        for (int i = 0; i < 3; ++i)
            n[i] = static_cast<float>(n[i] / double(crossLen));
    }
}

std::uint32_t IFS_stlFacetCount(const char* header) {
    // Unsigned bytes keep values above 127 from sign-extending; bytes 2, 1, 0, 0 give 258 on any
    // host.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(header) + 80;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
