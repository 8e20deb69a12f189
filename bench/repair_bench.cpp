// Welding within a distance, triangulation, decimation and the whole repair sequence at
// about 200k and 2M triangles side by side, so that their growth shows. Each timed run
// includes the topology builds the operation does itself; bench/run_repair.sh times the
// whole process of -repair beside a plain conversion.
#include "bench/BenchSupport.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tools/MeshGenerator.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

namespace {

using bench::fill;
using bench::soup;
using bench::Topology;

// Each pair of triangles a b c, a c d of the torus as one quadrilateral a b c d.
GeneratedMesh quads(const GeneratedMesh& mesh) {
    GeneratedMesh out;
    out.coord = mesh.coord;
    const std::vector<int>& t = mesh.coordIndex;
    for (size_t p = 0; p + 8 <= t.size(); p += 8)
        out.coordIndex.insert(out.coordIndex.end(), {t[p], t[p + 1], t[p + 2], t[p + 6], -1});
    return out;
}

void BM_WeldVerticesSoup(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, soup(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed,
                       [](IFS_IfsEdit& edit) { return IFS_weldVertices(edit, 1e-5f); });
}
BENCHMARK(BM_WeldVerticesSoup)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_TriangulateQuads(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, quads(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed,
                       [](IFS_IfsEdit& edit) { return IFS_triangulate(edit); });
}
BENCHMARK(BM_TriangulateQuads)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_DecimateHalf(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, makeTorus(static_cast<int>(state.range(0))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        return IFS_decimate(edit, 0.5f, std::numeric_limits<float>::infinity());
    });
}
BENCHMARK(BM_DecimateHalf)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The library calls of -repair on a soup, in its order: merge, zero-area triangles,
// degenerate faces, fins, small components, orientation and the sorting of the shells,
// (on a closed surface, skipped there) holes, manifold.
void BM_RepairSoup(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, soup(makeTorus(static_cast<int>(state.range(0)))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        edit.mergeCoincidentVertices();
        IFS_mendZeroAreaTriangles(edit);
        IFS_DegenerateCounts degenerate;
        IFS_ShellCounts shells;
        std::vector<unsigned char> sheetFaces;
        IFS_HoleCounts holes;
        std::vector<int> v_stitch;
        bool ok = IFS_removeDegenerateFaces(edit, degenerate);
        IFS_removeFins(edit);
        ok = ok && edit.removeSmallComponents(3) && IFS_sortShells(edit, shells, sheetFaces);
        if (ok && edit.getMesh().getNumberOfBoundaryEdges() > 0)
            ok = IFS_fillHolesExcept(edit, sheetFaces, std::numeric_limits<int>::max(), holes);
        return ok && edit.makeManifold(v_stitch);
    });
}
BENCHMARK(BM_RepairSoup)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The sorting of the shells alone (orientation, capped volumes, nesting) on the closed
// torus, and the search for zero-area triangles, which finds none there.
void BM_SortShells(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, makeTorus(static_cast<int>(state.range(0))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        IFS_ShellCounts shells;
        std::vector<unsigned char> sheetFaces;
        return IFS_sortShells(edit, shells, sheetFaces);
    });
}
BENCHMARK(BM_SortShells)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MendZeroAreaTriangles(benchmark::State& state) {
    IFS_Ifs source;
    fill(source, makeTorus(static_cast<int>(state.range(0))));
    bench::runOnCopies(state, source, Topology::timed, [](IFS_IfsEdit& edit) {
        return IFS_mendZeroAreaTriangles(edit) == 0;
    });
}
BENCHMARK(BM_MendZeroAreaTriangles)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
