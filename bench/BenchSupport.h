// Shared pieces of the editing benchmarks: generated meshes moved into an IFS_Ifs, the
// triangle soup of a mesh, and the timing of an operation on a fresh copy of a mesh.
#pragma once

#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <type_traits>
#include <utility>

namespace bench {

inline void fill(IFS_Ifs& ifs, GeneratedMesh mesh) {
    ifs.getCoord() = std::move(mesh.coord);
    ifs.getCoordIndex() = std::move(mesh.coordIndex);
}

// Every corner its own vertex, as the STL reader leaves a mesh.
inline GeneratedMesh soup(const GeneratedMesh& mesh) {
    GeneratedMesh out;
    out.coord.reserve(mesh.coordIndex.size() * 3);
    out.coordIndex.reserve(mesh.coordIndex.size());
    for (const int v : mesh.coordIndex) {
        if (v < 0) {
            out.coordIndex.push_back(-1);
            continue;
        }
        out.coordIndex.push_back(out.getNumberOfVertices());
        out.coord.insert(out.coord.end(), &mesh.coord[3 * v], &mesh.coord[3 * v + 3]);
    }
    return out;
}

// Whether the topology build that an operation starts with is part of its time.
enum class Topology { timed, untimed };

// Runs `operation` on `edit`, keeping what it returns from the optimiser.
template <typename Operation> void runKept(Operation& operation, IFS_IfsEdit& edit) {
    if constexpr (std::is_void_v<decltype(operation(edit))>)
        operation(edit);
    else
        benchmark::DoNotOptimize(operation(edit));
}

// Times `operation` on a fresh copy of `source` per iteration; the copy is never timed.
// The faces the operation leaves are kept from the optimiser as well.
template <typename Operation>
void runOnCopies(benchmark::State& state, const IFS_Ifs& source, Topology topology,
                 Operation operation) {
    for (auto _ : state) {
        state.PauseTiming();
        IFS_Ifs ifs;
        ifs = source;
        if (topology == Topology::untimed) {
            IFS_IfsEdit edit(ifs);
            edit.getMesh();
            state.ResumeTiming();
            runKept(operation, edit);
        } else {
            state.ResumeTiming();
            IFS_IfsEdit edit(ifs);
            runKept(operation, edit);
        }
        benchmark::DoNotOptimize(ifs.getCoordIndex().data());
    }
    state.SetItemsProcessed(state.iterations() * source.getNumberOfFaces());
}

} // namespace bench
