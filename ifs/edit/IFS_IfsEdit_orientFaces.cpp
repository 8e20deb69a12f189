// IFS_IfsEdit: giving the faces of every patch one winding across its regular edges, and
// turning closed patches outward, with normals and per-corner values following the faces.
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"

#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

bool IFS_runsForward(const IFS_Mesh& mesh, const IFS_Edge* e, int f) {
    int p0 = -1;
    int p1 = -1;
    if (!mesh.findEdgeInFace(e, f, p0, p1))
        return false;
    return p1 == (p0 + 1 == mesh.getFaceSize(f) ? 0 : p0 + 1);
}

namespace {

// The faces that share a regular edge, each pair once per edge, with whether the two
// run the edge in the same direction (so exactly one of them must turn).
struct FacePairs {
    std::vector<int> start;          // per face, then the total: offsets into the runs
    std::vector<int> neighbour;      // per entry: the other face
    std::vector<unsigned char> same; // per entry: both faces run the edge the same way
    std::vector<int> pairedSides;    // per face: sides lying on a regular edge shared
};


void findFacePairs(const IFS_Mesh& mesh, FacePairs& pairs) {
    const int nF = mesh.getNumberOfFaces();
    const int nV = mesh.getNumberOfVertices();
    // The pairs of ranges of vertices are counted, then listed at their range's offset
    // on the threads: the lists are those of one walk over the vertices, and the arrays
    // are made once, by this thread.
    const int threads = IFS_Threads::forBytes(mesh.getIndex().size() * sizeof(int));
    const std::size_t pieces = threads > 1 ? static_cast<std::size_t>(threads) * 8 : 1;
    const auto forPairs = [&](std::size_t k, auto&& visit) {
        const int last = static_cast<int>(nV * (k + 1) / pieces);
        for (int v = static_cast<int>(nV * k / pieces); v < last; ++v) {
            for (const IFS_Edge* e = mesh.getFirstEdge(v); e != nullptr; e = mesh.getNextEdge(e)) {
                if (!mesh.isRegularEdge(e))
                    continue;
                const int f0 = mesh.getEdgeFace(e, 0);
                const int f1 = mesh.getEdgeFace(e, 1);
                if (f0 != f1) // one face running the edge twice has nothing to agree with
                    visit(e, f0, f1);
            }
        }
    };
    std::vector<std::size_t> offset(pieces + 1, 0);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::size_t count = 0;
        forPairs(k, [&count](const IFS_Edge*, int, int) { ++count; });
        offset[k + 1] = count;
    });
    for (std::size_t k = 0; k < pieces; ++k)
        offset[k + 1] += offset[k];
    std::vector<int> first(offset[pieces]);
    std::vector<int> second(offset[pieces]);
    std::vector<unsigned char> same(offset[pieces]);
    IFS_Threads::run(pieces, threads, [&](std::size_t k) {
        std::size_t at = offset[k];
        forPairs(k, [&](const IFS_Edge* e, int f0, int f1) {
            first[at] = f0;
            second[at] = f1;
            same[at++] = IFS_runsForward(mesh, e, f0) == IFS_runsForward(mesh, e, f1);
        });
    });
    pairs.pairedSides.assign(nF, 0);
    for (std::size_t i = 0; i < first.size(); ++i) {
        ++pairs.pairedSides[first[i]];
        ++pairs.pairedSides[second[i]];
    }
    // Both directions of every pair, grouped by face.
    pairs.start.assign(nF + 1, 0);
    const int nPairs = static_cast<int>(first.size());
    for (int i = 0; i < nPairs; ++i) {
        ++pairs.start[first[i] + 1];
        ++pairs.start[second[i] + 1];
    }
    for (int f = 0; f < nF; ++f)
        pairs.start[f + 1] += pairs.start[f];
    pairs.neighbour.resize(2 * static_cast<size_t>(nPairs));
    pairs.same.resize(2 * static_cast<size_t>(nPairs));
    std::vector<int> next(pairs.start.begin(), pairs.start.end() - 1);
    for (int i = 0; i < nPairs; ++i) {
        const int a = next[first[i]]++;
        pairs.neighbour[a] = second[i];
        pairs.same[a] = same[i];
        const int b = next[second[i]]++;
        pairs.neighbour[b] = first[i];
        pairs.same[b] = same[i];
    }
}

// Six times the signed volume that face f's triangle fan encloses with `origin`; NaN
// when a vertex has no coordinates.
double faceVolume(const IFS_Mesh& mesh, const std::vector<float>& coord, int f,
                  const double* origin) {
    const int size = mesh.getFaceSize(f);
    const int* face = mesh.getFace(f);
    const int nCoord = static_cast<int>(coord.size() / 3);
    for (int j = 0; j < size; ++j) {
        if (face[j] >= nCoord)
            return std::nan("");
    }
    const auto point = [&](int j, int k) {
        return coord[3 * static_cast<size_t>(face[j]) + k] - origin[k];
    };
    double volume = 0.0;
    for (int j = 1; j + 1 < size; ++j) {
        const double a[3] = {point(0, 0), point(0, 1), point(0, 2)};
        const double b[3] = {point(j, 0), point(j, 1), point(j, 2)};
        const double c[3] = {point(j + 1, 0), point(j + 1, 1), point(j + 1, 2)};
        volume += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return volume;
}

// Decides the windings: flip[f] becomes 1 for every face to turn. Faces without corners
// belong to no patch and keep 0.
void chooseFlips(IFS_Mesh& mesh, const std::vector<float>& coord, bool ccw,
                 std::vector<unsigned char>& flip, IFS_OrientCounts& counts) {
    const int nF = mesh.getNumberOfFaces();
    FacePairs pairs;
    findFacePairs(mesh, pairs);
    std::vector<unsigned char> reached(nF, 0);
    flip.assign(nF, 0);
    std::vector<int> patch; // the faces of the current walk, in the order reached
    for (int seed = 0; seed < nF; ++seed) {
        if (reached[seed] || mesh.getFaceSize(seed) == 0)
            continue;
        ++counts.patches;
        patch.clear();
        patch.push_back(seed);
        reached[seed] = 1;
        bool orientable = true;
        bool closed = true;
        // The patch list doubles as the walk's queue: faces are visited in the order
        // they were reached.
        for (size_t head = 0; head < patch.size(); ++head) {
            const int f = patch[head];
            closed =
                closed && mesh.getFaceSize(f) >= 3 && pairs.pairedSides[f] == mesh.getFaceSize(f);
            for (int i = pairs.start[f]; i < pairs.start[f + 1]; ++i) {
                const int g = pairs.neighbour[i];
                const unsigned char wanted = flip[f] ^ pairs.same[i];
                if (!reached[g]) {
                    reached[g] = 1;
                    flip[g] = wanted;
                    patch.push_back(g);
                } else if (flip[g] != wanted) {
                    orientable = false;
                }
            }
        }
        const int size = static_cast<int>(patch.size());
        closed = closed && orientable;
        counts.closedPatches += closed;
        if (!orientable) {
            ++counts.nonOrientable;
            continue; // the walk's windings stay
        }
        int flipped = 0;
        for (int f : patch)
            flipped += flip[f];
        bool invert = 2 * flipped > size; // keep the winding most faces had
        if (closed) {
            const int* face = mesh.getFace(seed);
            const int nCoord = static_cast<int>(coord.size() / 3);
            double origin[3] = {0.0, 0.0, 0.0};
            if (face[0] < nCoord)
                for (int k = 0; k < 3; ++k)
                    origin[k] = coord[3 * static_cast<size_t>(face[0]) + k];
            double volume = 0.0;
            for (int f : patch)
                volume += (flip[f] ? -1.0 : 1.0) * faceVolume(mesh, coord, f, origin);
            const double outward = ccw ? volume : -volume;
            // A volume of 0 or NaN shows no inside: the majority's winding stays.
            if (outward < 0.0 || outward > 0.0) {
                invert = outward < 0.0;
                ++counts.outward;
            }
        }
        if (invert)
            for (int f : patch)
                flip[f] ^= 1;
    }
}

} // namespace

namespace {

// Reverses the corners of every turned face in `index` (coordIndex or a per-corner index
// laid out like it) from each face's second corner on. Faces the index does not hold
// whole stay as they are.
void reverseTurnedFaces(const IFS_Mesh& mesh, const std::vector<unsigned char>& flip,
                        std::vector<int>& index) {
    const int nF = mesh.getNumberOfFaces();
    for (int f = 0; f < nF; ++f) {
        const int start = mesh.getFaceStart(f);
        const int end = start + mesh.getFaceSize(f);
        if (flip[f] && end <= static_cast<int>(index.size()))
            std::reverse(index.begin() + start + 1, index.begin() + end);
    }
}

// Negates the normal every entry of a turned face selects: in place when only turned
// faces select it, else in a copy appended to the values that those entries then select.
// forEachEntry(visit) calls visit(position, turned) for every entry to consider.
template <typename ForEachEntry>
void negateForTurnedEntries(std::vector<float>& values, std::vector<int>& index,
                            ForEachEntry forEachEntry) {
    const int n = static_cast<int>(values.size() / 3);
    std::vector<unsigned char> use(n, 0); // bit 0: a turned face selects it; bit 1: a kept one
    forEachEntry([&](int p, bool turned) {
        const int j = index[p];
        if (j >= 0 && j < n)
            use[j] |= turned ? 1 : 2;
    });
    std::vector<int> copyOf(n, -1);
    for (int j = 0; j < n; ++j) {
        if (use[j] == 1) {
            for (int k = 0; k < 3; ++k)
                values[3 * static_cast<size_t>(j) + k] = -values[3 * static_cast<size_t>(j) + k];
        } else if (use[j] == 3) {
            copyOf[j] = static_cast<int>(values.size() / 3);
            for (int k = 0; k < 3; ++k)
                values.push_back(-values[3 * static_cast<size_t>(j) + k]);
        }
    }
    forEachEntry([&](int p, bool turned) {
        const int j = index[p];
        if (turned && j >= 0 && j < n && copyOf[j] >= 0)
            index[p] = copyOf[j];
    });
}

// Normals follow the faces that turned, by binding.
void turnNormals(const IFS_Mesh& mesh, const std::vector<unsigned char>& flip,
                 const IFS_Ifs::Property& normals) {
    const int nF = mesh.getNumberOfFaces();
    std::vector<float>& values = normals.values;
    std::vector<int>& index = normals.index;
    const int nValues = normals.getNumberOfValues();
    const int nIndex = static_cast<int>(index.size());
    const auto negate = [&](int j) {
        for (int k = 0; k < 3; ++k)
            values[3 * static_cast<size_t>(j) + k] = -values[3 * static_cast<size_t>(j) + k];
    };
    if (normals.binding == IFS_Ifs::PER_FACE && index.empty()) {
        for (int f = 0; f < std::min(nF, nValues); ++f)
            if (flip[f])
                negate(f);
    } else if (normals.binding == IFS_Ifs::PER_FACE) {
        negateForTurnedEntries(values, index, [&](auto visit) {
            for (int f = 0; f < std::min(nF, nIndex); ++f)
                visit(f, flip[f] != 0);
        });
    } else if (normals.binding == IFS_Ifs::PER_CORNER) {
        negateForTurnedEntries(values, index, [&](auto visit) {
            for (int f = 0; f < nF; ++f) {
                const int start = mesh.getFaceStart(f);
                const int end = std::min(start + mesh.getFaceSize(f), nIndex);
                for (int p = start; p < end; ++p)
                    visit(p, flip[f] != 0);
            }
        });
    } else if (normals.binding == IFS_Ifs::PER_VERTEX) {
        // A vertex normal is shared by the faces around it: it turns with most of them.
        std::vector<int> balance(nValues, 0); // corners of turned faces minus kept ones
        for (int f = 0; f < nF; ++f) {
            const int* face = mesh.getFace(f);
            for (int j = 0; j < mesh.getFaceSize(f); ++j)
                if (face[j] < nValues)
                    balance[face[j]] += flip[f] ? 1 : -1;
        }
        for (int v = 0; v < nValues; ++v)
            if (balance[v] > 0)
                negate(v);
    }
}

} // namespace

bool IFS_reverseFaces(IFS_IfsEdit& edit, const std::vector<unsigned char>& flags) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    IFS_Mesh& mesh = edit.getMesh();
    if (static_cast<int>(flags.size()) != mesh.getNumberOfFaces())
        return false;
    // The mesh still describes the old windings until coordIndex itself turns last.
    for (const IFS_Ifs::Property& property : ifs.properties()) {
        if (property.kind == IFS_Ifs::PropertyKind::Normal)
            turnNormals(mesh, flags, property);
        if (property.binding == IFS_Ifs::PER_CORNER)
            reverseTurnedFaces(mesh, flags, property.index);
    }
    reverseTurnedFaces(mesh, flags, ifs.getCoordIndex());
    mesh.rebuild();
    return true;
}

bool IFS_reverseFace(IFS_IfsEdit& edit, int f) {
    const IFS_IfsEdit::OperationScope scope(edit);
    const int nF = edit.getMesh().getNumberOfFaces();
    if (f < 0 || f >= nF)
        return false;
    std::vector<unsigned char> flags(nF, 0);
    flags[f] = 1;
    return IFS_reverseFaces(edit, flags);
}

bool IFS_orientFaces(IFS_IfsEdit& edit, IFS_OrientCounts& counts) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    counts = IFS_OrientCounts{};
    IFS_Mesh& mesh = edit.getMesh();
    if (mesh.getNumberOfFaces() == 0 || mesh.getGraph() == nullptr)
        return true;
    std::vector<unsigned char> flip;
    chooseFlips(mesh, ifs.getCoord(), ifs.getCcw(), flip, counts);
    for (unsigned char f : flip)
        counts.flippedFaces += f;
    if (counts.flippedFaces == 0)
        return true;
    return IFS_reverseFaces(edit, flip);
}
