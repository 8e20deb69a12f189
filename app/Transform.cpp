// Transform: the rigid transform by a rotation vector and the one-colour recolouring.
#include "app/Transform.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// Applies r (row-major 3x3) and then t to every complete triple of `values`, each sum
// formed in double precision and stored as a float.
void applyToTriples(std::vector<float>& values, const float r[9], const double t[3]) {
    const std::size_t n = values.size() / 3;
    // Each triple on its own, so ranges on several threads give the same values.
    constexpr std::size_t kRange = std::size_t{1} << 16; // triples
    const std::size_t nRanges = (n + kRange - 1) / kRange;
    IFS_Threads::run(nRanges, IFS_Threads::forBytes(n * 3 * sizeof(float)), [&](std::size_t k) {
        float* v = values.data();
        const std::size_t end = 3 * std::min(n, (k + 1) * kRange);
        for (std::size_t i = 3 * k * kRange; i < end; i += 3) {
            const double x = v[i], y = v[i + 1], z = v[i + 2];
            v[i] =
                static_cast<float>(double(r[0]) * x + double(r[1]) * y + double(r[2]) * z + t[0]);
            v[i + 1] =
                static_cast<float>(double(r[3]) * x + double(r[4]) * y + double(r[5]) * z + t[1]);
            v[i + 2] =
                static_cast<float>(double(r[6]) * x + double(r[7]) * y + double(r[8]) * z + t[2]);
        }
    });
}

} // namespace

bool rigidTransform(IFS_Ifs& ifs, const float rotation[3], const float translation[3],
                    int debugLevel) {
    const float srx = rotation[0], sry = rotation[1], srz = rotation[2];
    if (debugLevel != 0) {
        std::fprintf(stderr, "transforming { (%12.6f %12.6f %12.6f)\n", srx, sry, srz);
        std::fprintf(stderr, "               (%12.6f %12.6f %12.6f) ", translation[0],
                     translation[1], translation[2]);
    }
    const double q = double(srx) * srx + double(sry) * sry + double(srz) * srz;
    if (!(q <= 1.0))
        return false; // also refuses a rotation vector that is not a number
    float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (q > 0.0) {
        // Rodrigues' formula; the sine terms are the given components themselves.
        const float sine = static_cast<float>(std::sqrt(q));
        const float cosine = static_cast<float>(std::sqrt(1.0 - q));
        const float ux = srx / sine, uy = sry / sine, uz = srz / sine;
        const double k = 1.0 - double(cosine);
        r[0] = static_cast<float>(cosine + k * ux * ux);
        r[1] = static_cast<float>(k * ux * uy - srz);
        r[2] = static_cast<float>(k * ux * uz + sry);
        r[3] = static_cast<float>(k * uy * ux + srz);
        r[4] = static_cast<float>(cosine + k * uy * uy);
        r[5] = static_cast<float>(k * uy * uz - srx);
        r[6] = static_cast<float>(k * uz * ux - sry);
        r[7] = static_cast<float>(k * uz * uy + srx);
        r[8] = static_cast<float>(cosine + k * uz * uz);
    }
    const double t[3] = {translation[0], translation[1], translation[2]};
    applyToTriples(ifs.getCoord(), r, t);
    if (q > 0.0) {
        // Normals turn with their faces; a translation does not move a direction.
        const double none[3] = {0.0, 0.0, 0.0};
        applyToTriples(ifs.getNormal(), r, none);
    }
    if (debugLevel != 0)
        std::fprintf(stderr, "}\n");
    return true;
}

void recolor(IFS_Ifs& ifs, const float color[3]) {
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::clamp(color[i], 0.0f, 1.0f);
    ifs.clearColor();
    ifs.clearNormal();
    ifs.clearTexCoord();
    const int nFaces = ifs.getNumberOfFaces();
    std::vector<float>& values = ifs.getColor();
    values.reserve(3 * static_cast<std::size_t>(nFaces));
    for (int f = 0; f < nFaces; ++f)
        values.insert(values.end(), c, c + 3);
    ifs.setColorPerVertex(false);
}
