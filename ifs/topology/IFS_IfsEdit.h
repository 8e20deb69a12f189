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

    // labels becomes one label per face (bitsPerX..bitsPerN as below) or per vertex of
    // the record: in order an X, Y and Z grid cell for each axis with bits above 0 (all
    // at the resolution of the largest, scaled up by 2^(largest - own bits)), then an
    // octahedral normal label of 2·((bitsPerN - 3) / 2) + 3 bits when bitsPerN >= 2.
    // The normals quantised (face normals bound per face, or vertex normals bound per
    // vertex) replace the record's normals unless they were already bound that way.
    // False, labels untouched, with no position bits and bitsPerN < 2. Elements whose
    // centroid or normal cannot be computed keep 0. The face operation traces to
    // standard error whatever the debug switch.
    bool labelFacesMultiQ(int bitsPerX, int bitsPerY, int bitsPerZ, int bitsPerN,
                          std::vector<int>& labels);
    bool labelVerticesMultiQ(int bitsPerX, int bitsPerY, int bitsPerZ, int bitsPerN,
                             std::vector<int>& labels);
    // Merges all vertices with equal labels (v_label: labels / vertices values each) into
    // one vertex at the cluster mean, or with closest == 1 a copy of the member nearest
    // to it; per-vertex normals (always means, unit length), colours and texture
    // coordinates follow, other bindings are dropped. Faces are re-expressed over the
    // clusters and cut where a cluster repeats; pieces of fewer than 3 corners vanish,
    // and when all do the record keeps its clustered vertices and no faces. Labelling
    // with as many classes as vertices changes nothing. False with the record unchanged
    // without vertices, with too few labels, with a corner naming no vertex or with a
    // per-vertex property lacking values. O(V log V + corners).
    bool simplifyVertexLabel(const std::vector<int>& v_label, unsigned char closest);
    // One colour per label value from makeColorRamp, bound per face through colorIndex
    // (labels shifted to start at 0 when some are negative). False, changing nothing,
    // unless labels holds exactly one value per face, or when the label span needs a
    // ramp that an int cannot count. A mesh without faces loses its colours.
    bool colorFacesByLabel(const std::vector<int>& labels);

private:
    IFS_Ifs& ifs;                   // the bound record; not owned
    std::unique_ptr<IFS_Mesh> mesh; // null until first needed
    // Least vertex count for the mesh when it is first built: the record's vertex count
    // at construction, or 0 once a merge has replaced the topology (a rebuild applies
    // no minimum).
    int meshMinVertices = 0;
};

// colors becomes n RGB colours running yellow, red, green, blue with linear blends
// between; empty when n < 2.
void makeColorRamp(int n, std::vector<float>& colors);
