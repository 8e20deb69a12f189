// IFS_SelfIntersections: removing the faces that intersect and closing what they leave.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// component gets the connected component of every face.
const std::vector<int>& componentOfFaces(IFS_IfsEdit& edit, std::vector<int>& component) {
    IFS_Mesh& mesh = edit.getMesh();
    component.assign(mesh.getNumberOfFaces(), -1);
    const int nComponents = mesh.getNumberOfConnectedComponents();
    for (int k = 0; k < nComponents; ++k) {
        const int nF = mesh.getNumberOfComponentFaces(k);
        for (int i = 0; i < nF; ++i)
            component[mesh.getComponentFace(k, i)] = k;
    }
    return component;
}

// The signed volume the faces enclose (fans from each face's first corner against the
// origin); faces naming a vertex without coordinates add nothing.
double signedVolume(const IFS_Ifs& ifs) {
    const std::vector<float>& c = ifs.getCoord();
    const std::size_t nV = c.size() / 3;
    const std::vector<int>& index = ifs.getCoordIndex();
    double volume = 0;
    for (std::size_t start = 0, p = 0; p < index.size(); ++p) {
        if (index[p] >= 0)
            continue;
        for (std::size_t k = start + 1; k + 1 < p; ++k) {
            const std::size_t a = index[start], b = index[k], d = index[k + 1];
            if (a >= nV || b >= nV || d >= nV)
                continue;
            const float* x = &c[3 * a];
            const float* y = &c[3 * b];
            const float* z = &c[3 * d];
            volume += (double(x[0]) * (double(y[1]) * z[2] - double(y[2]) * z[1]) -
                       double(x[1]) * (double(y[0]) * z[2] - double(y[2]) * z[0]) +
                       double(x[2]) * (double(y[0]) * z[1] - double(y[1]) * z[0])) / 6;
        }
        start = p + 1;
    }
    return volume;
}

} // namespace

bool IFS_removeSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                                 IFS_SelfIntersectionRepair& counts, double mostVolumeChange) {
    counts = IFS_SelfIntersectionRepair{};
    IFS_Ifs& ifs = edit.getIfs();
    std::vector<int> component;
    IFS_SelfIntersections found;
    IFS_findSelfIntersections(ifs, found, &componentOfFaces(edit, component));
    counts.pairsFound = found.pairs;
    for (int round = 0; round < std::max(1, maxRounds) && found.pairs > 0; ++round) {
        // The faces that intersect, and every face that shares a vertex with one: the
        // patch that replaces them then starts on faces that were clear.
        const std::vector<int>& coordIndex = ifs.getCoordIndex();
        std::vector<unsigned char> ring(static_cast<std::size_t>(ifs.getNumberOfVertices()), 0);
        int f = 0;
        for (const int v : coordIndex) {
            if (v < 0)
                ++f;
            else if (found.faceFlags[f] && static_cast<std::size_t>(v) < ring.size())
                ring[v] = 1;
        }
        std::vector<unsigned char> remove(found.faceFlags.size(), 0);
        f = 0;
        for (const int v : coordIndex) {
            if (v < 0)
                ++f;
            else if (static_cast<std::size_t>(v) < ring.size() && ring[v])
                remove[f] = 1;
        }
        // A component that would lose half of its faces or more is left whole: what is
        // left of it would be mostly patch.
        std::vector<int> size, lost;
        for (std::size_t g = 0; g < remove.size() && g < component.size(); ++g) {
            const int k = component[g];
            if (k < 0)
                continue;
            if (static_cast<std::size_t>(k) >= size.size()) {
                size.resize(k + 1, 0);
                lost.resize(k + 1, 0);
            }
            ++size[k];
            lost[k] += remove[g];
        }
        for (std::size_t g = 0; g < remove.size() && g < component.size(); ++g) {
            const int k = component[g];
            if (k >= 0 && 2 * lost[k] >= size[k])
                remove[g] = 0;
        }
        const int removed = static_cast<int>(std::count(remove.begin(), remove.end(), 1));
        if (removed == 0)
            break;
        // A round whose patches meet more than it removed is taken back: the holes of a
        // band cut around a tube, say, close as discs across it.
        IFS_Ifs before;
        before = ifs;
        const long long pairsBefore = found.pairs;
        if (!edit.removeFaces(remove))
            break;
        IFS_HoleCounts holes;
        IFS_fillAllHolesFaired(edit, INT_MAX, holes, flat);
        IFS_findSelfIntersections(ifs, found, &componentOfFaces(edit, component));
        const double volumeBefore = signedVolume(before), volumeAfter = signedVolume(ifs);
        const bool reshaped =
            std::abs(volumeAfter - volumeBefore) > mostVolumeChange * std::abs(volumeBefore);
        if (found.pairs >= pairsBefore || reshaped) {
            ifs = before;
            edit.getMesh(); // rebuilt over the restored faces
            found.pairs = pairsBefore;
            break;
        }
        counts.removedFaces += removed;
        ++counts.rounds;
        for (const auto& [size, n] : holes.filled)
            counts.holesFilled[size] += n;
        counts.holesLeft = holes.left;
    }
    counts.pairsLeft = found.pairs;
    return true;
}
