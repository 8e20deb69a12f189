// IFS_SelfIntersections: removing the faces that intersect and closing what they leave.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_HoleFairing.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <climits>

bool IFS_removeSelfIntersections(IFS_IfsEdit& edit, int maxRounds, bool flat,
                                 IFS_SelfIntersectionRepair& counts) {
    counts = IFS_SelfIntersectionRepair{};
    IFS_Ifs& ifs = edit.getIfs();
    IFS_SelfIntersections found;
    IFS_findSelfIntersections(ifs, found);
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
        const int removed = static_cast<int>(std::count(remove.begin(), remove.end(), 1));
        // A round whose patches meet more than it removed is taken back: the holes of a
        // band cut around a tube, say, close as discs across it.
        IFS_Ifs before;
        before = ifs;
        const long long pairsBefore = found.pairs;
        if (!edit.removeFaces(remove))
            break;
        IFS_HoleCounts holes;
        IFS_fillAllHolesFaired(edit, INT_MAX, holes, flat);
        IFS_findSelfIntersections(ifs, found);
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
