// IFS_Repair: closing T-junctions, where the corner of one face lies on the side of
// another instead of at a corner of it.
#include "ifs/edit/IFS_Repair.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A side of one face whose edge no other face has: the corners at `at` and after it.
struct OpenSide {
    std::size_t at;   // the side's first corner in coordIndex
    std::size_t next; // its second corner (the face's first, after the last)
};

// The cells of a grid over the boundary vertices, each (cell key, vertex), sorted.
struct VertexGrid {
    double cell = 1.0;
    std::vector<std::pair<std::uint64_t, int>> entries;

    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k) {
        const auto wrap = [](std::int64_t x) { return static_cast<std::uint64_t>(x) & 0x1fffff; };
        return (wrap(i) << 42) | (wrap(j) << 21) | wrap(k);
    }
    std::int64_t index(double x) const {
        return static_cast<std::int64_t>(std::clamp(std::floor(x / cell), -1e18, 1e18));
    }
};

bool finite3(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

int IFS_closeTJunctions(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    IFS_Mesh& mesh = edit.getMesh();
    if (mesh.getNumberOfBoundaryEdges() == 0)
        return 0;
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    // Per-corner values follow their corners; an index that does not run beside
    // coordIndex could not, and then nothing is changed.
    std::vector<std::vector<int>*> besides;
    const std::pair<IFS_Ifs::Binding, std::vector<int>*> properties[] = {
        {ifs.getNormalBinding(), &ifs.getNormalIndex()},
        {ifs.getColorBinding(), &ifs.getColorIndex()},
        {ifs.getTexCoordBinding(), &ifs.getTexCoordIndex()}};
    for (const auto& [binding, index] : properties) {
        if (binding != IFS_Ifs::PER_CORNER)
            continue;
        if (index->size() != coordIndex.size())
            return 0;
        besides.push_back(index);
    }
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = static_cast<int>(coord.size() / 3);
    const auto point = [&](int v) { return &coord[3 * static_cast<std::size_t>(v)]; };

    // The edges of one face, and where in coordIndex their faces begin.
    std::vector<std::pair<int, int>> boundary; // (face, edge number)
    const int nE = mesh.getNumberOfEdges();
    for (int n = 0; n < nE; ++n)
        if (mesh.isBoundaryEdge(n))
            boundary.emplace_back(mesh.getFirstEdgeFace(n), n);
    std::sort(boundary.begin(), boundary.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    // The sides whose edge is theirs alone.
    std::vector<OpenSide> open;
    std::vector<unsigned char> onBoundary(static_cast<std::size_t>(nV), 0);
    double length = 0.0;
    std::size_t next = 0;
    int f = 0;
    for (std::size_t start = 0; start < coordIndex.size() && next < boundary.size(); ++f) {
        std::size_t end = start;
        while (end < coordIndex.size() && coordIndex[end] >= 0)
            ++end;
        for (; next < boundary.size() && boundary[next].first == f; ++next) {
            for (std::size_t c = start; c < end; ++c) {
                const std::size_t n = c + 1 < end ? c + 1 : start;
                const int a = coordIndex[c], b = coordIndex[n];
                const IFS_Edge* e = a == b ? nullptr : mesh.getEdge(a, b);
                if (!e || e->getNumber() != boundary[next].second)
                    continue;
                if (a >= nV || b >= nV || !finite3(point(a)) || !finite3(point(b)))
                    break;
                open.push_back({c, n});
                onBoundary[static_cast<std::size_t>(a)] = onBoundary[static_cast<std::size_t>(b)] = 1;
                const float* p = point(a);
                const float* q = point(b);
                length += std::sqrt((double(p[0]) - q[0]) * (double(p[0]) - q[0]) +
                                    (double(p[1]) - q[1]) * (double(p[1]) - q[1]) +
                                    (double(p[2]) - q[2]) * (double(p[2]) - q[2]));
                break;
            }
        }
        start = end + 1;
    }
    if (open.size() < 3 || !(length > 0.0))
        return 0;

    // The boundary vertices in cells as large as a mean open side.
    VertexGrid grid;
    grid.cell = length / static_cast<double>(open.size());
    for (int v = 0; v < nV; ++v) {
        if (!onBoundary[static_cast<std::size_t>(v)])
            continue;
        const float* p = point(v);
        grid.entries.emplace_back(
            VertexGrid::key(grid.index(p[0]), grid.index(p[1]), grid.index(p[2])), v);
    }
    std::sort(grid.entries.begin(), grid.entries.end());

    // For each open side, the boundary vertices strictly inside it, in their order along it.
    std::vector<std::pair<std::size_t, std::vector<std::pair<double, int>>>> inserts;
    std::vector<std::uint64_t> cells;
    for (const OpenSide& s : open) {
        const int a = coordIndex[s.at], b = coordIndex[s.next];
        const float* p = point(a);
        const float* q = point(b);
        const double d[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
        const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double len = std::sqrt(len2);
        const double magnitude =
            std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2]), std::fabs(q[0]),
                      std::fabs(q[1]), std::fabs(q[2])});
        // Off the line by no more than a millionth of the side or a few float steps of
        // the coordinates; away from both ends by more than that.
        const double tolerance = std::max(1e-6 * len, 8.0 * FLT_EPSILON * magnitude);
        // The cells the side passes through, with their neighbours.
        cells.clear();
        const int steps = static_cast<int>(std::min(len / grid.cell, 1e4)) + 1;
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const std::int64_t ci = grid.index(p[0] + t * d[0]);
            const std::int64_t cj = grid.index(p[1] + t * d[1]);
            const std::int64_t ck = grid.index(p[2] + t * d[2]);
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    for (int dk = -1; dk <= 1; ++dk)
                        cells.push_back(VertexGrid::key(ci + di, cj + dj, ck + dk));
        }
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        std::vector<std::pair<double, int>> found;
        for (const std::uint64_t cell : cells) {
            auto it = std::lower_bound(grid.entries.begin(), grid.entries.end(),
                                       std::pair<std::uint64_t, int>(cell, -1));
            for (; it != grid.entries.end() && it->first == cell; ++it) {
                const int v = it->second;
                if (v == a || v == b)
                    continue;
                const float* r = point(v);
                const double w[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
                const double along = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / len;
                if (along <= tolerance || along >= len - tolerance)
                    continue;
                const double t = along / len;
                const double off[3] = {w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]};
                if (off[0] * off[0] + off[1] * off[1] + off[2] * off[2] <= tolerance * tolerance)
                    found.emplace_back(t, v);
            }
        }
        if (found.empty())
            continue;
        std::sort(found.begin(), found.end());
        inserts.emplace_back(s.at, std::move(found));
    }
    if (inserts.empty())
        return 0;
    std::sort(inserts.begin(), inserts.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });

    // coordIndex anew, each side's vertices after its first corner (a face's last side
    // runs to its first corner: its vertices go after the last).
    int inserted = 0;
    const auto rebuild = [&](std::vector<int>& index, bool corners) {
        std::vector<int> out;
        out.reserve(index.size() + 16);
        std::size_t next = 0;
        for (std::size_t c = 0; c < index.size(); ++c) {
            out.push_back(index[c]);
            if (next < inserts.size() && inserts[next].first == c) {
                // A vertex already in the face would make it name a vertex twice.
                std::size_t start = c, end = c;
                while (start > 0 && coordIndex[start - 1] >= 0)
                    --start;
                while (end < coordIndex.size() && coordIndex[end] >= 0)
                    ++end;
                for (const auto& [t, v] : inserts[next].second) {
                    if (std::find(coordIndex.begin() + static_cast<std::ptrdiff_t>(start),
                                  coordIndex.begin() + static_cast<std::ptrdiff_t>(end),
                                  v) != coordIndex.begin() + static_cast<std::ptrdiff_t>(end))
                        continue;
                    out.push_back(corners ? v : index[c]);
                    inserted += corners;
                }
                ++next;
            }
        }
        return out;
    };
    for (std::vector<int>* index : besides)
        *index = rebuild(*index, false);
    coordIndex = rebuild(coordIndex, true);
    edit.meshChanged();
    return inserted;
}
