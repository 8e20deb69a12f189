// IFS_IfsEdit: the edit context. It binds one IFS_Ifs record and keeps an IFS_Mesh over
// the record's coordIndex, so that editing operations can consult the topology and
// rebuild it after they change the record. The operations live in ifs/edit/ and
// ifs/labels/, spread over source files by family.
#pragma once

#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_Mesh.h"

#include <map>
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
    // count at construction as least vertex count. Operations that rewrite coordIndex
    // rebuild it before they return. coordIndex may also be changed by other means
    // (through the record's getters, or by code sharing its storage): this call and
    // every operation first compare it, entry by entry, with what the mesh's last build
    // saw and, when they differ, rebuild the mesh in place as a new context would build
    // it, with the record's current vertex count as least vertex count. So no operation
    // works on a stale mesh. Other arrays do not shape the mesh; every operation copes
    // with coordinates and property values that fall short. The comparison costs
    // O(coordIndex) and a copy of coordIndex is kept: hold the reference rather than
    // calling this for every query.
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
    // Each rewrites the record's arrays (coordIndex first) and leaves the mesh rebuilt
    // over the new coordIndex whenever coordIndex changed.

    // Deletion. Flags hold one byte per item, 1 meaning delete; missing flags count as 0.
    // Every array of the record is compacted: vertices and property values that nothing
    // uses any more are dropped and the numbering is closed up.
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

    // Stitching: components of fewer than 3 vertices are deleted, then every corner fan
    // of the rule becomes a vertex of its own, so vertices split where fans part.
    // v_stitch is cleared and gets, per new vertex, the old vertex it copies (the
    // identity when nothing split). ORIENTED joins corners across regular edges run in
    // opposite directions, UNORIENTED across every regular edge.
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
    // Replaces every interior vertex lying on exactly four triangles (no two on one
    // triangle, fan consistently oriented) by a quadrilateral that winds as the
    // triangles did, listed first in coordIndex. When any vertex goes, all normals,
    // colours and texture coordinates are dropped, the removed vertices leave coord and
    // components of fewer than 5 vertices are deleted. True when no vertex qualified and
    // nothing changed; false after vertices were removed (it does not fail otherwise).
    bool removeInternalOrder4Vertices();
    // Closes every boundary loop of three edges with a triangle that winds as its
    // neighbours and takes their values (PER_FACE: the face across its first edge;
    // PER_CORNER: its vertex's value across the loop edge leaving it). Longer loops stay;
    // maxNEdges only shapes the trace. At a debug level above 1 the loops are written to
    // "bdry.wrl". Always true.
    bool fillHoles(int maxNEdges);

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
    // Welds every group of vertices linked by pairs at most `distance` apart (Euclidean,
    // in double precision): the groups are the connected parts of the graph of such pairs,
    // so they do not depend on the vertex order, and a chain of close pairs welds however
    // long it grows. Each group becomes one vertex at the mean of its members, numbered in
    // order of the group's smallest old vertex; unused vertices take part like the others.
    // PER_VERTEX values become the mean over the group (normals scaled to unit length).
    // Vertices with a NaN or infinite coordinate never weld. A face whose consecutive
    // corners (cyclically) now name one vertex keeps the first of them, with its
    // per-corner values; a face that thus falls below 3 corners is removed with its
    // per-face values. Faces that lose no corner stay as they were. False, changing
    // nothing, unless distance is finite and above 0. O(vertices + corners) through a
    // hash of grid cells of that side, however crowded a cell (only two crowded cells
    // whose vertices all lie just beyond the distance cost the product of their sizes).
    bool weldVertices(float distance);
    // Every face of more than 3 corners becomes triangles, listed in its place: a convex
    // face a fan from its first corner, any other one the ear clipping of its projection
    // onto the plane of its Newell normal, or a fan when that normal is zero, no ear is
    // left or the face has more than 4096 corners. Triangles wind as their face did;
    // per-corner values follow their corners and per-face values their face. Faces of 3
    // corners or fewer stay. Always true. O(corners) for convex faces.
    bool triangulate();
    // Reduces the triangles to `ratio` of their number by quadric-error edge collapse,
    // stopping early where the error relative to the mesh extent would exceed `error`.
    // Faces are triangulated first. Vertices on a border (an edge with one face) stay in
    // place; only vertices of finite coordinates and triangles of three such vertices take
    // part, the others stay as they were. Per-corner values and per-face colours split
    // vertices into seams that the collapse keeps; per-face normals are recomputed from
    // the new triangles. Vertices and values that nothing uses any more are removed.
    // False, changing nothing, unless 0 <= ratio <= 1 and error >= 0 (infinity allowed).
    bool decimate(float ratio, float error);
    // labels is cleared and gets one label per face from colour component `channel`
    // (clamped to 0..2), rounded: PER_FACE colours directly, PER_VERTEX ones through the
    // mesh's face labels. False for other bindings and when a colour is missing.
    bool getFaceColorLabels(int channel, std::vector<int>& labels);
    // Cuts the mesh along every edge whose faces carry different labels (labels / faces
    // values per face). False when there is not one label per face.
    bool cutLabelBoundaries(const std::vector<int>& labels);

    // Repairs of orientation, holes and degenerate faces (ifs/edit/). Each rewrites the
    // record with every property kept consistent, rebuilds the mesh when coordIndex
    // changed, fills in its counts (cleared first) and returns true: none of them fails.

    // A patch is a set of faces joined across regular edges: the faces that one walk of
    // orientFaces reaches.
    struct OrientCounts {
        int flippedFaces = 0;
        int patches = 0;       // patches of faces with at least one corner
        int closedPatches = 0; // patches whose every face side lies on a regular edge
        int nonOrientable = 0; // patches that no choice of face windings makes agree
        int outward = 0;       // closed patches that now enclose a positive volume
    };
    // Flips faces so that the two faces of every regular edge run it in opposite
    // directions: each patch is walked from its first face (without recursion) and then
    // keeps the winding most of its faces had. A closed orientable patch is then turned
    // as a whole when its enclosed signed volume is negative (positive when ccw is
    // false); a non-orientable patch keeps the walk's windings. A flipped face lists its
    // corners in reverse from its first one, and per-corner values follow their corners.
    // Normals turn with the faces: per-face and per-corner normals are negated for
    // flipped faces (a value shared with faces that keep their winding is copied
    // first), a per-vertex normal when most faces using its vertex were flipped.
    // O(corners + edges).
    bool orientFaces(OrientCounts& counts);

    // Holes by size (edges of the boundary loop): how many were filled and left.
    struct HoleCounts {
        std::map<int, int> filled;
        std::map<int, int> left;
        int triangles = 0; // faces added
    };
    // fillHoles, then every boundary loop of 3 up to maxEdges edges is closed with
    // triangles that wind as the faces around it, and again while new loops appear.
    // Loops of up to kMinimumAreaLoopLimit edges get the triangulation of least total
    // area (ties broken by the smaller largest dihedral angle), longer ones a greedy
    // ear clipping by smallest angle in the loop's plane; neither uses an edge the
    // mesh already has, so no edge gets a third face, nor joins two loop vertices at one
    // position. A loop neither can close stays
    // open. New faces take their values as in fillHoles: per face from the face across
    // the loop's first edge, per corner from their vertex across the loop edge leaving
    // it. O(loop edges^3) for the small loops, O(n log n) for the others.
    bool fillAllHoles(int maxEdges, HoleCounts& counts);
    // Where the least-area triangulation's cubic cost stays below a second here, also for
    // nearly planar loops, whose many equal areas the dihedral angles must decide.
    static constexpr int kMinimumAreaLoopLimit = 500;

    struct DegenerateCounts {
        int repeatedVertex = 0; // faces naming one vertex twice
        int zeroArea = 0;       // faces of fewer than 3 corners or without area
        int duplicate = 0;      // later copies of a face, in any rotation or orientation
    };
    // Deletes faces that name a vertex twice, faces without area (fewer than 3 corners,
    // or no area within the precision of float coordinates: isZeroAreaFace of
    // ifs/edit/IFS_Repair.h) and every face that repeats an earlier face's
    // vertex cycle in any rotation or direction. Vertices and value arrays stay; the
    // per-face and per-corner entries of deleted faces go. Faces naming a vertex
    // without coordinates are kept. O(corners log corners).
    bool removeDegenerateFaces(DegenerateCounts& counts);

private:
    // After coordIndex was rewritten: a mesh already built is rebuilt at once; otherwise
    // it is built, with no minimum vertex count, when first needed.
    void meshChanged();
    bool stitch(int mode, std::vector<unsigned char>* edgeMask, std::vector<int>& v_stitch);
    bool removeSmallComponentsKeepingMask(std::vector<unsigned char>& edgeMask);
    bool removeOrder3Star(int t, int k, const int* star, std::vector<unsigned char>& touched);
    void replaceOrder4Stars(const std::vector<int>& slot, const std::vector<int>& star,
                            const std::vector<int>& quads);

public:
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
    // Held by every public operation that consults the mesh, for its length. The
    // outermost one brings the mesh up to date with coordIndex when it starts (see
    // getMesh); operations it calls, and their getMesh calls, do not check again, since
    // they run on a record that is being edited.
    class OperationScope {
    public:
        explicit OperationScope(IFS_IfsEdit& edit);
        ~OperationScope();
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        IFS_IfsEdit& edit;
    };
    // Rebuilds the mesh when coordIndex no longer holds what its last build saw.
    void catchUpWithRecord();

    IFS_Ifs& ifs;                   // the bound record; not owned
    std::unique_ptr<IFS_Mesh> mesh; // null until first needed; once made, never replaced
    // Least vertex count for the mesh when it is first built: the record's vertex count
    // at construction, or 0 once a merge has replaced the topology (a rebuild applies
    // no minimum).
    int meshMinVertices = 0;
    int operationDepth = 0; // public operations in progress
    bool quietLabels = false;
};

// colors becomes n RGB colours running yellow, red, green, blue with linear blends
// between; empty when n < 2.
void makeColorRamp(int n, std::vector<float>& colors);
