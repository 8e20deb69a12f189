// IFS_IfsEdit: stitching, that is splitting vertices whose corners fall into several fans
// (singular vertices and edges, edges of disagreeing orientation, or chosen edges).
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <utility>

namespace {

bool isIdentity(const std::vector<int>& map, int count) {
    if (static_cast<int>(map.size()) != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (map[i] != i)
            return false;
    }
    return true;
}

// Gathers the vertex values that v_stitch names into a new array; a value the old array
// lacks becomes zeros, so the new array still has one value per new vertex.
void remapValues(std::vector<float>& values, const std::vector<int>& v_stitch, int d) {
    std::vector<float> mapped(v_stitch.size() * d, 0.0f);
    const int nItems = static_cast<int>(values.size()) / d;
    for (size_t i = 0; i < v_stitch.size(); ++i) {
        if (v_stitch[i] < nItems)
            std::copy_n(values.begin() + static_cast<size_t>(v_stitch[i]) * d, d,
                        mapped.begin() + i * d);
    }
    values.swap(mapped);
}

// Removes the components of fewer than 3 vertices as stitching does, and carries the edge
// mask over to the numbering of the edges that remain: an edge keeps its flag, whatever
// number it gets.
bool removeSmallComponentsKeepingMask(IFS_IfsEdit& edit, std::vector<unsigned char>& edgeMask) {
    IFS_Mesh& mesh = edit.getMesh();
    const int nV = mesh.getNumberOfVertices();
    std::vector<unsigned char> vertexFlags(nV, 0);
    bool any = false;
    const int nComponents = mesh.getNumberOfConnectedComponents();
    for (int k = 0; k < nComponents; ++k) {
        const int size = mesh.getNumberOfComponentVertices(k);
        if (size >= 3)
            continue;
        for (int i = 0; i < size; ++i)
            vertexFlags[mesh.getComponentVertex(k, i)] = 1;
        any = true;
    }
    edit.padEdgeMask(edgeMask);
    if (!any)
        return true;
    // Flagged edges by their ends, in edge-number order, which is (smaller, larger) order.
    std::vector<std::pair<int, int>> flagged;
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e; e = mesh.getNextEdge(e)) {
            if (edgeMask[e->getNumber()])
                flagged.emplace_back(e->getVertex(0), e->getVertex(1));
        }
    }
    if (!edit.removeVertices(vertexFlags))
        return false;
    // Deletion keeps the order of the surviving vertices, so both ends of a surviving
    // edge move down by the same rule and the pairs stay sorted.
    std::vector<int> newNumber(nV, -1);
    for (int v = 0, next = 0; v < nV; ++v) {
        if (!vertexFlags[v])
            newNumber[v] = next++;
    }
    std::vector<std::pair<int, int>> mapped;
    for (const auto& [a, b] : flagged) {
        if (newNumber[a] >= 0 && newNumber[b] >= 0)
            mapped.emplace_back(newNumber[a], newNumber[b]);
    }
    edgeMask.assign(mesh.getNumberOfEdges(), 0);
    size_t i = 0;
    const int newV = mesh.getNumberOfVertices();
    for (int v = 0; v < newV && i < mapped.size(); ++v) {
        for (const IFS_Edge* e = mesh.getFirstEdge(v); e && i < mapped.size();
             e = mesh.getNextEdge(e)) {
            const std::pair<int, int> ends(e->getVertex(0), e->getVertex(1));
            while (i < mapped.size() && mapped[i] < ends)
                ++i;
            if (i < mapped.size() && mapped[i] == ends)
                edgeMask[e->getNumber()] = 1;
        }
    }
    return true;
}

// The common sequence of the stitching operations, with the corner mode of stitchCorners.
bool stitch(IFS_IfsEdit& edit, int mode, std::vector<unsigned char>* edgeMask,
            std::vector<int>& v_stitch) {
    IFS_Ifs& ifs = edit.getIfs();
    if (mode == IFS_Mesh::MASKED) {
        if (!removeSmallComponentsKeepingMask(edit, *edgeMask))
            return false;
    } else if (!edit.removeSmallComponents(3)) {
        return false;
    }
    IFS_Mesh& mesh = edit.getMesh();
    const int before = mesh.getNumberOfVertices();
    // A vertex on one oriented fan lies on one fan of either rule, as the unoriented rule
    // only joins more corners of the same vertex: with every vertex on one such fan, the
    // classification already says that nothing would split.
    if (mode != IFS_Mesh::MASKED && mesh.getGraph() && mesh.getNumberOfSingularVertices() == 0 &&
        mesh.getNumberOfIsolatedVertices() == 0) {
        v_stitch.resize(static_cast<std::size_t>(before));
        std::iota(v_stitch.begin(), v_stitch.end(), 0);
        return true;
    }
    // Faces that name vertices without coordinates make the remapping fail; the faces are
    // then put back, so that coordIndex and coord never disagree in their numbering.
    std::vector<int> original;
    if (before > ifs.getNumberOfVertices())
        original = ifs.getCoordIndex();
    if (!mesh.stitchCorners(mode, edgeMask, v_stitch))
        return false;
    if (isIdentity(v_stitch, before))
        return true;
    if (edit.remapVertexProperties(v_stitch))
        return true;
    if (!original.empty()) {
        ifs.getCoordIndex().swap(original);
        mesh.rebuild();
    }
    return false;
}

} // namespace

bool IFS_IfsEdit::makeOrientedManifold(std::vector<int>& v_stitch) {
    const OperationScope scope(*this);
    return stitch(*this, IFS_Mesh::ORIENTED, nullptr, v_stitch);
}

bool IFS_IfsEdit::makeManifold(std::vector<int>& v_stitch) {
    const OperationScope scope(*this);
    return stitch(*this, IFS_Mesh::UNORIENTED, nullptr, v_stitch);
}

bool IFS_IfsEdit::cutEdges(std::vector<unsigned char>& edgeMask, std::vector<int>& v_stitch) {
    const OperationScope scope(*this);
    return stitch(*this, IFS_Mesh::MASKED, &edgeMask, v_stitch);
}

void IFS_IfsEdit::separateFaces() {
    const OperationScope scope(*this);
    std::vector<unsigned char> mask(getMesh().getNumberOfEdges(), 1);
    std::vector<int> v_stitch;
    (void)cutEdges(mask, v_stitch);
}

void IFS_IfsEdit::padEdgeMask(std::vector<unsigned char>& edgeMask) {
    const OperationScope scope(*this);
    const int nEdges = getMesh().getNumberOfEdges();
    if (static_cast<int>(edgeMask.size()) < nEdges)
        edgeMask.resize(nEdges, 0);
}

bool IFS_IfsEdit::remapVertexProperties(const std::vector<int>& v_stitch) {
    const int count = ifs.getNumberOfVertices();
    const int n = static_cast<int>(v_stitch.size());
    for (int i = 0; i < n; ++i) {
        if (v_stitch[i] < 0 || v_stitch[i] >= count) {
            std::fprintf(stderr, "v_stitch[%d]=%d\n", i, v_stitch[i]);
            return false;
        }
    }
    const bool normals = ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX;
    const bool colors = ifs.getColorBinding() == IFS_Ifs::PER_VERTEX;
    const bool texCoords = ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX;
    remapValues(ifs.getCoord(), v_stitch, 3);
    if (normals)
        remapValues(ifs.getNormal(), v_stitch, 3);
    if (colors)
        remapValues(ifs.getColor(), v_stitch, 3);
    if (texCoords)
        remapValues(ifs.getTexCoord(), v_stitch, 2);
    return true;
}
