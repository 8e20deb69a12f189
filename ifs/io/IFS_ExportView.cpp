// IFS_ExportView: collecting what the OFF and PLY writers write.
#include "ifs/io/IFS_ExportView.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_FaceStarts.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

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

// The starts of the faces into view.faceStart and the longest face's size; false when a
// corner names a vertex beyond the last.
bool findFaces(const std::vector<int>& coordIndex, int nV, IFS_ExportView& view) {
    const int threads = IFS_Threads::forBytes(coordIndex.size() * sizeof(int));
    std::vector<int>& starts = view.faceStart;
    if (!IFS_faceStarts(coordIndex, threads, starts, [nV](int v) { return v >= nV; }))
        return false;
    const std::size_t nF = starts.size() - 1;
    const std::size_t step = std::max<std::size_t>(IFS_Threads::chunkBytes() / sizeof(int), 1);
    const std::size_t nRanges = threads > 1 ? std::max<std::size_t>((nF + step - 1) / step, 1) : 1;
    std::vector<int> longest(nRanges, 0);
    IFS_Threads::run(nRanges, threads, [&](std::size_t k) {
        int most = 0;
        for (std::size_t f = k * nF / nRanges, end = (k + 1) * nF / nRanges; f < end; ++f)
            most = std::max(most, starts[f + 1] - 1 - starts[f]);
        longest[k] = most;
    });
    view.maxFaceSize = *std::max_element(longest.begin(), longest.end());
    const int n = static_cast<int>(coordIndex.size());
    if (starts.back() < n) { // the unterminated last face
        view.maxFaceSize = std::max(view.maxFaceSize, n - starts.back());
        starts.push_back(n + 1);
    }
    return true;
}

} // namespace

bool IFS_makeExportView(const IFS_Ifs& ifs, const char* format, IFS_ExportView& view) {
    view = IFS_ExportView();
    const int nV = ifs.getNumberOfVertices();
    view.nV = nV;
    if (!findFaces(ifs.getCoordIndex(), nV, view))
        return reject(format, "a face names a vertex without coordinates");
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
    if (ifs.getNormalBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.normalAt(f); }, view.faceNormal))
        view.faceNormal.clear();
    if (ifs.getColorBinding() == IFS_Ifs::PER_FACE &&
        !collectPerFace(
            nF, [&ifs](int f) { return ifs.colorAt(f); }, view.faceColor))
        view.faceColor.clear();
    const std::size_t vertexValues = static_cast<std::size_t>(nV);
    if ((view.vertexNormal && !allFinite(view.vertexNormal, 3 * vertexValues)) ||
        (view.vertexColor && !allFinite(view.vertexColor, 3 * vertexValues)) ||
        (view.vertexTexCoord && !allFinite(view.vertexTexCoord, 2 * vertexValues)) ||
        !allFinite(view.faceNormal.data(), view.faceNormal.size()) ||
        !allFinite(view.faceColor.data(), view.faceColor.size()))
        return reject(format, "a property value is not finite");
    return true;
}
