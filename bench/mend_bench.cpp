// Mesh mending at about 200k and 2M triangles: orienting a torus with turned faces,
// closing holes of 4 to 602 edges, and deleting repeated and degenerate faces; and the
// two loop triangulations by loop size, which set the size up to which holes get the
// least-area one. The topology build before each repair is not timed.
#include "ifs/edit/IFS_LoopTriangulation.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

void fill(IFS_Ifs& ifs, GeneratedMesh mesh) {
    ifs.getCoord() = std::move(mesh.coord);
    ifs.getCoordIndex() = std::move(mesh.coordIndex);
}

// Runs `operation` on a fresh copy of `source` per iteration; the copy and the topology
// build are not timed.
template <typename Operation>
void runOnCopies(benchmark::State& state, const IFS_Ifs& source, Operation operation) {
    for (auto _ : state) {
        state.PauseTiming();
        IFS_Ifs ifs;
        ifs = source;
        IFS_IfsEdit edit(ifs);
        edit.getMesh();
        state.ResumeTiming();
        operation(edit);
        benchmark::DoNotOptimize(ifs.getCoordIndex().data());
    }
    state.SetItemsProcessed(state.iterations() * source.getNumberOfFaces());
}

// Every seventh triangle turned.
void BM_OrientFaces(benchmark::State& state) {
    GeneratedMesh mesh = makeTorus(static_cast<int>(state.range(0)));
    for (size_t f = 0; 4 * f < mesh.coordIndex.size(); f += 7)
        std::swap(mesh.coordIndex[4 * f + 1], mesh.coordIndex[4 * f + 2]);
    IFS_Ifs source;
    fill(source, std::move(mesh));
    runOnCopies(state, source, [](IFS_IfsEdit& edit) {
        IFS_IfsEdit::OrientCounts counts;
        benchmark::DoNotOptimize(edit.orientFaces(counts));
    });
}
BENCHMARK(BM_OrientFaces)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// In every twentieth row of grid cells, runs of 1, 10, 100 and (where the row is long
// enough) 300 cells are left out: holes of 4, 22, 202 and 602 edges.
GeneratedMesh punchRuns(const GeneratedMesh& mesh) {
    const int rowCells = mesh.coordIndex[1]; // the first triangle is 0, nv, nv + 1
    const int cells = mesh.getNumberOfFaces() / 2;
    std::vector<unsigned char> gone(cells, 0);
    for (int row = 0; (row + 1) * rowCells <= cells; row += 20) {
        const int start = row * rowCells;
        const int runs[][2] = {{0, 1}, {10, 10}, {30, 100}, {200, 300}};
        for (const auto& run : runs) {
            if (run[0] + run[1] + 1 < rowCells)
                for (int k = 0; k < run[1]; ++k)
                    gone[start + run[0] + k] = 1;
        }
    }
    GeneratedMesh out;
    out.coord = mesh.coord;
    for (int c = 0; c < cells; ++c) {
        if (!gone[c])
            out.coordIndex.insert(out.coordIndex.end(), &mesh.coordIndex[8 * c],
                                  &mesh.coordIndex[8 * c + 8]);
    }
    return out;
}

void BM_FillAllHoles(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, punchRuns(makeTorus(static_cast<int>(state.range(0)))));
    runOnCopies(state, source, [](IFS_IfsEdit& edit) {
        IFS_IfsEdit::HoleCounts counts;
        benchmark::DoNotOptimize(edit.fillAllHoles(INT_MAX, counts));
    });
}
BENCHMARK(BM_FillAllHoles)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Every 50th triangle repeated (rotated) at the end, every 100th given a repeated vertex.
void BM_RemoveDegenerateFaces(benchmark::State& state) {
    GeneratedMesh mesh = makeTorus(static_cast<int>(state.range(0)));
    const int nF = mesh.getNumberOfFaces();
    for (int f = 0; f < nF; f += 50) {
        const int* t = &mesh.coordIndex[4 * static_cast<size_t>(f)];
        mesh.coordIndex.insert(mesh.coordIndex.end(), {t[1], t[2], t[0], -1});
    }
    for (int f = 0; f < nF; f += 100)
        mesh.coordIndex[4 * static_cast<size_t>(f) + 2] =
            mesh.coordIndex[4 * static_cast<size_t>(f)];
    IFS_Ifs source;
    fill(source, std::move(mesh));
    runOnCopies(state, source, [](IFS_IfsEdit& edit) {
        IFS_IfsEdit::DegenerateCounts counts;
        benchmark::DoNotOptimize(edit.removeDegenerateFaces(counts));
    });
}
BENCHMARK(BM_RemoveDegenerateFaces)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// A wavy loop of n points around the z axis, like the rim of a hole in a curved surface.
std::vector<double> wavyLoop(int n) {
    std::vector<double> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        points.insert(points.end(), {std::cos(a), std::sin(a), 0.2 * std::sin(3 * a)});
    }
    return points;
}

void BM_LoopMinimumArea(benchmark::State& state) {
    const std::vector<double> points = wavyLoop(static_cast<int>(state.range(0)));
    std::vector<int> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(triangulateLoopMinimumArea(
            points, {}, [](int, int) { return true; }, triangles));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoopMinimumArea)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(600)
    ->Arg(700)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

void BM_LoopByEars(benchmark::State& state) {
    const std::vector<double> points = wavyLoop(static_cast<int>(state.range(0)));
    std::vector<int> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(triangulateLoopByEars(
            points, [](int, int) { return true; }, triangles));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoopByEars)->Arg(1600)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
