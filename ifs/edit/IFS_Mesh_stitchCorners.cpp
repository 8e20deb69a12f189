// IFS_Mesh: re-deriving the vertices of the mesh from its corner fans.
#include "ifs/topology/IFS_Mesh.h"

#include <numeric>

bool IFS_Mesh::stitchCorners(int mode, std::vector<unsigned char>* edgeMask,
                             std::vector<int>& v_stitch) {
    const int oldCount = getNumberOfVertices();
    std::unique_ptr<IFS_Partition> classes = partitionCorners(mode, edgeMask);
    const int nClasses = classes->getNumberOfSets();
    std::vector<int>& index = getIndex();
    const int n = static_cast<int>(index.size());
    // Number the classes in order of first appearance; classOf is indexed by the
    // representative corner.
    std::vector<int> classOf(getNumberOfCorners(), -1);
    v_stitch.assign(nClasses, -1);
    std::vector<unsigned char> vertexSeen(oldCount, 0);
    bool split = false;
    int next = 0;
    for (int p = 0, corner = 0; p < n; ++p) {
        if (index[p] < 0)
            continue;
        const int r = classes->find(corner++);
        if (classOf[r] >= 0)
            continue;
        classOf[r] = next;
        v_stitch[next++] = index[p];
        split = split || vertexSeen[index[p]];
        vertexSeen[index[p]] = 1;
    }
    // No vertex has two classes and every vertex has one: the numbering stays as it is.
    if (!split && nClasses == oldCount) {
        std::iota(v_stitch.begin(), v_stitch.end(), 0);
        return true;
    }
    for (int p = 0, corner = 0; p < n; ++p) {
        if (index[p] >= 0)
            index[p] = classOf[classes->find(corner++)];
    }
    rebuild();
    return true;
}
