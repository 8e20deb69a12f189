// Reading and writing the mesh formats, and the token reader, on generated meshes: the
// STL and Inventor files on a million-triangle grid, the VRML, OFF and PLY files on the torus.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"
#include "ifs/io/IFS_Threads.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A grid of n x n squares, two triangles each, over a gently curved surface.
void makeGrid(int n, IFS_Ifs& mesh) {
    std::vector<float>& coord = mesh.getCoord();
    std::vector<int>& coordIndex = mesh.getCoordIndex();
    // Both counts are exact: n squares need n + 1 vertices along a side, and two triangles take
    // eight index entries.
    coord.reserve(3 * static_cast<std::size_t>(n + 1) * (n + 1));
    coordIndex.reserve(8 * static_cast<std::size_t>(n) * n);
    for (int r = 0; r <= n; ++r) {
        for (int c = 0; c <= n; ++c)
            coord.insert(coord.end(), {c * 0.01f, r * 0.01f, 1 + 0.001f * ((r * 7 + c * 3) % 11)});
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Rows are n + 1 vertices long, so e is directly above a and d is above b. With n = 2
            // the first square is a = 0, b = 1, d = 4, e = 3, split along a d.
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
    // Entry i + 3 is the -1 that ends the triangle; the bound also keeps a cut-off last group from
    // being read.
    for (std::size_t i = 0; i + 3 < index.size(); i += 4) {
        // The normal is a constant, not computed from the corners.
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
    // The record is created and destroyed inside the loop, so allocating and freeing its arrays is
    // part of the reading time.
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
    // The same path is written again in each iteration, and the file is removed once after the
    // loop.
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
    // After SkipWithError the timed loop below runs zero times, so no return is needed and the
    // file is still removed at the end.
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

// Gives 0 when the file cannot be examined, which TorusFile and readTorus treat as a file that was
// not written.
long fileSize(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The process id keeps two runs of the benchmarks at the same time apart; stem, size and extension
// separate the files within one run. Process 4242 would get
// /tmp/polymend_bench_4242_torus_200000.wrl.
std::string scratchName(const char* stem, int triangles, const char* ext) {
    return "/tmp/polymend_bench_" + std::to_string(getpid()) + "_" + stem + "_" +
           std::to_string(triangles) + "." + ext;
}

// A record holding the torus, flags at their defaults.
void fillRecord(IFS_Ifs& ifs, int triangles) {
    GeneratedMesh mesh = makeTorus(triangles);
    ifs.getCoord() = std::move(mesh.coord);
    ifs.getCoordIndex() = std::move(mesh.coordIndex);
}

// A file of the torus written by the library's own writer, removed at exit.
struct TorusFile {
    // The object owns the file on disk, so a benchmark must hold it until its last load. The text
    // form has its own stem, which keeps it from sharing a path with the binary form of the same
    // size.
    std::string name;
    long bytes = 0;
    TorusFile(int triangles, const char* ext, bool ascii = false)
        : name(scratchName(ascii ? "torus_text" : "torus", triangles, ext)) {
        IFS_Ifs ifs;
        fillRecord(ifs, triangles);
        IFS_WriteOptions options;
        options.ascii = ascii;
        // bytes stays 0 if the save fails; readTorus checks this before timing.
        if (ifs.save(name.c_str(), options))
            bytes = fileSize(name);
    }
    ~TorusFile() { std::remove(name.c_str()); }
};

// Reads the file token by token without building a mesh, so beside BM_ReadWrl it shows how much of
// loading is tokenising. Opening the file is timed as well.
void BM_TokenReader(benchmark::State& state) {
    const TorusFile file(static_cast<int>(state.range(0)), "wrl");
    long tokens = 0;
    for (auto _ : state) {
        IFS_InputFile in(file.name.c_str());
        IFS_String token;
        while (token.readToken(in, true))
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    // tokens has been summed over all iterations, so it is not multiplied by their number as the
    // byte count is.
    state.SetItemsProcessed(tokens);
    state.SetBytesProcessed(file.bytes * state.iterations());
}
BENCHMARK(BM_TokenReader)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_ReadWrl(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    const TorusFile file(triangles, "wrl");
    for (auto _ : state) {
        IFS_Ifs ifs;
        const bool ok = ifs.load(file.name.c_str());
        benchmark::DoNotOptimize(ok);
    }
    // The item count is the number of triangles asked for, not a count taken from the loaded mesh.
    state.SetItemsProcessed(static_cast<long>(triangles) * state.iterations());
    state.SetBytesProcessed(file.bytes * state.iterations());
}
BENCHMARK(BM_ReadWrl)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_WriteWrl(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    IFS_Ifs ifs;
    fillRecord(ifs, triangles);
    const std::string name = scratchName("written", triangles, "wrl");
    for (auto _ : state) {
        const bool ok = ifs.save(name.c_str());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<long>(triangles) * state.iterations());
    // The size is taken from the file the last iteration left, so this has to come before the
    // remove.
    state.SetBytesProcessed(fileSize(name) * state.iterations());
    std::remove(name.c_str());
}
BENCHMARK(BM_WriteWrl)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Times saving the torus as `ext`, in its text form where `ascii` is set.
void writeTorus(benchmark::State& state, const char* ext, bool ascii) {
    const int triangles = static_cast<int>(state.range(0));
    IFS_Ifs ifs;
    fillRecord(ifs, triangles);
    const std::string name = scratchName("written", triangles, ext);
    IFS_WriteOptions options;
    options.ascii = ascii;
    for (auto _ : state) {
        const bool ok = ifs.save(name.c_str(), options);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<long>(triangles) * state.iterations());
    state.SetBytesProcessed(fileSize(name) * state.iterations());
    std::remove(name.c_str());
}

// Times loading the torus saved as `ext`, in its text form where `ascii` is set.
void readTorus(benchmark::State& state, const char* ext, bool ascii) {
    const int triangles = static_cast<int>(state.range(0));
    const TorusFile file(triangles, ext, ascii);
    if (file.bytes == 0)
        state.SkipWithError("could not write the file");
    for (auto _ : state) {
        IFS_Ifs ifs;
        const bool ok = ifs.load(file.name.c_str());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<long>(triangles) * state.iterations());
    state.SetBytesProcessed(file.bytes * state.iterations());
}

// OFF and PLY: the torus read and written by the library, and the bytes of the file as
// one read of the page cache (what `cat file > /dev/null` costs) for comparison.
struct FaceListFile {
    const char* extension;
    bool ascii;
};
// The second benchmark argument is an index into this table: 0 is OFF, 1 binary PLY and 2 PLY
// text. A new row needs a matching Args line in both registrations below.
const FaceListFile kFaceListFiles[] = {{"off", false}, {"ply", false}, {"ply", true}};

void BM_ReadFaceList(benchmark::State& state) {
    const FaceListFile& kind = kFaceListFiles[state.range(1)];
    readTorus(state, kind.extension, kind.ascii);
    // The label names the format in the report, which would otherwise show just the row number.
    state.SetLabel(std::string(kind.extension) + (kind.ascii ? " text" : ""));
}
BENCHMARK(BM_ReadFaceList)
    ->Args({2000000, 0})
    ->Args({2000000, 1})
    ->Args({2000000, 2})
    ->Unit(benchmark::kMillisecond);

void BM_WriteFaceList(benchmark::State& state) {
    const FaceListFile& kind = kFaceListFiles[state.range(1)];
    writeTorus(state, kind.extension, kind.ascii);
    state.SetLabel(std::string(kind.extension) + (kind.ascii ? " text" : ""));
}
BENCHMARK(BM_WriteFaceList)
    ->Args({2000000, 0})
    ->Args({2000000, 1})
    ->Args({2000000, 2})
    ->Unit(benchmark::kMillisecond);

// The page cache alone: the binary PLY torus read in 1 MiB blocks and thrown away.
void BM_ReadBytesOnly(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    const std::string name = scratchName("torus_bytes", triangles, "ply");
    {
        // The inner scope frees the mesh before the timed loop, leaving the file and one block
        // buffer.
        IFS_Ifs ifs;
        fillRecord(ifs, triangles);
        if (!ifs.save(name.c_str()))
            state.SkipWithError("could not write the file");
    }
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        // A short read ends the loop after its bytes have been fetched, so the tail is read too: a
        // file of 2.5 MiB takes two full blocks and one half block.
        while (f && std::fread(block.data(), 1, block.size(), f) == block.size())
            benchmark::DoNotOptimize(block.data());
        if (f)
            std::fclose(f);
    }
    state.SetBytesProcessed(fileSize(name) * state.iterations());
    std::remove(name.c_str());
}
BENCHMARK(BM_ReadBytesOnly)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Binary STL and OBJ on the torus, read and written through load and save (binary STL
// at its default; -ascii's text form beside it).
void BM_ReadStlBinary(benchmark::State& state) {
    readTorus(state, "stl", false);
}
BENCHMARK(BM_ReadStlBinary)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_WriteStlBinary(benchmark::State& state) {
    writeTorus(state, "stl", false);
}
BENCHMARK(BM_WriteStlBinary)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_WriteStlAscii(benchmark::State& state) {
    // This uses the same file name as BM_WriteStlBinary at 200000 triangles. They do not meet,
    // because writeTorus removes its file before the next benchmark starts.
    writeTorus(state, "stl", true);
}
BENCHMARK(BM_WriteStlAscii)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadObj(benchmark::State& state) {
    readTorus(state, "obj", false);
}
BENCHMARK(BM_ReadObj)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_WriteObj(benchmark::State& state) {
    writeTorus(state, "obj", false);
}
BENCHMARK(BM_WriteObj)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The torus as a big-endian binary PLY file (the writer only writes little-endian).
struct BigEndianPlyFile {
    std::string name;
    explicit BigEndianPlyFile(int triangles) : name(scratchName("torus_be", triangles, "ply")) {
        const GeneratedMesh mesh = makeTorus(triangles);
        const std::size_t nV = mesh.coord.size() / 3, nF = mesh.coordIndex.size() / 4;
        std::string bytes = "ply\nformat binary_big_endian 1.0\nelement vertex " +
                            std::to_string(nV) +
                            "\nproperty float x\nproperty float y\nproperty float z\n"
                            "element face " +
                            std::to_string(nF) +
                            "\nproperty list uchar int vertex_indices\nend_header\n";
        // Appends a four-byte value with its bytes reversed, which gives big-endian order on a
        // little-endian machine: 1.0f lies in memory as 00 00 80 3F and is written as 3F 80 00 00.
        const auto put = [&](const void* value) {
            const char* b = static_cast<const char*>(value);
            bytes.append({b[3], b[2], b[1], b[0]});
        };
        for (const float v : mesh.coord)
            put(&v);
        for (std::size_t f = 0; f < nF; ++f) {
            // The list length is a single byte, so it needs no swapping; a face takes 1 + 3 * 4 =
            // 13 bytes. The -1 at 4 * f + 3 is left out, since PLY gives the length in front
            // instead.
            bytes += '\3';
            for (int k = 0; k < 3; ++k)
                put(&mesh.coordIndex[4 * f + k]);
        }
        std::FILE* out = std::fopen(name.c_str(), "wb");
        // fwrite is reached only with an open file. An empty name records that the open or the
        // write failed.
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            name.clear();
        if (out)
            std::fclose(out);
    }
    // The name is tested because the constructor clears it on failure.
    ~BigEndianPlyFile() {
        if (!name.empty())
            std::remove(name.c_str());
    }
};

// The binary forms read and written on the number of threads of the third argument
// (the library's default piece size): binary STL read and written, binary PLY read in
// both byte orders and written.
void BM_BinaryOnThreads(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    // Indexed by kind, so the order must agree with the branches below: 1 and 3 write, 4 reads the
    // big-endian file, 0 and 2 read what the library saved.
    static const char* const kLabels[] = {"stl read", "stl write", "ply read", "ply write",
                                          "ply big-endian read"};
    state.SetLabel(std::string(kLabels[kind]) + ", " + std::to_string(threads) + " threads");
    // The thread count is a setting of the whole process. It is put back at the end so that
    // benchmarks run later are not measured with this one's number.
    const int before = IFS_Threads::count();
    IFS_Threads::setCount(threads);
    if (kind == 1 || kind == 3) {
        writeTorus(state, kind == 1 ? "stl" : "ply", false);
    } else if (kind == 4) {
        // readTorus cannot serve here because it times a file from the library's own writer, so
        // the loading loop is repeated for the hand-made one. This branch reports bytes but no
        // item count.
        const BigEndianPlyFile file(triangles);
        for (auto _ : state) {
            IFS_Ifs ifs;
            const bool ok = ifs.load(file.name.c_str());
            benchmark::DoNotOptimize(ok);
        }
        state.SetBytesProcessed(fileSize(file.name) * state.iterations());
    } else {
        readTorus(state, kind == 0 ? "stl" : "ply", false);
    }
    IFS_Threads::setCount(before);
}
// The product gives 1 * 5 * 3 = 15 runs: the five kinds, each with 1, 4 and 8 threads.
BENCHMARK(BM_BinaryOnThreads)
    ->ArgsProduct({{2000000}, {0, 1, 2, 3, 4}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond);

} // namespace
