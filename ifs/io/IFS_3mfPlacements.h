// IFS_3mfPlacements: how often the build of a 3MF package places an object, counted
// from the model parts' text before lib3mf reads them. Components may share parts, so a
// package of a few kilobytes can place one exponentially often, and lib3mf walks every
// placement while it reads; the count lets the reader refuse such a package at once.
#pragma once

#include <cstddef>

// The placements of the package's build items (each object placed, components objects
// included), counted up to `limit` + 1; `limit` + 1 also when the components form a cycle.
// 0 when the bytes are not a zip package whose model parts can be inflated: lib3mf then
// judges them itself. O(package + inflated model parts).
long long IFS_count3mfPlacements(const unsigned char* data, std::size_t size, long long limit);
