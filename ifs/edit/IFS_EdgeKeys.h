// Small helpers of the repair stages: an undirected edge as one sortable key, and the root
// of a vertex in a disjoint-set forest with path halving.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The edge a-b, either way round, as (smaller << 32) | larger.
inline std::uint64_t IFS_edgeKey(int a, int b) {
    const auto low = static_cast<std::uint32_t>(std::min(a, b));
    const auto high = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t{low} << 32) | high;
}

// The root of v in `parent`, halving the path on the way.
inline int IFS_findRoot(std::vector<int>& parent, int v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}
