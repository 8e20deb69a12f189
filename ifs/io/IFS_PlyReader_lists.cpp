// IFS_Ply::PlyReader: face elements that hold only a byte-counted list of 32-bit
// indices, in one thread's read buffer or on threads at their places in the file.
#include "ifs/io/IFS_PlyReader.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace IFS_Ply {

// Faces that hold only their index list, counted by a byte, of 32-bit integers. The
// faces that lie whole in the read buffer are taken straight from it into an array
// sized for triangles (and grown for larger faces); when the vertex element came first,
// every index is checked against the vertex count on the way.
bool PlyReader::readTriangleLists(const Element& e, std::vector<int>& coordIndex) {
    const std::size_t used = coordIndex.size();
    coordIndex.resize(used + 4 * triangleRoom(e));
    return readTriangleListsFrom(e, coordIndex, 0, used);
}

// From face `first` on, its indices going to coordIndex[used...].
bool PlyReader::readTriangleListsFrom(const Element& e, std::vector<int>& coordIndex,
                                      long long first, std::size_t used) {
    const std::uint32_t limit = indexLimit();
    indicesChecked = haveVertices;
    // Appends one face of n indices at `items`; false for an index out of range.
    const auto append = [&](const char* items, int n, long long i) {
        if (used + n + 1 > coordIndex.size())
            coordIndex.resize(std::max(2 * coordIndex.size(), used + n + 1));
        int* out = coordIndex.data() + used;
        for (int k = 0; k < n; ++k) {
            std::uint32_t v;
            std::memcpy(&v, items + 4 * k, sizeof v);
            if (v >= limit)
                return failIndex(i, v);
            out[k] = static_cast<int>(v);
        }
        out[n] = -1;
        used += n + 1;
        return true;
    };
    for (long long i = first; i < e.count; ++i) {
        const char* p = file.cursor();
        const char* end = file.limit();
        while (i < e.count && end - p >= 1 + 4 * 255) { // faces that lie whole in the buffer
            const int n = static_cast<unsigned char>(*p);
            if (!append(p + 1, n, i))
                return false;
            p += 1 + 4 * n;
            ++i;
        }
        file.advance(p);
        if (i == e.count)
            break;
        const char* count = take(1);
        if (!count)
            return fail("the file ends inside element %s %lld", e.name.c_str(), i);
        const int n = static_cast<unsigned char>(*count);
        const char* items = take(4 * static_cast<std::size_t>(n));
        if (!items)
            return fail("the file ends inside element %s %lld", e.name.c_str(), i);
        if (!append(items, n, i))
            return false;
    }
    coordIndex.resize(used);
    return true;
}

// Faces of byte-counted 32-bit index lists on threads, in pieces read from the file at
// their places, each piece taken to hold faces of three (13 bytes each) from its start:
// true for every piece until the first face of another size, from which the faces are
// read in turn (Resume). Each piece notes the first thing in it that stops one thread
// (such a face, an index out of range, the end of the file); the first note in face
// order decides, and the record is what one thread leaves at that point: in this
// machine's order as readTriangleLists leaves it (indices checked on the way, the array
// sized for triangles), in the other as the loop of readElement does (indices checked
// against the vertex count only at the end, the array as long as what was read).
PlyReader::Outcome PlyReader::readTrianglesOnThreads(const Element& e, std::vector<int>& coordIndex,
                                                     int threads, long long& resume) {
    enum Stop { None, OtherSize, BadIndex, EndInside, EndBefore };
    struct Note {
        Stop stop = None;
        std::size_t face = 0;
        int corner = 0; // the indices of that face written before it stopped
        double value = 0;
    };
    const std::size_t n = static_cast<std::size_t>(e.count);
    const std::size_t used0 = coordIndex.size();
    const std::uint32_t limit = indexLimit(); // read only in this machine's order
    if (!swap)
        indicesChecked = haveVertices;
    const bool isSigned = e.properties[0].type == Type::Int32;
    const std::size_t room = triangleRoom(e);
    IFS_Threads::resizeFresh(coordIndex, used0 + 4 * room, threads);
    const std::size_t perPiece = std::max<std::size_t>(1, IFS_Threads::chunkBytes() / 13);
    const std::size_t nPieces = (n + perPiece - 1) / perPiece;
    std::vector<Note> notes(nPieces);
    std::atomic<std::size_t> next{0};
    IFS_Threads::run(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
        std::vector<char> buffer(13 * std::min(perPiece, n));
        for (std::size_t k; (k = next.fetch_add(1)) < nPieces;) {
            const std::size_t first = k * perPiece, count = std::min(perPiece, n - first);
            const long long read = file.copyAhead(13 * first, buffer.data(), 13 * count);
            const std::size_t got = read < 0 ? 0 : static_cast<std::size_t>(read);
            Note note; // kept here, for neighbouring notes share cache lines
            for (std::size_t j = 0; j < count && note.stop == None; ++j) {
                const std::size_t at = 13 * j;
                note.face = first + j;
                if (note.face >= room) { // only a file that grew holds more: read in turn
                    note.stop = OtherSize;
                    break;
                }
                if (at >= got) {
                    note.stop = EndBefore;
                    break;
                }
                const char* p = buffer.data() + at;
                if (*p != 3) {
                    note.stop = OtherSize;
                    break;
                }
                // Only whole indices; in this machine's order one thread takes none of
                // a face cut short.
                const int whole = static_cast<int>(std::min<std::size_t>(3, (got - at - 1) / 4));
                const int usable = whole < 3 && !swap ? 0 : whole;
                int* out = coordIndex.data() + used0 + 4 * (first + j);
                for (int c = 0; c < usable; ++c) {
                    const char* item = p + 1 + 4 * c;
                    double v;
                    if (!swap) {
                        std::uint32_t u;
                        std::memcpy(&u, item, sizeof u);
                        v = u;
                        if (u >= limit) {
                            note = {BadIndex, first + j, c, v};
                            break;
                        }
                    } else {
                        v = isSigned ? decode(item, Type::Int32, true)
                                     : decode(item, Type::UInt32, true);
                        if (!isVertexNumber(v)) {
                            note = {BadIndex, first + j, c, v};
                            break;
                        }
                    }
                    out[c] = static_cast<int>(v);
                    note.corner = c + 1;
                }
                if (note.stop == None && whole < 3)
                    note.stop = EndInside;
                else if (note.stop == None)
                    out[3] = -1;
                note.corner = note.stop == None ? 0 : note.corner;
            }
            notes[k] = note;
        }
    });
    std::size_t k = 0;
    while (k < nPieces && notes[k].stop == None)
        ++k;
    if (k == nPieces) {
        coordIndex.resize(used0 + 4 * n);
        file.skipAhead(13 * n);
        return Outcome::Done;
    }
    const Note& note = notes[k];
    // What the faces after the stop wrote is no part of the record one thread leaves.
    const std::size_t kept = used0 + 4 * note.face + static_cast<std::size_t>(note.corner);
    if (swap)
        coordIndex.resize(kept);
    else
        std::fill(coordIndex.begin() + static_cast<std::ptrdiff_t>(kept), coordIndex.end(), 0);
    const long long face = static_cast<long long>(note.face);
    switch (note.stop) {
    case OtherSize:
        file.skipAhead(13 * note.face);
        resume = face;
        return Outcome::Resume;
    case BadIndex:
        if (swap)
            failIndexValue(face, note.value);
        else
            failIndex(face, static_cast<std::uint32_t>(note.value));
        return Outcome::Failed;
    case EndBefore:
        if (swap)
            fail("bad list length in element %s %lld", e.name.c_str(), face);
        else
            fail("the file ends inside element %s %lld", e.name.c_str(), face);
        return Outcome::Failed;
    default:
        fail("the file ends inside element %s %lld", e.name.c_str(), face);
        return Outcome::Failed;
    }
}

} // namespace IFS_Ply
