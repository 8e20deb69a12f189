// IFS_Faces: building the face-start table and the queries that scan one face.
#include "ifs/topology/IFS_Faces.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Faces up to this size are checked for repeats pair by pair; larger ones are sorted.
constexpr int kSmallFace = 16;

bool holdsRepeatedVertex(const int* face, int n, std::vector<int>& scratch) {
    if (n <= kSmallFace) {
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (face[i] == face[j])
                    return true;
        return false;
    }
    scratch.assign(face, face + n);
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

} // namespace

bool IFS_Faces::repeatsVertex(int f, std::vector<int>& scratch) const {
    return holdsRepeatedVertex(getFace(f), getFaceSize(f), scratch);
}

IFS_Faces::IFS_Faces(std::vector<int>& index, int minVertices) : nV(minVertices), index(index) {
    setIndex(index);
}

void IFS_Faces::setIndex(const std::vector<int>& array) {
    const int minVertices = nV; // only the constructor's minimum survives to here
    clear();
    if (&array != &index)
        index = array;
    if (!index.empty() && index.back() >= 0)
        index.push_back(-1); // from here on every face ends with a terminator
    if (index.empty())
        return; // no faces; the minimum is deliberately not applied
    // Positions are ints: an array too long for them is described up to its last face
    // that ends within int range.
    const std::size_t length = std::min<std::size_t>(index.size(), INT_MAX);
    const int n = static_cast<int>(length);
    // One pass finds the largest entry and the faces, so faceStart is allocated once.
    // Negative entries never lower the count: an array of terminators has one vertex.
    const int* data = index.data(); // a local, which stores into faceStart cannot change
    int largest = 0;
    int faces = 0;
    for (int i = 0; i < n; ++i) {
        largest = std::max(largest, data[i]);
        faces += data[i] < 0;
    }
    for (std::size_t i = length; i < index.size(); ++i)
        largest = std::max(largest, index[i]);
    // The count is formed in 64 bits so that a largest entry of INT_MAX saturates.
    const std::int64_t count = std::max<std::int64_t>(std::int64_t{largest} + 1, minVertices);
    nV = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
    faceStart.reserve(static_cast<std::size_t>(faces) + 1);
    for (int i = 0; i < n; ++i) { // faceStart already holds face 0's start
        if (data[i] < 0)
            faceStart.push_back(i + 1); // the end of one face is the start of the next
    }
}

void IFS_Faces::setIndex(const std::vector<int>& array, int minVertices) {
    nV = minVertices; // read as the minimum by setIndex
    setIndex(array);
}

void IFS_Faces::clear() {
    nV = 0;
    faceStart.assign(1, 0);
}

void IFS_Faces::release() {
    nV = 0;
    std::vector<int>{0}.swap(faceStart);
}

int* IFS_Faces::setFaceVertex(int f, int j, int v) {
    int* slot = index.data() + faceStart[f] + j;
    *slot = v;
    return slot;
}

int IFS_Faces::getVertexPosition(int f, int v) const {
    const int* face = getFace(f);
    const int n = getFaceSize(f);
    for (int j = 0; j < n; ++j)
        if (face[j] == v)
            return j;
    return -1;
}

int IFS_Faces::getPreviousPosition(int f, int v) const {
    const int p = getVertexPosition(f, v);
    if (p < 0)
        return -1;
    const int n = getFaceSize(f);
    return (p + n - 1) % n;
}

int IFS_Faces::getNextPosition(int f, int v) const {
    const int p = getVertexPosition(f, v);
    if (p < 0)
        return -1;
    return (p + 1) % getFaceSize(f);
}

int IFS_Faces::getPreviousVertex(int f, int v) const {
    const int p = getPreviousPosition(f, v);
    return p < 0 ? -1 : getFaceVertex(f, p);
}

int IFS_Faces::getNextVertex(int f, int v) const {
    const int p = getNextPosition(f, v);
    return p < 0 ? -1 : getFaceVertex(f, p);
}

int IFS_Faces::getVertexAfterEdge(int f, int a, int b) const {
    if (f < 0)
        return -1;
    const int pa = getVertexPosition(f, a);
    const int pb = getVertexPosition(f, b);
    if (pa < 0 || pb < 0)
        return -1;
    const int n = getFaceSize(f);
    if (pb == (pa + 1) % n)
        return getFaceVertex(f, (pb + 1) % n);
    if (pa == (pb + 1) % n)
        return getFaceVertex(f, (pa + 1) % n);
    return -1;
}

bool IFS_Faces::isTriangleMesh() const {
    const int nF = getNumberOfFaces();
    for (int f = 0; f < nF; ++f)
        if (getFaceSize(f) != 3)
            return false;
    return true;
}

int IFS_Faces::getNumberOfTriangles() const {
    const int nF = getNumberOfFaces();
    int triangles = 0;
    for (int f = 0; f < nF; ++f) {
        const int n = getFaceSize(f);
        if (n >= 3)
            triangles += n - 2; // at most the corner count, so it cannot overflow
    }
    return triangles;
}

bool IFS_Faces::getFaceLoop(int f, std::vector<int>& out) const {
    out.clear();
    const int* face = getFace(f);
    const int n = getFaceSize(f);
    for (int j = 0; j < n; ++j)
        if (out.empty() || out.back() != face[j])
            out.push_back(face[j]);
    if (!out.empty() && out.front() == out.back())
        out.pop_back();
    if (out.size() < 3)
        out.clear();
    return !out.empty();
}

bool IFS_Faces::getFaceLoop(int f, std::vector<int>& out, const std::vector<int>& map) const {
    out.clear();
    const int* face = getFace(f);
    const int n = getFaceSize(f);
    for (int j = 0; j < n; ++j) {
        const int v = map[face[j]];
        if (out.empty() || out.back() != v)
            out.push_back(v);
    }
    if (!out.empty() && out.front() == out.back())
        out.pop_back();
    if (out.size() < 3)
        out.clear();
    return !out.empty();
}

bool IFS_Faces::hasRepeatedVertices() const {
    std::vector<int> scratch;
    const int nF = getNumberOfFaces();
    for (int f = 0; f < nF; ++f)
        if (holdsRepeatedVertex(getFace(f), getFaceSize(f), scratch))
            return true;
    return false;
}

int IFS_Faces::markFacesWithRepeatedVertices(std::vector<unsigned char>& flags) const {
    std::vector<int> scratch;
    const int n = std::min(getNumberOfFaces(), static_cast<int>(flags.size()));
    int marked = 0;
    for (int f = 0; f < n; ++f) {
        if (flags[f] == 0 && holdsRepeatedVertex(getFace(f), getFaceSize(f), scratch)) {
            flags[f] = 1;
            ++marked;
        }
    }
    return marked;
}
