// The heavier editing operations at about 200k and 2M triangles side by side, so that
// their growth shows (linear work gives ten times the time): merging duplicate values,
// welding a triangle soup, stitching and cutting, removing vertices of order 3 and 4,
// and filling three-sided holes. Each timed run includes the topology builds the
// operation does itself; edit_bench.cpp has the single-size runs.
#include "bench/BenchSupport.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using bench::fill;
using bench::soup;
using bench::Topology;

// Every triangle split into three around a new vertex at its centroid: each new vertex
// is an interior vertex of order 3.
GeneratedMesh splitIntoThree(const GeneratedMesh& mesh) {
    GeneratedMesh out;
    out.coord = mesh.coord;
    const int nF = mesh.getNumberOfFaces();
    out.coord.reserve(out.coord.size() + 3 * static_cast<std::size_t>(nF));
    out.coordIndex.reserve(12 * static_cast<std::size_t>(nF));
    for (int f = 0; f < nF; ++f) {
        const int* t = &mesh.coordIndex[4 * f];
        const int c = out.getNumberOfVertices();
        for (int k = 0; k < 3; ++k) {
            out.coord.push_back(
                (mesh.coord[3 * t[0] + k] + mesh.coord[3 * t[1] + k] + mesh.coord[3 * t[2] + k]) /
                3.0f);
        }
        out.coordIndex.insert(out.coordIndex.end(),
                              {t[0], t[1], c, -1, t[1], t[2], c, -1, t[2], t[0], c, -1});
    }
    return out;
}

// Every pair of triangles of a torus cell (a b c, a c d) becomes four triangles around a
// new vertex at the cell's centre: each new vertex is an interior vertex of order 4.
GeneratedMesh splitCellsIntoFour(const GeneratedMesh& mesh) {
    GeneratedMesh out;
    out.coord = mesh.coord;
    const int nCells = mesh.getNumberOfFaces() / 2;
    out.coordIndex.reserve(16 * static_cast<std::size_t>(nCells));
    for (int q = 0; q < nCells; ++q) {
        const int* t = &mesh.coordIndex[8 * q];
        const int a = t[0], b = t[1], c = t[2], d = t[6];
        const int m = out.getNumberOfVertices();
        for (int k = 0; k < 3; ++k) {
            out.coord.push_back((mesh.coord[3 * a + k] + mesh.coord[3 * b + k] +
                                 mesh.coord[3 * c + k] + mesh.coord[3 * d + k]) /
                                4.0f);
        }
        out.coordIndex.insert(out.coordIndex.end(),
                              {a, b, m, -1, b, c, m, -1, c, d, m, -1, d, a, m, -1});
    }
    return out;
}

// The torus without the first triangle of every fourth cell of each row: each missing
// triangle leaves a hole of three edges.
GeneratedMesh punchHoles(const GeneratedMesh& mesh) {
    GeneratedMesh out;
    out.coord = mesh.coord;
    const int nF = mesh.getNumberOfFaces();
    out.coordIndex.reserve(mesh.coordIndex.size());
    for (int f = 0; f < nF; ++f) {
        if (f % 8 != 0)
            out.coordIndex.insert(out.coordIndex.end(), &mesh.coordIndex[4 * f],
                                  &mesh.coordIndex[4 * f + 4]);
    }
    return out;
}

void BM_RemoveDuplicateValues(benchmark::State& state) {
    const GeneratedMesh mesh = soup(makeTorus(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<float> values = mesh.coord;
        std::vector<int> index = mesh.coordIndex;
        state.ResumeTiming();
        removeDuplicateValues(true, values, index, 3);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfVertices());
}
BENCHMARK(BM_RemoveDuplicateValues)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MergeCoincidentVertices(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, soup(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed,
                       [](IFS_IfsEdit& edit) { edit.mergeCoincidentVertices(); });
}
BENCHMARK(BM_MergeCoincidentVertices)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// range(1): 0 torus, 1 double cone (two vertices of very high degree).
void BM_MakeOrientedManifold(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    IFS_Ifs source;
    fill(source, state.range(1) == 0 ? makeTorus(n) : makeBipyramid(n));
    std::vector<int> v_stitch;
    bench::runOnCopies(state, source, Topology::timed, [&](IFS_IfsEdit& edit) {
        benchmark::DoNotOptimize(edit.makeOrientedManifold(v_stitch));
    });
}
BENCHMARK(BM_MakeOrientedManifold)
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({2000000, 1})
    ->Unit(benchmark::kMillisecond);

// Cuts along every seventh edge.
void BM_CutEdges(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, makeTorus(static_cast<int>(state.range(0))));
    const int nEdges = source.getNumberOfFaces() * 3 / 2; // closed triangle mesh
    std::vector<int> v_stitch;
    bench::runOnCopies(state, source, Topology::timed, [&](IFS_IfsEdit& edit) {
        std::vector<unsigned char> mask(nEdges, 0);
        for (int e = 0; e < nEdges; e += 7)
            mask[e] = 1;
        benchmark::DoNotOptimize(edit.cutEdges(mask, v_stitch));
    });
}
BENCHMARK(BM_CutEdges)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// range(0): triangles of the torus before the split (the mesh has three times as many).
void BM_RemoveInternalOrder3Vertices(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, splitIntoThree(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        benchmark::DoNotOptimize(edit.removeInternalOrder3Vertices());
    });
}
BENCHMARK(BM_RemoveInternalOrder3Vertices)->Arg(66666)->Arg(666666)->Unit(benchmark::kMillisecond);

// range(0): triangles of the torus before the split (the mesh has twice as many).
void BM_RemoveInternalOrder4Vertices(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, splitCellsIntoFour(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        benchmark::DoNotOptimize(edit.removeInternalOrder4Vertices());
    });
}
BENCHMARK(BM_RemoveInternalOrder4Vertices)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_FillHoles(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, punchHoles(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed,
                       [](IFS_IfsEdit& edit) { benchmark::DoNotOptimize(edit.fillHoles(3)); });
}
BENCHMARK(BM_FillHoles)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
