// Reading and writing the STL and Inventor formats on generated meshes of a million
// triangles.
#include "ifs/IFS_Ifs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A grid of n x n squares, two triangles each, over a gently curved surface.
void makeGrid(int n, IFS_Ifs& mesh) {
    std::vector<float>& coord = mesh.getCoord();
    std::vector<int>& coordIndex = mesh.getCoordIndex();
    coord.reserve(3 * static_cast<std::size_t>(n + 1) * (n + 1));
    coordIndex.reserve(8 * static_cast<std::size_t>(n) * n);
    for (int r = 0; r <= n; ++r) {
        for (int c = 0; c <= n; ++c)
            coord.insert(coord.end(), {c * 0.01f, r * 0.01f, 1 + 0.001f * ((r * 7 + c * 3) % 11)});
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int a = r * (n + 1) + c, b = a + 1, d = a + n + 2, e = a + n + 1;
            coordIndex.insert(coordIndex.end(), {a, b, d, -1, a, d, e, -1});
        }
    }
}

std::string scratchFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// The mesh as an ASCII STL text, one facet per triangle.
void writeStl(const IFS_Ifs& mesh, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::fprintf(out, "solid bench\n");
    const std::vector<float>& p = mesh.getCoord();
    const std::vector<int>& index = mesh.getCoordIndex();
    for (std::size_t i = 0; i + 3 < index.size(); i += 4) {
        std::fprintf(out,
                     "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n");
        for (int k = 0; k < 3; ++k) {
            const float* v = &p[3 * static_cast<std::size_t>(index[i + k])];
            std::fprintf(out, "      vertex %e %e %e\n", v[0], v[1], v[2]);
        }
        std::fprintf(out, "    endloop\n  endfacet\n");
    }
    std::fprintf(out, "endsolid bench\n");
    std::fclose(out);
}

void BM_ReadStl(benchmark::State& state) {
    IFS_Ifs mesh;
    makeGrid(static_cast<int>(state.range(0)), mesh);
    const std::string path = scratchFile("polymend-bench.stl");
    writeStl(mesh, path);
    for (auto _ : state) {
        IFS_Ifs read;
        benchmark::DoNotOptimize(read.load(path.c_str()));
        benchmark::DoNotOptimize(read.getCoord().data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadStl)->Arg(708)->Unit(benchmark::kMillisecond); // 1 002 528 triangles

void BM_WriteIv(benchmark::State& state) {
    IFS_Ifs mesh;
    makeGrid(static_cast<int>(state.range(0)), mesh);
    const std::string path = scratchFile("polymend-bench-w.iv");
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh.save(path.c_str()));
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteIv)->Arg(708)->Unit(benchmark::kMillisecond);

void BM_ReadIv(benchmark::State& state) {
    IFS_Ifs mesh;
    makeGrid(static_cast<int>(state.range(0)), mesh);
    const std::string path = scratchFile("polymend-bench-r.iv");
    if (!mesh.save(path.c_str()))
        state.SkipWithError("could not write the Inventor file");
    for (auto _ : state) {
        IFS_Ifs read;
        benchmark::DoNotOptimize(read.load(path.c_str()));
        benchmark::DoNotOptimize(read.getCoordIndex().data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadIv)->Arg(708)->Unit(benchmark::kMillisecond);

} // namespace
