// Label operations on a two-million-triangle torus: quantised labels, clustering,
// colouring, face ordering and smoothing.
#include "ifs/IFS_Ifs.h"
#include "ifs/labels/IFS_FaceOrder.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Vector.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// This is only the size asked of makeTorus; the rates below are computed from the counts of the
// loaded record, mesh or graph.
constexpr int kTriangles = 2000000;

void loadTorus(IFS_Ifs& ifs) {
    // Generated once per process, on the first call. Every call copies it, so a benchmark that
    // alters its record cannot change the input of the next one.
    static const GeneratedMesh torus = makeTorus(kTriangles);
    ifs.clear();
    ifs.getCoord() = torus.coord;
    ifs.getCoordIndex() = torus.coordIndex;
}

// indexLabel and the face labelling print to standard error by design; the benchmark
// output stays readable without them.
struct QuietStderr {
    QuietStderr() {
        // Flushed before the switch, so that text already buffered still reaches the real standard
        // error.
        std::fflush(stderr);
        saved = dup(2);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            // After dup2, descriptor 2 refers to /dev/null on its own, so devNull can be closed at
            // once. If the open failed, the messages simply stay visible.
            dup2(devNull, 2);
            close(devNull);
        }
    }
    ~QuietStderr() {
        // Flushed while descriptor 2 still points at /dev/null; otherwise muted text left in the
        // buffer would appear after the restore.
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
    // The duplicate of descriptor 2, owned by this object and closed by the destructor; -1 means
    // there is nothing to restore.
    int saved = -1;
};

void BM_LabelVertices(benchmark::State& state) {
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels;
    for (auto _ : state) {
        // Every pass starts without normals, so none left by an earlier call can be reused. The
        // clearing is part of the measured time.
        ifs.clearNormal();
        benchmark::DoNotOptimize(edit.labelVerticesMultiQ(6, 6, 6, 5, labels));
    }
    state.SetItemsProcessed(state.iterations() * ifs.getNumberOfVertices());
}
BENCHMARK(BM_LabelVertices)->Unit(benchmark::kMillisecond);

void BM_SimplifyVertexLabel(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const QuietStderr quiet;
    int faces = 0;
    for (auto _ : state) {
        // Simplifying changes the record, so each iteration needs a fresh torus and fresh labels;
        // the pause keeps that preparation out of the measured time.
        state.PauseTiming();
        IFS_Ifs ifs;
        loadTorus(ifs);
        IFS_IfsEdit edit(ifs);
        std::vector<int> labels;
        edit.labelVerticesMultiQ(bits, bits, bits, 0, labels);
        // Taken before the simplification, so the rate counts the faces going in, while the
        // facesLeft counter shows those remaining afterwards.
        faces = ifs.getNumberOfFaces();
        state.ResumeTiming();
        benchmark::DoNotOptimize(edit.simplifyVertexLabel(labels, 0));
        state.counters["facesLeft"] = ifs.getNumberOfFaces();
    }
    state.SetItemsProcessed(state.iterations() * faces);
}
BENCHMARK(BM_SimplifyVertexLabel)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_IndexLabel(benchmark::State& state) {
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels, index, labelDst, order, partStart;
    // The labels are computed once, outside the timed loop. The result vectors are also declared
    // out here, so later iterations can reuse their storage.
    edit.labelVerticesMultiQ(8, 8, 8, 0, labels);
    const QuietStderr quiet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IFS_Vector::indexLabel(ifs.getNumberOfVertices(), labels, index,
                                                        labelDst, &order, &partStart));
    }
    state.SetItemsProcessed(state.iterations() * ifs.getNumberOfVertices());
}
BENCHMARK(BM_IndexLabel)->Unit(benchmark::kMillisecond);

void BM_ColorFacesByLabel(benchmark::State& state) {
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    std::vector<int> labels(ifs.getNumberOfFaces());
    // Artificial labels 0 to 999, repeating along the face list: face 2345 gets 345. Consecutive
    // faces therefore have different labels, and each label recurs about 2000 times over the two
    // million faces.
    for (size_t f = 0; f < labels.size(); ++f)
        labels[f] = static_cast<int>(f % 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(edit.colorFacesByLabel(labels));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(labels.size()));
}
BENCHMARK(BM_ColorFacesByLabel)->Unit(benchmark::kMillisecond);

void BM_FaceOrder(benchmark::State& state) {
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    const IFS_Mesh& mesh = edit.getMesh();
    std::vector<int> order;
    for (auto _ : state) {
        // The constructor does the whole ordering and puts it in order; the object itself is not
        // used again. The mesh is fetched before the loop, so its construction is not timed.
        const IFS_FaceOrder faceOrder(mesh, order);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.getNumberOfFaces());
}
BENCHMARK(BM_FaceOrder)->Unit(benchmark::kMillisecond);

// Iterations per run given by the argument; items are vertex updates.
void BM_Smooth(benchmark::State& state) {
    const int iterations = static_cast<int>(state.range(0));
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    const IFS_Graph& graph = *edit.getMesh().getGraph();
    std::vector<float> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(graph.smooth(ifs.getCoord(), out, 0.6307f, -0.6732f, iterations,
                                              nullptr, nullptr, nullptr));
    }
    // Two different counts are multiplied here: state.iterations() is the number of timed runs,
    // iterations the smoothing steps within one run. With 300 steps on about a million vertices, a
    // run counts as some 300 million updates.
    state.SetItemsProcessed(state.iterations() * iterations * graph.getNumberOfVertices());
}
BENCHMARK(BM_Smooth)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PolynomialFilter(benchmark::State& state) {
    IFS_Ifs ifs;
    loadTorus(ifs);
    IFS_IfsEdit edit(ifs);
    const IFS_Graph& graph = *edit.getMesh().getGraph();
    // A polynomial of degree 20 has 21 coefficients, so this size, the 20 passed to the filter and
    // the 20 in the item count must change together.
    const std::vector<float> c(21, 0.05f);
    std::vector<float> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.polynomialFilter(ifs.getCoord(), out, c, 20));
    state.SetItemsProcessed(state.iterations() * 20 * graph.getNumberOfVertices());
}
BENCHMARK(BM_PolynomialFilter)->Unit(benchmark::kMillisecond);

} // namespace
