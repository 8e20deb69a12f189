// Steps: the functions of the option table's steps, reports and settings. Each step is
// one library call (or a short fixed sequence) on the first record of the run.
#include "app/Operations.h"

#include "app/Html.h"
#include "app/Report.h"
#include "app/Run.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "app/Transform.h"
#include "ifs/edit/IFS_IfsEdit_reorder.h"
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/edit/IFS_QuadricDecimation.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_MeshGraph.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Steps whose library call answers false for something other than failure, and never
// fails otherwise. Every step passes its call's result through stepResult, so this list
// is the one place that knows them:
// - removeInternalOrder4Vertices answers false after it removed vertices and true when
//   none qualified.
const char* const kFalseIsNoFailure[] = {"-remove-order4"};

// nullptr when the step's library call succeeded, else "<step> failed".
const char* stepResult(Run& run, const Invocation& a, bool ok) {
    if (ok)
        return nullptr;
    for (const char* name : kFalseIsNoFailure) {
        if (std::strcmp(name, a.row->name) == 0)
            return nullptr;
    }
    return run.fail(a.stepName() + " failed");
}

// Applies the 3x3 matrix m (row-major) to every complete triple of `values`, each sum
// formed in double precision and stored as a float; with `unit`, each result is scaled
// to length 1 (zero vectors stay zero). Then adds t when given.
void applyMatrix(std::vector<float>& values, const double m[9], bool unit,
                 const double* t = nullptr) {
    const std::size_t n = values.size() / 3 * 3;
    for (std::size_t i = 0; i < n; i += 3) {
        const double x = values[i], y = values[i + 1], z = values[i + 2];
        double r[3] = {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                       m[6] * x + m[7] * y + m[8] * z};
        if (unit) {
            const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            for (double& c : r)
                c = length > 0 ? c / length : 0.0;
        }
        for (int a = 0; a < 3; ++a)
            values[i + a] = static_cast<float>(t ? r[a] + t[a] : r[a]);
    }
}

// Face labels from the faces' colours: faces of equal colour share a label. False unless
// the colours are bound per face.
bool faceColorLabels(const IFS_Ifs& ifs, std::vector<int>& labels) {
    if (ifs.getColorBinding() != IFS_Ifs::PER_FACE)
        return false;
    const std::vector<float>& color = ifs.getColor();
    const std::vector<int>& colorIndex = ifs.getColorIndex();
    const int nF = ifs.getNumberOfFaces();
    const int nColors = ifs.getNumberOfColors();
    std::map<std::array<float, 3>, int> labelOf;
    labels.assign(nF, -1);
    for (int f = 0; f < nF; ++f) {
        const int c = colorIndex.empty() ? f : f < static_cast<int>(colorIndex.size())
                                                   ? colorIndex[f]
                                                   : -1;
        if (c < 0 || c >= nColors)
            return false; // a face without a colour has no label
        const std::array<float, 3> rgb = {color[3 * c], color[3 * c + 1], color[3 * c + 2]};
        labels[f] = labelOf.emplace(rgb, static_cast<int>(labelOf.size())).first->second;
    }
    return true;
}

// Triangles of all faces: corners - 2 per face of 3 or more corners.
int triangleCount(const IFS_Ifs& ifs) {
    int triangles = 0;
    int corners = 0;
    for (const int v : ifs.getCoordIndex()) {
        if (v >= 0) {
            ++corners;
            continue;
        }
        triangles += corners >= 3 ? corners - 2 : 0;
        corners = 0;
    }
    return triangles;
}

// Wall-clock laps of the stages of a repair, written to standard error when the
// environment sets POLYMEND_STAGE_TIMES (for profiling; no command line shows them).
class StageLaps {
public:
    StageLaps() : on(std::getenv("POLYMEND_STAGE_TIMES") != nullptr), last(Clock::now()) {}
    void lap(const char* stage) {
        if (!on)
            return;
        const Clock::time_point now = Clock::now();
        std::fprintf(stderr, "stage %-22s %8.3f s\n", stage,
                     std::chrono::duration<double>(now - last).count());
        last = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool on;
    Clock::time_point last;
};

// The last stage of -repair: diagonals that cross the surface flip, faces that still
// intersect go (with a ring around them when needed) and the holes they leave close, for a
// few rounds, as long as the enclosed volume stays within 2 % of what it was: a repair
// keeps the shape it was given (-remove-self-intersections does not hold back).
bool removeIntersections(IFS_IfsEdit& edit, bool flat, IFS_SelfIntersectionRepair& counts,
                         long long& between) {
    return IFS_mendSelfIntersections(edit, 3, flat, counts, 0.02, &between);
}

} // namespace

const char* stepManifold(Run& run, const Invocation& a) {
    std::vector<int> v_stitch;
    return stepResult(run, a, run.edit().makeManifold(v_stitch));
}

const char* stepOrientedManifold(Run& run, const Invocation& a) {
    std::vector<int> v_stitch;
    return stepResult(run, a, run.edit().makeOrientedManifold(v_stitch));
}

const char* stepOrient(Run& run, const Invocation& a) {
    IFS_OrientCounts counts;
    const bool ok = IFS_orientFaces(run.edit(), counts);
    run.count("flippedFaces", {counts.flippedFaces});
    run.count("patches", {counts.patches});
    run.count("closedPatches", {counts.closedPatches});
    run.count("nonOrientable", {counts.nonOrientable});
    run.count("outward", {counts.outward});
    return stepResult(run, a, ok);
}

const char* stepCutLabels(Run& run, const Invocation& a) {
    std::vector<int> labels;
    if (!faceColorLabels(run.first, labels))
        return stepResult(run, a, false);
    return stepResult(run, a, run.edit().cutLabelBoundaries(labels));
}

const char* stepFillHoles(Run& run, const Invocation& a) {
    IFS_HoleCounts counts;
    // Without maxEdges, or with "all" (read as -1), every hole closes.
    const int maxEdges = !a.given(0) || a.intAt(0) < 0 ? INT_MAX : a.intAt(0);
    const bool ok = IFS_fillAllHolesFaired(run.edit(), maxEdges, counts, run.flatFill);
    run.countSizes("holesFilled", counts.filled);
    run.countSizes("holesLeft", counts.left);
    return stepResult(run, a, ok);
}

const char* stepRemoveDegenerate(Run& run, const Invocation& a) {
    IFS_DegenerateCounts counts;
    const bool ok = IFS_removeDegenerateFaces(run.edit(), counts);
    run.count("repeatedVertexFaces", {counts.repeatedVertex});
    run.count("zeroAreaFaces", {counts.zeroArea});
    run.count("duplicateFaces", {counts.duplicate});
    return stepResult(run, a, ok);
}

const char* stepRemoveSmall(Run& run, const Invocation& a) {
    return stepResult(run, a, run.edit().removeSmallComponents(a.intAt(0)));
}

const char* stepRemoveOrder3(Run& run, const Invocation& a) {
    return stepResult(run, a, run.edit().removeInternalOrder3Vertices());
}

const char* stepRemoveOrder4(Run& run, const Invocation& a) {
    return stepResult(run, a, run.edit().removeInternalOrder4Vertices());
}

const char* stepWeld(Run& run, const Invocation& a) {
    const float distance = a.floatAt(0);
    if (distance == 0.0f) {
        run.edit().mergeCoincidentVertices();
        return stepResult(run, a, true);
    }
    const int vertices = run.first.getNumberOfVertices();
    const int faces = run.first.getNumberOfFaces();
    const bool ok = IFS_weldVertices(run.edit(), distance);
    run.count("weldedVertices", {vertices - run.first.getNumberOfVertices()});
    run.count("removedFaces", {faces - run.first.getNumberOfFaces()});
    return stepResult(run, a, ok);
}

const char* stepTriangulate(Run& run, const Invocation& a) {
    return stepResult(run, a, IFS_triangulate(run.edit()));
}

namespace {

const char* decimateBy(Run& run, const Invocation& a, IFS_DecimateMethod method) {
    IFS_IfsEdit& edit = run.edit();
    const int before = triangleCount(run.first);
    const float error = a.given(1) ? a.floatAt(1) : std::numeric_limits<float>::infinity();
    const bool ok = IFS_decimate(edit, a.floatAt(0), error, method);
    run.count("triangles", {before, triangleCount(run.first)});
    return stepResult(run, a, ok);
}

} // namespace

const char* stepDecimate(Run& run, const Invocation& a) {
    return decimateBy(run, a, IFS_DecimateMethod::Quadric);
}

const char* stepDecimateFreeBorders(Run& run, const Invocation& a) {
    return decimateBy(run, a, IFS_DecimateMethod::QuadricFreeBorders);
}

const char* stepDecimateFast(Run& run, const Invocation& a) {
    return decimateBy(run, a, IFS_DecimateMethod::Fast);
}

const char* stepRepair(Run& run, const Invocation& a) {
    StageLaps laps;
    IFS_IfsEdit& edit = run.edit();
    const int vertices = run.first.getNumberOfVertices();
    // Points without faces (a point cloud, or the points of a file's lines) have nothing
    // to mend; joining them would make one face of them all.
    if (run.first.getCoordIndex().empty()) {
        for (const char* name : {"weldedVertices", "degenerateFaces", "duplicateFaces",
                                 "flippedFaces", "nonOrientable", "holesFilled", "holesLeft"})
            run.count(name, {0});
        for (const char* name :
             {"tJunctions", "keyholePolygons", "finFaces", "strayComponents", "cavities", "openSheets", "sharedPositions"})
            run.countWhenAny(name, 0);
        run.countWhenAny("intersections", std::vector<int>{0, 0});
        run.countWhenAny("shellCrossings", 0);
        return stepResult(run, a, true);
    }
    edit.mergeCoincidentVertices();
    laps.lap("weld");
    run.count("weldedVertices", {vertices - run.first.getNumberOfVertices()});
    // A polygon with a hole, its outline running to the hole and back along one edge,
    // names vertices twice: cut into triangles, it stays.
    const int keyholes = IFS_triangulateKeyholes(edit);
    laps.lap("keyholes");
    // Every later stage walks faces and their neighbours: in a shuffled soup each step
    // would be a cache miss.
    IFS_reorderSpatially(edit);
    laps.lap("reorder");
    // A corner lying on another face's side (a T-junction) joins that side, so that the
    // faces on either side of the crack share its edges. (After the reordering, which
    // would throw away the edges this builds and the stages after it use.)
    const int junctions = IFS_closeTJunctions(edit);
    laps.lap("tJunctions");
    // Zero-area triangles fold into their neighbours before the clean-up deletes what is
    // left degenerate, so that no hole opens where they were.
    const int mended = IFS_mendZeroAreaTriangles(edit);
    laps.lap("zeroArea");
    IFS_DegenerateCounts degenerate;
    std::vector<int> v_stitch;
    IFS_ShellCounts shells;
    std::vector<unsigned char> sheetFaces;
    IFS_HoleCounts holes;
    int fins = 0;
    // The clean-up works on its own face table and builds the topology anew: the old
    // one need not be held meanwhile.
    edit.releaseMesh();
    bool ok = IFS_removeDegenerateFaces(edit, degenerate);
    // A polygon given again as the faces that split it is a duplicate too.
    if (ok)
        degenerate.duplicate += IFS_removeCoveredPolygons(edit);
    laps.lap("degenerate");
    if (ok)
        fins = IFS_removeFins(edit);
    laps.lap("fins");
    ok = ok && edit.removeSmallComponents(3);
    laps.lap("smallComponents");
    ok = ok && IFS_sortShells(edit, shells, sheetFaces);
    laps.lap("shells");
    // Holes close before the manifold split, so that holes meeting at a vertex close
    // around it rather than along copies of it. A closed surface has no hole to look
    // for: the walk of the boundary loops is saved.
    if (ok && edit.getMesh().getNumberOfBoundaryEdges() > 0)
        ok = IFS_fillHolesExcept(edit, sheetFaces, std::numeric_limits<int>::max(), run.flatFill,
                                 holes);
    laps.lap("holes");
    // A crack along a row of collinear edges (a T-junction) closes with triangles
    // without area, which fold into the face across the crack as above.
    IFS_DegenerateCounts afterFilling;
    if (ok && holes.triangles > 0 && IFS_mendZeroAreaTriangles(edit) > 0)
        ok = IFS_removeDegenerateFaces(edit, afterFilling);
    laps.lap("afterFilling");
    // Pieces the filling could not close go as strays or stay as sheets.
    ok = ok && IFS_settleUnclosed(edit, sheetFaces, shells);
    laps.lap("unclosed");
    // Faces that pierce each other go and their holes close, the sheets set aside.
    IFS_SelfIntersectionRepair crossings;
    long long crossingShells = 0;
    ok = ok && IFS_withoutFlagged(edit, sheetFaces, [&](IFS_IfsEdit& rest) {
             // The first search needs no topology, and on most meshes it is the only one.
             rest.releaseMesh();
             return removeIntersections(rest, run.flatFill, crossings, crossingShells);
         });
    laps.lap("intersections");
    ok = ok && edit.makeManifold(v_stitch);
    laps.lap("manifold");
    if (ok)
        IFS_startFansWithArea(edit); // so that the STL triangles of a polygon have area
    laps.lap("fans");
    // Loops still open that are no sheet's: holes the filling did not see (through a
    // vertex where the surface touched itself) or cracks the split opened.
    int openLoops = 0;
    if (ok && edit.getMesh().getNumberOfBoundaryEdges() > 0) {
        std::vector<int> loops;
        edit.getMesh().boundaryLoops(loops);
        openLoops = static_cast<int>(std::count(loops.begin(), loops.end(), -1));
    }
    laps.lap("openLoops");
    run.count("degenerateFaces", {mended + degenerate.repeatedVertex + degenerate.zeroArea});
    run.count("duplicateFaces", {degenerate.duplicate});
    run.count("flippedFaces", {shells.flippedFaces});
    run.count("nonOrientable", {shells.nonOrientable});
    int filled = 0;
    int left = 0;
    for (const auto& [size, n] : holes.filled)
        filled += n;
    for (const auto& [size, n] : holes.left)
        left += n;
    run.count("holesFilled", {filled});
    run.count("holesLeft", {std::max(left, openLoops - shells.sheetLoops)});
    run.countWhenAny("tJunctions", junctions);
    run.countWhenAny("keyholePolygons", keyholes);
    run.countWhenAny("finFaces", fins);
    run.countWhenAny("strayComponents", shells.strayComponents);
    run.countWhenAny("cavities", shells.cavities);
    run.countWhenAny("openSheets", shells.openSheets);
    for (const std::string& reason : shells.openReasons)
        run.note("openReasons", reason);
    const int shared = ok ? IFS_countSharedPositions(edit) : 0;
    run.countWhenAny("sharedPositions", shared);
    laps.lap("sharedPositions");
    const auto clamped = [](long long n) {
        return static_cast<int>(std::min<long long>(n, INT_MAX));
    };
    run.countWhenAny("intersections",
                     {clamped(crossings.pairsFound), clamped(crossings.pairsLeft)});
    run.countWhenAny("shellCrossings", clamped(crossingShells));
    return stepResult(run, a, ok);
}

const char* stepRemoveSelfIntersections(Run& run, const Invocation& a) {
    IFS_SelfIntersectionRepair counts;
    const int rounds = a.given(0) ? a.intAt(0) : 3;
    const bool ok = IFS_removeSelfIntersections(run.edit(), rounds, run.flatFill, counts);
    const auto clamped = [](long long n) {
        return static_cast<int>(std::min<long long>(n, INT_MAX));
    };
    run.count("intersections", {clamped(counts.pairsFound), clamped(counts.pairsLeft)});
    run.count("rounds", {counts.rounds});
    run.count("removedFaces", {counts.removedFaces});
    run.countSizes("holesFilled", counts.holesFilled);
    run.countSizes("holesLeft", counts.holesLeft);
    return stepResult(run, a, ok);
}

const char* stepSimplify(Run& run, const Invocation& a) {
    if (run.first.getNumberOfVertices() == 0)
        return nullptr; // nothing to cluster
    const int bits = a.intAt(0);
    std::vector<int> labels;
    IFS_IfsEdit& edit = run.edit();
    if (!edit.labelVerticesMultiQ(bits, bits, bits, 0, labels))
        return stepResult(run, a, false);
    return stepResult(run, a, edit.simplifyVertexLabel(labels, 0));
}

const char* stepColorLabels(Run& run, const Invocation& a) {
    IFS_Ifs& ifs = run.first;
    // The labels come from face normals; the record keeps its own normals unless they
    // already are face normals, which the labels then use.
    const bool keepNormals = ifs.getNormalBinding() != IFS_Ifs::PER_FACE;
    std::vector<float> normal;
    std::vector<int> normalIndex;
    const bool normalPerVertex = ifs.getNormalPerVertex();
    if (keepNormals) {
        normal.swap(ifs.getNormal());
        normalIndex.swap(ifs.getNormalIndex());
    }
    std::vector<int> labels;
    IFS_IfsEdit& edit = run.edit();
    const bool labelled = edit.labelFacesMultiQ(0, 0, 0, a.intAt(0), labels);
    if (keepNormals) {
        ifs.getNormal().swap(normal);
        ifs.getNormalIndex().swap(normalIndex);
        ifs.setNormalPerVertex(normalPerVertex);
    }
    if (!labelled)
        return stepResult(run, a, false);
    return stepResult(run, a, edit.colorFacesByLabel(labels));
}

const char* stepColorComponents(Run& run, const Invocation& a) {
    IFS_Mesh& mesh = run.edit().getMesh();
    std::vector<int> labels(mesh.getNumberOfFaces(), 0);
    const int nComponents = mesh.getNumberOfConnectedComponents();
    for (int k = 0; k < nComponents; ++k) {
        const int nF = mesh.getNumberOfComponentFaces(k);
        for (int i = 0; i < nF; ++i)
            labels[mesh.getComponentFace(k, i)] = k;
    }
    return stepResult(run, a, run.edit().colorFacesByLabel(labels));
}

const char* stepSmooth(Run& run, const Invocation& a) {
    IFS_Mesh& mesh = run.edit().getMesh();
    mesh.buildGraph();
    const IFS_MeshGraph* graph = mesh.getGraph();
    std::vector<float>& coord = run.first.getCoord();
    if (!graph || coord.empty())
        return nullptr; // no vertices: nothing moves
    if (3 * static_cast<std::size_t>(graph->getNumberOfVertices()) != coord.size())
        return stepResult(run, a, false); // coordinates without graph vertices, or the reverse
    const float lambda = a.given(1) ? a.floatAt(1) : 0.6307f;
    const float mu = a.given(2) ? a.floatAt(2) : -0.6732f;
    return stepResult(run, a,
                      graph->smooth(coord, coord, lambda, mu, a.intAt(0), nullptr, nullptr,
                                    nullptr));
}

const char* stepRotateAxis(Run& run, const Invocation& a) {
    double u[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(length > 0))
        return nullptr; // no axis: nothing turns
    for (double& c : u)
        c /= length;
    const double angle = a.floatAt(3) * std::numbers::pi / 180.0;
    const double s = std::sin(angle), c = std::cos(angle), k = 1 - c;
    // Rodrigues' formula: right-handed, counter-clockwise seen from the axis' tip.
    const double m[9] = {c + k * u[0] * u[0],        k * u[0] * u[1] - s * u[2],
                         k * u[0] * u[2] + s * u[1], k * u[1] * u[0] + s * u[2],
                         c + k * u[1] * u[1],        k * u[1] * u[2] - s * u[0],
                         k * u[2] * u[0] - s * u[1], k * u[2] * u[1] + s * u[0],
                         c + k * u[2] * u[2]};
    applyMatrix(run.first.getCoord(), m, false);
    applyMatrix(run.first.getNormal(), m, true);
    return nullptr;
}

const char* stepScale(Run& run, const Invocation& a) {
    const double sx = a.floatAt(0);
    const double sy = a.given(1) ? a.floatAt(1) : sx;
    const double sz = a.given(2) ? a.floatAt(2) : sx;
    const double m[9] = {sx, 0, 0, 0, sy, 0, 0, 0, sz};
    applyMatrix(run.first.getCoord(), m, false);
    // Normals follow the inverse transpose; its direction is that of the cofactor
    // matrix times the determinant's sign, which also holds when a factor is 0.
    const double det = sx * sy * sz;
    const double sign = det < 0 ? -1.0 : 1.0;
    const double n[9] = {sign * sy * sz, 0, 0, 0, sign * sx * sz, 0, 0, 0, sign * sx * sy};
    applyMatrix(run.first.getNormal(), n, true);
    // A mirror turns the faces' winding around; the record says so instead of
    // rewinding every face.
    if (det < 0)
        run.first.setCcw(!run.first.getCcw());
    return nullptr;
}

const char* stepCenter(Run& run, const Invocation&) {
    std::vector<float>& coord = run.first.getCoord();
    const std::size_t n = coord.size() / 3 * 3;
    if (n == 0)
        return nullptr;
    double lo[3] = {coord[0], coord[1], coord[2]}, hi[3] = {coord[0], coord[1], coord[2]};
    for (std::size_t i = 0; i < n; i += 3) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<double>(lo[k], coord[i + k]);
            hi[k] = std::max<double>(hi[k], coord[i + k]);
        }
    }
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double t[3] = {-(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -(lo[2] + hi[2]) / 2};
    applyMatrix(coord, identity, false, t);
    return nullptr;
}

namespace {

// The operations' rigid transform at a step's place, without its traces.
const char* turnAndMove(Run& run, const float rotation[3], const float translation[3]) {
    return rigidTransform(run.first, rotation, translation, 0) ? nullptr
                                                               : "srx*srx+sry*sry+srz*srz>1";
}

} // namespace

const char* stepMove(Run& run, const Invocation& a) {
    const float none[3] = {0, 0, 0};
    const float t[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    return turnAndMove(run, none, t);
}

const char* stepTurn(Run& run, const Invocation& a) {
    const float none[3] = {0, 0, 0};
    const float r[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    return turnAndMove(run, r, none);
}

const char* stepTurnMove(Run& run, const Invocation& a) {
    const float r[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    const float t[3] = {a.floatAt(3), a.floatAt(4), a.floatAt(5)};
    return turnAndMove(run, r, t);
}

const char* stepPaint(Run& run, const Invocation& a) {
    const float c[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    recolor(run.first, c);
    return nullptr;
}

const char* reportStats(Run& run, const Invocation&) {
    run.report("stats");
    return nullptr;
}

const char* reportCheck(Run& run, const Invocation& a) {
    const std::vector<std::string> problems = consistencyProblems(run.first);
    long long intersections = 0;
    if (run.json) { // the text holds the consistency problems only
        IFS_SelfIntersections found;
        IFS_findSelfIntersections(run.first, found);
        intersections = found.pairs;
    }
    writeCheck(run.reports, run.json, problems, intersections);
    std::fflush(run.reports);
    return problems.empty() ? nullptr : run.fail(a.stepName() + " failed");
}

const char* reportHtml(Run& run, const Invocation& a) {
    HtmlPage page;
    const std::string& output = a.textAt(0);
    // The page shows the mesh as read beside the result only when something changed it.
    const IFS_Ifs* before = run.asRead();
    if (before && !(before->getCoord() == run.first.getCoord() &&
                    before->getCoordIndex() == run.first.getCoordIndex()))
        page.before = before;
    page.title = run.inputName();
    page.reportJson = run.reportJson("html");
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", output.c_str());
    const bool ok = writeHtmlPage(output.c_str(), run.first, page);
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    return ok ? nullptr : "saving output file";
}

const char* settingAllComponents(Run& run, const Invocation&) {
    run.allComponents = true;
    return nullptr;
}

const char* settingJson(Run& run, const Invocation&) {
    run.json = true;
    return nullptr;
}

const char* settingAllShapes(Run& run, const Invocation&) {
    run.allShapes = true;
    return nullptr;
}

// -1 ("max") is the writers' shortest form.
const char* settingPrecision(Run& run, const Invocation& a) {
    run.writeOptions.precision = a.intAt(0);
    return nullptr;
}

const char* settingThreads(Run& run, const Invocation& a) {
    run.threads = a.intAt(0);
    return nullptr;
}

// -verbose (level 1) gives reasons and progress: every failure's cause line, and no
// parser traces; from level 2 on the library traces its work at that level as well.
const char* settingVerbose(Run& run, const Invocation& a) {
    const int level = a.given(0) ? a.intAt(0) : 1;
    run.verbose = level >= 1;
    if (level != 1)
        IFS_Ifs::debugLevel = level;
    return nullptr;
}

const char* settingFlatFill(Run& run, const Invocation&) {
    run.flatFill = true;
    return nullptr;
}

const char* settingAscii(Run& run, const Invocation&) {
    run.writeOptions.ascii = true;
    return nullptr;
}

const char* settingObjectPerComponent(Run& run, const Invocation&) {
    run.writeOptions.objectPerComponent = true;
    return nullptr;
}
