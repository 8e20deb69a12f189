// IFS_Ply::PlyReader: the PLY reader's state and the value decoding its parts share.
// The parts live beside it by what they read: the header (IFS_PlyReader_header.cpp),
// fixed-size binary records (_records), binary index lists (_lists), the text body on
// threads (_text), and the loop that reads any element value by value with the checks
// every path ends in (IFS_Ifs_plyReader.cpp).
#pragma once

#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_TextScan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IFS_Ifs;

namespace IFS_Ply {

enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

inline int sizeOf(Type type) {
    switch (type) {
    case Type::Int8:
    case Type::UInt8:
        return 1;
    case Type::Int16:
    case Type::UInt16:
        return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32:
        return 4;
    case Type::Float64:
        return 8;
    }
    return 0;
}

inline bool isIntegral(Type type) {
    return type != Type::Float32 && type != Type::Float64;
}

// Where a property's values go. Colours are kept with their type's scale.
enum Target { Skip, X, Y, Z, NX, NY, NZ, Red, Green, Blue, S, T, Indices };

struct Property {
    Type type = Type::Float32;
    bool list = false;
    Type countType = Type::UInt8;
    Target target = Skip;
};

struct Element {
    std::string name;
    long long count = 0;
    std::vector<Property> properties;
    bool isVertex() const { return name == "vertex"; }
    bool isFace() const { return name == "face"; }
};

// The scale that brings a colour of this type to 0..1.
inline double colourScale(Type type) {
    switch (type) {
    case Type::Int8:
    case Type::UInt8:
        return 1.0 / 255.0;
    case Type::Int16:
    case Type::UInt16:
        return 1.0 / 65535.0;
    case Type::Float32:
    case Type::Float64:
        return 1.0;
    default:
        return 1.0 / 255.0;
    }
}

// One value from `p` in the file's byte order.
template <typename T> T load(const char* p, bool swap) {
    T v;
    if (!swap) {
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    char b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[i] = p[sizeof(T) - 1 - i];
    std::memcpy(&v, b, sizeof v);
    return v;
}

inline double decode(const char* p, Type type, bool swap) {
    switch (type) {
    case Type::Int8:
        return static_cast<std::int8_t>(*p);
    case Type::UInt8:
        return static_cast<std::uint8_t>(*p);
    case Type::Int16:
        return load<std::int16_t>(p, swap);
    case Type::UInt16:
        return load<std::uint16_t>(p, swap);
    case Type::Int32:
        return load<std::int32_t>(p, swap);
    case Type::UInt32:
        return load<std::uint32_t>(p, swap);
    case Type::Float32:
        return load<float>(p, swap);
    case Type::Float64:
        return load<double>(p, swap);
    }
    return 0;
}

// One ASCII word as a value of `type`.
inline bool asciiValue(Type type, std::string_view w, double& v) {
    if (isIntegral(type)) {
        long long i;
        if (!IFS_parseNumber(w, i))
            return false;
        v = static_cast<double>(i);
        return true;
    }
    if (type == Type::Float32) { // parsed as a float: through a double it may round twice
        float f;
        if (!IFS_parseNumber(w, f))
            return false;
        v = f;
        return true;
    }
    return IFS_parseNumber(w, v);
}

// The greatest vertex number a face may name before it is checked against the vertex
// count: every path reads it into an int, and the count must stay above it.
constexpr double kMostVertexNumber = 0x7ffffffe;

// Whether a list value of any type may be a vertex number.
inline bool isVertexNumber(double v) {
    return v >= 0 && v <= kMostVertexNumber;
}

// How reading one item value by value ended.
enum class ItemStop { Whole, EndInside, BadLength, LongList, BadIndex };

// One item of an element with these properties, every value taken by value(type, v):
// the single values into item[target] (colours brought to 0..1), the numbers of the
// vertex list appended to coordIndex and closed by -1. A list whose values would take
// more than `mostListBytes` bytes (-1: no bound) is refused before any is read; `bad`
// is then its length, or for BadIndex the vertex number. The one reading of an item for
// every path that reads items value by value.
template <class Value>
inline ItemStop readItem(const std::vector<Property>& properties, Value&& value,
                         float (&item)[Indices], std::vector<int>& coordIndex,
                         long long mostListBytes, double& bad) {
    for (const Property& p : properties) {
        double v;
        if (!p.list) {
            if (!value(p.type, v))
                return ItemStop::EndInside;
            if (p.target == Red || p.target == Green || p.target == Blue)
                v *= colourScale(p.type);
            item[p.target] = static_cast<float>(v);
            continue;
        }
        double n;
        if (!value(p.countType, n) || n < 0)
            return ItemStop::BadLength;
        if (mostListBytes >= 0 && n * sizeOf(p.type) > mostListBytes) {
            bad = n;
            return ItemStop::LongList;
        }
        for (long long k = 0; k < static_cast<long long>(n); ++k) {
            if (!value(p.type, v))
                return ItemStop::EndInside;
            if (p.target == Indices) {
                if (!isVertexNumber(v)) {
                    bad = v;
                    return ItemStop::BadIndex;
                }
                coordIndex.push_back(static_cast<int>(v));
            }
        }
        if (p.target == Indices)
            coordIndex.push_back(-1);
    }
    return ItemStop::Whole;
}

inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What the items of an element fill, as readElement takes them.
struct ElementUse {
    bool vertex = false, face = false; // the primary vertex element, the primary faces
    bool normals = false, colours = false, tex = false;
};

// The items of one element that a worker thread read from the ASCII body held in
// memory, one item to a line: from `start` (a line start) to `stop`, the line start
// after the last item read. `first` numbers the first item among the items of all
// elements in file order.
struct PlySegment {
    std::size_t element = 0;
    long long first = 0;
    long long items = 0;
    const char* start = nullptr;
    const char* stop = nullptr;
    std::vector<float> coord, normal, colour, tex; // of vertices
    std::vector<int> coordIndex;                   // of faces
    std::vector<float> faceValues[2];              // of faces: normals, colours
    // The primary faces' corners go to their places in the record's array instead of
    // coordIndex when the reader could count them first: `room` from `corners` on,
    // `placed` of them put.
    int* corners = nullptr;
    std::size_t room = 0, placed = 0;
};

// One read of one file: the header and its counts, then each element in file order
// (on threads where its layout and size allow), then the checks of the whole record.
class PlyReader {
public:
    PlyReader(IFS_InputFile& file, long long fileSize) : file(file), fileSize(fileSize) {}
    bool read(IFS_Ifs& ifs);

private:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A face naming a vertex it may not: a 32-bit index read in this machine's order and
    // checked against indexLimit(), or a value of any other path.
    bool failIndex(long long face, std::uint32_t v) {
        return fail("face %lld names vertex %u of %d", face, v, nV);
    }
    bool failIndexValue(long long face, double v) {
        return fail("face %lld names vertex %.0f", face, v);
    }
    // What a 32-bit index read in this machine's order must stay below: the vertex count
    // when the vertex element came first, else what an int holds (finish() then checks
    // the indices against the count).
    std::uint32_t indexLimit() const {
        return haveVertices ? static_cast<std::uint32_t>(nV) : 0x7fffffffu;
    }
    bool readHeader();
    bool checkCounts();
    bool readElement(const Element& e, bool primary, IFS_Ifs& ifs);
    // Joins the segments that start where item i of `e` does, when the words before it
    // were read as the threads took them; returns the item to read next.
    __attribute__((noinline)) long long joinSegments(const Element& e, long long i, bool vertex,
                                                     bool face, IFS_Ifs& ifs,
                                                     std::vector<float>* faceValues);
    struct Slot {
        int offset;
        Type type;
        float* destination; // the value of vertex i goes to destination[i * stride]
        int stride;
        double scale; // a colour's, 1 for every other value
        bool colour;
    };
    // The wanted properties of a fixed-size vertex element, and the size of one vertex.
    int vertexSlots(const Element& e, IFS_Ifs& ifs, std::vector<Slot>& slots) const;
    bool readFixedVertices(const Element& e, IFS_Ifs& ifs);
    bool readVerticesOnThreads(const Element& e, IFS_Ifs& ifs, int threads);
    bool readTriangleLists(const Element& e, std::vector<int>& coordIndex);
    bool readTriangleListsFrom(const Element& e, std::vector<int>& coordIndex, long long first,
                               std::size_t used);
    // Faces of three indices on threads; Resume when a face of another size was met
    // (the file is then at face `resume` and the caller reads on from there).
    enum class Outcome { Done, Failed, Resume };
    // The faces of three that room is made for first: no more than the file can hold.
    std::size_t triangleRoom(const Element& e) const {
        return static_cast<std::size_t>(
            std::min<long long>(e.count, (fileSize >= 0 ? fileSize : 0) / 13 + 1));
    }
    Outcome readTrianglesOnThreads(const Element& e, std::vector<int>& coordIndex, int threads,
                                   long long& resume);
    bool finish(IFS_Ifs& ifs);
    // Binary data ends with the last element, so anything but blanks after it says that
    // the header does not describe the file (a count too small, a property left out).
    // Reads the file to its end.
    bool onlyBlanksFollow();
    // The ASCII body on threads: readElement's loop joins what they read.
    void readAhead(int threads, const std::vector<ElementUse>& uses, IFS_Ifs& ifs);
    // For the element whose faces the segments put in place (placedFaces): true when
    // they hold all its items as joining them one by one would take them, which is then
    // done (the corners are where they belong); else the corners are gathered into the
    // segments' own arrays and the record's are emptied, for the join one by one.
    bool takePlacedFaces(const Element& e, IFS_Ifs& ifs, std::vector<float>* faceValues);

    // Binary input: n contiguous bytes, from the read buffer when they lie in it.
    const char* take(std::size_t n) {
        const char* p = file.cursor();
        if (static_cast<std::size_t>(file.limit() - p) >= n) {
            file.advance(p + n);
            return p;
        }
        return takeAcrossBlocks(n);
    }
    __attribute__((noinline)) const char* takeAcrossBlocks(std::size_t n) {
        staging.resize(n);
        std::size_t have = 0;
        while (have < n) {
            const char* p = file.cursor();
            const std::size_t chunk =
                std::min(n - have, static_cast<std::size_t>(file.limit() - p));
            std::memcpy(staging.data() + have, p, chunk);
            have += chunk;
            file.advance(p + chunk);
            if (have < n && !file.refill())
                return nullptr;
        }
        return staging.data();
    }
    // ASCII input: the next word across lines.
    bool word(std::string_view& w) {
        for (;;) {
            const char* p = file.cursor();
            const char* e = file.limit();
            while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            file.advance(p);
            if (p < e)
                break;
            if (!file.refill())
                return false;
        }
        const char* s = file.cursor();
        const char* e = file.limit();
        const char* p = s;
        while (p < e && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (p < e) {
            w = std::string_view(s, static_cast<std::size_t>(p - s));
            file.advance(p);
            return true;
        }
        staging.assign(s, e); // the word runs on into the next block
        file.advance(e);
        while (file.refill()) {
            s = p = file.cursor();
            e = file.limit();
            while (p < e && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                ++p;
            staging.insert(staging.end(), s, p);
            file.advance(p);
            if (p < e)
                break;
        }
        w = std::string_view(staging.data(), staging.size());
        return true;
    }
    // The next ASCII word converted where it lies, in the pass that finds its end, when
    // it ends inside the read buffer and converts whole as value() takes it; false
    // otherwise, with only the blanks before the word passed over (value() then reads
    // the word as a word, and gives its verdict).
    bool wholeNumberInBuffer(Type type, double& v) {
        const char* p = file.cursor();
        const char* e = file.limit();
        while (p < e && isAsciiSpace(*p))
            ++p;
        file.advance(p);
        const char* first = p < e && *p == '+' ? p + 1 : p; // from_chars takes no plus sign
        if (first >= e || isAsciiSpace(*first))
            return false;
        std::from_chars_result r;
        if (isIntegral(type)) {
            long long i = 0;
            r = std::from_chars(first, e, i);
            v = static_cast<double>(i);
        } else if (type == Type::Float32) { // as a float: through a double it may round twice
            float f = 0;
            r = std::from_chars(first, e, f);
            v = f;
        } else {
            r = std::from_chars(first, e, v);
        }
        if (r.ec != std::errc() || r.ptr == e || !isAsciiSpace(*r.ptr) || !std::isfinite(v))
            return false;
        file.advance(r.ptr);
        return true;
    }
    // One value of `type`: from the binary stream or one ASCII word.
    bool value(Type type, double& v) {
        if (!ascii) {
            const char* p = take(static_cast<std::size_t>(sizeOf(type)));
            if (!p)
                return false;
            v = decode(p, type, swap);
            return true;
        }
        if (wholeNumberInBuffer(type, v))
            return true;
        std::string_view w;
        if (!word(w))
            return false;
        // Integers, the most common values, as asciiValue takes them, without its call.
        if (isIntegral(type)) {
            long long i;
            if (!IFS_parseNumber(w, i))
                return false;
            v = static_cast<double>(i);
            return true;
        }
        return asciiValue(type, w, v);
    }

    IFS_InputFile& file;
    const long long fileSize; // -1 when unknown (a pipe)
    long long headerBytes = 0;
    bool ascii = false;
    bool swap = false; // the file's byte order differs from this machine's
    std::vector<Element> elements;
    std::vector<char> staging;
    int nV = 0;
    bool haveVertices = false, haveFaces = false;
    // Which of the record's properties the file fills.
    bool vertexNormals = false, vertexColours = false, vertexTex = false;
    bool faceNormals = false, faceColours = false;
    bool indicesChecked = false; // against the vertex count, as they were read
    // What readAhead's threads read, in file order, and the next to join.
    std::vector<PlySegment> segments;
    std::size_t nextSegment = 0;
    int aheadThreads = 1; // the threads that read them, which also place them
    // The vertex segments joined, whose values are copied into place on those threads
    // (placeJoined).
    std::vector<PlySegment*> joinedVertices;
    // The face segments joined, and where their corners go in coordIndex, whose room the
    // join made: copied there on those threads too.
    std::vector<std::pair<PlySegment*, std::size_t>> joinedFaces;
    void placeJoined(IFS_Ifs& ifs);
    std::size_t placedFaces = static_cast<std::size_t>(-1); // the element, or none
    // The element whose vertices the segments put in their places in the record's
    // arrays (sized before), or none; itemAt is the item its loop reads, so that a failure
    // there leaves the items after it as one thread leaves them.
    std::size_t placedVertices = static_cast<std::size_t>(-1);
    long long itemAt = 0;
    std::vector<long long> elementStart; // the first item of each element among all
};

} // namespace IFS_Ply
