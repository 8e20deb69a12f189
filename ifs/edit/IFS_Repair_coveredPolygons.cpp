// IFS_Repair: polygons that a file also gives as the faces that split them (a quad and
// its two triangles), which lie on each other as a second layer.
#include "ifs/edit/IFS_Repair.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the vector area of a face (Newell's sum), in double.
void vectorArea(const std::vector<float>& coord, const int* face, int n, double (&out)[3]) {
    out[0] = out[1] = out[2] = 0.0;
    for (int i = 0; i < n; ++i) {
        const float* p = &coord[3 * static_cast<std::size_t>(face[i])];
        const float* q = &coord[3 * static_cast<std::size_t>(face[(i + 1) % n])];
        out[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        out[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        out[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
}

double length(const double (&v)[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

int IFS_removeCoveredPolygons(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Mesh& mesh = edit.getMesh();
    const std::vector<float>& coord = edit.getIfs().getCoord();
    const int nF = mesh.getNumberOfFaces();
    const int nV = static_cast<int>(coord.size() / 3);
    bool anyPolygon = false;
    for (int f = 0; f < nF && !anyPolygon; ++f)
        anyPolygon = mesh.getFaceSize(f) >= 4;
    // Only faces of four or more corners are ever dropped, so a mesh of triangles leaves before
    // the tables are built.
    if (!anyPolygon)
        return 0;
    // The faces of every vertex, as offsets into one array.
    std::vector<int> first(static_cast<std::size_t>(nV) + 1, 0);
    // Counts go one slot past their vertex, so that the running sum below leaves in first[v] where
    // the faces of v start: counts 2 and 3 become 0, 2, 5.
    for (int f = 0; f < nF; ++f) {
        const int* face = mesh.getFace(f);
        for (int j = 0; j < mesh.getFaceSize(f); ++j)
            if (face[j] >= 0 && face[j] < nV)
                ++first[static_cast<std::size_t>(face[j]) + 1];
    }
    for (int v = 0; v < nV; ++v)
        first[static_cast<std::size_t>(v) + 1] += first[static_cast<std::size_t>(v)];
    std::vector<int> faces(static_cast<std::size_t>(first.back()));
    // The write positions are a copy, since first must still mark each vertex's range in the
    // search below.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int f = 0; f < nF; ++f) {
        const int* face = mesh.getFace(f);
        for (int j = 0; j < mesh.getFaceSize(f); ++j)
            if (face[j] >= 0 && face[j] < nV)
                faces[static_cast<std::size_t>(fill[static_cast<std::size_t>(face[j])]++)] = f;
    }

    std::vector<unsigned char> drop(static_cast<std::size_t>(nF), 0);
    int dropped = 0;
    std::vector<int> corners, candidates;
    for (int f = 0; f < nF; ++f) {
        const int n = mesh.getFaceSize(f);
        const int* face = mesh.getFace(f);
        if (n < 4)
            continue;
        // The sorted copy serves both the test for repeated corners and the binary searches; the
        // face itself keeps its order for the area sum.
        corners.assign(face, face + n);
        std::sort(corners.begin(), corners.end());
        if (std::adjacent_find(corners.begin(), corners.end()) != corners.end() ||
            corners.front() < 0 || corners.back() >= nV)
            continue;
        double normal[3];
        vectorArea(coord, face, n, normal);
        const double area = length(normal);
        // Written as a negation so that a NaN area is skipped along with a zero one.
        if (!(area > 0.0) || !std::isfinite(area))
            continue;
        // The other faces made of this polygon's corners alone.
        candidates.clear();
        for (const int v : corners)
            for (int k = first[static_cast<std::size_t>(v)]; k < first[static_cast<std::size_t>(v) + 1]; ++k) {
                const int g = faces[static_cast<std::size_t>(k)];
                // A dropped face no longer counts as cover. Of two equal quads the first goes, and
                // the second then finds no candidate and stays, so the surface keeps one layer.
                if (g == f || drop[static_cast<std::size_t>(g)])
                    continue;
                const int* other = mesh.getFace(g);
                const int m = mesh.getFaceSize(g);
                bool inside = m >= 3;
                for (int j = 0; j < m && inside; ++j)
                    inside = std::binary_search(corners.begin(), corners.end(), other[j]);
                if (inside)
                    candidates.push_back(g);
            }
        // A triangle on three of the corners was met three times; left in, it would add its area
        // three times.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        if (candidates.empty())
            continue;
        // Those in its plane, facing its way or the other, must cover it exactly once; a
        // polygon a little out of its plane splits into triangles a little turned.
        double same = 0.0, opposite = 0.0;
        for (const int g : candidates) {
            double other[3];
            vectorArea(coord, mesh.getFace(g), mesh.getFaceSize(g), other);
            const double a = length(other);
            // Faces without area cover nothing, and would divide by zero below.
            if (!(a > 0.0))
                continue;
            const double cosine =
                (other[0] * normal[0] + other[1] * normal[1] + other[2] * normal[2]) / (a * area);
            // The tolerance allows a tilt of about 0.8 degrees; faces turned further add to
            // neither sum.
            if (cosine > 1.0 - 1e-4)
                same += a;
            else if (cosine < -1.0 + 1e-4)
                opposite += a;
        }
        // Both sides are twice an area, so the factor cancels. A unit square has 2 and its two
        // triangles 1 each, which covers it; with the triangles of both diagonals the sum is 4 and
        // the square stays.
        const auto covers = [&](double sum) { return std::fabs(sum - area) <= 1e-3 * area; };
        // The cover must face one way throughout: a single candidate facing the other way keeps
        // the polygon.
        if ((covers(same) && opposite == 0.0) || (covers(opposite) && same == 0.0)) {
            drop[static_cast<std::size_t>(f)] = 1;
            ++dropped;
        }
    }
    // Faces are removed in one go after the loop, because the tables and flags go by the old face
    // numbers. A failed removal reports 0.
    if (dropped == 0 || !edit.removeFaces(drop))
        return 0;
    return dropped;
}
