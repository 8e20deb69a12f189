// Rasterising a generated mesh of a million triangles into range images.
#include "app/RangeImage.h"
#include "ifs/IFS_Ifs.h"

#include <benchmark/benchmark.h>

namespace {

// A grid of n x n squares, two triangles each, spanning [-1, 1] in x and y at z near 1.
void makeGrid(int n, IFS_Ifs& mesh) {
    std::vector<float>& coord = mesh.getCoord();
    std::vector<int>& coordIndex = mesh.getCoordIndex();
    for (int r = 0; r <= n; ++r) {
        for (int c = 0; c <= n; ++c)
            coord.insert(coord.end(), {-1 + 2.0f * c / n, -1 + 2.0f * r / n,
                                       1 + 0.001f * ((r * 7 + c * 3) % 11)});
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int a = r * (n + 1) + c, b = a + 1, d = a + n + 2, e = a + n + 1;
            coordIndex.insert(coordIndex.end(), {a, b, d, -1, a, d, e, -1});
        }
    }
}

// range(0): grid width and height in cells.
void BM_RangeImage(benchmark::State& state) {
    IFS_Ifs mesh;
    makeGrid(708, mesh);
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RangeImage image(size, size, 2, 2);
        IFS_Ifs companion;
        bool status = true;
        benchmark::DoNotOptimize(image.compute(mesh, companion, 0, status));
        benchmark::DoNotOptimize(image.getDepths().data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
}
BENCHMARK(BM_RangeImage)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
