// The search for intersecting face pairs at about 200k and 2M triangles, on every core and
// on one, and the removal step on a torus with a dent through it. Compare with the peer
// program cgal_self_intersections (built where CGAL is installed) on the same tori.
#include "bench/BenchSupport.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/io/IFS_Threads.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void findOn(benchmark::State& state, int threads) {
    IFS_Ifs ifs;
    bench::fill(ifs, makeTorus(static_cast<int>(state.range(0))));
    IFS_Threads::setCount(threads);
    for (auto _ : state) {
        IFS_SelfIntersections found;
        IFS_findSelfIntersections(ifs, found);
        benchmark::DoNotOptimize(found.pairs);
    }
    IFS_Threads::setCount(1);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindSelfIntersections(benchmark::State& state) {
    findOn(state, IFS_Threads::available());
}
BENCHMARK(BM_FindSelfIntersections)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FindSelfIntersectionsOneThread(benchmark::State& state) {
    findOn(state, 1);
}
BENCHMARK(BM_FindSelfIntersectionsOneThread)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The torus with one vertex in a thousand (scattered by a hash) pulled halfway to the axis, through
// the tube's inner wall where it lay outside.
void BM_RemoveSelfIntersections(benchmark::State& state) {
    GeneratedMesh mesh = makeTorus(static_cast<int>(state.range(0)));
    for (std::size_t v = 0; v < mesh.coord.size() / 3; ++v) {
        if (static_cast<std::uint32_t>(v * 2654435761u) % 1000 == 0)
            for (int k = 0; k < 2; ++k)
                mesh.coord[3 * v + k] *= 0.5f;
    }
    IFS_Ifs source;
    bench::fill(source, std::move(mesh));
    IFS_Threads::setCount(IFS_Threads::available());
    bench::runOnCopies(state, source, bench::Topology::timed, [](IFS_IfsEdit& edit) {
        IFS_SelfIntersectionRepair counts;
        return IFS_removeSelfIntersections(edit, 3, false, counts);
    });
    IFS_Threads::setCount(1);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveSelfIntersections)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
