// IFS_TriangleCorners: a record's faces as fan triangles, with the normal, colour and
// texture coordinate of every corner looked up once, for the writers of formats that
// hold triangles only (3MF, glTF).
#pragma once

#include "ifs/IFS_Ifs.h"

#include <vector>

struct IFS_TriangleCorners {
    std::vector<int> vertex; // three per triangle
    std::vector<int> face;   // the face each triangle was cut from
    // Three per triangle, pointing into the record; empty when the record has no such
    // values or some corner has none (a value index outside its array).
    std::vector<const float*> normal, color, texCoord;
    IFS_Ifs::Binding normalBinding = IFS_Ifs::NONE, colorBinding = IFS_Ifs::NONE,
                     texCoordBinding = IFS_Ifs::NONE; // of the kept values

    int getNumberOfTriangles() const { return static_cast<int>(face.size()); }
};

// Fills `out` (cleared first) from `ifs`: faces of three or more corners as the fans
// (c0 c1 c2), (c0 c2 c3), ...; shorter faces are left out. False, with the reason
// traced at the library debug level under `format`'s name, when a face names a vertex
// without coordinates or a coordinate or kept value is not finite. O(record).
bool IFS_makeTriangleCorners(const IFS_Ifs& ifs, const char* format, IFS_TriangleCorners& out);
