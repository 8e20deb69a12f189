// IFS_IfsEdit: the edit context. It binds one IFS_Ifs record and keeps an IFS_Mesh over
// the record's coordIndex, so that editing operations can consult the topology and
// rebuild it after they change the record. The class declares the context and its own
// operations, grouped by family with the source that implements each; further operations
// are free functions taking the context, declared beside their code (ifs/edit/IFS_Edits.h
// gathers them all).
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

    // Quiet label operations print none of the lines that labelFacesMultiQ and the
    // label indexing of simplifyVertexLabel print whatever the debug switch, and no
    // per-face lines at any level. Off by default.
    void setQuietLabels(bool quiet) { quietLabels = quiet; }
    bool getQuietLabels() const { return quietLabels; }

    IFS_Ifs& getIfs() { return ifs; }
    const IFS_Ifs& getIfs() const { return ifs; }
    // The topology of the record's coordIndex, built here on first use with the vertex
    // count at construction as least vertex count. The comparison it starts with (see
    // below) costs O(coordIndex): hold the reference rather than calling this for every
    // query.
    IFS_Mesh& getMesh();

    // Changing the record. Any code may change the record's arrays, coordIndex included,
    // directly through its getters, between operations of this context: every operation,
    // and getMesh, first compares coordIndex entry by entry with what the mesh's last
    // build saw and, when they differ, rebuilds the mesh in place as a new context would
    // build it, with the record's current vertex count as least vertex count (a copy of
    // coordIndex is kept for this). So no operation works on a stale mesh; only a mesh
    // reference held across a direct change describes the old coordIndex until the next
    // getMesh or operation. Other arrays do not shape the mesh, and every operation copes
    // with coordinates and property values that fall short.
    //
    // Writing an operation. An operation of this class, or a free function taking the
    // context (the family headers of ifs/edit/ and ifs/labels/), first holds an
    // OperationScope, reaches the record through getIfs and the topology through getMesh,
    // and after it rewrote coordIndex calls meshChanged (or rebuilds the mesh it holds)
    // before it returns.

    // Held by every operation that consults the mesh, for its length. The outermost one
    // brings the mesh up to date with coordIndex when it starts; operations it calls, and
    // their getMesh calls, do not check again, since they run on a record that is being
    // edited.
    class OperationScope {
    public:
        explicit OperationScope(IFS_IfsEdit& edit);
        ~OperationScope();
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        IFS_IfsEdit& edit;
    };
    // After coordIndex was rewritten: a mesh already built is rebuilt at once; otherwise
    // it is built, with no minimum vertex count, when first needed.
    void meshChanged();
    // Hands back the memory of the mesh, between operations only (inside one it does
    // nothing), for a stretch of work that does not consult it. The next getMesh builds
    // it again as it was; a direct change of coordIndex since makes the next operation or
    // getMesh rebuild it as after any direct change, and meshChanged rebuilds it at once.
    void releaseMesh();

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

    // Editing operations. Each rewrites the record's arrays (coordIndex first) and leaves
    // the mesh rebuilt over the new coordIndex whenever coordIndex changed.

    // Deletion (ifs/edit/IFS_IfsEdit_remove.cpp). Flags hold one byte per item, 1 meaning delete;
    // missing flags count as 0. Every array of the record is compacted: vertices and property
    // values that nothing uses any more are dropped and the numbering is closed up.
    bool removeSmallComponents(int minVertices);                    // components of fewer vertices
    bool removeComponents(const std::vector<unsigned char>& flags); // by component number
    // Deletes the flagged vertices with every face that uses one (IFS_Ifs::deleteVertices).
    bool removeVertices(const std::vector<unsigned char>& flags);
    // Deletes the flagged faces and every vertex no kept face uses. Afterwards PER_FACE
    // values have no index and PER_CORNER values are merged and sorted. False, changing
    // nothing, unless there is one flag per face. O(corners + values log values).
    [[nodiscard]] bool removeFaces(const std::vector<unsigned char>& flags);
    // Drop flagged entries of the property arrays only; coordIndex and the mesh stay, so
    // the caller keeps the record consistent. Vertex flags apply to coord and PER_VERTEX
    // values; face flags (one per face, else false) to PER_FACE values; position flags
    // (one per coordIndex position, else false) to PER_CORNER index arrays.
    bool removeVertexProperties(const std::vector<unsigned char>& flags);
    [[nodiscard]] bool removeFaceProperties(const std::vector<unsigned char>& flags);
    [[nodiscard]] bool removeCornerProperties(const std::vector<unsigned char>& flags);

    // Stitching (ifs/edit/IFS_IfsEdit_stitch.cpp): components of fewer than 3 vertices are deleted,
    // then every corner fan of the rule becomes a vertex of its own, so vertices split where fans
    // part. v_stitch is cleared and gets, per new vertex, the old vertex it copies (the identity
    // when nothing split). ORIENTED joins corners across regular edges run in opposite directions,
    // UNORIENTED across every regular edge.
    bool makeOrientedManifold(std::vector<int>& v_stitch);
    bool makeManifold(std::vector<int>& v_stitch);
    // Joins corners across every edge whose mask entry (by edge number) is 0. The mask is
    // padded with 0 to the edge count and, when the deletion of small components
    // renumbers the edges, rewritten for the new numbering with every kept edge keeping
    // its flag.
    bool cutEdges(std::vector<unsigned char>& edgeMask, std::vector<int>& v_stitch);
    void separateFaces(); // every face gets its own copies of its vertices
    void padEdgeMask(std::vector<unsigned char>& edgeMask); // pads with 0 to the edge count
    // coord and PER_VERTEX values become those of the old vertices v_stitch names. False,
    // changing nothing and tracing "v_stitch[%d]=%d\n", for an entry without coordinates.
    bool remapVertexProperties(const std::vector<int>& v_stitch);

    // Internal order-3 vertices (ifs/edit/IFS_IfsEdit_order3.cpp).
    // Replaces every interior vertex lying on exactly three triangles (and no other face)
    // by one triangle through its neighbours, averaging PER_FACE and PER_CORNER values.
    // The kept triangle t = v, u, w (lowest face number of the star) becomes x, u, w in
    // its own winding, x being the vertex of the triangle across v-u that is neither v
    // nor u. Taking x by exclusion, rather than as the corner before u in that triangle,
    // closes the star also when its triangles disagree in orientation (the corner before
    // u would then be v itself, leaving a hole). A vertex whose star an earlier
    // replacement in the same pass changed stays. The result is that of the face
    // deletion. O(corners + edges).
    bool removeInternalOrder3Vertices();
    // Internal order-4 vertices (ifs/edit/IFS_IfsEdit_order4.cpp).
    // Replaces every interior vertex lying on exactly four triangles (no two on one
    // triangle, fan consistently oriented) by a quadrilateral that winds as the
    // triangles did, listed first in coordIndex. When any vertex goes, all normals,
    // colours and texture coordinates are dropped, the removed vertices leave coord and
    // components of fewer than 5 vertices are deleted. True when no vertex qualified and
    // nothing changed; false after vertices were removed (it does not fail otherwise).
    bool removeInternalOrder4Vertices();
    // Holes (ifs/edit/IFS_IfsEdit_fillHoles.cpp).
    // Closes every boundary loop of three edges with a triangle that winds as its
    // neighbours and takes their values (PER_FACE: the face across its first edge;
    // PER_CORNER: its vertex's value across the loop edge leaving it). Longer loops stay;
    // maxNEdges only shapes the trace. At a debug level above 1 the loops are written to
    // "bdry.wrl". Always true.
    bool fillHoles(int maxNEdges);

    // Moving, merging coincident vertices, labels from colours (ifs/edit/IFS_IfsEdit_misc.cpp).
    void translate(const float t[3]); // coord only
    // Turn coord and every normal about an axis; a positive angle turns clockwise seen
    // from the positive end of the axis.
    void rotateX(float degrees);
    void rotateY(float degrees);
    void rotateZ(float degrees);
    // Vertices with identical coordinates become one; vertices are renumbered in
    // ascending coordinate order and those no face uses are dropped. PER_VERTEX values
    // become the mean over the merged vertices (normals scaled to unit length).
    void mergeCoincidentVertices();
    // labels is cleared and gets one label per face from colour component `channel`
    // (clamped to 0..2), rounded: PER_FACE colours directly, PER_VERTEX ones through the
    // mesh's face labels. False for other bindings and when a colour is missing.
    bool getFaceColorLabels(int channel, std::vector<int>& labels);
    // Cuts the mesh along every edge whose faces carry different labels (labels / faces
    // values per face). False when there is not one label per face.
    bool cutLabelBoundaries(const std::vector<int>& labels);

    // Labels (ifs/labels/IFS_IfsEdit_labelMultiQ.cpp, IFS_IfsEdit_simplifyVertexLabel.cpp,
    // IFS_IfsEdit_colorFacesByLabel.cpp).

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
    // Rebuilds the mesh when coordIndex no longer holds what its last build saw.
    void catchUpWithRecord();

    IFS_Ifs& ifs;                   // the bound record; not owned
    std::unique_ptr<IFS_Mesh> mesh; // null until first needed; once made, never replaced
    // Least vertex count for the mesh when it is first built: the record's vertex count
    // at construction, or 0 once a merge has replaced the topology (a rebuild applies
    // no minimum).
    int meshMinVertices = 0;
    int operationDepth = 0; // operation scopes open
    // Set by releaseMesh until the mesh is built again, with the vertex count it had.
    bool meshReleased = false;
    int releasedVertices = 0;
    bool quietLabels = false;
};

// colors becomes n RGB colours running yellow, red, green, blue with linear blends
// between; empty when n < 2 (ifs/labels/IFS_IfsEdit_colorFacesByLabel.cpp).
void makeColorRamp(int n, std::vector<float>& colors);
