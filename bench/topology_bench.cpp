// Topology builds on generated meshes: a closed torus of two million triangles and a fan
// of many triangles around one vertex.
#include "ifs/topology/IFS_Graph.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Mesh.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A closed torus grid of rows x columns vertices, two triangles per grid cell.
std::vector<int> torus(int rows, int columns) {
    std::vector<int> index;
    // Each cell adds eight entries: two triangles of three corners, each ended by -1.
    index.reserve(8 * static_cast<std::size_t>(rows) * columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int a = r * columns + c;
            // The remainders join the last column and row to the first, which leaves no boundary.
            // With 3 rows and 4 columns, the cell at r = 2, c = 3 has a = 11, b = 8, d = 3 and e =
            // 0.
            const int b = r * columns + (c + 1) % columns;
            const int d = ((r + 1) % rows) * columns + c;
            const int e = ((r + 1) % rows) * columns + (c + 1) % columns;
            // The triangles share the diagonal a e and run along it in opposite directions, so
            // their orientations agree.
            index.insert(index.end(), {a, b, e, -1, a, e, d, -1});
        }
    }
    return index;
}

// n triangles around vertex 0, an open fan.
std::vector<int> fan(int n) {
    std::vector<int> index;
    index.reserve(4 * static_cast<std::size_t>(n));
    // The rim uses vertices 1 to n + 1. For n = 3 the faces are 0 1 2, 0 2 3 and 0 3 4: five
    // vertices and five boundary edges.
    for (int i = 1; i <= n; ++i)
        index.insert(index.end(), {0, i, i + 1, -1});
    return index;
}

void BM_MeshBuildTorus(benchmark::State& state) {
    std::vector<int> index = torus(1000, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IFS_Mesh mesh(index, 0);
        benchmark::DoNotOptimize(mesh.getNumberOfRegularVertices());
    }
    // Four entries make one triangle, so 1000 x 1000 cells give 8000000 entries and 2000000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(index.size() / 4));
}
BENCHMARK(BM_MeshBuildTorus)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MeshGraphTorus(benchmark::State& state) {
    std::vector<int> index = torus(1000, 1000);
    for (auto _ : state) {
        // Takes the same index list as BM_MeshBuildTorus at 1000 columns, so the two times can be
        // compared directly.
        IFS_MeshGraph graph(index, 0, 0);
        benchmark::DoNotOptimize(graph.getNumberOfEdges());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(index.size() / 4));
}
BENCHMARK(BM_MeshGraphTorus)->Unit(benchmark::kMillisecond);

void BM_MeshBuildFan(benchmark::State& state) {
    // Vertex 0 belongs to every triangle, so a build step whose cost grows with the square of a
    // vertex's face count would stand out here.
    std::vector<int> index = fan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IFS_Mesh mesh(index, 0);
        benchmark::DoNotOptimize(mesh.getNumberOfBoundaryEdges());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeshBuildFan)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_MergeTori(benchmark::State& state) {
    for (auto _ : state) {
        // Both records are made anew, untimed, so that every merge starts from the same input.
        state.PauseTiming();
        IFS_Ifs first;
        IFS_Ifs second;
        first.getCoordIndex() = torus(500, 1000);
        // 500 x 1000 vertices with three floats each, matching the indices 0 to 499999 that torus
        // produces.
        first.getCoord().assign(3 * 500000, 0.5f);
        second.getCoordIndex() = torus(500, 1000);
        second.getCoord().assign(3 * 500000, 0.25f);
        state.ResumeTiming();
        // Created after timing resumes, so setting up the editor counts towards the merge.
        IFS_IfsEdit edit(first);
        benchmark::DoNotOptimize(edit.merge(second));
    }
}
BENCHMARK(BM_MergeTori)->Unit(benchmark::kMillisecond);

} // namespace
