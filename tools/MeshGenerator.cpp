// MeshGenerator: the rippled torus and the double cone.
#include "tools/MeshGenerator.h"

#include <cmath>

namespace {

// Largest divisor of n that is at most sqrt(n) and at least 3; 0 when there is none.
int gridSide(int n) {
    for (int v = static_cast<int>(std::sqrt(static_cast<double>(n))); v >= 3; --v) {
        if (n % v == 0)
            return v;
    }
    return 0;
}

// Values that "%8.4f" would print as -0.0000 become +0: a transform by the identity
// turns -0 into +0 (-0 + 0 is +0), so without this a file would not survive a
// "-translate 0 0 0" byte for byte.
float snapped(double x) {
    return std::fabs(x) < 0.00005 ? 0.0f : static_cast<float>(x);
}

} // namespace

GeneratedMesh makeTorus(int triangles) {
    const int cells = triangles < 18 ? 9 : (triangles + 1) / 2;
    int nv = gridSide(cells);
    int nu = nv ? cells / nv : 0;
    if (nv == 0) { // a prime cell count: the next grid that holds it
        nv = static_cast<int>(std::sqrt(static_cast<double>(cells)));
        nu = (cells + nv - 1) / nv;
    }
    GeneratedMesh mesh;
    mesh.coord.reserve(static_cast<std::size_t>(nu) * nv * 3);
    mesh.coordIndex.reserve(static_cast<std::size_t>(nu) * nv * 8);
    const double pi = 3.14159265358979323846;
    const double bigR = 10.0;
    const double smallR = 3.0;
    for (int i = 0; i < nu; ++i) {
        const double u = 2.0 * pi * i / nu;
        for (int j = 0; j < nv; ++j) {
            const double v = 2.0 * pi * j / nv;
            // The ripple keeps neighbouring normals apart, so quantising and smoothing
            // have something to do.
            const double r = smallR * (1.0 + 0.08 * std::sin(7.0 * u) * std::sin(5.0 * v));
            mesh.coord.push_back(snapped((bigR + r * std::cos(v)) * std::cos(u)));
            mesh.coord.push_back(snapped((bigR + r * std::cos(v)) * std::sin(u)));
            mesh.coord.push_back(snapped(r * std::sin(v)));
        }
    }
    for (int i = 0; i < nu; ++i) {
        const int i1 = (i + 1) % nu;
        for (int j = 0; j < nv; ++j) {
            const int j1 = (j + 1) % nv;
            const int a = i * nv + j, b = i1 * nv + j, c = i1 * nv + j1, d = i * nv + j1;
            for (const int x : {a, b, c, -1, a, c, d, -1})
                mesh.coordIndex.push_back(x);
        }
    }
    return mesh;
}

GeneratedMesh makeBipyramid(int triangles) {
    const int ring = triangles < 6 ? 3 : triangles / 2;
    GeneratedMesh mesh;
    mesh.coord.reserve(static_cast<std::size_t>(ring + 2) * 3);
    mesh.coordIndex.reserve(static_cast<std::size_t>(ring) * 8);
    for (const float z : {5.0f, -5.0f}) {
        mesh.coord.insert(mesh.coord.end(), {0.0f, 0.0f, z});
    }
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < ring; ++i) {
        const double t = 2.0 * pi * i / ring;
        mesh.coord.push_back(static_cast<float>(10.0 * std::cos(t)));
        mesh.coord.push_back(static_cast<float>(10.0 * std::sin(t)));
        mesh.coord.push_back(0.0f);
    }
    for (int i = 0; i < ring; ++i) {
        const int a = 2 + i, b = 2 + (i + 1) % ring;
        for (const int x : {0, a, b, -1, 1, b, a, -1})
            mesh.coordIndex.push_back(x);
    }
    return mesh;
}
