// IFS_IfsEdit: closing boundary loops with triangles that wind as the faces around them
// and carry their property values: loops of three edges, and loops of any size.
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"

#include "ifs/edit/IFS_LoopTriangulation.h"
#include "ifs/topology/IFS_Faces.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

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
    const OperationScope scope(*this);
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
        const std::size_t entriesBefore = coordIndex.size();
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
        if (coordIndex.size() != entriesBefore) // without a triangle added the mesh holds
            mesh.rebuild();
    }
    if (debug != 0)
        std::fprintf(stderr, "} IFS_IfsEdit::fillHoles\n");
    return true;
}

namespace {

std::uint64_t edgeKey(int a, int b) {
    const auto low = static_cast<std::uint32_t>(std::min(a, b));
    const auto high = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{low} << 32) | high;
}

// Vector area of face f as it winds; zero when a vertex has no coordinates.
void faceNormal(const IFS_Mesh& mesh, const std::vector<float>& coord, int f, double* normal) {
    normal[0] = normal[1] = normal[2] = 0.0;
    const int size = mesh.getFaceSize(f);
    const int* face = mesh.getFace(f);
    const size_t nCoord = coord.size() / 3;
    for (int j = 0; j < size; ++j) {
        if (face[j] < 0 || static_cast<size_t>(face[j]) >= nCoord)
            return;
    }
    for (int j = 0; j < size; ++j) {
        const float* a = &coord[3 * static_cast<size_t>(face[j])];
        const float* b = &coord[3 * static_cast<size_t>(face[j + 1 < size ? j + 1 : 0])];
        normal[0] += (double{a[1]} - b[1]) * (double{a[2]} + b[2]);
        normal[1] += (double{a[2]} - b[2]) * (double{a[0]} + b[0]);
        normal[2] += (double{a[0]} - b[0]) * (double{a[1]} + b[1]);
    }
}

} // namespace

bool IFS_fillAllHoles(IFS_IfsEdit& edit, int maxEdges, IFS_HoleCounts& counts) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    counts = IFS_HoleCounts{};
    IFS_Mesh& mesh = edit.getMesh();
    // The library's own three-sided filling first, with its traces.
    const int facesBefore = mesh.getNumberOfFaces();
    edit.fillHoles(maxEdges);
    if (mesh.getNumberOfFaces() > facesBefore) {
        counts.filled[3] += mesh.getNumberOfFaces() - facesBefore;
        counts.triangles += mesh.getNumberOfFaces() - facesBefore;
    }
    // Filling loops can turn chains between meeting vertices into loops: look again
    // while a pass fills something, a few times at most.
    std::vector<int> loops;
    std::vector<int> sides;
    std::vector<double> points;
    std::vector<double> sideNormals;
    std::vector<int> triangles;
    std::unordered_set<std::uint64_t> added; // edges of new triangles not yet in the mesh
    std::unordered_map<int, std::array<double, 3>> normals;
    for (int pass = 0; pass < 4; ++pass) {
        loops.clear();
        sides.clear();
        mesh.boundaryLoops(loops, &sides);
        counts.left.clear();
        if (loops.empty())
            break;
        std::vector<int>& coordIndex = ifs.getCoordIndex();
        const std::vector<float>& coord = ifs.getCoord();
        const size_t nCoord = coord.size() / 3;
        const auto properties = ifs.properties();
        const IFS_Faces loopTable(loops);
        added.clear();
        // The normal of each face beside a loop, computed once: one face of many corners
        // may line a hole along all of them.
        normals.clear();
        int filled = 0;
        for (int l = 0; l < loopTable.getNumberOfFaces(); ++l) {
            const int n = loopTable.getFaceSize(l);
            const int start = loopTable.getFaceStart(l);
            const int* loop = loops.data() + start;
            // A chord may join two distinct loop vertices that no edge joins yet and that
            // do not lie at one position (copies of a vertex split where sheets touch,
            // which a chord would join by a triangle without area).
            const auto allowed = [&](int i, int k) {
                const int a = loop[i];
                const int b = loop[k];
                const bool apart = points[3 * i] != points[3 * k] ||
                                   points[3 * i + 1] != points[3 * k + 1] ||
                                   points[3 * i + 2] != points[3 * k + 2];
                return a != b && apart && mesh.getEdge(a, b) == nullptr &&
                       !added.count(edgeKey(a, b));
            };
            triangles.clear();
            bool closed = false;
            if (n >= 3 && n <= maxEdges) {
                points.assign(3 * static_cast<size_t>(n), std::nan(""));
                sideNormals.assign(3 * static_cast<size_t>(n), 0.0);
                for (int i = 0; i < n; ++i) {
                    if (static_cast<size_t>(loop[i]) < nCoord)
                        for (int k = 0; k < 3; ++k)
                            points[3 * i + k] = coord[3 * static_cast<size_t>(loop[i]) + k];
                    const int f = faceOfPosition(mesh, sides[start + i]);
                    auto known = normals.find(f);
                    if (known == normals.end()) {
                        known = normals.emplace(f, std::array<double, 3>{}).first;
                        faceNormal(mesh, coord, f, known->second.data());
                    }
                    std::copy(known->second.begin(), known->second.end(), &sideNormals[3 * i]);
                }
                if (n == 3) {
                    triangles = {0, 1, 2};
                    closed = true;
                } else if (n <= IFS_minimumAreaLoopLimit) {
                    closed = triangulateLoopMinimumArea(points, sideNormals, allowed, triangles);
                }
                if (!closed) {
                    triangles.clear();
                    closed = triangulateLoopByEars(points, allowed, triangles);
                }
            }
            if (!closed) {
                ++counts.left[n];
                continue;
            }
            ++counts.filled[n];
            ++filled;
            const int nTriangles = static_cast<int>(triangles.size() / 3);
            counts.triangles += nTriangles;
            // Values as fillHoles gives them: per face from the face across the loop's
            // first edge, per corner from the vertex's corner across the loop edge
            // leaving it.
            const int neighbour = faceOfPosition(mesh, sides[start]);
            std::vector<int> source(n);
            for (int i = 0; i < n; ++i)
                source[i] = cornerOnSide(mesh, coordIndex, sides[start + i], loop[i]);
            for (int t = 0; t < nTriangles; ++t) {
                const int* corner = &triangles[3 * static_cast<size_t>(t)];
                int from[3];
                for (int k = 0; k < 3; ++k) {
                    coordIndex.push_back(loop[corner[k]]);
                    from[k] = source[corner[k]];
                    added.insert(edgeKey(loop[corner[k]], loop[corner[(k + 1) % 3]]));
                }
                coordIndex.push_back(-1);
                for (const IFS_Ifs::Property& property : properties) {
                    if (property.binding == IFS_Ifs::PER_FACE)
                        appendFaceValue(property, neighbour);
                    else if (property.binding == IFS_Ifs::PER_CORNER)
                        appendCornerValues(property, from, 3);
                }
            }
        }
        if (filled == 0)
            break;
        // When every boundary edge lay on a loop, what is left are the loops left open:
        // no new loop can appear.
        const bool chainsLeft = static_cast<int>(loops.size()) - loopTable.getNumberOfFaces() <
                                mesh.getNumberOfBoundaryEdges();
        mesh.rebuild();
        if (!chainsLeft)
            break;
    }
    return true;
}
