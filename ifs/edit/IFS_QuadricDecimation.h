// IFS_QuadricDecimation: reducing a triangle mesh by edge collapses in the order of their
// quadric error, each new vertex placed where the error is least, keeping the topology.
#pragma once

#include <limits>
#include <vector>

// How decimate() chooses its collapses.
enum class IFS_DecimateMethod {
    Quadric,            // borders (and seams) stay in place
    QuadricFreeBorders, // border vertices may move, held near their border by its quadrics
    Fast,               // meshoptimizer's simplifier: every collapse onto one of its ends
};

struct IFS_DecimationSettings {
    int targetTriangles = 0; // the collapses stop once at most this many triangles are left
    // A collapse whose deviation (the root of its mean squared distance to the planes of
    // the original faces it stands for) would exceed this, in the coordinates' units, is
    // not done.
    double maxDeviation = std::numeric_limits<double>::infinity();
    bool moveBorders = false; // border vertices take part, held by boundary quadrics
    bool endsOnly = false;    // a collapse keeps one of its ends, never a new point
    // Meshes of at least twice this many triangles are first decimated in blocks of about
    // this many, on threads, the vertices that blocks share kept out; then as one. The
    // result depends on this, never on the number of threads. Tests make it small.
    int blockTriangles = 100000;
};

struct IFS_DecimationResult {
    int collapses = 0;
    double largestDeviation = 0; // of the collapses done, as maxDeviation measures it
};

// Collapses edges of the triangles (3 vertex numbers each, every one below the vertex count
// of `positions`, 3 finite floats per vertex, no triangle naming a vertex twice; not
// checked) until `targetTriangles` are left or no collapse is allowed. A collapse is
// refused when it would give an edge a third face or a vertex a second fan, turn a face's
// normal by more than about 80 degrees, leave a needle, move a locked vertex or make a
// vertex of more than a few dozen faces. A vertex on an edge of three or more faces, on two
// fans, on a border (unless `moveBorders`) or with `locked` set never moves. On return
// `triangles` holds the surviving triangles in their former order, each corner naming the
// vertex that took its vertex's place, and `kept` (cleared first) their former numbers;
// `positions` holds the new places of the vertices that moved. `group` (or empty) names for
// each vertex the first vertex of its place: the copies of a place that a seam split are
// taken as one when judging the topology (they should be locked). O(n log n) in the number of
// triangles, whatever the degree of a vertex; uses up to IFS_Threads::count() threads.
IFS_DecimationResult
IFS_decimateTriangles(std::vector<float>& positions, std::vector<int>& triangles,
                      const std::vector<unsigned char>& locked, const std::vector<int>& group,
                      const IFS_DecimationSettings& settings, std::vector<int>& kept);
