// IFS_Mesh: face centroids, face and vertex normals, and face labels chosen among the
// labels of the face's vertices.
#include "ifs/topology/IFS_Mesh.h"
#include "ifs/topology/IFS_Vector.h"

#include <algorithm>
#include <numeric>

bool IFS_Mesh::cornersBelow(int limit) const {
    const int nF = getNumberOfFaces();
    for (int f = 0; f < nF; ++f) {
        const int* face = getFace(f);
        const int n = getFaceSize(f);
        for (int j = 0; j < n; ++j)
            if (face[j] >= limit)
                return false;
    }
    return true;
}

namespace {

// True when coord holds a point for every vertex the faces name.
bool coversVertices(const std::vector<float>& coord, int nV) {
    return coord.size() >= 3 * static_cast<std::size_t>(nV);
}

} // namespace

bool IFS_Mesh::getFaceCentroids(const std::vector<float>& coord, std::vector<float>& out) const {
    const int nV = getNumberOfVertices();
    if (!coversVertices(coord, nV) || !cornersBelow(nV))
        return false;
    const int nF = getNumberOfFaces();
    const std::size_t base = out.size();
    out.resize(base + 3 * static_cast<std::size_t>(nF), 0.0f);
    for (int f = 0; f < nF; ++f)
        IFS_Vector::centroid(coord.data(), getFaceSize(f), getFace(f), &out[base + 3 * f]);
    return true;
}

bool IFS_Mesh::getFaceNormals(const std::vector<float>& coord, std::vector<float>& out) const {
    const int nV = getNumberOfVertices();
    if (!coversVertices(coord, nV) || !cornersBelow(nV))
        return false;
    const int nF = getNumberOfFaces();
    const std::size_t base = out.size();
    out.resize(base + 3 * static_cast<std::size_t>(nF), 0.0f);
    for (int f = 0; f < nF; ++f) // faces of fewer than 3 corners keep their zeros
        IFS_Vector::polygonNormal(coord.data(), getFaceSize(f), getFace(f), &out[base + 3 * f],
                                  true);
    return true;
}

bool IFS_Mesh::getVertexNormals(const std::vector<float>& coord, std::vector<float>& out) const {
    const int nV = getNumberOfVertices();
    if (!coversVertices(coord, nV) || !cornersBelow(nV))
        return false;
    const int nF = getNumberOfFaces();
    const std::size_t base = out.size();
    out.resize(base + 3 * static_cast<std::size_t>(nV), 0.0f);
    float* normals = out.data() + base; // the appended block, whatever out held before
    for (int f = 0; f < nF; ++f) {
        const int* face = getFace(f);
        const int n = getFaceSize(f);
        if (n < 3)
            continue;
        float normal[3];
        // Unnormalised, so that every face weighs by its area.
        IFS_Vector::polygonNormal(coord.data(), n, face, normal, false);
        for (int j = 0; j < n; ++j) { // a vertex used twice receives the normal twice
            float* sum = normals + 3 * static_cast<std::size_t>(face[j]);
            sum[0] += normal[0];
            sum[1] += normal[1];
            sum[2] += normal[2];
        }
    }
    for (int v = 0; v < nV; ++v)
        IFS_Vector::normalize(normals + 3 * static_cast<std::size_t>(v));
    return true;
}

namespace {

// Faces up to this size find their distinct labels by linear search; larger ones sort.
constexpr int kSmallFace = 16;

// ids[j] becomes a number shared exactly by the corners whose vertices have equal labels
// (d values each), so the choice below can count by number.
void numberCornerLabels(const int* face, int n, const int* labels, int d, std::vector<int>& ids,
                        std::vector<int>& order) {
    auto label = [&](int j) { return labels + static_cast<std::size_t>(d) * face[j]; };
    auto equal = [&](int i, int j) { return std::equal(label(i), label(i) + d, label(j)); };
    ids.assign(n, -1);
    if (n <= kSmallFace) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < j && ids[j] < 0; ++i)
                if (equal(i, j))
                    ids[j] = ids[i];
            if (ids[j] < 0)
                ids[j] = j;
        }
        return;
    }
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int i, int j) {
        return std::lexicographical_compare(label(i), label(i) + d, label(j), label(j) + d);
    });
    for (int r = 0; r < n; ++r)
        ids[order[r]] = r > 0 && equal(order[r - 1], order[r]) ? ids[order[r - 1]] : order[r];
}

} // namespace

// Each face walks its corners keeping a count per distinct label. A label met again gains
// one and is chosen when its count now exceeds the chosen one's; a label met for the
// first time moves the choice back to the face's first label. So the result is not always
// the most frequent label, and ties keep the label that reached the count first.
bool IFS_Mesh::getFaceLabels(const std::vector<int>& vertexLabels,
                             std::vector<int>& faceLabels) const {
    faceLabels.clear();
    const int nV = getNumberOfVertices();
    if (nV <= 0)
        return false;
    const int d = static_cast<int>(vertexLabels.size() / static_cast<std::size_t>(nV));
    if (d < 1 || !cornersBelow(nV))
        return false;
    const int nF = getNumberOfFaces();
    faceLabels.reserve(static_cast<std::size_t>(nF) * d);
    std::vector<int> ids;
    std::vector<int> order;
    std::vector<int> count; // by corner position: the count of the label first seen there
    for (int f = 0; f < nF; ++f) {
        const int* face = getFace(f);
        const int n = getFaceSize(f);
        if (n == 0) {
            faceLabels.insert(faceLabels.end(), d, -1); // no vertex to take a label from
            continue;
        }
        numberCornerLabels(face, n, vertexLabels.data(), d, ids, order);
        count.assign(n, 0);
        int chosen = -1;
        for (int j = 0; j < n; ++j) {
            const int id = ids[j];
            if (count[id] == 0) {
                count[id] = 1;
                chosen = ids[0];
            } else if (++count[id] > count[chosen]) {
                chosen = id;
            }
        }
        const int* label = vertexLabels.data() + static_cast<std::size_t>(d) * face[chosen];
        faceLabels.insert(faceLabels.end(), label, label + d);
    }
    return true;
}
