// IFS_Ply::PlyReader: the text body read ahead on threads, one item to a line, and the
// joining of what they read into the element loop.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_LinePieces.h"
#include "ifs/io/IFS_PlyReader.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace IFS_Ply {

namespace {

// The words of one line of the ASCII body.
class LineWords {
public:
    explicit LineWords(std::string_view line) : p(line.data()), end(p + line.size()) {}
    bool next(std::string_view& w) {
        while (p < end && isAsciiSpace(*p))
            ++p;
        if (p == end)
            return false;
        const char* start = p;
        while (p < end && !isAsciiSpace(*p))
            ++p;
        w = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
    // The next word as a value of `type`, converted in the pass that finds its end, as
    // next() then asciiValue() would take it; integers that do not fit an int are refused
    // here (the reader's own loop takes them). After false the place is undefined.
    bool value(Type type, double& v) {
        while (p < end && isAsciiSpace(*p))
            ++p;
        const char* first = p;
        if (first < end && *first == '+')
            ++first; // from_chars takes no plus sign
        if (first == end || isAsciiSpace(*first))
            return false;
        std::from_chars_result r;
        if (isIntegral(type)) {
            int i = 0;
            r = std::from_chars(first, end, i);
            v = i;
        } else if (type == Type::Float32) { // as a float: through a double it may round twice
            float f = 0;
            r = std::from_chars(first, end, f);
            v = f;
        } else {
            r = std::from_chars(first, end, v);
        }
        if (r.ec != std::errc() || (r.ptr < end && !isAsciiSpace(*r.ptr)) || !std::isfinite(v))
            return false;
        p = r.ptr;
        return true;
    }

private:
    const char* p;
    const char* end;
};

// The lines of [begin, end) (end a line start or the end of the body) as items, one to
// each line that holds a word, the first being item `first` of all; cut into one segment
// per element. Stops at the first line that is no whole item: there the reader's own
// loop goes on.
// Where the vertices of element `placedVertices` go: the record's arrays, sized for all.
struct VertexPlaces {
    std::size_t element = static_cast<std::size_t>(-1);
    float *coord = nullptr, *normal = nullptr, *colour = nullptr, *tex = nullptr;
};

// The faces of element `placedFaces` go to `corners`, which has room for `room` of them.
void readPlyPiece(const char* begin, const char* end, long long first,
                  const std::vector<Element>& elements, const std::vector<ElementUse>& uses,
                  const std::vector<long long>& elementStart, std::vector<PlySegment>& out,
                  const VertexPlaces& vertices, std::size_t placedFaces, int* corners,
                  std::size_t room) {
    std::vector<int> lineCorners; // an item's corners on their way to their place
    std::size_t e = 0;
    PlySegment* seg = nullptr;
    const char* p = begin;
    long long g = first;
    while (p < end) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        LineWords words(line);
        std::string_view w;
        if (!LineWords(line).next(w)) {
            p = next;
            continue;
        }
        while (e < elements.size() && g >= elementStart[e + 1])
            ++e;
        if (e == elements.size())
            break; // past the last item
        if (!seg || seg->element != e) {
            out.emplace_back();
            seg = &out.back();
            seg->element = e;
            seg->first = g;
            seg->start = seg->stop = p;
            // Room for what the rest of the piece can hold, taken once (an item takes at
            // least two bytes a property, a list index two bytes): the arrays then never
            // move, and room never written costs no memory.
            const long long bytes = end - p;
            const long long props = std::max<long long>(1, static_cast<long long>(
                                                               elements[e].properties.size()));
            const std::size_t items = static_cast<std::size_t>(
                std::min(elementStart[e + 1] - g, bytes / (2 * props) + 1));
            const ElementUse& u = uses[e];
            if (e == placedFaces) {
                seg->corners = corners;
                seg->room = room;
            } else if (e == vertices.element) {
                // Each vertex goes to its place, whichever thread reads it.
            } else if (u.vertex) {
                seg->coord.reserve(3 * items);
                if (u.normals)
                    seg->normal.reserve(3 * items);
                if (u.colours)
                    seg->colour.reserve(3 * items);
                if (u.tex)
                    seg->tex.reserve(2 * items);
            } else if (u.face) {
                seg->coordIndex.reserve(static_cast<std::size_t>(bytes / 2 + 1));
                for (int k = 0; k < 2; ++k)
                    if (k == 0 ? u.normals : u.colours)
                        seg->faceValues[k].reserve(3 * items);
            }
        }
        const ElementUse& use = uses[e];
        std::vector<int>& to = seg->corners ? lineCorners : seg->coordIndex;
        if (seg->corners)
            lineCorners.clear();
        const std::size_t indices = to.size();
        float item[Indices] = {};
        double bad;
        // Only the primary face element's vertex lists have the Indices target.
        const auto lineValue = [&words](Type type, double& v) { return words.value(type, v); };
        const bool read =
            readItem(elements[e].properties, lineValue, item, to, -1, bad) == ItemStop::Whole;
        if (!read || words.next(w) || // no whole item, or more than one
            (seg->corners && lineCorners.size() > seg->room - seg->placed)) {
            to.resize(indices);
            break;
        }
        if (seg->corners) {
            std::copy(lineCorners.begin(), lineCorners.end(), seg->corners + seg->placed);
            seg->placed += lineCorners.size();
        }
        if (e == vertices.element) {
            const std::size_t v = static_cast<std::size_t>(g - elementStart[e]);
            std::copy(item + X, item + Z + 1, vertices.coord + 3 * v);
            if (use.normals)
                std::copy(item + NX, item + NZ + 1, vertices.normal + 3 * v);
            if (use.colours)
                std::copy(item + Red, item + Blue + 1, vertices.colour + 3 * v);
            if (use.tex)
                std::copy(item + S, item + T + 1, vertices.tex + 2 * v);
        } else if (use.vertex) {
            seg->coord.insert(seg->coord.end(), item + X, item + Z + 1);
            if (use.normals)
                seg->normal.insert(seg->normal.end(), item + NX, item + NZ + 1);
            if (use.colours)
                seg->colour.insert(seg->colour.end(), item + Red, item + Blue + 1);
            if (use.tex)
                seg->tex.insert(seg->tex.end(), item + S, item + T + 1);
        } else if (use.face) {
            if (use.normals)
                seg->faceValues[0].insert(seg->faceValues[0].end(), item + NX, item + NZ + 1);
            if (use.colours)
                seg->faceValues[1].insert(seg->faceValues[1].end(), item + Red, item + Blue + 1);
        }
        ++seg->items;
        ++g;
        p = next;
        seg->stop = p;
    }
}

// The corners (each face's and its terminator) of the items of [begin, end) that are
// items [faceBegin, faceEnd) of all, `first` being the number of the first item there;
// the index list's count is word `listWord` of an item's line. Stops at the first such
// line whose count is no count or is more than the line can hold: the pieces stop there.
std::size_t countFaceCorners(const char* begin, const char* end, long long first,
                             long long faceBegin, long long faceEnd, std::size_t listWord,
                             Type countType) {
    std::size_t corners = 0;
    long long g = first;
    for (const char* p = begin; p < end && g < faceEnd;) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        LineWords words(line);
        std::string_view w;
        if (LineWords(line).next(w)) {
            if (g >= faceBegin) {
                bool found = true;
                for (std::size_t k = 0; found && k < listWord; ++k)
                    found = words.next(w);
                double n = -1;
                if (!found || !words.value(countType, n) || n < 0 ||
                    n > static_cast<double>(line.size()))
                    break;
                corners += static_cast<std::size_t>(n) + 1;
            }
            ++g;
        }
        p = next;
    }
    return corners;
}

} // namespace

bool PlyReader::takePlacedFaces(const Element& e, IFS_Ifs& ifs, std::vector<float>* faceValues) {
    const std::size_t element = static_cast<std::size_t>(&e - elements.data());
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    // The segments joinSegments would join one after the other, with nothing between
    // them for the loop to read, and whose corners lie one after the other.
    const char* cursor = file.cursor();
    long long i = 0;
    std::size_t at = 0, k = nextSegment;
    bool whole = true;
    for (; k < segments.size() && segments[k].element == element && i < e.count; ++k) {
        const PlySegment& seg = segments[k];
        const char* word = cursor;
        while (word < file.limit() && isAsciiSpace(*word))
            ++word;
        if (word < seg.start || cursor > seg.start || seg.first != elementStart[element] + i ||
            seg.items > e.count - i || !seg.corners || seg.corners != coordIndex.data() + at) {
            whole = false;
            break;
        }
        i += seg.items;
        at += seg.placed;
        cursor = seg.stop;
    }
    if (whole && i == e.count) {
        for (; nextSegment < k; ++nextSegment) {
            PlySegment& seg = segments[nextSegment];
            for (int v = 0; v < 2; ++v)
                faceValues[v].insert(faceValues[v].end(), seg.faceValues[v].begin(),
                                     seg.faceValues[v].end());
            seg = PlySegment{};
        }
        file.advance(cursor);
        coordIndex.resize(at);
        return true;
    }
    for (PlySegment& seg : segments) {
        if (seg.corners) {
            seg.coordIndex.assign(seg.corners, seg.corners + seg.placed);
            seg.corners = nullptr;
        }
    }
    coordIndex.clear();
    return false;
}

void PlyReader::readAhead(int threads, const std::vector<ElementUse>& uses, IFS_Ifs& ifs) {
    const std::vector<const char*> cuts = IFS_LinePieces::cut(file);
    const std::size_t nPieces = cuts.empty() ? 0 : cuts.size() - 1;
    if (nPieces == 0)
        return;
    elementStart.assign(1, 0);
    for (const Element& e : elements)
        elementStart.push_back(elementStart.back() + e.count);
    // Which items a piece holds follows from the lines holding a word before it.
    std::vector<long long> first(nPieces, 0);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        if (k + 1 == nPieces)
            return;
        long long n = 0;
        for (const char* p = cuts[k]; p < cuts[k + 1];) {
            while (p < cuts[k + 1] && isAsciiSpace(*p) && *p != '\n')
                ++p;
            if (p == cuts[k + 1])
                break;
            n += *p != '\n';
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(cuts[k + 1] - p));
            p = nl ? static_cast<const char*>(nl) + 1 : cuts[k + 1];
        }
        first[k + 1] = n;
        file.releaseHeld(cuts[k], cuts[k + 1]); // read again below, a few pieces at a time
    });
    for (std::size_t k = 1; k < nPieces; ++k)
        first[k] += first[k - 1];
    aheadThreads = threads;
    // The primary faces' corners go straight into the record's array when their count is
    // a word at a known place of the line: after single values only.
    std::size_t listWord = 0;
    const Property* list = nullptr;
    for (std::size_t e = 0; e < elements.size() && !list; ++e) {
        if (!uses[e].face)
            continue;
        for (const Property& p : elements[e].properties) {
            if (p.list) {
                if (p.target == Indices)
                    list = &p, placedFaces = e;
                break;
            }
            ++listWord;
        }
        break;
    }
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    if (!list || !coordIndex.empty())
        placedFaces = static_cast<std::size_t>(-1);
    std::vector<std::size_t> cornersBefore(nPieces + 1, 0);
    if (list && placedFaces < elements.size()) {
        const long long faceBegin = elementStart[placedFaces];
        const long long faceEnd = elementStart[placedFaces + 1];
        IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
            const bool faces =
                first[k] < faceEnd && (k + 1 == nPieces || first[k + 1] > faceBegin);
            if (faces) {
                cornersBefore[k + 1] = countFaceCorners(cuts[k], cuts[k + 1], first[k], faceBegin,
                                                        faceEnd, listWord, list->countType);
                file.releaseHeld(cuts[k], cuts[k + 1]);
            }
        });
        for (std::size_t k = 0; k < nPieces; ++k)
            cornersBefore[k + 1] += cornersBefore[k];
        IFS_Threads::resizeFresh(coordIndex, cornersBefore[nPieces], threads);
    }
    // The primary vertices go straight to their places in the record's arrays, sized here
    // as the element's own read would size them.
    VertexPlaces vertices;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (!uses[e].vertex)
            continue;
        bool has[Indices + 1] = {};
        for (const Property& p : elements[e].properties)
            has[p.target] = true;
        if (!has[X] || !has[Y] || !has[Z] || elements[e].count > 0x7fffffff / 3 ||
            !ifs.getCoord().empty() || !ifs.getNormal().empty() || !ifs.getColor().empty() ||
            !ifs.getTexCoord().empty())
            break;
        const std::size_t n = static_cast<std::size_t>(elements[e].count);
        const auto size = [&](std::vector<float>& values, bool used, std::size_t perItem) {
            if (!used)
                return static_cast<float*>(nullptr);
            IFS_Threads::resizeFresh(values, perItem * n, threads);
            return values.data();
        };
        vertices.coord = size(ifs.getCoord(), true, 3);
        vertices.normal = size(ifs.getNormal(), uses[e].normals, 3);
        vertices.colour = size(ifs.getColor(), uses[e].colours, 3);
        vertices.tex = size(ifs.getTexCoord(), uses[e].tex, 2);
        vertices.element = placedVertices = e;
        break;
    }
    std::vector<std::vector<PlySegment>> parts(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        const bool placing = placedFaces < elements.size();
        readPlyPiece(cuts[k], cuts[k + 1], first[k], elements, uses, elementStart, parts[k],
                     vertices, placedFaces,
                     placing ? coordIndex.data() + cornersBefore[k] : nullptr,
                     cornersBefore[k + 1] - cornersBefore[k]);
        file.releaseHeld(cuts[k], cuts[k + 1]);
    });
    for (std::vector<PlySegment>& part : parts)
        for (PlySegment& seg : part)
            segments.push_back(std::move(seg));
}

long long PlyReader::joinSegments(const Element& e, long long i, bool vertex, bool face,
                                  IFS_Ifs& ifs, std::vector<float>* faceValues) {
    const std::size_t element = static_cast<std::size_t>(&e - elements.data());
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    while (nextSegment < segments.size()) {
        PlySegment& seg = segments[nextSegment];
        const char* at = file.cursor();
        while (at < file.limit() && isAsciiSpace(*at))
            ++at;
        if (at < seg.start)
            break;
        if (file.cursor() <= seg.start && seg.element == element &&
            seg.first == elementStart[element] + i && seg.items <= e.count - i) {
            if (vertex) {
                // Copied into place by placeJoined, on threads.
                joinedVertices.push_back(&seg);
                i += seg.items;
                file.advance(seg.stop);
                ++nextSegment;
                continue;
            }
            if (face) {
                // Copied into the room made here by placeJoined, on threads.
                joinedFaces.emplace_back(&seg, coordIndex.size());
                coordIndex.resize(coordIndex.size() + seg.coordIndex.size());
                for (int k = 0; k < 2; ++k)
                    faceValues[k].insert(faceValues[k].end(), seg.faceValues[k].begin(),
                                         seg.faceValues[k].end());
            }
            i += seg.items;
            file.advance(seg.stop);
            if (face) {
                ++nextSegment;
                continue;
            }
        } else if (seg.element > element && file.cursor() <= seg.start) {
            break; // a later element's, which may join it where it starts
        }
        seg = PlySegment{};
        ++nextSegment;
    }
    return i;
}

void PlyReader::placeJoined(IFS_Ifs& ifs) {
    const auto put = [](std::vector<float>& from, std::vector<float>& to, long long at) {
        std::copy(from.begin(), from.end(), to.begin() + at);
        std::vector<float>().swap(from);
    };
    IFS_Threads::run(joinedVertices.size(), aheadThreads, [&](std::size_t k) {
        PlySegment& seg = *joinedVertices[k];
        const long long i = seg.first - elementStart[seg.element];
        put(seg.coord, ifs.getCoord(), 3 * i);
        if (vertexNormals)
            put(seg.normal, ifs.getNormal(), 3 * i);
        if (vertexColours)
            put(seg.colour, ifs.getColor(), 3 * i);
        if (vertexTex)
            put(seg.tex, ifs.getTexCoord(), 2 * i);
    });
    joinedVertices.clear();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    IFS_Threads::run(joinedFaces.size(), aheadThreads, [&](std::size_t k) {
        auto [seg, at] = joinedFaces[k];
        std::copy(seg->coordIndex.begin(), seg->coordIndex.end(), coordIndex.begin() + at);
        *seg = PlySegment{};
    });
    joinedFaces.clear();
}

} // namespace IFS_Ply
