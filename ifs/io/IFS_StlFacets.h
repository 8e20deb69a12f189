// IFS_StlFacets: what the STL readers and writer share: the facet normal of a
// triangle and the layout of a binary facet record.
#pragma once

#include <cstddef>
#include <cstdint>

// The file's normal n made unit length; a zero normal is replaced by the triangle's
// (below).
void IFS_stlFixNormal(float* n, const float* a, const float* b, const float* c);
// The unit normal of triangle a, b, c: (b - a) x (c - a), each difference rounded to
// float first, divided by its length when that is above 0 (a degenerate triangle
// gives the zero vector).
void IFS_stlTriangleNormal(const float* a, const float* b, const float* c, float* n);

// A binary file: an 80-byte header, the facet count (4 bytes, little-endian), then per
// facet the normal and three vertices (12 little-endian floats) and a 2-byte attribute.
constexpr std::size_t kStlHeaderSize = 84;
constexpr std::size_t kStlFacetSize = 50;

class IFS_Ifs;
class IFS_InputFile;

// The facet count of a binary file from its first 84 bytes.
std::uint32_t IFS_stlFacetCount(const char* header);

// Reads the `count` facets of a binary file whose size the caller has checked, the
// header not yet consumed: three new vertices, a triangle and a unit normal per facet
// (a zero or non-finite normal is replaced by the triangle's). `nFacet` counts the
// facets stored. False when the file ends early or fails, or when the mesh would not
// fit the record's 32-bit indices.
bool IFS_readStlBinary(IFS_Ifs& ifs, IFS_InputFile& file, std::uint32_t count, int& nFacet);
