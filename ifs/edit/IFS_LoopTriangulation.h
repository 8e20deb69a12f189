// Triangulations of one closed loop of points, as hole filling closes a boundary loop:
// the least-area triangulation for short loops and a greedy ear clipping for long ones.
// Loop positions are 0 .. n-1, the loop closing from n-1 back to 0; every triangle lists
// its positions in loop order, so it winds as the loop does.
#pragma once

#include <functional>
#include <vector>

// May the diagonal between loop positions i < k (never neighbours on the loop) be used?
using IFS_DiagonalTest = std::function<bool(int i, int k)>;

// points holds x, y, z of every loop position; sideNormals, when not empty, the normal of
// the face across each loop side (side i joins position i to i+1), used to break ties.
// triangles gets n - 2 triangles (3 positions each, appended) of the least total area;
// among triangulations whose areas agree to a relative 1e-9, the one whose largest
// dihedral angle (between neighbouring new triangles, and with the faces across the
// sides) is smallest. False, appending nothing, for n < 3 or when every triangulation
// needs a refused diagonal or has an area that is not finite. O(n^3) time, O(n^2) memory.
bool triangulateLoopMinimumArea(const std::vector<double>& points,
                                const std::vector<double>& sideNormals,
                                const IFS_DiagonalTest& allowed, std::vector<int>& triangles);

// The same loop triangulated for the flattest folds first: the triangulation whose largest
// bend (between neighbouring new triangles, and with the faces across the sides when
// sideNormals is given) is smallest, the total area breaking ties within a relative 1e-9.
// It follows a curved loop where the least area cuts across it. False, appending nothing,
// as triangulateLoopMinimumArea. O(n^3) time, O(n^2) memory.
bool triangulateLoopFlattestFolds(const std::vector<double>& points,
                                  const std::vector<double>& sideNormals,
                                  const IFS_DiagonalTest& allowed, std::vector<int>& triangles);

// Cuts ears one at a time, always the one with the smallest interior angle measured in
// the plane of the loop's vector area (reflex corners last); an ear whose diagonal is
// refused waits until a neighbour goes. It does not test whether an ear holds other
// points. False, appending nothing, for n < 3 or when only refused ears remain.
// O(n log n).
bool triangulateLoopByEars(const std::vector<double>& points, const IFS_DiagonalTest& allowed,
                           std::vector<int>& triangles);
