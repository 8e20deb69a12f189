// IFS_IfsEdit: quantised per-face and per-vertex labels from position and normal.
#include "ifs/labels/IFS_GridQuantizer.h"
#include "ifs/labels/IFS_NormalQuantizer.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cstdio>

namespace {

// What both label operations share once the element count and points are known.
struct LabelLayout {
    int bits[3]; // bits per axis X, Y, Z
    int M = 0;   // the largest of them: grid resolution
    int B = 0;   // normal label width; normals are used when B >= 3
    int k = 0;   // number of position components
    int dimLabel = 0;
};

LabelLayout makeLayout(int bitsPerX, int bitsPerY, int bitsPerZ, int bitsPerN) {
    LabelLayout layout;
    layout.bits[0] = bitsPerX;
    layout.bits[1] = bitsPerY;
    layout.bits[2] = bitsPerZ;
    layout.M = std::max(bitsPerX, std::max(bitsPerY, bitsPerZ));
    layout.B = 2 * ((bitsPerN - 3) / 2) + 3; // division truncates toward zero
    for (const int b : layout.bits)
        layout.k += b > 0 ? 1 : 0;
    layout.dimLabel = layout.k + (layout.B >= 3 ? 1 : 0);
    return layout;
}

// Writes the grid components of every element whose point was quantised. Point i belongs
// to element elements[i], or to element i without `elements`. Axes with fewer bits than M
// keep all M bits of their cell, scaled up by 2^(M - bits); the scale is capped where the
// shifted cell would not fit a signed 32-bit label (M above 15), which keeps distinct
// cells distinct.
void writePositionComponents(const LabelLayout& layout, const std::vector<float>& points, int N,
                             std::vector<int>& labels, const std::vector<int>* elements = nullptr) {
    IFS_GridQuantizer grid(3, layout.M);
    grid.setBoundingBox(points);
    std::vector<int> q;
    (void)grid.quantize(points, q); // a failed pass leaves its unreached cells at 0
    const int nPoints = std::min(N, static_cast<int>(q.size() / 3));
    for (int i = 0; i < nPoints; ++i) {
        int slot = layout.dimLabel * (elements ? (*elements)[i] : i);
        for (int a = 0; a < 3; ++a) {
            if (layout.bits[a] <= 0)
                continue;
            const int shift = std::min(layout.M - layout.bits[a], std::max(0, 31 - layout.M));
            labels[slot++] = q[3 * i + a] << shift;
        }
    }
}

// The last slot of every element takes the label of its normal; elements without a
// normal keep 0. `trace` prints every face's label.
void writeNormalComponents(const LabelLayout& layout, const std::vector<float>& normals, int N,
                           bool trace, std::vector<int>& labels) {
    IFS_NormalQuantizer quantizer(layout.B);
    std::vector<int> ql;
    quantizer.quantize(normals, ql);
    const int n = std::min(N, static_cast<int>(ql.size()));
    for (int j = 0; j < n; ++j) {
        labels[layout.dimLabel * j + layout.k] = ql[j];
        if (trace)
            std::fprintf(stderr, "  qn[%4d] = %4d\n", j, ql[j]);
    }
}

} // namespace

bool IFS_IfsEdit::labelFacesMultiQ(int bitsPerX, int bitsPerY, int bitsPerZ, int bitsPerN,
                                   std::vector<int>& labels) {
    const OperationScope scope(*this);
    const bool trace = !quietLabels;
    if (trace) {
        std::fprintf(stderr, "IFS_IfsEdit::labelFacesMultiQ {\n");
        std::fprintf(stderr, "  bitsPerX=%d\n", bitsPerX);
        std::fprintf(stderr, "  bitsPerY=%d\n", bitsPerY);
        std::fprintf(stderr, "  bitsPerZ=%d\n", bitsPerZ);
        std::fprintf(stderr, "  bitsPerN=%d\n", bitsPerN);
    }
    const LabelLayout layout = makeLayout(bitsPerX, bitsPerY, bitsPerZ, bitsPerN);
    const bool useNormals = layout.B >= 3;
    if (layout.M < 1 && !useNormals)
        return false;
    if (trace)
        std::fprintf(stderr, "dimLabel=%d\n", layout.dimLabel);

    IFS_Mesh& mesh = getMesh();
    const int N = mesh.getNumberOfFaces();
    labels.assign(static_cast<size_t>(layout.dimLabel) * N, 0);
    const std::vector<float>& coord = ifs.getCoord();

    if (layout.M > 0) {
        std::vector<float> centroids;
        mesh.getFaceCentroids(coord, centroids); // appends nothing when it fails
        // An empty face has no centroid (0 / 0): it would stop the grid pass for every
        // face after it. Only the faces with corners are quantised; the others keep 0.
        std::vector<int> faces;
        std::size_t kept = 0;
        for (int f = 0; 3 * static_cast<std::size_t>(f) < centroids.size(); ++f) {
            if (mesh.getFaceSize(f) <= 0)
                continue;
            std::copy_n(&centroids[3 * static_cast<std::size_t>(f)], 3, &centroids[3 * kept++]);
            faces.push_back(f);
        }
        centroids.resize(3 * kept);
        writePositionComponents(layout, centroids, N, labels, &faces);
    }
    if (useNormals) {
        std::vector<float>& normal = ifs.getNormal();
        std::vector<int>& normalIndex = ifs.getNormalIndex();
        if (ifs.getNormalBinding() != IFS_Ifs::PER_FACE) {
            ifs.clearNormal();
            mesh.getFaceNormals(coord, normal);
            ifs.setNormalPerVertex(false);
        } else if (!normalIndex.empty()) {
            // One normal per face in face order; an index entry naming no normal (or
            // missing) gives the face a zero normal rather than a read outside the array.
            const int nNormals = ifs.getNumberOfNormals();
            const int nIndex = static_cast<int>(normalIndex.size());
            std::vector<float> perFace(3 * static_cast<size_t>(N), 0.0f);
            for (int f = 0; f < N && f < nIndex; ++f) {
                const int i = normalIndex[f];
                if (i >= 0 && i < nNormals)
                    std::copy_n(&normal[3 * static_cast<size_t>(i)], 3, &perFace[3 * f]);
            }
            normal.swap(perFace);
            normalIndex.clear();
        }
        writeNormalComponents(layout, normal, N, trace, labels);
    }
    if (trace)
        std::fprintf(stderr, "}\n");
    return true;
}

bool IFS_IfsEdit::labelVerticesMultiQ(int bitsPerX, int bitsPerY, int bitsPerZ, int bitsPerN,
                                      std::vector<int>& labels) {
    const OperationScope scope(*this);
    const LabelLayout layout = makeLayout(bitsPerX, bitsPerY, bitsPerZ, bitsPerN);
    const bool useNormals = layout.B >= 3;
    if (layout.M < 1 && !useNormals)
        return false;

    const int N = ifs.getNumberOfVertices();
    labels.assign(static_cast<size_t>(layout.dimLabel) * N, 0);
    const std::vector<float>& coord = ifs.getCoord();

    if (layout.M > 0)
        writePositionComponents(layout, coord, N, labels);
    if (useNormals) {
        std::vector<float>& normal = ifs.getNormal();
        if (ifs.getNormalBinding() != IFS_Ifs::PER_VERTEX) {
            ifs.clearNormal();
            if (getMesh().getVertexNormals(coord, normal) &&
                static_cast<int>(normal.size()) < 3 * N)
                normal.resize(3 * static_cast<size_t>(N), 0.0f); // unused vertices: no normal
            ifs.setNormalPerVertex(true);
        }
        writeNormalComponents(layout, normal, N, false, labels);
    }
    return true;
}
