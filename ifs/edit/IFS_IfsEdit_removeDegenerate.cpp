// IFS_IfsEdit: deleting degenerate faces (a vertex named twice, no area) and later copies
// of a face, keeping the vertices and the values of every other face.
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_Repair.h"

#include "ifs/edit/IFS_SortOnThreads.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_Faces.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_SharedSets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace {

// True when face f has no area within the precision of its float coordinates. False
// when a vertex has no coordinates or a coordinate is not a number.
bool hasNoArea(const IFS_Faces& faces, const std::vector<float>& coord, int f) {
    return IFS_isZeroAreaFace(coord, faces.getFace(f), faces.getFaceSize(f));
}

// The face's vertex cycle read from its smallest vertex towards the smaller neighbour,
// the same for every rotation and both directions. The face holds no vertex twice.
void canonicalCycle(const IFS_Faces& faces, int f, std::vector<int>& out) {
    const int size = faces.getFaceSize(f);
    const int* face = faces.getFace(f);
    const int first = static_cast<int>(std::min_element(face, face + size) - face);
    const int after = face[(first + 1) % size];
    const int before = face[(first + size - 1) % size];
    const int step = after < before ? 1 : size - 1;
    out.clear();
    for (int j = 0, p = first; j < size; ++j, p = (p + step) % size)
        out.push_back(face[p]);
}

std::uint64_t hashCycle(const std::vector<int>& cycle) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ cycle.size();
    for (int v : cycle) {
        h ^= static_cast<std::uint32_t>(v);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
    }
    return h;
}

// Flags the faces that name a vertex twice, then of the others those of fewer than 3
// corners or without area, and gives every face still kept the hash of its vertex cycle.
// Faces are independent, so ranges of them go to the threads.
void flagDegenerateAndHash(const IFS_Faces& faces, const std::vector<float>& coord,
                           std::vector<unsigned char>& drop, std::vector<std::uint64_t>& hash,
                           IFS_DegenerateCounts& counts, int threads) {
    const std::size_t nF = static_cast<std::size_t>(faces.getNumberOfFaces());
    hash.assign(nF, 0);
    std::atomic<int> repeated{0};
    std::atomic<int> flat{0};
    IFS_SharedSets::forRanges(nF, threads, [&](std::size_t first, std::size_t last) {
        std::vector<int> cycle;
        int ownRepeated = 0;
        int ownFlat = 0;
        for (std::size_t k = first; k < last; ++k) {
            const int f = static_cast<int>(k);
            if (faces.repeatsVertex(f, cycle)) {
                drop[f] = 1;
                ++ownRepeated;
            } else if (faces.getFaceSize(f) < 3 || hasNoArea(faces, coord, f)) {
                drop[f] = 1;
                ++ownFlat;
            } else {
                canonicalCycle(faces, f, cycle);
                hash[f] = hashCycle(cycle);
            }
        }
        repeated += ownRepeated;
        flat += ownFlat;
    });
    counts.repeatedVertex = repeated.load();
    counts.zeroArea = flat.load();
}

// Flags every face after the first with the same vertex cycle, among the faces whose
// flag is still 0; returns how many it flagged. O(corners + faces log faces).
int flagDuplicates(const IFS_Faces& faces, const std::vector<std::uint64_t>& hash,
                   std::vector<unsigned char>& drop, int threads) {
    const int nF = faces.getNumberOfFaces();
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(nF);
    for (int f = 0; f < nF; ++f) {
        if (!drop[f])
            keyed.emplace_back(hash[f], f);
    }
    // Pairs of distinct faces are never equal: the sorted order is one for any threads.
    IFS_sortOnThreads(keyed, std::less<>(), threads);
    int flagged = 0;
    std::vector<int> cycle;
    std::vector<std::vector<int>> kept; // the distinct cycles of the current run
    const size_t n = keyed.size();
    for (size_t run = 0, end; run < n; run = end) {
        end = run + 1;
        while (end < n && keyed[end].first == keyed[run].first)
            ++end;
        if (end - run == 1)
            continue;
        // A run of equal hashes lists its faces in increasing order: each face is a copy
        // when an earlier face of the run that was kept has its cycle.
        kept.clear();
        for (size_t i = run; i < end; ++i) {
            canonicalCycle(faces, keyed[i].second, cycle);
            if (std::find(kept.begin(), kept.end(), cycle) != kept.end()) {
                drop[keyed[i].second] = 1;
                ++flagged;
            } else {
                kept.push_back(cycle);
            }
        }
    }
    return flagged;
}

// The index array of the kept faces, copied face by face on the threads.
void keptFaces(const IFS_Faces& faces, const std::vector<unsigned char>& drop,
               std::vector<int>& out, int threads) {
    const int nF = faces.getNumberOfFaces();
    std::vector<int> to(static_cast<std::size_t>(nF) + 1, 0);
    for (int f = 0; f < nF; ++f)
        to[f + 1] = to[f] + (drop[f] ? 0 : faces.getFaceSize(f) + 1);
    out.resize(static_cast<std::size_t>(to[nF]));
    IFS_SharedSets::forRanges(static_cast<std::size_t>(nF), threads,
                              [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const int f = static_cast<int>(k);
            if (drop[f])
                continue;
            const int* face = faces.getFace(f);
            std::copy(face, face + faces.getFaceSize(f), out.begin() + to[f]);
            out[to[f + 1] - 1] = -1;
        }
    });
}

} // namespace

bool IFS_removeDegenerateFaces(IFS_IfsEdit& edit, IFS_DegenerateCounts& counts) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    counts = IFS_DegenerateCounts{};
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    // The face table is all the tests need: a mesh not built yet is built by whoever
    // needs it next, over the result.
    const IFS_Faces faces(coordIndex);
    const int nF = faces.getNumberOfFaces();
    if (nF == 0)
        return true;
    const int threads = IFS_Threads::forBytes(coordIndex.size() * sizeof(int));
    std::vector<unsigned char> drop(nF, 0);
    std::vector<std::uint64_t> hash;
    flagDegenerateAndHash(faces, ifs.getCoord(), drop, hash, counts, threads);
    counts.duplicate = flagDuplicates(faces, hash, drop, threads);
    std::vector<std::uint64_t>().swap(hash);
    const int dropped = counts.repeatedVertex + counts.zeroArea + counts.duplicate;
    if (dropped == 0)
        return true;
    // Kept faces with their per-face and per-corner entries; vertices and values stay.
    std::vector<int> newCoordIndex;
    for (const IFS_Ifs::Property& property : ifs.properties()) {
        if (property.binding != IFS_Ifs::PER_FACE && property.binding != IFS_Ifs::PER_CORNER)
            continue;
        std::vector<float> values;
        std::vector<int> index;
        const bool faceValues = property.binding == IFS_Ifs::PER_FACE && property.index.empty();
        const size_t d = property.perItem;
        for (int f = 0; f < nF; ++f) {
            if (drop[f])
                continue;
            if (faceValues) {
                if ((f + 1) * d <= property.values.size())
                    values.insert(values.end(), property.values.begin() + f * d,
                                  property.values.begin() + (f + 1) * d);
            } else if (property.binding == IFS_Ifs::PER_FACE) {
                index.push_back(property.entryAt(f));
            } else {
                const int start = faces.getFaceStart(f);
                for (int p = start; p < start + faces.getFaceSize(f); ++p)
                    index.push_back(property.entryAt(p));
                index.push_back(-1);
            }
        }
        if (dropped == nF)
            ifs.clearProperty(property.kind); // no face or corner left to carry a value
        else if (faceValues)
            property.values.swap(values);
        else
            property.index.swap(index);
    }
    keptFaces(faces, drop, newCoordIndex, threads);
    coordIndex.swap(newCoordIndex);
    // The old faces go before the topology is built over the new ones.
    std::vector<int>().swap(newCoordIndex);
    std::vector<unsigned char>().swap(drop);
    edit.meshChanged();
    return true;
}
