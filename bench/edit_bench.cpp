// Editing operations on generated meshes of about two million triangles: a closed torus
// with order-3 and order-4 centres, the same torus with three-sided holes, and a double
// cone whose two apexes each carry half of the faces.
#include "bench/BenchSupport.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using bench::Topology;

// A torus of n x n cells. kinds: 0 two triangles per cell; 1 every third cell a 4-tile
// and every third a split triangle (order-3 centre); 2 every fourth cell lacks one
// triangle (a three-sided hole).
void makeTorus(IFS_Ifs& ifs, int n, int kinds) {
    ifs.clear();
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& index = ifs.getCoordIndex();
    // Each cell has one grid vertex and at most one centre, so two points of three floats. The
    // index reserve below takes the largest cell, four triangles of three corners and a -1, which
    // is 16 ints.
    coord.reserve(3 * static_cast<size_t>(n) * n * 2);
    index.reserve(16 * static_cast<size_t>(n) * n);
    // Appends the surface point at (u, v), measured in cells, and returns its index, so a centre
    // can be named in faces as soon as it exists.
    const auto point = [&](float u, float v) {
        const float a = 6.2831853f * u / n;
        const float b = 6.2831853f * v / n;
        coord.insert(coord.end(), {(3 + std::cos(b)) * std::cos(a), (3 + std::cos(b)) * std::sin(a),
                                   std::sin(b)});
        return static_cast<int>(coord.size() / 3) - 1;
    };
    // Grid vertices go in before any centre and row by row, because at() below computes their
    // numbers as j * n + i. Centres are numbered from n * n on.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            point(static_cast<float>(i), static_cast<float>(j));
    }
    // The wrap in both directions closes the surface: with n = 1000, at(1000, 5) is vertex 5000,
    // the same as at(0, 5).
    const auto at = [n](int i, int j) { return (j % n) * n + (i % n); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // For kinds 2 the comparison gives 3 or 0, never the split cells. Cells with (i + j) %
            // 4 == 0 lie far enough apart that no two holes share a vertex, and n = 1000, a
            // multiple of 4, keeps this true across the seam.
            const int kind =
                kinds == 0 ? 0 : (kinds == 1 ? (i + 2 * j) % 3 : 3 * ((i + j) % 4 == 0));
            if (kind == 1) {
                const int m = point(i + 0.5f, j + 0.5f);
                index.insert(index.end(), {a, b, m, -1, b, c, m, -1, c, d, m, -1, d, a, m, -1});
            } else if (kind == 2) {
                // The offset (0.6, 0.3) lies inside triangle a b c. The cell's middle would fall
                // on its edge a c.
                const int m = point(i + 0.6f, j + 0.3f);
                index.insert(index.end(), {a, b, m, -1, b, c, m, -1, c, a, m, -1, a, c, d, -1});
            } else if (kind == 3) {
                index.insert(index.end(), {a, b, c, -1});
            } else {
                index.insert(index.end(), {a, b, c, -1, a, c, d, -1});
            }
        }
    }
}

// A closed double cone: n rim vertices, apexes n and n + 1, 2n triangles.
void makeCone(IFS_Ifs& ifs, int n) {
    ifs.clear();
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * i / n;
        ifs.getCoord().insert(ifs.getCoord().end(), {std::cos(a), std::sin(a), 0});
    }
    ifs.getCoord().insert(ifs.getCoord().end(), {0, 0, 1, 0, 0, -1});
    // Face 2i belongs to apex n and face 2i + 1 to apex n + 1, an order BM_FillHolesOpenCone
    // depends on. The two triangles at a rim edge run along it in opposite directions, so the cone
    // is consistently oriented.
    for (int i = 0; i < n; ++i)
        ifs.getCoordIndex().insert(ifs.getCoordIndex().end(),
                                   {i, (i + 1) % n, n, -1, (i + 1) % n, i, n + 1, -1});
}

// Built on first use and kept for later benchmarks, outside their timing; runOnCopies edits
// copies, so the shared mesh stays as built. kinds must be 0, 1 or 2. Kind 1 averages 10/3
// triangles per cell, so n = 700 gives about 1.6 million.
const IFS_Ifs& torus(int kinds) {
    static IFS_Ifs meshes[3];
    if (meshes[kinds].getNumberOfFaces() == 0)
        makeTorus(meshes[kinds], kinds == 1 ? 700 : 1000, kinds);
    return meshes[kinds];
}

const IFS_Ifs& cone() {
    static IFS_Ifs mesh;
    if (mesh.getNumberOfFaces() == 0)
        makeCone(mesh, 1000000);
    return mesh;
}

void BM_RemoveFacesTorus(benchmark::State& state) {
    // Filling the flags is inside the timed part, here and in the label benchmark below; the
    // topology they are sized from is already built.
    bench::runOnCopies(state, torus(0), Topology::untimed, [](IFS_IfsEdit& e) {
        std::vector<unsigned char> flags(e.getMesh().getNumberOfFaces(), 0);
        for (size_t f = 0; f < flags.size(); f += 3)
            flags[f] = 1;
        return e.removeFaces(flags);
    });
}
BENCHMARK(BM_RemoveFacesTorus)->Unit(benchmark::kMillisecond);

void BM_MakeOrientedManifoldTorus(benchmark::State& state) {
    bench::runOnCopies(state, torus(0), Topology::untimed, [](IFS_IfsEdit& e) {
        std::vector<int> v_stitch;
        return e.makeOrientedManifold(v_stitch);
    });
}
BENCHMARK(BM_MakeOrientedManifoldTorus)->Unit(benchmark::kMillisecond);

void BM_SeparateAndMergeTorus(benchmark::State& state) {
    // The returned count makes the closing getMesh() part of the measurement, with whatever work
    // it has left after the two edits.
    bench::runOnCopies(state, torus(0), Topology::untimed, [](IFS_IfsEdit& e) {
        e.separateFaces();
        e.mergeCoincidentVertices();
        return e.getMesh().getNumberOfVertices();
    });
}
BENCHMARK(BM_SeparateAndMergeTorus)->Unit(benchmark::kMillisecond);

void BM_RemoveOrder3Torus(benchmark::State& state) {
    bench::runOnCopies(state, torus(1), Topology::untimed,
                       [](IFS_IfsEdit& e) { return e.removeInternalOrder3Vertices(); });
}
BENCHMARK(BM_RemoveOrder3Torus)->Unit(benchmark::kMillisecond);

void BM_RemoveOrder4Torus(benchmark::State& state) {
    bench::runOnCopies(state, torus(1), Topology::untimed,
                       [](IFS_IfsEdit& e) { return e.removeInternalOrder4Vertices(); });
}
BENCHMARK(BM_RemoveOrder4Torus)->Unit(benchmark::kMillisecond);

void BM_FillHolesTorus(benchmark::State& state) {
    bench::runOnCopies(state, torus(2), Topology::untimed,
                       [](IFS_IfsEdit& e) { return e.fillHoles(3); });
}
BENCHMARK(BM_FillHolesTorus)->Unit(benchmark::kMillisecond);

void BM_CutLabelBoundariesTorus(benchmark::State& state) {
    bench::runOnCopies(state, torus(0), Topology::untimed, [](IFS_IfsEdit& e) {
        std::vector<int> labels(e.getMesh().getNumberOfFaces());
        // A row of 1000 cells is 2000 faces, so whole rows alternate between labels 0 and 1: face
        // 1999 has label 0, face 2000 label 1, face 4000 label 0 again. The even number of rows
        // makes the first and last differ too.
        for (size_t f = 0; f < labels.size(); ++f)
            labels[f] = static_cast<int>(f / 2000) % 2;
        return e.cutLabelBoundaries(labels);
    });
}
BENCHMARK(BM_CutLabelBoundariesTorus)->Unit(benchmark::kMillisecond);

void BM_MakeManifoldCone(benchmark::State& state) {
    bench::runOnCopies(state, cone(), Topology::untimed, [](IFS_IfsEdit& e) {
        std::vector<int> v_stitch;
        return e.makeManifold(v_stitch);
    });
}
BENCHMARK(BM_MakeManifoldCone)->Unit(benchmark::kMillisecond);

void BM_FillHolesOpenCone(benchmark::State& state) {
    // Every other triangle at the top apex gone: half a million triangle holes around one
    // vertex of very high degree.
    static IFS_Ifs open;
    if (open.getNumberOfFaces() == 0) {
        open = cone();
        std::vector<unsigned char> flags(open.getNumberOfFaces(), 0);
        // A step of 4 picks faces 0, 4, 8 and so on, which are top triangles of even rim
        // positions. Their neighbours at the apex stay, so the 500000 holes have three edges each
        // and do not run together.
        for (size_t f = 0; f < flags.size(); f += 4)
            flags[f] = 1;
        IFS_IfsEdit edit(open);
        (void)edit.removeFaces(flags);
    }
    bench::runOnCopies(state, open, Topology::untimed,
                       [](IFS_IfsEdit& e) { return e.fillHoles(3); });
}
BENCHMARK(BM_FillHolesOpenCone)->Unit(benchmark::kMillisecond);

void BM_RemoveOrder3Cone(benchmark::State& state) {
    // No vertex here qualifies: rim vertices have order 4 and the apexes a million, so this is the
    // cost of finding nothing to remove.
    bench::runOnCopies(state, cone(), Topology::untimed,
                       [](IFS_IfsEdit& e) { return e.removeInternalOrder3Vertices(); });
}
BENCHMARK(BM_RemoveOrder3Cone)->Unit(benchmark::kMillisecond);

} // namespace
