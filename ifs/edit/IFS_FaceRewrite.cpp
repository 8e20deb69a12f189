// Rebuilding a record's faces from pieces of its old faces.
#include "ifs/edit/IFS_FaceRewrite.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>

namespace {

// The per-corner index array of one property, rebuilt along `positions`. An entry the old
// array lacks becomes `missing`, a number past the last value.
void rewriteCornerIndex(std::vector<int>& index, const std::vector<int>& positions, int missing,
                        int threads) {
    std::vector<int> rewritten;
    IFS_Threads::resizeFresh(rewritten, positions.size(), threads);
    const int n = static_cast<int>(index.size());
    IFS_SharedSets::forRanges(positions.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const int p = positions[k];
            rewritten[k] = p < 0 ? -1 : (p < n && index[p] >= 0 ? index[p] : missing);
        }
    });
    index.swap(rewritten);
}

// The per-face values of one property (d floats each), rebuilt along `faceOf`. Values
// without an index stay without one when there is one per old face; otherwise the new
// faces select the old values through an index of old face numbers.
void rewriteFaceValues(std::vector<float>& values, std::vector<int>& index,
                       const std::vector<int>& faceOf, int nOldFaces, int d, int threads) {
    const int nValues = static_cast<int>(values.size()) / d;
    if (index.empty() && nValues == nOldFaces) {
        std::vector<float> rewritten;
        IFS_Threads::resizeFresh(rewritten, faceOf.size() * d, threads);
        IFS_SharedSets::forRanges(faceOf.size(), threads, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k)
                std::copy_n(values.begin() + static_cast<size_t>(faceOf[k]) * d, d,
                            rewritten.begin() + k * d);
        });
        values.swap(rewritten);
        return;
    }
    std::vector<int> rewritten;
    rewritten.reserve(faceOf.size());
    const int n = static_cast<int>(index.size());
    for (const int f : faceOf) {
        if (index.empty())
            rewritten.push_back(f);
        else
            rewritten.push_back(f < n && index[f] >= 0 ? index[f] : nValues);
    }
    index.swap(rewritten);
}

} // namespace

void rewriteFaces(IFS_Ifs& ifs, const std::vector<int>& positions, const std::vector<int>& faceOf) {
    const int nOldFaces = ifs.getNumberOfFaces();
    // Every entry is a gather from the old arrays: the threads give the same arrays.
    const int threads = IFS_Threads::forBytes(positions.size() * sizeof(int));
    if (ifs.getNormalBinding() == IFS_Ifs::PER_CORNER)
        rewriteCornerIndex(ifs.getNormalIndex(), positions, ifs.getNumberOfNormals(), threads);
    else if (ifs.getNormalBinding() == IFS_Ifs::PER_FACE)
        rewriteFaceValues(ifs.getNormal(), ifs.getNormalIndex(), faceOf, nOldFaces, 3, threads);
    if (ifs.getColorBinding() == IFS_Ifs::PER_CORNER)
        rewriteCornerIndex(ifs.getColorIndex(), positions, ifs.getNumberOfColors(), threads);
    else if (ifs.getColorBinding() == IFS_Ifs::PER_FACE)
        rewriteFaceValues(ifs.getColor(), ifs.getColorIndex(), faceOf, nOldFaces, 3, threads);
    if (ifs.getTexCoordBinding() == IFS_Ifs::PER_CORNER)
        rewriteCornerIndex(ifs.getTexCoordIndex(), positions, ifs.getNumberOfTexCoords(), threads);
    // coordIndex last: the bindings above are read against the old faces.
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<int> rewritten;
    IFS_Threads::resizeFresh(rewritten, positions.size(), threads);
    const int n = static_cast<int>(coordIndex.size());
    IFS_SharedSets::forRanges(positions.size(), threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const int p = positions[k];
            rewritten[k] = p < 0 ? -1 : (p < n ? coordIndex[p] : -1);
        }
    });
    coordIndex.swap(rewritten);
}
