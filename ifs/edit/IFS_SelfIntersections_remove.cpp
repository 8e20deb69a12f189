// IFS_SelfIntersections: removing the faces that intersect and closing what they leave.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <climits>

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

} // namespace

bool IFS_removeSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                                 IFS_SelfIntersectionRepair& counts) {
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
        if (found.pairs >= pairsBefore) {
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
