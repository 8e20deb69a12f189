// IFS_IfsEdit: welding vertices that lie within a distance of each other, found through a
// hash of grid cells so that the cost stays linear in the vertex count.
#include "ifs/edit/IFS_IfsEdit_weld.h"

#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/edit/IFS_IndexedValues.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Partition.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A grid cell: the floor of each coordinate divided by the cell side, kept as doubles so
// that no coordinate overflows an integer. Beyond 2^53 cell sides two distinct floats lie
// more than a cell side apart, so a cell there holds one position only.
struct Cell {
    double c[3];
    bool operator==(const Cell& other) const {
        return c[0] == other.c[0] && c[1] == other.c[1] && c[2] == other.c[2];
    }
};

uint64_t mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

uint64_t hashCell(const Cell& cell) {
    uint64_t h = 0;
    for (const double x : cell.c) {
        uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        h = mix(h ^ bits);
    }
    return h;
}

// The occupied cells of side `distance`, an open addressing table from a cell to its
// number, and each cell's vertices in runs: a run holds the vertices of one half-side
// sub-cell (increasing numbers), so any two of them are at most 0.87 distance apart.
class CellGrid {
public:
    CellGrid(const std::vector<float>& coord, int nV, double side) {
        std::vector<int> cellOf(nV, -1);
        std::vector<unsigned char> subcellOf(nV, 0);
        size_t slots = 16;
        while (slots < 2 * static_cast<size_t>(nV))
            slots *= 2;
        table.assign(slots, -1);
        for (int v = 0; v < nV; ++v) {
            Cell cell;
            bool finite = true;
            for (int k = 0; k < 3; ++k) {
                // NaN and infinite coordinates never merge: such a vertex gets no cell. A
                // finite float over a float side stays below 1e84, well within a double.
                const double q = coord[3 * static_cast<size_t>(v) + k] / side;
                finite = finite && std::isfinite(q);
                cell.c[k] = std::floor(q) + 0.0; // + 0.0 makes -0 the same cell as 0
                subcellOf[v] |= static_cast<unsigned char>((q - std::floor(q) >= 0.5) << k);
            }
            if (finite)
                cellOf[v] = findOrAdd(cell);
        }
        // Counting sort by cell and sub-cell keeps the vertices of each run increasing.
        const size_t nKeys = cells.size() * 8;
        std::vector<int> keyStart(nKeys + 1, 0);
        for (int v = 0; v < nV; ++v)
            if (cellOf[v] >= 0)
                ++keyStart[8 * static_cast<size_t>(cellOf[v]) + subcellOf[v] + 1];
        for (size_t key = 1; key <= nKeys; ++key)
            keyStart[key] += keyStart[key - 1];
        members.resize(keyStart.back());
        std::vector<int> next(keyStart.begin(), keyStart.end() - 1);
        for (int v = 0; v < nV; ++v)
            if (cellOf[v] >= 0)
                members[next[8 * static_cast<size_t>(cellOf[v]) + subcellOf[v]]++] = v;
        cellRuns.assign(1, 0);
        for (size_t c = 0; c < cells.size(); ++c) {
            for (size_t key = 8 * c; key < 8 * c + 8; ++key)
                if (keyStart[key + 1] > keyStart[key])
                    runStart.push_back(keyStart[key]);
            cellRuns.push_back(static_cast<int>(runStart.size()));
        }
        runStart.push_back(keyStart.back());
    }

    int getNumberOfCells() const { return static_cast<int>(cells.size()); }
    const Cell& getCell(int c) const { return cells[c]; }
    int find(const Cell& cell) const {
        const size_t mask = table.size() - 1;
        for (size_t s = hashCell(cell) & mask;; s = (s + 1) & mask) {
            if (table[s] < 0 || cells[table[s]] == cell)
                return table[s];
        }
    }
    // Runs of cell c are firstRun(c) .. firstRun(c + 1) - 1.
    int firstRun(int c) const { return cellRuns[c]; }
    const int* begin(int run) const { return members.data() + runStart[run]; }
    const int* end(int run) const { return members.data() + runStart[run + 1]; }

private:
    int findOrAdd(const Cell& cell) {
        const size_t mask = table.size() - 1;
        for (size_t s = hashCell(cell) & mask;; s = (s + 1) & mask) {
            if (table[s] < 0) {
                table[s] = static_cast<int>(cells.size());
                cells.push_back(cell);
                return table[s];
            }
            if (cells[table[s]] == cell)
                return table[s];
        }
    }

    std::vector<Cell> cells;
    std::vector<int> table;    // cell numbers, -1 for a free slot; at most half full
    std::vector<int> cellRuns; // per cell, its first run, then the run count
    std::vector<int> runStart; // per run, its first entry in members, then the total
    std::vector<int> members;
};

double squaredDistance(const std::vector<float>& coord, int a, int b) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = static_cast<double>(coord[3 * static_cast<size_t>(a) + k]) -
                         coord[3 * static_cast<size_t>(b) + k];
        sum += d * d;
    }
    return sum;
}

// Joins two runs when some pair of their vertices is close enough. Each run is one set
// already, so the search ends at the first such pair, or at once when the runs share a set.
void joinRuns(const std::vector<float>& coord, const CellGrid& grid, int r, int s, double limit,
              IFS_Partition& partition) {
    if (partition.find(*grid.begin(r)) == partition.find(*grid.begin(s)))
        return;
    for (const int* a = grid.begin(r); a < grid.end(r); ++a) {
        for (const int* b = grid.begin(s); b < grid.end(s); ++b) {
            if (squaredDistance(coord, *a, *b) <= limit) {
                partition.join(*a, *b);
                return;
            }
        }
    }
}

// Joins every pair of vertices at most `distance` apart. Cells have that side, so a
// partner lies in the same cell or one of its 26 neighbours; each pair of cells is looked
// at once, from the cell it lies forward of. The vertices of one run are joined outright,
// and runs are compared as wholes, so the cost stays linear even when many vertices
// crowd into one cell.
void joinCloseVertices(const std::vector<float>& coord, int nV, double distance,
                       IFS_Partition& partition) {
    const CellGrid grid(coord, nV, distance);
    const double limit = distance * distance;
    const int nCells = grid.getNumberOfCells();
    for (int r = 0; r < grid.firstRun(nCells); ++r) {
        for (const int* v = grid.begin(r) + 1; v < grid.end(r); ++v)
            partition.join(*grid.begin(r), *v);
    }
    for (int c = 0; c < nCells; ++c) {
        const int first = grid.firstRun(c);
        const int last = grid.firstRun(c + 1);
        for (int r = first; r < last; ++r)
            for (int s = r + 1; s < last; ++s)
                joinRuns(coord, grid, r, s, limit, partition);
        const Cell& cell = grid.getCell(c);
        for (int dx = 0; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    // Forward offsets only: (dx, dy, dz) lexicographically above zero.
                    if (dx == 0 && (dy < 0 || (dy == 0 && dz <= 0)))
                        continue;
                    const int n = grid.find({{cell.c[0] + dx, cell.c[1] + dy, cell.c[2] + dz}});
                    if (n < 0 || n == c)
                        continue;
                    for (int r = first; r < last; ++r)
                        for (int s = grid.firstRun(n); s < grid.firstRun(n + 1); ++s)
                            joinRuns(coord, grid, r, s, limit, partition);
                }
            }
        }
    }
}

// One property bound per vertex, carried to the welded vertices: each gets the mean of
// the values its members have (zeros when none has one), normals scaled to unit length.
void weldValues(std::vector<float>& values, int d, bool normals, const IFS_Partition& partition) {
    const int nValues = static_cast<int>(values.size()) / d;
    const int nSets = partition.getNumberOfSets();
    std::vector<float> welded(static_cast<size_t>(nSets) * d, 0.0f);
    std::vector<double> sum(d);
    for (int k = 0; k < nSets; ++k) {
        int count = 0;
        const int* members = nullptr;
        partition.getSet(k, count, members);
        std::fill(sum.begin(), sum.end(), 0.0);
        int nSummed = 0;
        for (int i = 0; i < count; ++i) {
            if (members[i] >= nValues)
                break; // members increase: none of the rest has a value either
            for (int j = 0; j < d; ++j)
                sum[j] += values[static_cast<size_t>(members[i]) * d + j];
            ++nSummed;
        }
        float* value = &welded[static_cast<size_t>(k) * d];
        for (int j = 0; j < d && nSummed > 0; ++j)
            value[j] = static_cast<float>(sum[j] / nSummed);
        if (normals) {
            const float* sources[] = {value};
            averageNormals(value, sources);
        }
    }
    values.swap(welded);
}

// Positions of the faces after welding, closed by -1, and the old face of each: a face
// that repeats a vertex in consecutive corners keeps the first of them, and a face left
// with fewer than 3 corners goes. Faces that lose no corner are kept whatever their size.
// `removed` counts the faces that went; false when no face changed at all.
bool collapseFaces(const std::vector<int>& coordIndex, const std::vector<int>& newNumber,
                   std::vector<int>& positions, std::vector<int>& faceOf, int& removed) {
    const int nV = static_cast<int>(newNumber.size());
    const auto mapped = [&](int p) { return coordIndex[p] < nV ? newNumber[coordIndex[p]] : -2; };
    bool changed = false;
    removed = 0;
    std::vector<int> kept;
    const int n = static_cast<int>(coordIndex.size());
    for (int start = 0, f = 0, p = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        kept.clear();
        for (int q = start; q < p; ++q) {
            // A corner past the vertices (-2 here) is never a repeat.
            if (kept.empty() || mapped(q) == -2 || mapped(q) != mapped(kept.back()))
                kept.push_back(q);
        }
        while (kept.size() > 1 && mapped(kept.back()) != -2 &&
               mapped(kept.back()) == mapped(kept[0]))
            kept.pop_back();
        const bool lost = static_cast<int>(kept.size()) < p - start;
        changed = changed || lost;
        if (lost && kept.size() < 3) {
            ++removed;
        } else {
            positions.insert(positions.end(), kept.begin(), kept.end());
            positions.push_back(-1);
            faceOf.push_back(f);
        }
        start = p + 1;
        ++f;
    }
    return changed;
}

} // namespace

bool IFS_weldVertices(IFS_IfsEdit& edit, float distance) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return false;
    const int debug = IFS_Ifs::debugLevel;
    if (debug != 0)
        std::fprintf(stderr, "IFS_IfsEdit::weldVertices {\n");
    const int nV = ifs.getNumberOfVertices();
    IFS_Partition partition(nV);
    joinCloseVertices(ifs.getCoord(), nV, distance, partition);
    const int nSets = partition.getNumberOfSets();
    int removed = 0;
    if (nSets < nV) {
        partition.makeSetLists();
        std::vector<int> newNumber(nV);
        for (int k = 0; k < nSets; ++k) {
            int count = 0;
            const int* members = nullptr;
            partition.getSet(k, count, members);
            for (int i = 0; i < count; ++i)
                newNumber[members[i]] = k;
        }
        std::vector<int> positions;
        std::vector<int> faceOf;
        if (collapseFaces(ifs.getCoordIndex(), newNumber, positions, faceOf, removed))
            rewriteFaces(ifs, positions, faceOf);
        // A corner past the vertices stays past them, still naming no vertex.
        for (int& v : ifs.getCoordIndex()) {
            if (v >= 0)
                v = v < nV ? newNumber[v] : v - nV + nSets;
        }
        // Coordinates become the group means like any per-vertex property; then the
        // per-vertex values, judged by the old vertex count.
        const bool normals = ifs.getNormalBinding() == IFS_Ifs::PER_VERTEX;
        const bool colors = ifs.getColorBinding() == IFS_Ifs::PER_VERTEX;
        const bool texCoords = ifs.getTexCoordBinding() == IFS_Ifs::PER_VERTEX;
        weldValues(ifs.getCoord(), 3, false, partition);
        if (normals)
            weldValues(ifs.getNormal(), 3, true, partition);
        if (colors)
            weldValues(ifs.getColor(), 3, false, partition);
        if (texCoords)
            weldValues(ifs.getTexCoord(), 2, false, partition);
        edit.meshChanged();
    }
    if (debug != 0) {
        std::fprintf(stderr, "  welded vertices = %d\n", nV - nSets);
        std::fprintf(stderr, "  removed faces   = %d\n", removed);
        std::fprintf(stderr, "} IFS_IfsEdit::weldVertices\n");
    }
    return true;
}
