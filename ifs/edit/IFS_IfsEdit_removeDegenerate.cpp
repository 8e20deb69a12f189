// IFS_IfsEdit: deleting degenerate faces (a vertex named twice, no area) and later copies
// of a face, keeping the vertices and the values of every other face.
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_Repair.h"

#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// True when face f has no area within the precision of its float coordinates. False
// when a vertex has no coordinates or a coordinate is not a number.
bool hasNoArea(const IFS_Mesh& mesh, const std::vector<float>& coord, int f) {
    return IFS_isZeroAreaFace(coord, mesh.getFace(f), mesh.getFaceSize(f));
}

// The face's vertex cycle read from its smallest vertex towards the smaller neighbour,
// the same for every rotation and both directions. The face holds no vertex twice.
void canonicalCycle(const IFS_Mesh& mesh, int f, std::vector<int>& out) {
    const int size = mesh.getFaceSize(f);
    const int* face = mesh.getFace(f);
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

// Flags every face after the first with the same vertex cycle, among the faces whose
// flag is still 0; returns how many it flagged. O(corners + faces log faces).
int flagDuplicates(const IFS_Mesh& mesh, std::vector<unsigned char>& drop) {
    const int nF = mesh.getNumberOfFaces();
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(nF);
    std::vector<int> cycle;
    for (int f = 0; f < nF; ++f) {
        if (drop[f])
            continue;
        canonicalCycle(mesh, f, cycle);
        keyed.emplace_back(hashCycle(cycle), f);
    }
    std::sort(keyed.begin(), keyed.end());
    int flagged = 0;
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
            canonicalCycle(mesh, keyed[i].second, cycle);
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

} // namespace

bool IFS_removeDegenerateFaces(IFS_IfsEdit& edit, IFS_DegenerateCounts& counts) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    counts = IFS_DegenerateCounts{};
    IFS_Mesh& mesh = edit.getMesh();
    const int nF = mesh.getNumberOfFaces();
    if (nF == 0)
        return true;
    std::vector<unsigned char> drop(nF, 0);
    counts.repeatedVertex = mesh.markFacesWithRepeatedVertices(drop);
    const std::vector<float>& coord = ifs.getCoord();
    for (int f = 0; f < nF; ++f) {
        if (!drop[f] && (mesh.getFaceSize(f) < 3 || hasNoArea(mesh, coord, f))) {
            drop[f] = 1;
            ++counts.zeroArea;
        }
    }
    counts.duplicate = flagDuplicates(mesh, drop);
    const int dropped = counts.repeatedVertex + counts.zeroArea + counts.duplicate;
    if (dropped == 0)
        return true;
    // Kept faces with their per-face and per-corner entries; vertices and values stay.
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<int> newCoordIndex;
    newCoordIndex.reserve(coordIndex.size());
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
                const int start = mesh.getFaceStart(f);
                for (int p = start; p < start + mesh.getFaceSize(f); ++p)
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
    for (int f = 0; f < nF; ++f) {
        if (drop[f])
            continue;
        const int* face = mesh.getFace(f);
        newCoordIndex.insert(newCoordIndex.end(), face, face + mesh.getFaceSize(f));
        newCoordIndex.push_back(-1);
    }
    coordIndex.swap(newCoordIndex);
    mesh.rebuild();
    return true;
}
