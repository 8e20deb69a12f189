// Drawing the 2M-triangle torus into an 800 x 600 picture, and encoding that picture.
#include "app/PngImage.h"
#include "app/Render.h"
#include "ifs/IFS_Ifs.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void loadTorus(IFS_Ifs& mesh) {
    GeneratedMesh torus = makeTorus(2000000);
    // The arrays are moved, not copied, because each call generates its own torus. Nothing is
    // cleared here, so the record passed in should be new.
    mesh.getCoord() = std::move(torus.coord);
    mesh.getCoordIndex() = std::move(torus.coordIndex);
}

// range(0): 1 to show the boundary (the torus has none, so this times the edge graph).
void BM_RenderTorus(benchmark::State& state) {
    IFS_Ifs mesh;
    loadTorus(mesh);
    RenderOptions options;
    options.showBoundary = state.range(0) != 0;
    for (auto _ : state) {
        // A new picture for each run, so no drawing starts on top of the last; its allocation is
        // timed along with the rendering.
        PngImage image(PngImage::RGB8, 800, 600);
        renderMesh(mesh, options, image);
        benchmark::DoNotOptimize(image.getRgb(400, 300));
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
}
BENCHMARK(BM_RenderTorus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveTorusPicture(benchmark::State& state) {
    IFS_Ifs mesh;
    loadTorus(mesh);
    PngImage image(PngImage::RGB8, 800, 600);
    renderMesh(mesh, RenderOptions(), image);
    // The process id keeps benchmarks running at the same time from writing to one file. Each
    // iteration overwrites it, and it is removed after the loop.
    const std::string name = "/tmp/render_bench-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(name.c_str()));
    std::remove(name.c_str());
    // Items are pixels, 480000 for each save.
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_SaveTorusPicture)->Unit(benchmark::kMillisecond);

} // namespace
