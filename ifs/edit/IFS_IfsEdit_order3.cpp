// IFS_IfsEdit: removing interior vertices surrounded by exactly three triangles, each star
// becoming the one triangle through the vertex's three neighbours.
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/edit/IFS_TriangleStars.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <cstdio>

namespace {

// Position of v in the triangle starting at `start`, or -1.
int positionIn(const std::vector<int>& index, int start, int v) {
    for (int j = 0; j < 3; ++j) {
        if (index[start + j] == v)
            return start + j;
    }
    return -1;
}

// The corners that feed the three corners of the new triangle: for each corner of the
// kept triangle (x at the old vertex's place, then u, then w), the corners of the same
// vertex in the two triangles that go away.
struct StarCorners {
    int x, u, w; // positions of the kept triangle's corners
    int x1, x2;  // x in the triangles across v-u and v-w
    int u1, w2;  // u across v-u, w across v-w
};

template <typename At> void averageCorners(const StarCorners& c, At at, int d, bool normals) {
    const auto mean = [&](float* destination, const float* a, const float* b) {
        if (destination == nullptr || (a == nullptr && b == nullptr))
            return; // nothing to average from: the value stays as it was
        const float* sources[] = {a, b};
        if (normals)
            averageNormals(destination, sources);
        else
            averageValues(d, destination, sources);
    };
    mean(at(c.x), at(c.x1), at(c.x2));
    mean(at(c.u), at(c.u), at(c.u1));
    mean(at(c.w), at(c.w), at(c.w2));
}

// Replaces the star of the vertex at corner k of triangle t by one triangle in t's place.
// The star must be intact: its three triangles untouched by earlier replacements and
// joined as a fan v-u-x-w. touched becomes 1 for the kept triangle and 2 for the two that
// go away. False, changing nothing, when the star is not such a fan.
bool removeOrder3Star(IFS_IfsEdit& edit, int t, int k, const int* star,
                      std::vector<unsigned char>& touched) {
    IFS_Ifs& ifs = edit.getIfs();
    IFS_Mesh& mesh = edit.getMesh();
    std::vector<int>& index = ifs.getCoordIndex();
    const int v = mesh.getFaceVertex(t, k);
    const int u = mesh.getFaceVertex(t, (k + 1) % 3);
    const int w = mesh.getFaceVertex(t, (k + 2) % 3);
    int f1 = -1;
    int f2 = -1;
    for (int i = 0; i < 3; ++i) {
        const int f = star[i];
        if (f < 0 || touched[f])
            return false;
        if (f == t)
            continue;
        const int start = mesh.getFaceStart(f);
        if (positionIn(index, start, u) >= 0)
            f1 = f;
        else if (positionIn(index, start, w) >= 0)
            f2 = f;
    }
    if (f1 < 0 || f2 < 0 || f1 == f2)
        return false;
    const int start1 = mesh.getFaceStart(f1);
    const int start2 = mesh.getFaceStart(f2);
    int x = -1;
    for (int j = 0; j < 3; ++j) {
        if (index[start1 + j] != v && index[start1 + j] != u)
            x = index[start1 + j];
    }
    if (x < 0 || x == w || positionIn(index, start2, x) < 0)
        return false;
    const int startT = mesh.getFaceStart(t);
    const StarCorners corners{startT + k,
                              positionIn(index, startT, u),
                              positionIn(index, startT, w),
                              positionIn(index, start1, x),
                              positionIn(index, start2, x),
                              positionIn(index, start1, u),
                              positionIn(index, start2, w)};
    index[startT + k] = x; // t becomes x, u, w in the winding of the old triangles
    touched[t] = 1;
    touched[f1] = touched[f2] = 2;
    const auto normalAt = [&ifs](int i) { return ifs.normalAt(i); };
    const auto colorAt = [&ifs](int i) { return ifs.colorAt(i); };
    const auto texCoordAt = [&ifs](int i) { return ifs.texCoordAt(i); };
    if (ifs.getNormalBinding() == IFS_Ifs::PER_FACE) {
        const float* sources[] = {ifs.normalAt(t), ifs.normalAt(f1), ifs.normalAt(f2)};
        averageNormals(ifs.normalAt(t), sources);
    }
    if (ifs.getColorBinding() == IFS_Ifs::PER_FACE) {
        const float* sources[] = {ifs.colorAt(t), ifs.colorAt(f1), ifs.colorAt(f2)};
        averageValues(3, ifs.colorAt(t), sources);
    }
    if (ifs.getNormalBinding() == IFS_Ifs::PER_CORNER)
        averageCorners(corners, normalAt, 3, true);
    if (ifs.getColorBinding() == IFS_Ifs::PER_CORNER)
        averageCorners(corners, colorAt, 3, false);
    if (ifs.getTexCoordBinding() == IFS_Ifs::PER_CORNER)
        averageCorners(corners, texCoordAt, 2, false);
    return true;
}

} // namespace

bool IFS_IfsEdit::removeInternalOrder3Vertices() {
    const OperationScope scope(*this);
    if (IFS_Ifs::debugLevel != 0)
        std::fprintf(stderr, "IFS_IfsEdit::removeInternalOrder3Vertices {\n");
    IFS_Mesh& mesh = getMesh();
    const int nV = mesh.getNumberOfVertices();
    const int nFaces = mesh.getNumberOfFaces();
    // Triangle count per vertex; 0 for a vertex that can never go.
    std::vector<int> count = countInteriorTriangles(mesh);
    // The three triangles of every removable vertex, found in one pass.
    std::vector<int> slot(nV, -1);
    int nVremove = 0;
    for (int v = 0; v < nV; ++v) {
        if (count[v] == 3)
            slot[v] = nVremove++;
    }
    if (IFS_Ifs::debugLevel != 0)
        std::fprintf(stderr, "  nVremove = %d\n", nVremove);
    bool result = true;
    if (nVremove > 0) {
        const std::vector<int> star = collectStars(mesh, slot, nVremove, 3);
        std::vector<unsigned char> deleteFace(nFaces, 0);
        std::vector<unsigned char> touched(nFaces, 0);
        for (int t = 0; t < nFaces; ++t) {
            if (mesh.getFaceSize(t) != 3 || touched[t])
                continue;
            for (int k = 0; k < 3; ++k) {
                const int v = mesh.getFaceVertex(t, k);
                if (count[v] == 3 && removeOrder3Star(*this, t, k, &star[3 * slot[v]], touched))
                    break;
                if (count[v] == 3)
                    count[v] = 0; // its star was changed by a neighbour's: it stays
            }
        }
        for (int f = 0; f < nFaces; ++f)
            deleteFace[f] = touched[f] == 2;
        result = removeFaces(deleteFace);
    }
    if (IFS_Ifs::debugLevel != 0)
        std::fprintf(stderr, "}\n");
    return result;
}
