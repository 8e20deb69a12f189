// IFS_IfsEdit: moving the mesh, merging coincident vertices, face labels from a colour
// channel and cutting the mesh where those labels change.
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns every triple of `values` in the plane of components p and q.
void rotateTriples(std::vector<float>& values, int p, int q, float c, float s) {
    const size_t n = values.size() / 3 * 3;
    for (size_t i = 0; i < n; i += 3) {
        const long double a = values[i + p];
        const long double b = values[i + q];
        values[i + p] = static_cast<float>(c * a + s * b);
        values[i + q] = static_cast<float>(-s * a + c * b);
    }
}

void rotate(IFS_Ifs& ifs, float degrees, int p, int q) {
    const long double a = static_cast<long double>(degrees) * 3.141592654 / 180;
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<float>(a)));
    rotateTriples(ifs.getCoord(), p, q, c, s);
    rotateTriples(ifs.getNormal(), p, q, c, s);
}

// The integer label of one colour component: rounded half up, then truncated toward
// zero. False for a component that no int can hold.
bool labelOf(float component, int& label) {
    const float shifted = component + 0.5f;
    if (!(shifted > -2147483648.0f && shifted < 2147483648.0f))
        return false;
    label = static_cast<int>(shifted);
    return true;
}

// Carries one per-vertex property over to merged vertices: each new vertex gets the mean
// of the values of the old vertices merged into it (scaled to unit length for normals).
// oldIndex is coordIndex before the merge, newIndex after it.
void mergeVertexValues(std::vector<float>& values, int d, bool normals,
                       const std::vector<int>& oldIndex, const std::vector<int>& newIndex,
                       int nNew) {
    const int nOld = static_cast<int>(values.size()) / d;
    std::vector<float> sums(static_cast<size_t>(nNew) * d, 0.0f);
    std::vector<int> counts(nNew, 0);
    std::vector<unsigned char> counted(nOld, 0);
    const int n = static_cast<int>(std::min(oldIndex.size(), newIndex.size()));
    for (int p = 0; p < n; ++p) {
        const int from = oldIndex[p];
        const int to = newIndex[p];
        if (from < 0 || from >= nOld || to < 0 || to >= nNew || counted[from])
            continue;
        counted[from] = 1; // an old vertex counts once, however many corners it has
        ++counts[to];
        for (int k = 0; k < d; ++k)
            sums[static_cast<size_t>(to) * d + k] += values[static_cast<size_t>(from) * d + k];
    }
    for (int v = 0; v < nNew; ++v) {
        float* value = &sums[static_cast<size_t>(v) * d];
        if (counts[v] == 0)
            continue;
        const float* sources[] = {value};
        for (int k = 0; k < d; ++k)
            value[k] /= static_cast<float>(counts[v]);
        if (normals)
            averageNormals(value, sources);
    }
    values.swap(sums);
}

} // namespace

void IFS_IfsEdit::translate(const float t[3]) {
    std::vector<float>& coord = ifs.getCoord();
    const size_t n = coord.size() / 3 * 3;
    for (size_t i = 0; i < n; i += 3) {
        coord[i] += t[0];
        coord[i + 1] += t[1];
        coord[i + 2] += t[2];
    }
}

void IFS_IfsEdit::rotateX(float degrees) {
    rotate(ifs, degrees, 1, 2);
}
void IFS_IfsEdit::rotateY(float degrees) {
    rotate(ifs, degrees, 2, 0);
}
void IFS_IfsEdit::rotateZ(float degrees) {
    rotate(ifs, degrees, 0, 1);
}

void IFS_IfsEdit::mergeCoincidentVertices() {
    const OperationScope scope(*this);
    const bool normals = ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX;
    const bool colors = ifs.getColorBinding() == IFS_Ifs::PER_VERTEX;
    const bool texCoords = ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX;
    std::vector<int> oldIndex;
    if (normals || colors || texCoords)
        oldIndex = ifs.getCoordIndex();
    // Every corner gets its own copy of its coordinates, then equal triples become one
    // vertex; the vertices that no face uses are gone.
    removeDuplicateValues(true, ifs.getCoord(), ifs.getCoordIndex(), 3);
    const int nNew = ifs.getNumberOfVertices();
    if (normals)
        mergeVertexValues(ifs.getNormal(), 3, true, oldIndex, ifs.getCoordIndex(), nNew);
    if (colors)
        mergeVertexValues(ifs.getColor(), 3, false, oldIndex, ifs.getCoordIndex(), nNew);
    if (texCoords)
        mergeVertexValues(ifs.getTexCoord(), 2, false, oldIndex, ifs.getCoordIndex(), nNew);
    meshChanged();
}

bool IFS_IfsEdit::getFaceColorLabels(int channel, std::vector<int>& labels) {
    const OperationScope scope(*this);
    channel = std::clamp(channel, 0, 2);
    labels.clear();
    IFS_Mesh& mesh = getMesh();
    const IFS_Ifs::Binding binding = ifs.getColorBinding();
    if (binding == IFS_Ifs::PER_VERTEX) {
        const int nV = mesh.getNumberOfVertices();
        std::vector<int> vertexLabels(nV);
        for (int v = 0; v < nV; ++v) {
            const float* c = ifs.colorAt(v);
            if (c == nullptr || !labelOf(c[channel], vertexLabels[v]))
                return false;
        }
        return mesh.getFaceLabels(vertexLabels, labels);
    }
    if (binding != IFS_Ifs::PER_FACE)
        return false;
    const int nFaces = mesh.getNumberOfFaces();
    labels.resize(nFaces);
    for (int f = 0; f < nFaces; ++f) {
        const float* c = ifs.colorAt(f);
        if (c == nullptr || !labelOf(c[channel], labels[f])) {
            labels.clear();
            return false;
        }
    }
    return true;
}

bool IFS_IfsEdit::cutLabelBoundaries(const std::vector<int>& labels) {
    const OperationScope scope(*this);
    IFS_Mesh& mesh = getMesh();
    const int nFaces = mesh.getNumberOfFaces();
    const int d = nFaces > 0 ? static_cast<int>(labels.size()) / nFaces : 0;
    if (d <= 0)
        return false;
    std::vector<unsigned char> mask(mesh.getNumberOfEdges(), 0);
    const int nV = mesh.getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e; e = mesh.getNextEdge(e)) {
            const int nEdgeFaces = mesh.getNumberOfEdgeFaces(e);
            if (nEdgeFaces < 2)
                continue;
            const int* first = &labels[static_cast<size_t>(mesh.getEdgeFace(e, 0)) * d];
            for (int i = 1; i < nEdgeFaces && !mask[e->getNumber()]; ++i) {
                const int* other = &labels[static_cast<size_t>(mesh.getEdgeFace(e, i)) * d];
                mask[e->getNumber()] = !std::equal(first, first + d, other);
            }
        }
    }
    std::vector<int> v_stitch;
    return cutEdges(mask, v_stitch);
}
