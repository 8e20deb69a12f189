// IFS_Repair: the stages of the one-step repair that go beyond the edit context's own
// operations: zero-area triangles folded into their neighbours, fins cut off, and the
// components sorted into solids (outward, cavities inward), open sheets and stray bits.
#pragma once

#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <functional>
#include <string>
#include <vector>

// True when the face of `size` corners listed at `face` has no area within the precision
// of its float coordinates: fewer than 3 corners, or a vector area below 2^-23 times its
// squared longest side or below 2^-22 times its longest side times the largest magnitude
// of its coordinates (a corner a float step or two off the line through the others). False
// when a corner names a vertex without coordinates or a coordinate is not a number.
bool IFS_isZeroAreaFace(const std::vector<float>& coord, const int* face, int size);

// Folds every zero-area triangle (three distinct vertices) into the mesh: a triangle whose
// corner lies on its longest side is deleted and that corner inserted into the faces
// across the side (a triangle there is split in two, unless a half would have no area
// either; a polygon gains the corner), and a
// triangle with a side shorter than the float steps of its coordinates has that side
// collapsed (its vertices become one, everywhere). Faces left naming a vertex twice are
// for IFS_removeDegenerateFaces. Repeats while something changes, a few rounds at most.
// Returns the number of zero-area triangles dealt with. O(corners) per round.
int IFS_mendZeroAreaTriangles(IFS_IfsEdit& edit);

// Closes T-junctions: a vertex on an edge of one face (an open side) that lies inside
// another open side, off its line by no more than a millionth of the side or a few float
// steps of the coordinates, becomes a corner of that side's face, so that the two faces
// share the edge's parts. Per-corner values of the new corners are those of the side's
// first corner; nothing changes when a per-corner index does not run beside coordIndex.
// Returns the corners inserted. O(corners log corners) besides the sides' cells.
int IFS_closeTJunctions(IFS_IfsEdit& edit);

// Cuts into triangles (IFS_triangulate) every polygon whose outline passes some of its
// vertices twice (never three times, never twice in a row), with at least 4 distinct
// corners: a polygon with a hole, its outline running in to the hole and back along one
// edge, which would otherwise go as a face naming a vertex twice. Nothing changes where normals, colours
// or texture coordinates are bound per face or per corner. Returns the polygons cut.
// O(corners) besides their triangulation.
int IFS_triangulateKeyholes(IFS_IfsEdit& edit);

// Deletes every polygon (4 corners or more) that other faces made of its corners alone
// cover exactly once in its plane, all facing one way (a quad written again as its two
// triangles): the second layer of a face given twice. In its plane: normals within about
// a degree of its own; once: their areas sum to its within a thousandth. Returns the polygons deleted.
// O(corners * faces of a corner).
int IFS_removeCoveredPolygons(IFS_IfsEdit& edit);

// Deletes fins: where more than two faces meet on an edge, a sheet of faces (faces joined
// across edges of exactly two faces) that ends there (one face on each such edge: a flap,
// or a membrane inside two solids that share it) or that is closed but encloses no
// volume, and that is smaller in area than every other sheet on its crowded edges, goes
// as long as at least two other faces stay on each such edge. Returns the faces deleted.
// O(corners log corners).
int IFS_removeFins(IFS_IfsEdit& edit);

// Polygons (4 corners or more, with area) whose fan of triangles from their first corner,
// as STL and the renderer cut them, holds a triangle without area (a corner on the side
// between its neighbours) list their corners from the first corner whose fan has none,
// per-corner values following; polygons of more than 64 corners stay. Returns the
// polygons rotated. O(corners^2) per such face.
int IFS_startFansWithArea(IFS_IfsEdit& edit);

struct IFS_ShellCounts {
    int flippedFaces = 0;    // faces wound against how they came, after all turning
    int turnedFaces = 0;     // faces of components turned as a whole
    int cavities = 0;        // solids inside an odd number of others, now wound inward
    int strayComponents = 0; // pieces without volume beside a solid, deleted
    int strayFaces = 0;
    int openSheets = 0;                   // open components kept open
    int sheetLoops = 0;                   // their boundary loops
    std::vector<std::string> openReasons; // one line per open sheet (the first 20)
    int nonOrientable = 0;                // patches left with the walk's windings
};
// IFS_orientFaces first; then every component (faces joined across shared edges) has its
// volume measured with its boundary loops capped by fans from a point of each loop. A
// component that encloses a volume is a solid; an open one whose capped volume is no
// thicker than a fiftieth of the caps' width would be covered by its caps: a sheet. A
// solid inside an odd number of larger solids (every one of up to 8 face centres and the
// corners of up to 56 faces of it inside by ray parity; after 2*10^7 pairs of solids
// compared by their boxes, no more are) is a cavity, wound to enclose a negative volume; every other solid is wound to
// enclose a positive one (the signs swapped when ccw is false). Pieces without volume
// are deleted when a solid of more than four times their area exists. `sheetFaces` gets
// one flag per face of the result, 1 on the faces of open sheets, which hole filling must
// leave open. O(corners) besides the nesting, which builds a tree of boxes over each outer
// solid tried (O(corners log corners) at most in all) and casts each sample point's rays
// through it (O(log corners) and the faces near the ray).
bool IFS_sortShells(IFS_IfsEdit& edit, IFS_ShellCounts& counts, std::vector<unsigned char>& sheetFaces);

// Runs `work` on the record without the faces flagged in `keep` (one flag per face;
// missing flags count as 0), which then follow the others in coordIndex (a vertex they
// share with the others is copied); without a flag set, on the whole record. `keep` then
// flags the same faces in their new places. False when `work` or a deletion fails.
bool IFS_withoutFlagged(IFS_IfsEdit& edit, std::vector<unsigned char>& keep,
                        const std::function<bool(IFS_IfsEdit&)>& work);
// IFS_fillAllHolesFaired (flat with `flat`) on the faces whose flag in keepOpen is 0, through
// IFS_withoutFlagged. Counts are cleared first.
bool IFS_fillHolesExcept(IFS_IfsEdit& edit, std::vector<unsigned char>& keepOpen, int maxEdges,
                         bool flat, IFS_HoleCounts& counts);

// After hole filling: a component still open that is no sheet (of `sheetFaces`, one flag
// per face) is a sheet after all, as no cap of its boundary avoided its own edges (a
// twisted ribbon): deleted as a stray beside a closed component of more than four times
// its area, else flagged in `sheetFaces` and counted and explained as an open sheet.
// Counts add to `counts`. False when the deletion fails.
bool IFS_settleUnclosed(IFS_IfsEdit& edit, std::vector<unsigned char>& sheetFaces,
                        IFS_ShellCounts& counts);

// Positions of the result that more than one vertex holds (the vertices no face uses
// aside): where the surface touches itself at a point or along a seam.
int IFS_countSharedPositions(IFS_IfsEdit& edit);
