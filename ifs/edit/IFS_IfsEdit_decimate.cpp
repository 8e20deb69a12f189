// IFS_IfsEdit: reducing the triangle count by quadric-error edge collapse, by the
// collapse queue of IFS_QuadricDecimation or by meshoptimizer's simplifier.
#include "ifs/edit/IFS_IfsEdit_decimate.h"

#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/edit/IFS_QuadricDecimation.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <meshoptimizer.h>
#include <vector>

namespace {

// A triangle corner as the simplifier sees it: its vertex and the numbers of the distinct
// per-corner values and per-face colour it carries. Corners with equal keys are one
// simplifier vertex; corners of one vertex with different keys lie on a seam.
using CornerKey = std::array<int, 5>;

// Per coordIndex position, the number of the distinct value the corner selects (the
// positions of terminators and of missing values get -1 and a number past the others).
std::vector<int> distinctCornerValues(const std::vector<float>& values,
                                      const std::vector<int>& index, int d) {
    std::vector<float> v = values;
    std::vector<int> numbers = index;
    removeDuplicateValues(true, v, numbers, d);
    return numbers;
}

// Per face, the number of its distinct value.
std::vector<int> distinctFaceValues(const std::vector<float>& values, const std::vector<int>& index,
                                    int d) {
    std::vector<float> v = values;
    std::vector<int> numbers = index;
    removeDuplicateValues(false, v, numbers, d);
    return numbers;
}

int entryOr(const std::vector<int>& a, int i, int missing) {
    return i >= 0 && i < static_cast<int>(a.size()) ? a[i] : missing;
}

// Keeps the values (d floats each) that the index refers to, in increasing order of their
// old numbers, and renumbers the index; entries that select nothing stay past the end.
void dropUnusedValues(std::vector<float>& values, std::vector<int>& index, int d) {
    const int nValues = static_cast<int>(values.size()) / d;
    std::vector<int> newNumber(nValues, -1);
    for (const int e : index)
        if (e >= 0 && e < nValues)
            newNumber[e] = 0;
    int nKept = 0;
    for (int i = 0; i < nValues; ++i) {
        if (newNumber[i] < 0)
            continue;
        std::copy_n(values.begin() + static_cast<size_t>(i) * d, d,
                    values.begin() + static_cast<size_t>(nKept) * d);
        newNumber[i] = nKept++;
    }
    values.resize(static_cast<size_t>(nKept) * d);
    for (int& e : index)
        if (e >= 0)
            e = e < nValues ? newNumber[e] : nKept;
}

// Removes the vertices that no face uses, with their per-vertex values, and every value
// that no index entry selects.
void dropUnused(IFS_Ifs& ifs) {
    const int nV = ifs.getNumberOfVertices();
    std::vector<unsigned char> unused(nV, 1);
    for (const int v : ifs.getCoordIndex())
        if (v >= 0 && v < nV)
            unused[v] = 0;
    std::vector<int> newNumber(nV);
    int nKept = 0;
    for (int v = 0; v < nV; ++v)
        newNumber[v] = unused[v] ? -1 : nKept++;
    for (int& v : ifs.getCoordIndex())
        if (v >= 0)
            v = v < nV ? newNumber[v] : v - nV + nKept;
    const bool normals = ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX;
    const bool colors = ifs.getColorBinding() == IFS_Ifs::PER_VERTEX;
    const bool texCoords = ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX;
    std::vector<int> noIndex;
    removeFlaggedItems(unused, noIndex, ifs.getCoord(), 3);
    if (normals)
        removeFlaggedItems(unused, noIndex, ifs.getNormal(), 3);
    if (colors)
        removeFlaggedItems(unused, noIndex, ifs.getColor(), 3);
    if (texCoords)
        removeFlaggedItems(unused, noIndex, ifs.getTexCoord(), 2);
    if (!ifs.getNormal().empty() && !ifs.getNormalIndex().empty())
        dropUnusedValues(ifs.getNormal(), ifs.getNormalIndex(), 3);
    if (!ifs.getColor().empty() && !ifs.getColorIndex().empty())
        dropUnusedValues(ifs.getColor(), ifs.getColorIndex(), 3);
    if (!ifs.getTexCoord().empty() && !ifs.getTexCoordIndex().empty())
        dropUnusedValues(ifs.getTexCoord(), ifs.getTexCoordIndex(), 2);
}

// The simplifier's input: one vertex per distinct corner key, at its vertex's position,
// and the triangles over them; `positionOf` holds a coordIndex position of each such
// vertex, `kept` the faces that do not take part.
struct SimplifierInput {
    std::vector<float> positions;
    std::vector<unsigned int> triangles;
    std::vector<int> positionOf;
    std::vector<int> faceOf;              // per coordIndex position, its face
    std::vector<int> triangleFace;        // per triangle, its face
    std::vector<int> cornerPositions;     // per triangle, its three coordIndex positions
    std::vector<unsigned char> takesPart; // per face
};

void makeSimplifierInput(const IFS_Ifs& ifs, SimplifierInput& in) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    const int n = static_cast<int>(coordIndex.size());
    std::vector<unsigned char> finite(nV);
    for (int v = 0; v < nV; ++v)
        finite[v] = std::isfinite(coord[3 * static_cast<size_t>(v)]) &&
                    std::isfinite(coord[3 * static_cast<size_t>(v) + 1]) &&
                    std::isfinite(coord[3 * static_cast<size_t>(v) + 2]);
    const bool cornerNormals = ifs.getNormalBinding() == IFS_Ifs::PER_CORNER;
    const bool cornerColors = ifs.getColorBinding() == IFS_Ifs::PER_CORNER;
    const bool cornerTexCoords = ifs.getTexCoordBinding() == IFS_Ifs::PER_CORNER;
    const bool faceColors = ifs.getColorBinding() == IFS_Ifs::PER_FACE;
    const std::vector<int> none;
    const std::vector<int> normalKeys =
        cornerNormals ? distinctCornerValues(ifs.getNormal(), ifs.getNormalIndex(), 3) : none;
    const std::vector<int> colorKeys =
        cornerColors ? distinctCornerValues(ifs.getColor(), ifs.getColorIndex(), 3) : none;
    const std::vector<int> texCoordKeys =
        cornerTexCoords ? distinctCornerValues(ifs.getTexCoord(), ifs.getTexCoordIndex(), 2) : none;
    const std::vector<int> faceColorKeys =
        faceColors ? distinctFaceValues(ifs.getColor(), ifs.getColorIndex(), 3) : none;
    // The corners of the triangles that take part, as coordIndex positions.
    std::vector<int> corners;
    in.faceOf.assign(n, -1);
    for (int start = 0, f = 0, p = 0; p < n; ++p) {
        in.faceOf[p] = f;
        if (coordIndex[p] >= 0)
            continue;
        bool part = p - start == 3;
        for (int q = start; q < p && part; ++q)
            part = coordIndex[q] < nV && finite[coordIndex[q]];
        in.takesPart.push_back(part);
        if (part)
            in.triangleFace.push_back(f);
        for (int q = start; q < p && part; ++q)
            corners.push_back(q);
        start = p + 1;
        ++f;
    }
    const auto keyOf = [&](int q) -> CornerKey {
        return {coordIndex[q], entryOr(normalKeys, q, -1), entryOr(colorKeys, q, -1),
                entryOr(texCoordKeys, q, -1), entryOr(faceColorKeys, in.faceOf[q], -1)};
    };
    // Corners by key, and by array position within a key, so that each simplifier vertex
    // is the first corner of its key and the triangles keep their order: a counting sort by
    // vertex (stable, so each vertex's corners stay in array order), then a sort by the
    // rest of the key within each vertex that has other keys.
    std::vector<int> groupStart(nV + 1, 0);
    for (const int q : corners)
        ++groupStart[coordIndex[q] + 1];
    for (int v = 0; v < nV; ++v)
        groupStart[v + 1] += groupStart[v];
    std::vector<int> sorted(corners.size());
    {
        std::vector<int> next(groupStart.begin(), groupStart.end() - 1);
        for (const int q : corners)
            sorted[next[coordIndex[q]]++] = q;
    }
    const bool keyed = cornerNormals || cornerColors || cornerTexCoords || faceColors;
    for (int v = 0; v < nV && keyed; ++v)
        if (groupStart[v + 1] - groupStart[v] > 1)
            std::sort(
                sorted.begin() + groupStart[v], sorted.begin() + groupStart[v + 1],
                [&](int x, int y) { return std::pair(keyOf(x), x) < std::pair(keyOf(y), y); });
    std::vector<unsigned int> numberAt(n);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int q = sorted[i];
        if (i == 0 || coordIndex[q] != coordIndex[sorted[i - 1]] ||
            (keyed && keyOf(q) != keyOf(sorted[i - 1]))) {
            const int v = coordIndex[q];
            in.positionOf.push_back(q);
            in.positions.insert(in.positions.end(), coord.begin() + 3 * static_cast<size_t>(v),
                                coord.begin() + 3 * static_cast<size_t>(v) + 3);
        }
        numberAt[q] = static_cast<unsigned int>(in.positionOf.size() - 1);
    }
    in.triangles.reserve(corners.size());
    for (const int q : corners)
        in.triangles.push_back(numberAt[q]);
    in.cornerPositions.swap(corners);
}

// The largest side of the bounding box of the simplifier's vertices.
double extentOf(const std::vector<float>& positions) {
    if (positions.empty())
        return 0;
    float lo[3] = {positions[0], positions[1], positions[2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], positions[i]);
        hi[i % 3] = std::max(hi[i % 3], positions[i]);
    }
    return std::max({static_cast<double>(hi[0]) - lo[0], static_cast<double>(hi[1]) - lo[1],
                     static_cast<double>(hi[2]) - lo[2]});
}

// The collapses of meshoptimizer's simplifier: appends the new triangles' coordIndex
// positions (each closed by -1) and faces. Returns the simplifier's error.
float collapseOntoEnds(const SimplifierInput& in, size_t target, float error,
                       std::vector<int>& positions, std::vector<int>& faceOf) {
    std::vector<unsigned int> result(in.triangles.size());
    float resultError = 0.0f;
    const size_t nIndices =
        in.triangles.empty()
            ? 0
            : meshopt_simplify(result.data(), in.triangles.data(), in.triangles.size(),
                               in.positions.data(), in.positionOf.size(), 3 * sizeof(float),
                               3 * target, error, meshopt_SimplifyLockBorder, &resultError);
    for (size_t i = 0; i < nIndices; i += 3) {
        for (size_t k = 0; k < 3; ++k)
            positions.push_back(in.positionOf[result[i + k]]);
        positions.push_back(-1);
        faceOf.push_back(in.faceOf[in.positionOf[result[i]]]);
    }
    return resultError;
}

// The collapses of the quadric queue: appends the triangles left, in their order, as
// collapseOntoEnds does, and moves the coordinates of the vertices that moved. A vertex
// split by a seam, or also used by a face that takes no part, stays in place; a triangle
// that names one simplifier vertex twice stays as it was. With values bound per vertex,
// every collapse keeps one of its ends, so that each vertex keeps its values. Returns the
// largest deviation relative to `extent`.
float collapseByQuadrics(IFS_Ifs& ifs, SimplifierInput& in, size_t target, double maxDeviation,
                         bool moveBorders, std::vector<int>& positions, std::vector<int>& faceOf) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int nKeys = static_cast<int>(in.positionOf.size());
    const int nV = ifs.getNumberOfVertices();
    std::vector<int> keysAt(nV, 0);
    for (int k = 0; k < nKeys; ++k)
        ++keysAt[coordIndex[in.positionOf[k]]];
    std::vector<unsigned char> outside(nV, 0);
    const int n = static_cast<int>(coordIndex.size());
    for (int p = 0; p < n; ++p)
        if (coordIndex[p] >= 0 && coordIndex[p] < nV && !in.takesPart[in.faceOf[p]])
            outside[coordIndex[p]] = 1;
    std::vector<unsigned char> locked(nKeys);
    std::vector<int> firstKey(nV, -1), group(nKeys);
    for (int k = 0; k < nKeys; ++k) {
        const int v = coordIndex[in.positionOf[k]];
        locked[k] = keysAt[v] > 1 || outside[v];
        if (firstKey[v] < 0)
            firstKey[v] = k;
        group[k] = firstKey[v];
    }
    // The triangles of three distinct simplifier vertices take part.
    const int nTriangles = static_cast<int>(in.triangles.size() / 3);
    std::vector<int> triangles, numberOf;
    for (int t = 0; t < nTriangles; ++t) {
        const unsigned int* c = &in.triangles[3 * static_cast<size_t>(t)];
        if (c[0] != c[1] && c[1] != c[2] && c[2] != c[0]) {
            triangles.insert(triangles.end(), c, c + 3);
            numberOf.push_back(t);
        } else {
            for (int k = 0; k < 3; ++k)
                locked[c[k]] = 1;
        }
    }
    IFS_DecimationSettings settings;
    settings.targetTriangles = static_cast<int>(
        std::max<long long>(0, static_cast<long long>(target) -
                                   (nTriangles - static_cast<long long>(numberOf.size()))));
    settings.maxDeviation = maxDeviation;
    settings.moveBorders = moveBorders;
    settings.endsOnly =
        (ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX && !ifs.getNormal().empty()) ||
        (ifs.getColorBinding() == IFS_Ifs::PER_VERTEX && !ifs.getColor().empty()) ||
        (ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX && !ifs.getTexCoord().empty());
    std::vector<int> kept;
    const IFS_DecimationResult result =
        IFS_decimateTriangles(in.positions, triangles, locked, group, settings, kept);
    // The survivors and the triangles that took no part, in their former order.
    std::vector<int> order(nTriangles, -1);
    for (size_t i = 0; i < kept.size(); ++i)
        order[numberOf[kept[i]]] = static_cast<int>(i);
    std::vector<unsigned char> decimated(nTriangles, 0);
    for (const int t : numberOf)
        decimated[t] = 1;
    std::vector<float>& coord = ifs.getCoord();
    for (int t = 0; t < nTriangles; ++t) {
        if (decimated[t] && order[t] < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!decimated[t]) {
                positions.push_back(in.cornerPositions[3 * static_cast<size_t>(t) + k]);
                continue;
            }
            const int key = triangles[3 * static_cast<size_t>(order[t]) + k];
            positions.push_back(in.positionOf[key]);
            std::copy_n(in.positions.begin() + 3 * static_cast<size_t>(key), 3,
                        coord.begin() + 3 * static_cast<size_t>(coordIndex[in.positionOf[key]]));
        }
        positions.push_back(-1);
        faceOf.push_back(in.triangleFace[t]);
    }
    return static_cast<float>(result.largestDeviation);
}

} // namespace

bool IFS_decimate(IFS_IfsEdit& edit, float ratio, float error) {
    return IFS_decimate(edit, ratio, error, IFS_DecimateMethod::Quadric);
}

bool IFS_decimate(IFS_IfsEdit& edit, float ratio, float error, IFS_DecimateMethod method) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    if (!(ratio >= 0.0f && ratio <= 1.0f) || !(error >= 0.0f))
        return false;
    const int debug = IFS_Ifs::debugLevel;
    if (debug != 0)
        std::fprintf(stderr, "IFS_IfsEdit::decimate {\n");
    IFS_triangulate(edit);
    SimplifierInput in;
    makeSimplifierInput(ifs, in);
    const size_t nTriangles = in.triangles.size() / 3;
    const size_t target =
        static_cast<size_t>(std::floor(ratio * static_cast<double>(nTriangles) + 0.5));
    // The new faces: the simplified triangles, then the faces that took no part.
    std::vector<int> positions;
    std::vector<int> faceOf;
    const double extent = extentOf(in.positions);
    const float resultError =
        method == IFS_DecimateMethod::Fast
            ? collapseOntoEnds(in, target, error, positions, faceOf)
            : collapseByQuadrics(ifs, in, target, static_cast<double>(error) * extent,
                                 method == IFS_DecimateMethod::QuadricFreeBorders, positions,
                                 faceOf) /
                  static_cast<float>(extent > 0 ? extent : 1);
    const size_t nIndices = faceOf.size() * 3;
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int n = static_cast<int>(coordIndex.size());
    for (int start = 0, f = 0, p = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        if (!in.takesPart[f]) {
            for (int q = start; q <= p; ++q)
                positions.push_back(q < p ? q : -1);
            faceOf.push_back(f);
        }
        start = p + 1;
        ++f;
    }
    const bool faceNormals = ifs.getNormalBinding() == IFS_Ifs::PER_FACE;
    rewriteFaces(ifs, positions, faceOf);
    dropUnused(ifs);
    edit.meshChanged();
    if (faceNormals) {
        // The old face normals describe faces that are gone: the new ones follow the
        // triangles' geometry.
        std::vector<float> normals;
        if (edit.getMesh().getFaceNormals(ifs.getCoord(), normals)) {
            ifs.getNormal().swap(normals);
            ifs.getNormalIndex().clear();
        }
    }
    if (debug != 0) {
        std::fprintf(stderr, "  triangles = %zu -> %zu\n", nTriangles, nIndices / 3);
        std::fprintf(stderr, "  error     = %g\n", resultError);
        std::fprintf(stderr, "} IFS_IfsEdit::decimate\n");
    }
    return true;
}
