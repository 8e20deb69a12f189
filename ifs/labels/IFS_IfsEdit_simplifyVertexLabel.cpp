// IFS_IfsEdit: simplification by merging all vertices that share a label.
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Vector.h"

#include <cmath>
#include <cstdio>

namespace {

// Re-expresses every face of coordIndex over the clusters. A face is cut at every corner
// whose cluster occurs twice or more in it; pieces of at least 3 corners survive, each
// closed by -1. `count` is scratch, one zero per cluster, and is left all zero.
void mapFacesToClusters(const std::vector<int>& coordIndex, const std::vector<int>& cluster,
                        std::vector<int>& count, bool trace, std::vector<int>& out) {
    const int n = static_cast<int>(coordIndex.size());
    int faceBegin = 0;
    int f = 0;
    for (int p = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        const int* face = &coordIndex[faceBegin];
        const int size = p - faceBegin;
        faceBegin = p + 1;
        if (trace) {
            std::fprintf(stderr, "face[%6d] = ", f);
            for (int j = 0; j < size; ++j)
                std::fprintf(stderr, "%6d ", face[j]);
            std::fprintf(stderr, "%6d\n", -1);
            std::fprintf(stderr, "    maps to  = ");
            for (int j = 0; j < size; ++j)
                std::fprintf(stderr, "%6d ", cluster[face[j]]);
            std::fprintf(stderr, "%6d\n", -1);
        }
        ++f;
        for (int j = 0; j < size; ++j)
            ++count[cluster[face[j]]];
        int start = 0;
        for (int j = 0; j < size; ++j) {
            if (count[cluster[face[j]]] >= 2) {
                start = j;
                break;
            }
        }
        int run = 0;
        const auto closeRun = [&]() {
            if (run >= 3)
                out.push_back(-1);
            else
                out.resize(out.size() - run);
            run = 0;
        };
        for (int i = 0; i < size; ++i) {
            const int m = cluster[face[(start + i) % size]];
            if (i > 0 && count[m] >= 2)
                closeRun();
            out.push_back(m);
            ++run;
        }
        closeRun();
        for (int j = 0; j < size; ++j)
            count[cluster[face[j]]] = 0;
    }
}

// False when a property bound per vertex lacks a value for some vertex: clustering it
// would fail halfway, after the coordinates were already reduced.
bool coversVertices(IFS_Ifs::Binding binding, const std::vector<float>& values, int k, int nV) {
    return binding != IFS_Ifs::PER_VERTEX || values.size() >= static_cast<size_t>(k) * nV;
}

void normalizeFirst(std::vector<float>& normal, int n) {
    const int available = static_cast<int>(normal.size() / 3);
    for (int i = 0; i < n && i < available; ++i) {
        float* v = &normal[3 * static_cast<size_t>(i)];
        const double length =
            std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                      static_cast<double>(v[2]) * v[2]);
        if (length > 0.0) {
            for (int c = 0; c < 3; ++c)
                v[c] = static_cast<float>(v[c] / length);
        }
    }
}

// Reduces coordinates and every per-vertex property to one value per cluster, then drops
// the properties bound per face or per corner.
bool clusterVertexProperties(IFS_Ifs& ifs, const std::vector<int>& v_order,
                             const std::vector<int>& v_partStart, unsigned char closest,
                             bool trace) {
    const int nClusters = static_cast<int>(v_partStart.size()) - 1;
    std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    // Values beyond one per vertex belong to no vertex; without them the averaging reads
    // exactly one value per vertex.
    coord.resize(3 * static_cast<size_t>(nV));
    if (trace) {
        std::fprintf(stderr, "clustering coord PER_VERTEX\n");
        std::fprintf(stderr, "nCoord    = %d\n", ifs.getNumberOfVertices());
    }
    if (!IFS_Vector::averagePartitions(v_order, v_partStart, coord, coord, closest))
        return false;
    if (trace)
        std::fprintf(stderr, "nCoordNew = %d\n", ifs.getNumberOfVertices());

    if (ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX) {
        std::vector<float>& normal = ifs.getNormal();
        if (trace) {
            std::fprintf(stderr, "clustering normal PER_VERTEX\n");
            std::fprintf(stderr, "nNormal    = %d\n", ifs.getNumberOfNormals());
        }
        normal.resize(3 * static_cast<size_t>(nV));
        // Normals take the cluster mean, never a member: a mean direction is wanted.
        if (!IFS_Vector::averagePartitions(v_order, v_partStart, normal, normal, 0))
            return false;
        normalizeFirst(normal, nClusters);
        if (trace)
            std::fprintf(stderr, "nNormal    = %d\n", ifs.getNumberOfNormals());
    }
    if (ifs.getColorBinding() == IFS_Ifs::PER_VERTEX) {
        std::vector<float>& color = ifs.getColor();
        if (trace) {
            std::fprintf(stderr, "clustering color PER_VERTEX\n");
            std::fprintf(stderr, "nColor    = %d\n", ifs.getNumberOfColors());
        }
        color.resize(3 * static_cast<size_t>(nV));
        if (!IFS_Vector::averagePartitions(v_order, v_partStart, color, color, closest))
            return false;
        if (trace)
            std::fprintf(stderr, "nColor    = %d\n", ifs.getNumberOfColors());
    }
    if (ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX) {
        std::vector<float>& texCoord = ifs.getTexCoord();
        if (trace) {
            std::fprintf(stderr, "clustering texCoord PER_VERTEX\n");
            std::fprintf(stderr, "nTexCoord    = %d\n", ifs.getNumberOfTexCoords());
        }
        texCoord.resize(2 * static_cast<size_t>(nV));
        if (!IFS_Vector::averagePartitions(v_order, v_partStart, texCoord, texCoord, closest))
            return false;
        if (trace)
            std::fprintf(stderr, "nTexCoord    = %d\n", ifs.getNumberOfTexCoords());
    }
    if (trace)
        std::fprintf(stderr, "%d\n", 5);
    // Values bound per face or per corner name faces and corners that no longer exist.
    ifs.clearNormalIfBound(IFS_Ifs::PER_FACE);
    ifs.clearNormalIfBound(IFS_Ifs::PER_CORNER);
    ifs.clearColorIfBound(IFS_Ifs::PER_FACE);
    ifs.clearColorIfBound(IFS_Ifs::PER_CORNER);
    ifs.clearTexCoordIfBound(IFS_Ifs::PER_CORNER);
    if (trace)
        std::fprintf(stderr, "%d\n", 6);
    return true;
}

} // namespace

bool IFS_IfsEdit::simplifyVertexLabel(const std::vector<int>& v_label, unsigned char closest) {
    const OperationScope scope(*this);
    const bool trace = IFS_Ifs::debugLevel != 0;
    if (trace)
        std::fprintf(stderr, "IFS_IfsEdit::simplifyVertexLabel {\n");
    const int nV = ifs.getNumberOfVertices();
    const int dimLabel = nV > 0 ? static_cast<int>(v_label.size() / nV) : 0;
    if (trace)
        std::fprintf(stderr, "%d\n", 0);
    if (nV == 0 || dimLabel < 1)
        return false;
    // Every corner must name a vertex, or it would have no cluster.
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    for (const int v : coordIndex) {
        if (v >= nV)
            return false;
    }
    if (!coversVertices(ifs.getNormalBinding(), ifs.getNormal(), 3, nV) ||
        !coversVertices(ifs.getColorBinding(), ifs.getColor(), 3, nV) ||
        !coversVertices(ifs.getTexCoordBinding(), ifs.getTexCoord(), 2, nV))
        return false;

    std::vector<int> v_index, v_labelDst, v_order, v_partStart;
    if (!IFS_Vector::indexLabel(nV, v_label, v_index, v_labelDst, &v_order, &v_partStart,
                                quietLabels))
        return false;
    if (trace)
        std::fprintf(stderr, "%d\n", 1);
    const int nClusters = static_cast<int>(v_partStart.size()) - 1;
    if (nClusters >= 1 && nClusters < nV) {
        if (!clusterVertexProperties(ifs, v_order, v_partStart, closest, trace))
            return false;
        if (trace)
            std::fprintf(stderr, "applying clustering map to faces {\n");
        std::vector<int> newCoordIndex;
        newCoordIndex.reserve(coordIndex.size());
        std::vector<int> count(nClusters, 0);
        const bool perFace = trace && !quietLabels;
        mapFacesToClusters(coordIndex, v_index, count, perFace, newCoordIndex);
        if (trace)
            std::fprintf(stderr, "}\n");
        if (!newCoordIndex.empty()) {
            if (perFace) {
                std::fprintf(stderr, "newCoordIndex = {\n");
                for (const int v : newCoordIndex)
                    std::fprintf(stderr, "  %4d\n", v);
                std::fprintf(stderr, "}\n");
            }
        } else if (trace) {
            std::fprintf(stderr, "newCoordIndex.size == 0\n");
        }
        // Every face collapsed: the old indices would name vertices that no longer
        // exist, so the record keeps its clustered vertices and no faces.
        getMesh().build(newCoordIndex);
    }
    if (trace)
        std::fprintf(stderr, "}\n");
    return true;
}
