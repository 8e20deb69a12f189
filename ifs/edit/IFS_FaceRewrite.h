// Rebuilding a record's faces from pieces of its old faces, with every property that is
// bound per face or per corner carried along, as welding and triangulation need it.
#pragma once

#include <vector>

class IFS_Ifs;

// Replaces the faces of `ifs`. `positions` lists, for each new face, positions of the old
// coordIndex closed by -1 (a position may appear in several new faces); `faceOf` holds the
// old face number of each new face. coordIndex and the PER_CORNER index arrays take the
// entries at those positions; PER_FACE values (indexed or not) follow `faceOf`. coord and
// PER_VERTEX values stay. A value the old arrays lack stays a reference to a missing value,
// so the record's check still reports it. The mesh of an edit context is not rebuilt.
// O(positions).
void rewriteFaces(IFS_Ifs& ifs, const std::vector<int>& positions, const std::vector<int>& faceOf);
