// IFS_readPly: the PLY reader, ASCII and both binary byte orders. The vertex element's
// x y z, nx ny nz, colour and texture properties, the face element's index list and
// colour or normal go into the record; every other element and property is passed over
// by its declared type. Every count is checked against the file's size before anything
// is reserved for it, and every vertex number against the vertex count.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_PlyReader.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace IFS_Ply {

bool PlyReader::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    IFS_failureTraceV("PLY reader: ", format, args);
    va_end(args);
    return false;
}

bool PlyReader::read(IFS_Ifs& ifs) {
    if (!readHeader() || !checkCounts())
        return false;
    bool vertexSeen = false, faceSeen = false;
    std::vector<bool> primaries;
    std::vector<ElementUse> uses;
    for (Element& e : elements) {
        // Only the first vertex and face elements fill the record.
        const bool primary = (e.isVertex() && !vertexSeen) || (e.isFace() && !faceSeen);
        if (!primary)
            for (Property& p : e.properties)
                p.target = Skip;
        vertexSeen = vertexSeen || e.isVertex();
        faceSeen = faceSeen || e.isFace();
        primaries.push_back(primary);
        bool has[Indices + 1] = {};
        for (const Property& p : e.properties)
            has[p.target] = true;
        ElementUse use;
        use.vertex = primary && e.isVertex();
        use.face = primary && e.isFace() && has[Indices];
        use.normals = has[NX] && has[NY] && has[NZ];
        use.colours = has[Red] && has[Green] && has[Blue];
        use.tex = use.vertex && has[S] && has[T];
        uses.push_back(use);
    }
    if (ascii && fileSize > 0) {
        const int threads = IFS_Threads::forBytes(static_cast<std::size_t>(fileSize));
        if (threads > 1 && file.holdRest())
            readAhead(threads, uses, ifs);
    }
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (!readElement(elements[k], primaries[k], ifs)) {
            // What was read ahead for items the loop never reached is none of the record's.
            if (placedFaces < elements.size() && k < placedFaces)
                ifs.getCoordIndex().clear();
            if (placedVertices < elements.size() && k <= placedVertices) {
                const std::size_t kept = k < placedVertices ? 0 : static_cast<std::size_t>(itemAt);
                for (std::vector<float>* values :
                     {&ifs.getCoord(), &ifs.getNormal(), &ifs.getColor(), &ifs.getTexCoord()}) {
                    const std::size_t perItem = values == &ifs.getTexCoord() ? 2 : 3;
                    if (k < placedVertices)
                        values->clear();
                    else if (values->size() > kept * perItem)
                        std::fill(values->begin() + kept * perItem, values->end(), 0.0f);
                }
            }
            return false;
        }
    }
    if (!ascii && !onlyBlanksFollow())
        return false;
    return finish(ifs);
}

bool PlyReader::onlyBlanksFollow() {
    long long offset = 0;
    do {
        const char* p = file.cursor();
        const char* end = file.limit();
        const char* q = std::find_if_not(p, end, isAsciiSpace);
        if (q < end)
            return fail("byte %lld after the last element is no blank: the header does not "
                        "describe the file",
                        offset + (q - p) + 1);
        offset += end - p;
        file.advance(end);
    } while (file.refill());
    return true;
}

bool PlyReader::readElement(const Element& e, bool primary, IFS_Ifs& ifs) {
    bool has[Indices + 1] = {};
    bool fixedSize = true;
    long long itemBytes = 0;
    for (const Property& p : e.properties) {
        has[p.target] = true;
        fixedSize = fixedSize && !p.list;
        itemBytes += sizeOf(p.type);
    }
    const bool vertex = primary && e.isVertex();
    const bool face = primary && e.isFace() && has[Indices];
    // The face layout that threads read: only the index list, counted by a byte, of
    // 32-bit integers (faces of three are read in pieces, any others in turn).
    const Property* only = e.properties.size() == 1 ? &e.properties[0] : nullptr;
    const bool byteCountedLists = face && only && only->countType == Type::UInt8 &&
                                  (only->type == Type::Int32 || only->type == Type::UInt32);
    // Threads for a large element of a regular file, whose pieces are read at their places.
    int threads = 1;
    if (!ascii && file.unreadBytes() >= 0 && ((vertex && fixedSize) || byteCountedLists))
        threads = IFS_Threads::forBytes(static_cast<std::size_t>(e.count) *
                                        static_cast<std::size_t>(vertex ? itemBytes : 13));
    // Text read ahead on threads: those threads make the element's arrays present.
    const bool joining = nextSegment < segments.size();
    const int arrayThreads = joining ? aheadThreads : threads;
    if (vertex) {
        if (!has[X] || !has[Y] || !has[Z])
            return fail("the vertex element lacks x, y or z");
        if (e.count > 0x7fffffff / 3)
            return fail("%lld vertices are too many", e.count);
        nV = static_cast<int>(e.count);
        haveVertices = true;
        vertexNormals = has[NX] && has[NY] && has[NZ];
        vertexColours = has[Red] && has[Green] && has[Blue];
        vertexTex = has[S] && has[T];
        IFS_Threads::resizeFresh(ifs.getCoord(), 3 * static_cast<std::size_t>(nV), arrayThreads);
        if (vertexNormals)
            IFS_Threads::resizeFresh(ifs.getNormal(), 3 * static_cast<std::size_t>(nV), arrayThreads);
        if (vertexColours)
            IFS_Threads::resizeFresh(ifs.getColor(), 3 * static_cast<std::size_t>(nV), arrayThreads);
        if (vertexTex)
            IFS_Threads::resizeFresh(ifs.getTexCoord(), 2 * static_cast<std::size_t>(nV), arrayThreads);
    }
    std::vector<float> faceValues[2]; // normals, colours
    bool placed = false; // every item taken from the segments at once
    if (face) {
        haveFaces = true;
        faceNormals = has[NX] && has[NY] && has[NZ];
        faceColours = has[Red] && has[Green] && has[Blue];
        // A terminator per face and at most one index per two bytes of the file.
        const long long most = e.count + (fileSize >= 0 ? fileSize / 2 : 0);
        const std::size_t element = static_cast<std::size_t>(&e - elements.data());
        placed = placedFaces == element && takePlacedFaces(e, ifs, faceValues);
        if (!placed)
            ifs.getCoordIndex().reserve(static_cast<std::size_t>(std::min(4 * e.count, most)));
        if (joining && !placed) {
            // The room the segments of this element take, present before they are joined.
            std::size_t corners = 0;
            for (std::size_t k = nextSegment; k < segments.size(); ++k)
                if (segments[k].element == element)
                    corners += segments[k].coordIndex.size();
            std::vector<int>& to = ifs.getCoordIndex();
            to.reserve(to.size() + corners);
            IFS_Threads::touchFresh(to.data() + to.size(), corners * sizeof(int), aheadThreads);
        }
    }
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    long long firstItem = placed ? e.count : 0; // where the loop below starts
    if (threads > 1 && vertex)
        return readVerticesOnThreads(e, ifs, threads);
    const std::size_t used0 = coordIndex.size();
    if (threads > 1 && byteCountedLists) {
        switch (readTrianglesOnThreads(e, coordIndex, threads, firstItem)) {
        case Outcome::Done:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Resume:
            if (!swap)
                return readTriangleListsFrom(e, coordIndex, firstItem, used0 + 4 * firstItem);
            break; // the loop below reads on
        }
    }
    // The common binary layouts in this machine's byte order take a shorter way.
    if (!ascii && !swap && firstItem == 0) {
        if (vertex && fixedSize)
            return readFixedVertices(e, ifs);
        if (byteCountedLists)
            return readTriangleLists(e, coordIndex);
    }
    // The segments joined below go into place on threads, whatever the loop ends in.
    struct PlaceJoined {
        PlyReader& reader;
        IFS_Ifs& ifs;
        ~PlaceJoined() { reader.placeJoined(ifs); }
    } placeJoined{*this, ifs};
    float* coord = ifs.getCoord().data();
    float* normal = ifs.getNormal().data();
    float* color = ifs.getColor().data();
    float* tex = ifs.getTexCoord().data();
    // A binary list cannot hold more values than the file has bytes.
    const long long mostListBytes = !ascii && fileSize >= 0 ? fileSize : -1;
    const auto fileValue = [this](Type type, double& v) { return value(type, v); };
    for (long long i = firstItem; i < e.count; ++i) {
        if (joining) {
            i = joinSegments(e, i, vertex, face, ifs, faceValues);
            if (i == e.count)
                break;
        }
        itemAt = i;
        float item[Indices] = {};
        double bad = 0;
        switch (readItem(e.properties, fileValue, item, coordIndex, mostListBytes, bad)) {
        case ItemStop::Whole:
            break;
        case ItemStop::EndInside:
            return fail("the file ends inside element %s %lld", e.name.c_str(), i);
        case ItemStop::BadLength:
            return fail("bad list length in element %s %lld", e.name.c_str(), i);
        case ItemStop::LongList:
            return fail("a list of %.0f items in element %s %lld", bad, e.name.c_str(), i);
        case ItemStop::BadIndex:
            return failIndexValue(i, bad);
        }
        if (vertex) {
            std::copy(item + X, item + Z + 1, coord + 3 * i);
            if (vertexNormals)
                std::copy(item + NX, item + NZ + 1, normal + 3 * i);
            if (vertexColours)
                std::copy(item + Red, item + Blue + 1, color + 3 * i);
            if (vertexTex)
                std::copy(item + S, item + T + 1, tex + 2 * i);
        } else if (face) {
            if (faceNormals)
                faceValues[0].insert(faceValues[0].end(), item + NX, item + NZ + 1);
            if (faceColours)
                faceValues[1].insert(faceValues[1].end(), item + Red, item + Blue + 1);
        }
    }
    if (face) {
        if (faceNormals && !vertexNormals) {
            ifs.getNormal().swap(faceValues[0]);
            ifs.setNormalPerVertex(false);
        }
        if (faceColours && !vertexColours) {
            ifs.getColor().swap(faceValues[1]);
            ifs.setColorPerVertex(false);
        }
    }
    return true;
}

bool PlyReader::finish(IFS_Ifs& ifs) {
    if (file.hasError())
        return fail("the file could not be read to its end");
    if (!haveVertices && !ifs.getCoordIndex().empty())
        return fail("faces without a vertex element");
    if (!indicesChecked) {
        // Ranges of the corners on threads when there are many; the first corner beyond
        // the vertices in the file's order is the one named.
        const std::vector<int>& coordIndex = ifs.getCoordIndex();
        const std::size_t n = coordIndex.size();
        const int threads = IFS_Threads::forBytes(n * sizeof(int));
        const std::size_t ranges =
            threads > 1 ? n / std::max<std::size_t>(IFS_Threads::chunkBytes() / sizeof(int), 1) + 1
                        : 1;
        std::vector<std::size_t> beyond(ranges, n);
        IFS_Threads::run(ranges, threads, [&](std::size_t k) {
            for (std::size_t i = k * n / ranges, end = (k + 1) * n / ranges; i < end; ++i) {
                if (coordIndex[i] >= nV) {
                    beyond[k] = i;
                    break;
                }
            }
        });
        for (const std::size_t i : beyond) {
            if (i < n)
                return fail("a face names vertex %d of %d", coordIndex[i], nV);
        }
    }
    const auto allFinite = [](const std::vector<float>& a) {
        bool finite = true; // without an early exit, so that the loop vectorises
        for (const float x : a)
            finite &= std::fabs(x) <= 3.4028234663852886e38f;
        return finite;
    };
    if (!allFinite(ifs.getCoord()) || !allFinite(ifs.getNormal()) || !allFinite(ifs.getColor()) ||
        !allFinite(ifs.getTexCoord()))
        return fail("a value is not finite");
    return true;
}

} // namespace IFS_Ply

bool IFS_readPly(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The size of what was opened: "-" names standard input, never a file of that name.
    IFS_Ply::PlyReader reader(file, file.size());
    return reader.read(ifs);
}
