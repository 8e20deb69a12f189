// IFS_IfsEdit: the edit context. It binds one IFS_Ifs record and keeps an IFS_Mesh over
// the record's coordIndex, so that editing operations can consult the topology and
// rebuild it after they change the record. The operations live in ifs/edit/ and
// ifs/labels/, spread over source files by family.
#pragma once

#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_Mesh.h"

#include <memory>
#include <vector>

class IFS_IfsEdit {
public:
    // Binds `ifs`, which must outlive the context, and closes an unterminated last face
    // of its coordIndex with -1. The mesh over coordIndex, with the record's current
    // vertex count as least vertex count, is built when first asked for.
    explicit IFS_IfsEdit(IFS_Ifs& ifs);
    ~IFS_IfsEdit();
    IFS_IfsEdit(const IFS_IfsEdit&) = delete;
    IFS_IfsEdit& operator=(const IFS_IfsEdit&) = delete;

    IFS_Ifs& getIfs() { return ifs; }
    const IFS_Ifs& getIfs() const { return ifs; }
    // The topology of the record's coordIndex as of the context's construction or the
    // last rebuild; built here on first use. Operations that rewrite coordIndex call its
    // rebuild (or build) before they return.
    IFS_Mesh& getMesh();

    // Appends the other record's vertices and faces, and each of normals, colours and
    // texture coordinates when both records bind it the same way (otherwise this record
    // loses it). Closes an unterminated last face of the other record's index arrays.
    // The mesh then describes the grown coordIndex. Always true.
    bool merge(IFS_Ifs& other);
    // Appends otherValues (k floats per item) to values and otherIndex, closed by -1 per
    // face and shifted by the item count values had, to index; otherIndex gains a closing
    // -1 when it lacks one. Nothing is added to index when either index is empty.
    static void appendIndexed(std::vector<float>& values, std::vector<int>& index,
                              const std::vector<float>& otherValues, std::vector<int>& otherIndex,
                              int k);

    // Editing operations (ifs/edit/)

    // Label operations (ifs/labels/)

private:
    IFS_Ifs& ifs;                   // the bound record; not owned
    std::unique_ptr<IFS_Mesh> mesh; // null until first needed
    // Least vertex count for the mesh when it is first built: the record's vertex count
    // at construction, or 0 once a merge has replaced the topology (a rebuild applies
    // no minimum).
    int meshMinVertices = 0;
};
