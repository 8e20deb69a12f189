// IFS_ExportView: collecting what the OFF and PLY writers write.
#include "ifs/io/IFS_ExportView.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_FaceStarts.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Checks a record and gathers what a writer needs into an IFS_ExportView. Faces are counted first,
// range by range on threads, because the per-face properties are sized by that count. Per-vertex
// properties are passed on as pointers into the record's own arrays, so the record must outlive
// the view unchanged, while per-face values are copied out. A property that is incomplete is
// dropped, but a bad vertex index or a value that is not finite fails the whole view.
bool allFinite(const float* values, std::size_t n) {
    bool finite = true; // without an early exit, so that the loop vectorises
    for (std::size_t i = 0; i < n; ++i)
        finite &= std::fabs(values[i]) <= 3.4028234663852886e38f;
    return finite;
}

bool reject(const char* format, const char* why) {
    if (IFS_Ifs::debugLevel > 0)
        std::fprintf(stderr, "%s writer: %s\n", format, why);
    return false;
}

// The per-face values of a PER_FACE property, looked up face by face.
template <typename At> bool collectPerFace(int nF, At at, std::vector<float>& out) {
    out.resize(3 * static_cast<std::size_t>(nF));
    for (int f = 0; f < nF; ++f) {
        const float* value = at(f);
        if (!value)
            return false;
        std::copy(value, value + 3, out.begin() + 3 * static_cast<std::size_t>(f));
    }
    return true;
}

// The ranges of the faces, their count and the longest face's size; false when a corner
// names a vertex beyond the last.
bool findFaces(const std::vector<int>& coordIndex, int nV, IFS_ExportView& view) {
    const std::size_t n = coordIndex.size();
    view.corners = n;
    view.threads = IFS_Threads::forBytes(n * 8);
    const std::size_t nRanges = IFS_faceRangeCuts(coordIndex, view.threads, view.rangeAt);
    view.rangeFace.assign(nRanges + 1, 0);
    std::vector<int> longest(nRanges, 0);
    // One char per range, not vector<bool>, whose packed bits would make neighbouring ranges write
    // the same byte from different threads.
    std::vector<char> refused(nRanges, 0);
    IFS_Threads::run(nRanges, view.threads, [&](std::size_t r) {
        int faces = 0, most = 0;
        bool bad = false;
        std::size_t start = view.rangeAt[r];
        for (std::size_t p = start, end = view.rangeAt[r + 1]; p < end; ++p) {
            const int v = coordIndex[p];
            bad |= v >= nV;
            if (v < 0) {
                ++faces;
                most = std::max(most, static_cast<int>(p - start));
                start = p + 1;
            }
        }
        // Only a range that reaches the array's end can have a face left open. For 0 1 2 -1 3 4 5
        // 6 the loop counts one face of 3 corners, then start is 4 and this adds a face of 4. An
        // empty range at the end has start == n and adds nothing.
        if (view.rangeAt[r + 1] == n && start < n) { // the unterminated last face
            ++faces;
            most = std::max(most, static_cast<int>(n - start));
        }
        view.rangeFace[r + 1] = faces;
        longest[r] = most;
        refused[r] = bad;
    });
    if (std::find(refused.begin(), refused.end(), 1) != refused.end())
        return false;
    // Turns counts into first face numbers: ranges of 2, 3 and 1 faces give 0, 2, 5, 6, the last
    // being the total.
    for (std::size_t r = 0; r < nRanges; ++r)
        view.rangeFace[r + 1] += view.rangeFace[r];
    view.nF = view.rangeFace[nRanges];
    view.maxFaceSize = *std::max_element(longest.begin(), longest.end());
    return true;
}

} // namespace

bool IFS_makeExportView(const IFS_Ifs& ifs, const char* format, IFS_ExportView& view) {
    // Clears whatever an earlier use left; after a false return the view is only partly filled.
    view = IFS_ExportView();
    const int nV = ifs.getNumberOfVertices();
    view.nV = nV;
    if (!findFaces(ifs.getCoordIndex(), nV, view))
        return reject(format, "a face names a vertex without coordinates");
    if (!allFinite(ifs.getCoord().data(), 3 * static_cast<std::size_t>(nV)))
        return reject(format, "a coordinate is not finite");
    const int nF = view.getNumberOfFaces();
    const auto perVertex = [nV](const std::vector<float>& values, int d) {
        // Too few values give null, which leaves the property out without failing the export.
        return static_cast<int>(values.size()) >= d * nV ? values.data() : nullptr;
    };
    if (ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexNormal = perVertex(ifs.getNormal(), 3);
    if (ifs.getColorBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexColor = perVertex(ifs.getColor(), 3);
    if (ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexTexCoord = perVertex(ifs.getTexCoord(), 2);
    if (ifs.getNormalBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.normalAt(f); }, view.faceNormal))
        view.faceNormal.clear();
    if (ifs.getColorBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.colorAt(f); }, view.faceColor))
        view.faceColor.clear();
    // Runs after the collection so that only values kept in the view are judged; empty arrays
    // pass.
    const std::size_t vertexValues = static_cast<std::size_t>(nV);
    if ((view.vertexNormal && !allFinite(view.vertexNormal, 3 * vertexValues)) ||
        (view.vertexColor && !allFinite(view.vertexColor, 3 * vertexValues)) ||
        (view.vertexTexCoord && !allFinite(view.vertexTexCoord, 2 * vertexValues)) ||
        !allFinite(view.faceNormal.data(), view.faceNormal.size()) ||
        !allFinite(view.faceColor.data(), view.faceColor.size()))
        return reject(format, "a property value is not finite");
    return true;
}
