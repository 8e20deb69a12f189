// IFS_IfsEdit: reducing the triangle count by quadric-error edge collapse, with
// meshoptimizer's simplifier doing the collapses.
#include "ifs/edit/IFS_IfsEdit_decimate.h"

#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IndexedValues.h"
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
    // The corners of the triangles that take part, with their keys.
    std::vector<std::pair<CornerKey, int>> corners;
    in.faceOf.assign(n, -1);
    for (int start = 0, f = 0, p = 0; p < n; ++p) {
        in.faceOf[p] = f;
        if (coordIndex[p] >= 0)
            continue;
        bool part = p - start == 3;
        for (int q = start; q < p && part; ++q)
            part = coordIndex[q] < nV && finite[coordIndex[q]];
        in.takesPart.push_back(part);
        for (int q = start; q < p && part; ++q)
            corners.push_back(
                {{coordIndex[q], entryOr(normalKeys, q, -1), entryOr(colorKeys, q, -1),
                  entryOr(texCoordKeys, q, -1), entryOr(faceColorKeys, f, -1)},
                 q});
        start = p + 1;
        ++f;
    }
    // Corners in array order, so that each simplifier vertex is the first corner of its key
    // and the triangles keep their order.
    std::vector<std::pair<CornerKey, int>> sorted = corners;
    std::sort(sorted.begin(), sorted.end());
    std::vector<unsigned int> numberAt(n);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i == 0 || sorted[i].first != sorted[i - 1].first) {
            const int v = sorted[i].first[0];
            in.positionOf.push_back(sorted[i].second);
            in.positions.insert(in.positions.end(), coord.begin() + 3 * static_cast<size_t>(v),
                                coord.begin() + 3 * static_cast<size_t>(v) + 3);
        }
        numberAt[sorted[i].second] = static_cast<unsigned int>(in.positionOf.size() - 1);
    }
    in.triangles.reserve(corners.size());
    for (const auto& corner : corners)
        in.triangles.push_back(numberAt[corner.second]);
}

} // namespace

bool IFS_decimate(IFS_IfsEdit& edit, float ratio, float error) {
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
    std::vector<unsigned int> result(in.triangles.size());
    float resultError = 0.0f;
    const size_t nIndices =
        in.triangles.empty()
            ? 0
            : meshopt_simplify(result.data(), in.triangles.data(), in.triangles.size(),
                               in.positions.data(), in.positionOf.size(), 3 * sizeof(float),
                               3 * target, error, meshopt_SimplifyLockBorder, &resultError);
    // The new faces: the simplified triangles, then the faces that took no part.
    std::vector<int> positions;
    std::vector<int> faceOf;
    for (size_t i = 0; i < nIndices; i += 3) {
        for (size_t k = 0; k < 3; ++k)
            positions.push_back(in.positionOf[result[i + k]]);
        positions.push_back(-1);
        faceOf.push_back(in.faceOf[in.positionOf[result[i]]]);
    }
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
