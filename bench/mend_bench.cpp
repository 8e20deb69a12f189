// Mesh mending at about 200k and 2M triangles: orienting a torus with turned faces,
// closing holes of 4 to 602 edges, and deleting repeated and degenerate faces; and the
// two loop triangulations by loop size, which set the size up to which holes get the
// least-area one. The topology build before each repair is not timed.
#include "bench/BenchSupport.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_LoopTriangulation.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using bench::fill;
using bench::Topology;

// Every seventh triangle turned.
void BM_OrientFaces(benchmark::State& state) {
    GeneratedMesh mesh = makeTorus(static_cast<int>(state.range(0)));
    for (size_t f = 0; 4 * f < mesh.coordIndex.size(); f += 7)
        std::swap(mesh.coordIndex[4 * f + 1], mesh.coordIndex[4 * f + 2]);
    IFS_Ifs source;
    fill(source, std::move(mesh));
    bench::runOnCopies(state, source, Topology::untimed, [](IFS_IfsEdit& edit) {
        IFS_OrientCounts counts;
        benchmark::DoNotOptimize(IFS_orientFaces(edit, counts));
    });
}
BENCHMARK(BM_OrientFaces)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// In every tenth row of grid cells, runs of 1 and 10 cells are left out (holes of 4 and
// 22 edges); in the middle row also runs of 100 and, where the row is long enough, 300
// cells (one hole of 202 and one of 602 edges).
GeneratedMesh punchRuns(const GeneratedMesh& mesh) {
    const int rowCells = mesh.coordIndex[1]; // the first triangle is 0, nv, nv + 1
    const int cells = mesh.getNumberOfFaces() / 2;
    const int rows = cells / rowCells;
    std::vector<unsigned char> gone(cells, 0);
    const auto leaveOut = [&](int row, int first, int count) {
        if (first + count + 1 < rowCells)
            for (int k = 0; k < count; ++k)
                gone[row * rowCells + first + k] = 1;
    };
    for (int row = 0; row < rows; row += 10) {
        leaveOut(row, 0, 1);
        leaveOut(row, 10, 10);
    }
    leaveOut(rows / 2 + 5, 30, 100);
    leaveOut(rows / 2 + 5, 200, 300);
    GeneratedMesh out;
    out.coord = mesh.coord;
    for (int c = 0; c < cells; ++c) {
        if (!gone[c])
            out.coordIndex.insert(out.coordIndex.end(), &mesh.coordIndex[8 * c],
                                  &mesh.coordIndex[8 * c + 8]);
    }
    return out;
}

// range(1): maxEdges; 3 shows the cost of looking for holes alone (none is three-sided),
// 300 leaves the hole of 602 edges open.
void BM_FillAllHoles(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, punchRuns(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::untimed, [&](IFS_IfsEdit& edit) {
        IFS_HoleCounts counts;
        benchmark::DoNotOptimize(IFS_fillAllHoles(edit, static_cast<int>(state.range(1)), counts));
    });
}
BENCHMARK(BM_FillAllHoles)
    ->Args({200000, INT_MAX})
    ->Args({2000000, INT_MAX})
    ->Args({2000000, 300})
    ->Args({2000000, 3})
    ->Unit(benchmark::kMillisecond);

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
    bench::runOnCopies(state, source, Topology::untimed, [](IFS_IfsEdit& edit) {
        IFS_DegenerateCounts counts;
        benchmark::DoNotOptimize(IFS_removeDegenerateFaces(edit, counts));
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

// Times `triangulate(points, triangles)` on the loop made by `makeLoop(range(0))`, every
// diagonal allowed.
template <typename MakeLoop, typename Triangulate>
void runOnLoop(benchmark::State& state, MakeLoop makeLoop, Triangulate triangulate) {
    const std::vector<double> points = makeLoop(static_cast<int>(state.range(0)));
    std::vector<int> triangles;
    for (auto _ : state) {
        triangles.clear();
        benchmark::DoNotOptimize(triangulate(points, triangles));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

bool minimumArea(const std::vector<double>& points, std::vector<int>& triangles) {
    return triangulateLoopMinimumArea(
        points, {}, [](int, int) { return true; }, triangles);
}

void BM_LoopMinimumArea(benchmark::State& state) {
    runOnLoop(state, wavyLoop, minimumArea);
}
BENCHMARK(BM_LoopMinimumArea)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(600)
    ->Arg(700)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

// The rim of a long narrow hole in a gently curved sheet: n / 2 points out along an arc
// and back along a second arc beside it, nearly planar, so that many triangulations
// have equal areas and the dihedral angles must decide.
std::vector<double> stripLoop(int n) {
    std::vector<double> points;
    const int half = n / 2;
    for (int side = 0; side < 2; ++side) {
        for (int j = 0; j < half; ++j) {
            const int i = side == 0 ? j : half - 1 - j;
            const double a = 0.002 * i;
            const double r = 13.0 + 0.04 * side;
            points.insert(points.end(), {r * std::cos(a), r * std::sin(a), 0.01 * side});
        }
    }
    return points;
}

void BM_LoopMinimumAreaStrip(benchmark::State& state) {
    runOnLoop(state, stripLoop, minimumArea);
}
BENCHMARK(BM_LoopMinimumAreaStrip)
    ->Arg(200)
    ->Arg(400)
    ->Arg(500)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond);

void BM_LoopByEars(benchmark::State& state) {
    runOnLoop(state, wavyLoop, [](const std::vector<double>& points, std::vector<int>& triangles) {
        return triangulateLoopByEars(
            points, [](int, int) { return true; }, triangles);
    });
}
BENCHMARK(BM_LoopByEars)->Arg(1600)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
