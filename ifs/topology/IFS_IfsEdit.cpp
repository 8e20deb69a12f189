// IFS_IfsEdit: the edit context itself and the merge of another record into its own.
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// entry + offset for a non-negative entry, saturated rather than wrapped; -1 otherwise.
int shiftedEntry(int entry, int offset) {
    if (entry < 0)
        return -1;
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{entry} + offset, INT_MAX));
}

int itemCount(const std::vector<float>& values, int k) {
    return static_cast<int>(std::min<std::size_t>(values.size() / k, INT_MAX));
}

// Appends a PER_FACE property: values in face order, and an index of one entry per face
// without terminators. When only one side has an index, the other side's faces are first
// given the entries 0, 1, 2, ... so that every face keeps its own value.
void appendPerFace(std::vector<float>& values, std::vector<int>& index,
                   const std::vector<float>& otherValues, const std::vector<int>& otherIndex, int k,
                   int faces, int otherFaces) {
    const int offset = itemCount(values, k);
    values.insert(values.end(), otherValues.begin(), otherValues.end());
    if (index.empty() && otherIndex.empty())
        return;
    if (index.empty())
        for (int f = 0; f < faces; ++f)
            index.push_back(f);
    if (otherIndex.empty()) {
        for (int f = 0; f < otherFaces; ++f)
            index.push_back(shiftedEntry(f, offset));
        return;
    }
    for (const int entry : otherIndex)
        index.push_back(shiftedEntry(entry, offset));
}

} // namespace

IFS_IfsEdit::IFS_IfsEdit(IFS_Ifs& ifs) : ifs(ifs), meshMinVertices(ifs.getNumberOfVertices()) {
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    if (!coordIndex.empty() && coordIndex.back() >= 0)
        coordIndex.push_back(-1); // as building the mesh would
}

IFS_IfsEdit::~IFS_IfsEdit() = default;

IFS_IfsEdit::OperationScope::OperationScope(IFS_IfsEdit& edit) : edit(edit) {
    if (edit.operationDepth++ == 0)
        edit.catchUpWithRecord();
}

IFS_IfsEdit::OperationScope::~OperationScope() {
    --edit.operationDepth;
}

void IFS_IfsEdit::catchUpWithRecord() {
    if (mesh && meshReleased) {
        // Over the record as released, the mesh waits until it is asked for; changed
        // directly since, it is built now, as any mesh would be.
        if (mesh->describesIndex())
            return;
        meshReleased = false;
        mesh->build(ifs.getCoordIndex(), ifs.getNumberOfVertices());
        return;
    }
    // Rebuilt in place, so that references to the mesh stay valid.
    if (mesh && !mesh->describesIndex())
        mesh->build(ifs.getCoordIndex(), ifs.getNumberOfVertices());
}

IFS_Mesh& IFS_IfsEdit::getMesh() {
    if (operationDepth == 0)
        catchUpWithRecord();
    if (mesh && meshReleased) {
        // The vertex count as least count gives back the very mesh released.
        meshReleased = false;
        mesh->build(ifs.getCoordIndex(), releasedVertices);
    }
    // The topology is built on first use: a context that only merges and saves never
    // pays for it. The result equals building it at construction, as long as the
    // record is changed only through the context until then.
    if (!mesh) {
        mesh = std::make_unique<IFS_Mesh>(ifs.getCoordIndex(), meshMinVertices);
        mesh->keepBuiltIndex();
    }
    return *mesh;
}

void IFS_IfsEdit::appendIndexed(std::vector<float>& values, std::vector<int>& index,
                                const std::vector<float>& otherValues, std::vector<int>& otherIndex,
                                int k) {
    if (&otherValues == &values || &otherIndex == &index) {
        // Appending an array to itself would read it while it grows: append a copy.
        const std::vector<float> valuesCopy = otherValues;
        std::vector<int> indexCopy = otherIndex;
        appendIndexed(values, index, valuesCopy, indexCopy, k);
        if (&otherIndex != &index && !otherIndex.empty() && otherIndex.back() >= 0)
            otherIndex.push_back(-1);
        return;
    }
    const int offset = itemCount(values, k); // taken before anything is appended
    values.insert(values.end(), otherValues.begin(), otherValues.end());
    if (index.empty() || otherIndex.empty())
        return;
    if (index.back() >= 0)
        index.push_back(-1);
    if (otherIndex.back() >= 0)
        otherIndex.push_back(-1);
    index.reserve(index.size() + otherIndex.size());
    for (const int entry : otherIndex)
        index.push_back(shiftedEntry(entry, offset));
}

bool IFS_IfsEdit::merge(IFS_Ifs& other) {
    if (&other == &ifs) { // merging a record with itself doubles it
        IFS_Ifs copy;
        copy = other;
        return merge(copy);
    }
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<int>& otherCoordIndex = other.getCoordIndex();
    if (!otherCoordIndex.empty() && otherCoordIndex.back() >= 0)
        otherCoordIndex.push_back(-1);
    const int faces = ifs.getNumberOfFaces(); // both counted before the faces are merged
    const int otherFaces = other.getNumberOfFaces();
    // The other record's faces join also a record without faces of its own.
    if (coordIndex.empty()) {
        const int offset = ifs.getNumberOfVertices();
        ifs.getCoord().insert(ifs.getCoord().end(), other.getCoord().begin(),
                              other.getCoord().end());
        for (const int entry : otherCoordIndex)
            coordIndex.push_back(shiftedEntry(entry, offset));
    } else {
        appendIndexed(ifs.getCoord(), coordIndex, other.getCoord(), otherCoordIndex, 3);
    }

    // Normals, colours and texture coordinates survive only when bound the same way.
    const auto otherProperties = other.properties();
    for (const IFS_Ifs::Property& property : ifs.properties()) {
        const IFS_Ifs::Property& theirs = otherProperties[static_cast<int>(property.kind)];
        if (property.binding != theirs.binding)
            ifs.clearProperty(property.kind);
        else if (property.binding == IFS_Ifs::PER_FACE)
            appendPerFace(property.values, property.index, theirs.values, theirs.index,
                          property.perItem, faces, otherFaces);
        else if (property.binding != IFS_Ifs::NONE)
            appendIndexed(property.values, property.index, theirs.values, theirs.index,
                          property.perItem);
    }

    meshChanged(); // the topology now describes the grown coordIndex
    return true;
}

void IFS_IfsEdit::meshChanged() {
    meshMinVertices = 0;
    meshReleased = false;
    if (mesh)
        mesh->rebuild();
}

void IFS_IfsEdit::releaseMesh() {
    if (!mesh || meshReleased || operationDepth > 0)
        return;
    catchUpWithRecord(); // so that the count kept is that of the mesh over the record now
    releasedVertices = mesh->getNumberOfVertices();
    mesh->release();
    meshReleased = true;
}
