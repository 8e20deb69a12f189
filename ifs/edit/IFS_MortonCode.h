// The bit spreading of Morton (Z-order) codes, shared by the spatial reorder and the
// bounding-volume hierarchy of the intersection search.
#pragma once

#include <cstdint>

// The low 21 bits of x spread to every third bit, so that three spread coordinates
// shifted by 0, 1 and 2 interleave into one 63-bit code.
inline std::uint64_t IFS_spreadBits21(std::uint64_t x) {
    x &= 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffULL;
    x = (x | x << 16) & 0x1f0000ff0000ffULL;
    x = (x | x << 8) & 0x100f00f00f00f00fULL;
    x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
    x = (x | x << 2) & 0x1249249249249249ULL;
    return x;
}
