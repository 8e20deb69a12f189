// The library beside the minimal yardstick programs of tools/, on the same generated
// closed meshes: the rippled torus, and the double cone whose two apexes each carry half
// of the faces. IFS_Mesh construction (graph, classification, components) against the
// minimal build, and merge of a mesh with a copy of itself.
#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Mesh.h"
#include "tools/MeshGenerator.h"
#include "tools/MinimalTopology.h"

#include <benchmark/benchmark.h>

namespace {

GeneratedMesh makeShape(int shape, int triangles) {
    return shape == 0 ? makeTorus(triangles) : makeBipyramid(triangles);
}

// range(0): triangles; range(1): 0 torus, 1 double cone.
void BM_MeshBuild(benchmark::State& state) {
    GeneratedMesh mesh =
        makeShape(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IFS_Mesh topology(mesh.coordIndex, mesh.getNumberOfVertices());
        benchmark::DoNotOptimize(topology.getNumberOfRegularVertices());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
    state.SetBytesProcessed(state.iterations() * mesh.coordIndex.size() * sizeof(int));
}
BENCHMARK(BM_MeshBuild)
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({200000, 1})
    ->Args({2000000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_MinimalBuild(benchmark::State& state) {
    const GeneratedMesh mesh =
        makeShape(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MinimalTopology topology;
        buildMinimalTopology(mesh.coordIndex, mesh.getNumberOfVertices(), topology);
        benchmark::DoNotOptimize(topology.vertexClass[1]);
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
    state.SetBytesProcessed(state.iterations() * mesh.coordIndex.size() * sizeof(int));
}
BENCHMARK(BM_MinimalBuild)
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({200000, 1})
    ->Args({2000000, 1})
    ->Unit(benchmark::kMillisecond);

void fill(IFS_Ifs& ifs, const GeneratedMesh& mesh) {
    ifs.getCoord() = mesh.coord;
    ifs.getCoordIndex() = mesh.coordIndex;
}

// A mesh merged with a copy of itself, as "-merge a.wrl a.wrl" does after reading.
void BM_Merge(benchmark::State& state) {
    const GeneratedMesh mesh =
        makeShape(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        IFS_Ifs first, second;
        fill(first, mesh);
        fill(second, mesh);
        state.ResumeTiming();
        IFS_IfsEdit edit(first);
        benchmark::DoNotOptimize(edit.merge(second));
        benchmark::DoNotOptimize(edit.getMesh().getNumberOfEdges());
    }
    state.SetItemsProcessed(state.iterations() * 2 * mesh.getNumberOfFaces());
}
BENCHMARK(BM_Merge)
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({2000000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
