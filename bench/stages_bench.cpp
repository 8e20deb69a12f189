// The stages of -repair one at a time on a broken soup of the torus (shuffled, a tenth of
// the triangles flipped, small holes, a hundredth of the faces repeated), at about 200k
// and 2M triangles, each on the record as the stages before it left it (prepared once,
// untimed, and copied for every run), with its topology built untimed as the stage before
// leaves it. Besides the time, every benchmark reports the peak of heap bytes the stage
// held on top of what it started with (record and topology: `peakMB`, counted by the
// replaced operator new of this program) and that peak over the bytes of the record's
// arrays at the start (`peakRatio`; coordinates, coordIndex, the per-face normals). The sorting of shells is also timed on the torus
// with small closed cubes in its tube and in its hole, the case where the nesting of
// solids is looked for.
#include "bench/BenchSupport.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_reorder.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <vector>

// ---- Heap bytes in use, and their peak ------------------------------------------------

namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* counted(void* p) {
    if (p == nullptr)
        throw std::bad_alloc();
    const long long now =
        heapNow.fetch_add(static_cast<long long>(malloc_usable_size(p))) + malloc_usable_size(p);
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
        ;
    return p;
}
void uncounted(void* p) {
    if (p == nullptr)
        return;
    heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
} // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) {
    return counted(std::aligned_alloc(static_cast<std::size_t>(a),
                                      (n + static_cast<std::size_t>(a) - 1) /
                                          static_cast<std::size_t>(a) * static_cast<std::size_t>(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

using bench::fill;

long long recordBytes(const IFS_Ifs& ifs) {
    long long bytes = 0;
    for (const IFS_Ifs::ConstProperty& property : ifs.properties())
        bytes += static_cast<long long>(property.values.size() * sizeof(float) +
                                        property.index.size() * sizeof(int));
    return bytes + static_cast<long long>(ifs.getCoord().size() * sizeof(float) +
                                          ifs.getCoordIndex().size() * sizeof(int));
}

// The broken soup of the torus that bench/make_broken_soup.py makes of a file: holes of
// the six faces nearest a few points, a hundredth repeated, a tenth flipped, shuffled.
GeneratedMesh brokenSoup(int triangles) {
    const GeneratedMesh torus = makeTorus(triangles);
    const int nF = torus.getNumberOfFaces();
    std::mt19937 random(1);
    std::vector<unsigned char> drop(nF, 0);
    // A hole: a face and the faces after it in the torus's grid order, which lie beside it.
    for (int k = 0; k < std::max(1, nF / 20000); ++k) {
        const int f = static_cast<int>(random() % static_cast<unsigned>(nF - 6));
        std::fill(drop.begin() + f, drop.begin() + f + 6, 1);
    }
    std::vector<std::array<int, 3>> faces;
    for (int f = 0; f < nF; ++f)
        if (!drop[f])
            faces.push_back({torus.coordIndex[4 * f], torus.coordIndex[4 * f + 1],
                             torus.coordIndex[4 * f + 2]});
    const size_t kept = faces.size();
    for (size_t k = 0; k < kept / 100; ++k)
        faces.push_back(faces[random() % kept]);
    for (std::array<int, 3>& face : faces)
        if (random() % 10 == 0)
            std::swap(face[1], face[2]);
    std::shuffle(faces.begin(), faces.end(), random);
    GeneratedMesh indexed;
    indexed.coord = torus.coord;
    for (const std::array<int, 3>& face : faces)
        indexed.coordIndex.insert(indexed.coordIndex.end(), {face[0], face[1], face[2], -1});
    return bench::soup(indexed);
}

// The stages in the order -repair runs them; stage k runs on the record the stages before
// it left.
enum Stage {
    Weld,
    Keyholes,
    Reorder,
    TJunctions,
    ZeroArea,
    Degenerate,
    CoveredPolygons,
    Fins,
    SmallComponents,
    SortShells,
    FillHoles,
    Settle,
    SelfIntersections,
    Manifold,
    FansWithArea,
    kStages
};

struct Prepared {
    IFS_Ifs ifs;
    std::vector<unsigned char> sheetFaces;
};

bool runStage(Stage stage, IFS_IfsEdit& edit, std::vector<unsigned char>& sheetFaces) {
    switch (stage) {
    case Weld:
        edit.mergeCoincidentVertices();
        return true;
    case Keyholes:
        IFS_triangulateKeyholes(edit);
        return true;
    case Reorder:
        return IFS_reorderSpatially(edit);
    case TJunctions:
        IFS_closeTJunctions(edit);
        return true;
    case ZeroArea:
        IFS_mendZeroAreaTriangles(edit);
        return true;
    case Degenerate: {
        IFS_DegenerateCounts counts;
        return IFS_removeDegenerateFaces(edit, counts);
    }
    case CoveredPolygons:
        IFS_removeCoveredPolygons(edit);
        return true;
    case Fins:
        IFS_removeFins(edit);
        return true;
    case SmallComponents:
        return edit.removeSmallComponents(3);
    case SortShells: {
        IFS_ShellCounts counts;
        return IFS_sortShells(edit, counts, sheetFaces);
    }
    case FillHoles: {
        IFS_HoleCounts holes;
        return IFS_fillHolesExcept(edit, sheetFaces, std::numeric_limits<int>::max(), false,
                                   holes);
    }
    case Settle: {
        IFS_ShellCounts counts;
        return IFS_settleUnclosed(edit, sheetFaces, counts);
    }
    case SelfIntersections:
        return IFS_withoutFlagged(edit, sheetFaces, [](IFS_IfsEdit& rest) {
            IFS_SelfIntersectionRepair counts;
            return IFS_removeSelfIntersections(rest, 3, false, counts, 0.02);
        });
    case Manifold: {
        std::vector<int> v_stitch;
        return edit.makeManifold(v_stitch);
    }
    case FansWithArea:
        IFS_startFansWithArea(edit);
        return true;
    default:
        return false;
    }
}

// The record before `stage`, made once per size and stage.
const Prepared& preparedBefore(Stage stage, int triangles) {
    static std::vector<std::pair<std::pair<int, int>, Prepared*>> made;
    for (const auto& [key, prepared] : made)
        if (key == std::make_pair(static_cast<int>(stage), triangles))
            return *prepared;
    auto* prepared = new Prepared;
    fill(prepared->ifs, brokenSoup(triangles));
    prepared->ifs.setNormalPerVertex(false);
    {
        std::vector<float> normals;
        IFS_IfsEdit edit(prepared->ifs);
        edit.getMesh().getFaceNormals(prepared->ifs.getCoord(), normals);
        prepared->ifs.getNormal() = std::move(normals);
        for (int s = 0; s < stage; ++s)
            runStage(static_cast<Stage>(s), edit, prepared->sheetFaces);
    }
    made.push_back({{static_cast<int>(stage), triangles}, prepared});
    return *prepared;
}

void BM_Stage(benchmark::State& state, Stage stage) {
    const int triangles = static_cast<int>(state.range(0));
    const Prepared& prepared = preparedBefore(stage, triangles);
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IFS_Ifs ifs;
        ifs = prepared.ifs;
        std::vector<unsigned char> sheetFaces = prepared.sheetFaces;
        {
            // The topology as the stage before left it, built untimed (the weld, the
            // first stage, starts without one).
            IFS_IfsEdit edit(ifs);
            if (stage != Weld)
                edit.getMesh();
            const long long start = heapNow.load();
            heapPeak.store(start);
            state.ResumeTiming();
            benchmark::DoNotOptimize(runStage(stage, edit, sheetFaces));
            state.PauseTiming();
            peak = std::max(peak, heapPeak.load() - start);
        }
        state.ResumeTiming();
    }
    const double arrays = static_cast<double>(recordBytes(prepared.ifs));
    state.counters["peakMB"] = static_cast<double>(peak) / 1e6;
    state.counters["peakRatio"] = static_cast<double>(peak) / arrays;
    state.SetItemsProcessed(state.iterations() * prepared.ifs.getNumberOfFaces());
}

// A fixed count of runs: the untimed copy and topology build of every run dwarf the
// quicker stages, which would otherwise run until their own time reached the minimum.
#define STAGE(name)                                                                        \
    BENCHMARK_CAPTURE(BM_Stage, name, name)                                               \
        ->Arg(200000)                                                                      \
        ->Arg(2000000)                                                                     \
        ->Iterations(5)                                                                    \
        ->Unit(benchmark::kMillisecond)
STAGE(Weld);
STAGE(Keyholes);
STAGE(Reorder);
STAGE(TJunctions);
STAGE(ZeroArea);
STAGE(Degenerate);
STAGE(CoveredPolygons);
STAGE(Fins);
STAGE(SmallComponents);
STAGE(SortShells);
STAGE(FillHoles);
STAGE(Settle);
STAGE(SelfIntersections);
STAGE(Manifold);
STAGE(FansWithArea);

// The torus of `triangles` triangles with triangles / 1000 closed cubes of twelve
// triangles, half of them in its tube (cavities) and half in its hole (not inside it,
// though inside its box).
GeneratedMesh torusWithCubes(int triangles) {
    GeneratedMesh mesh = makeTorus(triangles);
    const int cubes = std::max(2, triangles / 1000);
    static const int corners[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                       {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                       {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (int k = 0; k < cubes; ++k) {
        const double u = 2.0 * M_PI * k / cubes;
        const double v = 2.399963 * k; // the golden angle: cubes spread round the tube
        const bool inTube = k % 2 == 0;
        const double r = inTube ? 10.0 + 1.5 * std::cos(v) : 3.0 + 2.0 * std::cos(v);
        const double centre[3] = {r * std::cos(u), r * std::sin(u), 1.5 * std::sin(v)};
        const double side = 0.01;
        const int base = mesh.getNumberOfVertices();
        for (int c = 0; c < 8; ++c)
            for (int a = 0; a < 3; ++a)
                mesh.coord.push_back(static_cast<float>(centre[a] + ((c >> a) & 1 ? side : 0.0)));
        for (const auto& t : corners)
            mesh.coordIndex.insert(mesh.coordIndex.end(),
                                   {base + t[0], base + t[1], base + t[2], -1});
    }
    return mesh;
}

void BM_SortShellsNested(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, torusWithCubes(static_cast<int>(state.range(0))));
    bench::runOnCopies(state, source, bench::Topology::timed, [](IFS_IfsEdit& edit) {
        IFS_ShellCounts shells;
        std::vector<unsigned char> sheetFaces;
        return IFS_sortShells(edit, shells, sheetFaces);
    });
}
BENCHMARK(BM_SortShellsNested)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
