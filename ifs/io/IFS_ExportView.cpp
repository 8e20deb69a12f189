// IFS_ExportView: collecting what the OFF and PLY writers write.
#include "ifs/io/IFS_ExportView.h"

#include "ifs/IFS_Ifs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Builds the view in one pass over a record: coordIndex is split into faces at its negative
// entries, coordinates are checked, properties are picked by binding, and the picked values are
// checked last. Per-vertex properties stay pointers into the record's arrays, so the view depends
// on those arrays staying unchanged, while per-face values are copied into the view.
bool allFinite(const float* values, std::size_t n) {
    bool finite = true; // without an early exit, so that the loop vectorises
    // A NaN fails the comparison and an infinity exceeds the largest finite float, so one test
    // catches both. With n = 0 the result is true, which lets an empty property pass.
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

} // namespace

bool IFS_makeExportView(const IFS_Ifs& ifs, const char* format, IFS_ExportView& view) {
    view = IFS_ExportView();
    const int nV = ifs.getNumberOfVertices();
    view.nV = nV;
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int n = static_cast<int>(coordIndex.size());
    std::size_t terminators = 0;
    for (const int v : coordIndex)
        terminators += v < 0;
    // Two more than the terminators: the leading 0 and the entry that closes an unterminated last
    // face.
    view.faceStart.reserve(terminators + 2);
    view.faceStart.push_back(0);
    for (int i = 0; i < n; ++i) {
        const int v = coordIndex[i];
        if (v >= nV)
            return reject(format, "a face names a vertex without coordinates");
        if (v < 0) {
            view.maxFaceSize = std::max(view.maxFaceSize, i - view.faceStart.back());
            view.faceStart.push_back(i + 1);
        }
    }
    // The entry n + 1 acts as if a terminator stood at n, which keeps size() right: 0 1 2 -1 2 1 3
    // gives starts 0, 4, 8, and face 1 has 8 - 4 - 1 = 3 corners.
    if (view.faceStart.back() < n) { // the unterminated last face
        view.maxFaceSize = std::max(view.maxFaceSize, n - view.faceStart.back());
        view.faceStart.push_back(n + 1);
    }
    if (!allFinite(ifs.getCoord().data(), 3 * static_cast<std::size_t>(nV)))
        return reject(format, "a coordinate is not finite");
    const int nF = view.getNumberOfFaces();
    const auto perVertex = [nV](const std::vector<float>& values, int d) {
        return static_cast<int>(values.size()) >= d * nV ? values.data() : nullptr;
    };
    if (ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexNormal = perVertex(ifs.getNormal(), 3);
    if (ifs.getColorBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexColor = perVertex(ifs.getColor(), 3);
    if (ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX)
        view.vertexTexCoord = perVertex(ifs.getTexCoord(), 2);
    // A face without a value stops the lookup with the array already at full size, so it is
    // cleared to mark the property as absent.
    if (ifs.getNormalBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.normalAt(f); }, view.faceNormal))
        view.faceNormal.clear();
    if (ifs.getColorBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.colorAt(f); }, view.faceColor))
        view.faceColor.clear();
    // Tested after the selection, so a bad value in a property that was left out does not refuse
    // the export.
    const std::size_t vertexValues = static_cast<std::size_t>(nV);
    if ((view.vertexNormal && !allFinite(view.vertexNormal, 3 * vertexValues)) ||
        (view.vertexColor && !allFinite(view.vertexColor, 3 * vertexValues)) ||
        (view.vertexTexCoord && !allFinite(view.vertexTexCoord, 2 * vertexValues)) ||
        !allFinite(view.faceNormal.data(), view.faceNormal.size()) ||
        !allFinite(view.faceColor.data(), view.faceColor.size()))
        return reject(format, "a property value is not finite");
    return true;
}
