// IFS_Ifs: copying a record without a set of flagged vertices and the faces that use them.
#include "ifs/IFS_Ifs.h"

#include <algorithm>
#include <utility>

namespace {

// One property as deleteVertices copies it: the record's view, read, and the
// destination's arrays, written.
struct PropertyCopy {
    IFS_Ifs::ConstProperty from;
    std::vector<float>& newValues;
    std::vector<int>& newIndex;
};

// Appends the index entries of one kept face: its own entry for PER_FACE (its face number
// when the values are not indexed), its corner entries and -1 for PER_CORNER.
void appendFaceEntries(const PropertyCopy& c, int face, int start, int end) {
    if (c.from.binding == IFS_Ifs::PER_FACE) {
        c.newIndex.push_back(c.from.index.empty() ? face : c.from.entryAt(face));
    } else if (c.from.binding == IFS_Ifs::PER_CORNER) {
        for (int p = start; p < end; ++p)
            c.newIndex.push_back(c.from.entryAt(p));
        c.newIndex.push_back(-1);
    }
}

// Copies the values that the new index refers to, in increasing order of their old
// number, and renumbers the index; an entry past the old values stays past the new ones.
void copyReferencedValues(const PropertyCopy& c) {
    if (c.newIndex.empty())
        return;
    const std::vector<float>& values = c.from.values;
    const size_t d = c.from.perItem;
    const int nItems = c.from.getNumberOfValues();
    std::vector<int> newNumber(nItems, -1);
    for (int e : c.newIndex) {
        if (e >= 0 && e < nItems)
            newNumber[e] = 0;
    }
    int next = 0;
    for (int i = 0; i < nItems; ++i) {
        if (newNumber[i] < 0)
            continue;
        newNumber[i] = next++;
        c.newValues.insert(c.newValues.end(), values.begin() + i * d, values.begin() + (i + 1) * d);
    }
    if (next == 0) {
        c.newIndex.clear();
        return;
    }
    for (int& e : c.newIndex) {
        if (e >= 0)
            e = e < nItems ? newNumber[e] : next;
    }
}

void appendVertexValue(const PropertyCopy& c, int v) {
    const std::vector<float>& values = c.from.values;
    const size_t d = c.from.perItem;
    if (c.from.binding == IFS_Ifs::PER_VERTEX && (v + 1) * d <= values.size())
        c.newValues.insert(c.newValues.end(), values.begin() + v * d, values.begin() + (v + 1) * d);
}

} // namespace

bool IFS_Ifs::deleteVertices(const std::vector<unsigned char>& flags, IFS_Ifs& destination) {
    IFS_Ifs scratch;
    IFS_Ifs& out = &destination == this ? scratch : destination;
    const int nV = getNumberOfVertices();
    const int nFlags = std::min(nV, static_cast<int>(flags.size()));
    const auto flagged = [&](int v) { return v < nFlags && flags[v] != 0; };
    if (std::none_of(flags.begin(), flags.begin() + nFlags, [](unsigned char f) { return f; })) {
        destination = *this;
        return true;
    }
    out.clear();
    out.ccw = ccw;
    out.convex = convex;
    out.creaseAngle = creaseAngle;
    out.solid = solid;
    out.normalPerVertex = normalPerVertex;
    out.colorPerVertex = colorPerVertex;
    const auto from = std::as_const(*this).properties();
    const PropertyCopy properties[] = {
        {from[0], out.normal, out.normalIndex},
        {from[1], out.color, out.colorIndex},
        {from[2], out.texCoord, out.texCoordIndex},
    };
    // Kept faces: at least 3 corners, no flagged vertex, and coordinates for every vertex.
    const int n = static_cast<int>(coordIndex.size());
    out.coordIndex.reserve(n);
    for (int start = 0, face = 0, p = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        bool keep = p - start >= 3;
        for (int q = start; keep && q < p; ++q)
            keep = coordIndex[q] < nV && !flagged(coordIndex[q]);
        if (keep) {
            out.coordIndex.insert(out.coordIndex.end(), coordIndex.begin() + start,
                                  coordIndex.begin() + p);
            out.coordIndex.push_back(-1);
            for (const PropertyCopy& c : properties)
                appendFaceEntries(c, face, start, p);
        }
        start = p + 1;
        ++face;
    }
    // The surviving vertices keep their order and close up the numbering.
    std::vector<int> newNumber(nV, -1);
    int next = 0;
    out.coord.reserve(static_cast<size_t>(nV) * 3);
    for (int v = 0; v < nV; ++v) {
        if (flagged(v))
            continue;
        newNumber[v] = next++;
        out.coord.insert(out.coord.end(), coord.begin() + 3 * v, coord.begin() + 3 * v + 3);
        for (const PropertyCopy& c : properties)
            appendVertexValue(c, v);
    }
    for (int& v : out.coordIndex) {
        if (v >= 0)
            v = newNumber[v];
    }
    for (const PropertyCopy& c : properties)
        copyReferencedValues(c);
    if (&out == &scratch)
        swap(scratch);
    return true;
}
