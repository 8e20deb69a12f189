// Transform: the rigid transform and the recolouring that the tool applies to the
// first record before saving it.
#pragma once

class IFS_Ifs;

// Rotates by the rotation vector (axis times the sine of the angle) and then
// translates every vertex; normals are rotated too, never translated. Traces when
// `debugLevel` is not 0. Returns false, changing nothing, when the rotation vector is
// longer than 1.
bool rigidTransform(IFS_Ifs& ifs, const float rotation[3], const float translation[3],
                    int debugLevel);

// One colour for every face (each component clamped to [0, 1]); normals and texture
// coordinates are removed.
void recolor(IFS_Ifs& ifs, const float color[3]);
