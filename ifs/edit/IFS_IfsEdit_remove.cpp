// IFS_IfsEdit: deleting faces, vertices and components, and dropping flagged property
// entries, with every array of the record compacted.
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>

namespace {

bool anySet(const std::vector<unsigned char>& flags) {
    return std::any_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
}

// One property as removeFaces rebuilds it from the kept faces.
struct FaceProperty {
    // A view on one of the record's own arrays: its values and index refer to storage inside the
    // record, so a swap through them changes the record itself.
    IFS_Ifs::Property property;
    std::vector<float> newValues{};
    std::vector<int> newIndex{};

    // Expects the kept faces in increasing order, with start and end as corner positions in the
    // old coordIndex. Other bindings add nothing here; per-vertex values are compacted after the
    // vertices have new numbers.
    void appendFace(int face, int start, int end) {
        const IFS_Ifs::Property& p = property;
        const size_t d = p.perItem;
        if (p.binding == IFS_Ifs::PER_FACE) {
            // With an index, just the face's entry is copied and the values stay in place. Without
            // one the values themselves move: with d = 3 and 6 floats, faces 0 and 1 are copied,
            // while face 2 would need 9 floats and is skipped.
            if (!p.index.empty()) {
                newIndex.push_back(p.entryAt(face));
            } else if ((static_cast<size_t>(face) + 1) * d <= p.values.size()) {
                // A value array shorter than the faces lacks only its last faces' values,
                // so skipping them keeps the others aligned.
                newValues.insert(newValues.end(), p.values.begin() + face * d,
                                 p.values.begin() + (face + 1) * d);
            }
        } else if (p.binding == IFS_Ifs::PER_CORNER) {
            for (int q = start; q < end; ++q)
                newIndex.push_back(p.entryAt(q));
            // One entry per corner and a -1 after the face, the same layout removeFaces gives
            // newCoordIndex, so corner positions keep matching.
            newIndex.push_back(-1);
        }
    }

    // An empty newIndex means the binding had no index to rebuild: per-face values are then
    // swapped in, and a per-vertex property is left alone. This relies on at least one face being
    // kept, which removeFaces ensures by returning earlier when none is.
    void replace() {
        if (!newIndex.empty())
            property.index.swap(newIndex);
        else if (property.binding == IFS_Ifs::PER_FACE)
            property.values.swap(newValues);
    }
};

// Keeps the per-vertex values of the vertices that newNumber gives a number below
// `count`, in their new order.
void compactVertexValues(std::vector<float>& values, const std::vector<int>& newNumber, int count,
                         int d) {
    // The result has exactly count * d floats; a kept vertex past the end of values gets zeros.
    // With newNumber {0, -1, 1}, count 2 and d 3, floats 6 to 8 move to 3 to 5.
    std::vector<float> kept(static_cast<size_t>(count) * d, 0.0f);
    const int n = std::min(static_cast<int>(newNumber.size()), static_cast<int>(values.size()) / d);
    for (int v = 0; v < n; ++v) {
        // Numbers from count upwards belong to used vertices without coordinates; copying those
        // would write past the end of kept.
        if (newNumber[v] >= 0 && newNumber[v] < count)
            std::copy_n(values.begin() + static_cast<size_t>(v) * d, d,
                        kept.begin() + static_cast<size_t>(newNumber[v]) * d);
    }
    values.swap(kept);
}

} // namespace

// Size is measured in vertices and the limit is exclusive: with minVertices 5, a component of 4
// vertices goes and one of 5 stays.
bool IFS_IfsEdit::removeSmallComponents(int minVertices) {
    const OperationScope scope(*this);
    IFS_Mesh& mesh = getMesh();
    const int n = mesh.getNumberOfConnectedComponents();
    std::vector<unsigned char> flags(n, 0);
    for (int k = 0; k < n; ++k)
        flags[k] = mesh.getNumberOfComponentVertices(k) < minVertices;
    return removeComponents(flags);
}

// Turns component flags into vertex flags and leaves the deletion to removeVertices. Components
// beyond the end of flags stay, and surplus flags are ignored.
bool IFS_IfsEdit::removeComponents(const std::vector<unsigned char>& flags) {
    const OperationScope scope(*this);
    IFS_Mesh& mesh = getMesh();
    const int n = std::min(static_cast<int>(flags.size()), mesh.getNumberOfConnectedComponents());
    std::vector<unsigned char> vertexFlags(mesh.getNumberOfVertices(), 0);
    for (int k = 0; k < n; ++k) {
        if (!flags[k])
            continue;
        const int size = mesh.getNumberOfComponentVertices(k);
        for (int i = 0; i < size; ++i)
            vertexFlags[mesh.getComponentVertex(k, i)] = 1;
    }
    return removeVertices(vertexFlags);
}

bool IFS_IfsEdit::removeVertices(const std::vector<unsigned char>& flags) {
    const OperationScope scope(*this);
    const int before = ifs.getNumberOfVertices();
    if (!ifs.deleteVertices(flags, ifs))
        return false;
    // An unchanged vertex count is taken to mean that nothing was deleted, which spares the
    // rebuild.
    if (ifs.getNumberOfVertices() != before)
        getMesh().rebuild();
    return true;
}

// Needs exactly one flag per face. With no flag set the record stays untouched, unused vertices
// included; once a face goes, all vertices that no kept face uses go too.
bool IFS_IfsEdit::removeFaces(const std::vector<unsigned char>& flags) {
    const OperationScope scope(*this);
    IFS_Mesh& mesh = getMesh();
    if (static_cast<int>(flags.size()) != mesh.getNumberOfFaces())
        return false;
    if (!anySet(flags))
        return true;
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    // Taken once, before any array changes, so the bindings recorded here steer all the later
    // steps while the arrays behind them shrink.
    const auto views = ifs.properties();
    FaceProperty properties[] = {{views[0]}, {views[1]}, {views[2]}};
    // Kept faces and the vertices they use.
    const int nVertices = std::max(mesh.getNumberOfVertices(), ifs.getNumberOfVertices());
    // Sized by the larger count, because a face may use a vertex beyond coord and coord may hold
    // vertices beyond those of the mesh.
    std::vector<int> newNumber(nVertices, -1); // -1: unused, 0: used, until numbered
    std::vector<int> newCoordIndex;
    newCoordIndex.reserve(coordIndex.size());
    const int nFaces = mesh.getNumberOfFaces();
    for (int f = 0; f < nFaces; ++f) {
        if (flags[f])
            continue;
        const int start = mesh.getFaceStart(f);
        const int end = start + mesh.getFaceSize(f);
        for (int p = start; p < end; ++p) {
            newNumber[coordIndex[p]] = 0;
            newCoordIndex.push_back(coordIndex[p]);
        }
        newCoordIndex.push_back(-1);
        for (FaceProperty& property : properties)
            property.appendFace(f, start, end);
    }
    // Each kept face adds at least its -1, so this is empty only when all faces were flagged.
    if (newCoordIndex.empty()) {
        ifs.clear();
        mesh.rebuild();
        return true;
    }
    // From here until the rebuild the mesh still describes the old faces, so its face starts no
    // longer fit coordIndex.
    coordIndex.swap(newCoordIndex);
    for (FaceProperty& property : properties)
        property.replace();
    // Used vertices with coordinates are numbered first, in order; a used vertex without
    // coordinates is numbered after them, so it still has none.
    const int nCoord = ifs.getNumberOfVertices();
    // With 4 coordinates and vertices 0, 2 and 4 used, 0 and 2 become 0 and 1, nKept is 2, and
    // vertex 4 becomes 2, again just past the end of coord.
    int next = 0;
    for (int v = 0; v < nVertices; ++v) {
        if (newNumber[v] == 0 && v < nCoord)
            newNumber[v] = next++;
    }
    const int nKept = next;
    for (int v = nCoord; v < nVertices; ++v) {
        if (newNumber[v] == 0)
            newNumber[v] = next++;
    }
    compactVertexValues(ifs.getCoord(), newNumber, nKept, 3);
    for (const IFS_Ifs::Property& property : views) {
        if (property.binding == IFS_Ifs::PER_VERTEX)
            compactVertexValues(property.values, newNumber, nKept, property.perItem);
    }
    // The loop over the kept faces marked their vertices, so each index found here has a new
    // number and no -1 can appear inside a face.
    for (int& v : coordIndex) {
        if (v >= 0)
            v = newNumber[v];
    }
    // Per-face values lose their index; per-corner values are merged and sorted.
    for (const IFS_Ifs::Property& property : views) {
        if (property.binding == IFS_Ifs::PER_FACE)
            expandIndexedValues(false, property.values, property.index, property.perItem);
        else if (property.binding == IFS_Ifs::PER_CORNER)
            removeDuplicateValues(true, property.values, property.index, property.perItem);
    }
    mesh.rebuild();
    return true;
}

// Closes up coord and the per-vertex values but leaves coordIndex and the mesh as they are, so
// face indices still use the old numbering afterwards.
bool IFS_IfsEdit::removeVertexProperties(const std::vector<unsigned char>& flags) {
    const int nV = ifs.getNumberOfVertices();
    std::vector<unsigned char> vertexFlags(nV, 0);
    // Missing flags count as 0 and surplus ones are dropped: with 5 vertices and 3 flags, vertices
    // 3 and 4 stay.
    std::copy_n(flags.begin(), std::min(nV, static_cast<int>(flags.size())), vertexFlags.begin());
    if (!anySet(vertexFlags))
        return true;
    std::vector<int> noIndex;
    const auto views = ifs.properties(); // bindings taken before coord shrinks
    removeFlaggedItems(vertexFlags, noIndex, ifs.getCoord(), 3);
    for (const IFS_Ifs::Property& property : views) {
        if (property.binding == IFS_Ifs::PER_VERTEX)
            removeFlaggedItems(vertexFlags, noIndex, property.values, property.perItem);
    }
    return true;
}

// The faces themselves stay, so coordIndex is unchanged and the mesh needs no rebuild.
bool IFS_IfsEdit::removeFaceProperties(const std::vector<unsigned char>& flags) {
    const OperationScope scope(*this);
    if (static_cast<int>(flags.size()) != getMesh().getNumberOfFaces())
        return false;
    if (!anySet(flags))
        return true;
    // Texture coordinates are never bound per face.
    for (const IFS_Ifs::Property& property : ifs.properties()) {
        if (property.binding != IFS_Ifs::PER_FACE)
            continue;
        // After the expansion the flags apply to the values; an index that could not be
        // expanded (it selects missing values) is filtered instead.
        expandIndexedValues(false, property.values, property.index, property.perItem);
        removeFlaggedItems(flags, property.index, property.values, property.perItem);
    }
    return true;
}

bool IFS_IfsEdit::removeCornerProperties(const std::vector<unsigned char>& flags) {
    const OperationScope scope(*this);
    IFS_Mesh& mesh = getMesh();
    // Flags are laid out like coordIndex, with one per corner and one per face separator: two
    // triangles need 2 + 6 = 8 flags, those at 3 and 7 being for the separators.
    if (static_cast<int>(flags.size()) != mesh.getNumberOfFaces() + mesh.getNumberOfCorners())
        return false;
    if (!anySet(flags))
        return true;
    for (const IFS_Ifs::Property& property : ifs.properties()) {
        if (property.binding == IFS_Ifs::PER_CORNER)
            removeFlaggedItems(flags, property.index, property.values, property.perItem);
    }
    return true;
}
