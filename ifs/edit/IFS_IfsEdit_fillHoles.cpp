// IFS_IfsEdit: closing every boundary loop of three edges with one triangle that winds as
// the faces around it and carries their property values.
#include "ifs/topology/IFS_Faces.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cstdio>

namespace {

// Face holding coordIndex position p. O(log faces).
int faceOfPosition(const IFS_Mesh& mesh, int p) {
    int low = 0;
    int high = mesh.getNumberOfFaces() - 1;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (mesh.getFaceStart(mid) <= p)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// Position of the corner of v on the face side that starts at position `side`: the side's
// own corner, or the one after it within the face.
int cornerOnSide(const IFS_Mesh& mesh, const std::vector<int>& index, int side, int v) {
    if (index[side] == v)
        return side;
    const int f = faceOfPosition(mesh, side);
    const int next =
        side + 1 < mesh.getFaceStart(f) + mesh.getFaceSize(f) ? side + 1 : mesh.getFaceStart(f);
    return next;
}

// Gives a new face the value of face `from`: the same index entry when the values are
// indexed, else a copy of the value (zeros when it is missing).
void appendFaceValue(const IFS_Ifs::Property& property, int from) {
    if (!property.index.empty()) {
        property.index.push_back(property.entryAt(from));
        return;
    }
    std::vector<float>& values = property.values;
    const int d = property.perItem;
    const size_t at = static_cast<size_t>(from) * d;
    for (int k = 0; k < d; ++k)
        values.push_back(at + d <= values.size() ? values[at + k] : 0.0f);
}

// Gives a new face, whose corner k copies the corner at position source[k], the index
// entries of those corners.
void appendCornerValues(const IFS_Ifs::Property& property, const int* source, int n) {
    for (int k = 0; k < n; ++k)
        property.index.push_back(property.entryAt(source[k]));
    property.index.push_back(-1);
}

} // namespace

bool IFS_IfsEdit::fillHoles(int maxNEdges) {
    const int debug = IFS_Ifs::debugLevel;
    if (debug != 0)
        std::fprintf(stderr, "IFS_IfsEdit::fillHoles {\n");
    IFS_Mesh& mesh = getMesh();
    std::vector<int> loops;
    std::vector<int> sides; // per loop entry: the face side joining it to the next entry
    mesh.boundaryLoops(loops, &sides);
    if (!loops.empty()) {
        IFS_Faces loopTable(loops);
        const int nFBdry = loopTable.getNumberOfFaces();
        if (debug > 1) {
            std::fprintf(stderr, "  creating bdry.wrl {\n");
            IFS_Ifs boundary;
            boundary.getCoord() = ifs.getCoord();
            boundary.getCoordIndex() = loops;
            if (!boundary.save("bdry.wrl")) {
                // an inspection file only: the filling goes on without it
            }
            std::fprintf(stderr, "  } creating bdry.wrl\n");
        }
        if (debug != 0)
            std::fprintf(stderr, "  nFBdry = %4d\n", nFBdry);
        std::vector<int>& coordIndex = ifs.getCoordIndex();
        const auto properties = ifs.properties();
        for (int i = 0; i < nFBdry; ++i) {
            const int n = loopTable.getFaceSize(i);
            if (debug != 0)
                std::fprintf(stderr, "  bdry[%3d] : %3d edges", i, n);
            if (n == 3) {
                const int start = loopTable.getFaceStart(i);
                // The neighbour across the first loop edge gives the face values; every
                // corner takes the value its vertex has across the loop edge leaving it.
                const int neighbour = faceOfPosition(mesh, sides[start]);
                int source[3];
                for (int k = 0; k < 3; ++k)
                    source[k] = cornerOnSide(mesh, coordIndex, sides[start + k], loops[start + k]);
                for (int k = 0; k < 3; ++k)
                    coordIndex.push_back(loops[start + k]);
                coordIndex.push_back(-1);
                for (const IFS_Ifs::Property& property : properties) {
                    if (property.binding == IFS_Ifs::PER_FACE)
                        appendFaceValue(property, neighbour);
                    else if (property.binding == IFS_Ifs::PER_CORNER)
                        appendCornerValues(property, source, 3);
                }
                if (debug != 0)
                    std::fprintf(stderr, "   1 triangle  [%d]\n",
                                 static_cast<int>(coordIndex.size()));
            } else if (n > maxNEdges && debug != 0) {
                std::fprintf(stderr, " > maxNEdges [%d]\n", maxNEdges);
            }
        }
        mesh.rebuild();
    }
    if (debug != 0)
        std::fprintf(stderr, "} IFS_IfsEdit::fillHoles\n");
    return true;
}
