// IFS_readPly: the PLY reader, ASCII and both binary byte orders. The vertex element's
// x y z, nx ny nz, colour and texture properties, the face element's index list and
// colour or normal go into the record; every other element and property is passed over
// by its declared type. Every count is checked against the file's size before anything
// is reserved for it, and every vertex number against the vertex count.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_LinePieces.h"
#include "ifs/io/IFS_TextScan.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

bool typeOf(std::string_view name, Type& type) {
    static const struct {
        const char* name;
        Type type;
    } kNames[] = {{"char", Type::Int8},      {"int8", Type::Int8},       {"uchar", Type::UInt8},
                  {"uint8", Type::UInt8},    {"short", Type::Int16},     {"int16", Type::Int16},
                  {"ushort", Type::UInt16},  {"uint16", Type::UInt16},   {"int", Type::Int32},
                  {"int32", Type::Int32},    {"uint", Type::UInt32},     {"uint32", Type::UInt32},
                  {"float", Type::Float32},  {"float32", Type::Float32}, {"double", Type::Float64},
                  {"float64", Type::Float64}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            type = n.type;
            return true;
        }
    }
    return false;
}

int sizeOf(Type type) {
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

bool isIntegral(Type type) {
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

Target vertexTarget(std::string_view n) {
    if (n == "x")
        return X;
    if (n == "y")
        return Y;
    if (n == "z")
        return Z;
    if (n == "nx")
        return NX;
    if (n == "ny")
        return NY;
    if (n == "nz")
        return NZ;
    if (n == "red" || n == "diffuse_red")
        return Red;
    if (n == "green" || n == "diffuse_green")
        return Green;
    if (n == "blue" || n == "diffuse_blue")
        return Blue;
    if (n == "s" || n == "u" || n == "texture_u" || n == "texture_s")
        return S;
    if (n == "t" || n == "v" || n == "texture_v" || n == "texture_t")
        return T;
    return Skip;
}

Target faceTarget(std::string_view n, bool list) {
    if (list)
        return n == "vertex_indices" || n == "vertex_index" ? Indices : Skip;
    const Target t = vertexTarget(n);
    return t == NX || t == NY || t == NZ || t == Red || t == Green || t == Blue ? t : Skip;
}

// The scale that brings a colour of this type to 0..1.
double colourScale(Type type) {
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

double decode(const char* p, Type type, bool swap) {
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

inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
    bool value(Type type, double& v) {
        std::string_view w;
        return next(w) && asciiValue(type, w, v);
    }

private:
    const char* p;
    const char* end;
};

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
};

// The lines of [begin, end) (end a line start or the end of the body) as items, one to
// each line that holds a word, the first being item `first` of all; cut into one segment
// per element. Stops at the first line that is no whole item: there the reader's own
// loop goes on.
void readPlyPiece(const char* begin, const char* end, long long first,
                  const std::vector<Element>& elements, const std::vector<ElementUse>& uses,
                  const std::vector<long long>& elementStart, std::vector<PlySegment>& out) {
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
        }
        const ElementUse& use = uses[e];
        const std::size_t indices = seg->coordIndex.size();
        float item[Indices] = {};
        bool read = true;
        for (const Property& prop : elements[e].properties) {
            double v;
            if (!prop.list) {
                if (!(read = words.value(prop.type, v)))
                    break;
                if (prop.target == Red || prop.target == Green || prop.target == Blue)
                    v *= colourScale(prop.type);
                item[prop.target] = static_cast<float>(v);
                continue;
            }
            double n;
            if (!(read = words.value(prop.countType, n) && n >= 0))
                break;
            for (long long k = 0; read && k < static_cast<long long>(n); ++k) {
                read = words.value(prop.type, v);
                if (read && use.face && prop.target == Indices) {
                    read = v >= 0 && v <= 0x7ffffffe;
                    if (read)
                        seg->coordIndex.push_back(static_cast<int>(v));
                }
            }
            if (!read)
                break;
            if (use.face && prop.target == Indices)
                seg->coordIndex.push_back(-1);
        }
        if (!read || words.next(w)) { // no whole item, or more than one
            seg->coordIndex.resize(indices);
            break;
        }
        if (use.vertex) {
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

class PlyReader {
public:
    PlyReader(IFS_InputFile& file, long long fileSize) : file(file), fileSize(fileSize) {}
    bool read(IFS_Ifs& ifs);

private:
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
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
    void readAhead(int threads, const std::vector<ElementUse>& uses);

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
    // One value of `type`: from the binary stream or one ASCII word.
    bool value(Type type, double& v) {
        if (!ascii) {
            const char* p = take(static_cast<std::size_t>(sizeOf(type)));
            if (!p)
                return false;
            v = decode(p, type, swap);
            return true;
        }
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
    std::vector<long long> elementStart; // the first item of each element among all
};

bool PlyReader::fail(const char* format, ...) {
    if (IFS_Ifs::debugLevel > 0) {
        std::fprintf(stderr, "PLY reader: ");
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fprintf(stderr, "\n");
    }
    return false;
}

bool PlyReader::readHeader() {
    std::string_view line;
    if (!file.readLine(line) || line != "ply")
        return fail("the file does not begin with \"ply\"");
    headerBytes = 4;
    bool haveFormat = false;
    for (;;) {
        if (!file.readLine(line))
            return fail("the header has no end_header");
        headerBytes += static_cast<long long>(line.size()) + 1;
        IFS_WordScanner words(line);
        std::string_view w;
        if (!words.next(w))
            continue;
        if (w == "end_header")
            break;
        if (w == "comment" || w == "obj_info")
            continue;
        if (w == "format") {
            std::string_view form, version;
            if (!words.next(form) || !words.next(version))
                return fail("a format line without its form");
            const bool little = std::endian::native == std::endian::little;
            if (form == "ascii")
                ascii = true;
            else if (form == "binary_little_endian")
                swap = !little;
            else if (form == "binary_big_endian")
                swap = little;
            else
                return fail("unknown format \"%.*s\"", static_cast<int>(form.size()), form.data());
            haveFormat = true;
        } else if (w == "element") {
            std::string_view name, count;
            Element e;
            if (!words.next(name) || !words.next(count) || !IFS_parseNumber(count, e.count) ||
                e.count < 0)
                return fail("bad element line \"%.*s\"", static_cast<int>(line.size()),
                            line.data());
            e.name = name;
            elements.push_back(std::move(e));
        } else if (w == "property") {
            if (elements.empty())
                return fail("a property before any element");
            Element& e = elements.back();
            Property p;
            std::string_view type, name;
            if (!words.next(type))
                return fail("a property without a type");
            if (type == "list") {
                std::string_view countType;
                p.list = true;
                if (!words.next(countType) || !typeOf(countType, p.countType) ||
                    !isIntegral(p.countType) || !words.next(type))
                    return fail("bad list property \"%.*s\"", static_cast<int>(line.size()),
                                line.data());
            }
            if (!typeOf(type, p.type) || !words.next(name))
                return fail("bad property \"%.*s\"", static_cast<int>(line.size()), line.data());
            if (e.isVertex())
                p.target = p.list ? Skip : vertexTarget(name);
            else if (e.isFace())
                p.target = faceTarget(name, p.list);
            if (p.target == Indices && !isIntegral(p.type))
                p.target = Skip;
            e.properties.push_back(p);
        } else if (IFS_Ifs::debugLevel > 0) {
            // Exporters write free text in the header without "comment" in front of it;
            // such a line describes nothing that follows, so it is passed over.
            std::fprintf(stderr, "PLY reader: passing over header line \"%.*s\"\n",
                         static_cast<int>(line.size()), line.data());
        }
    }
    if (!haveFormat)
        return fail("the header has no format line");
    return true;
}

// The least bytes each element takes, times its count, must fit in what follows the
// header: a hostile count fails here, before anything is reserved for it.
bool PlyReader::checkCounts() {
    long long least = 0;
    for (const Element& e : elements) {
        long long bytes = 0;
        for (const Property& p : e.properties)
            bytes += ascii ? 2 : sizeOf(p.list ? p.countType : p.type);
        bytes = std::max(bytes, 1LL);
        if (e.count > (1LL << 40) / bytes)
            return fail("element %s announces %lld items", e.name.c_str(), e.count);
        least += e.count * bytes;
    }
    if (fileSize >= 0 && least > fileSize - headerBytes)
        return fail("the elements announced need at least %lld bytes; the file has %lld after "
                    "its header",
                    least, fileSize - headerBytes);
    if (fileSize < 0) {
        // A pipe shows its length only at its end: it is held until it has brought the
        // bytes the counts need (or has ended), so that no count sizes an array beyond
        // what arrived.
        if (!file.readAll(static_cast<std::size_t>(least)))
            return fail("the file could not be read");
        const long long held = file.limit() - file.cursor();
        if (least > held)
            return fail("the elements announced need at least %lld bytes; the stream has %lld "
                        "after its header",
                        least, held);
    }
    return true;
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
            readAhead(threads, uses);
    }
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (!readElement(elements[k], primaries[k], ifs))
            return false;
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

void PlyReader::readAhead(int threads, const std::vector<ElementUse>& uses) {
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
    });
    for (std::size_t k = 1; k < nPieces; ++k)
        first[k] += first[k - 1];
    std::vector<std::vector<PlySegment>> parts(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        readPlyPiece(cuts[k], cuts[k + 1], first[k], elements, uses, elementStart, parts[k]);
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
            const auto put = [](const std::vector<float>& from, std::vector<float>& to,
                                long long at) {
                std::copy(from.begin(), from.end(), to.begin() + at);
            };
            if (vertex) {
                put(seg.coord, ifs.getCoord(), 3 * i);
                if (vertexNormals)
                    put(seg.normal, ifs.getNormal(), 3 * i);
                if (vertexColours)
                    put(seg.colour, ifs.getColor(), 3 * i);
                if (vertexTex)
                    put(seg.tex, ifs.getTexCoord(), 2 * i);
            } else if (face) {
                coordIndex.insert(coordIndex.end(), seg.coordIndex.begin(), seg.coordIndex.end());
                for (int k = 0; k < 2; ++k)
                    faceValues[k].insert(faceValues[k].end(), seg.faceValues[k].begin(),
                                         seg.faceValues[k].end());
            }
            i += seg.items;
            file.advance(seg.stop);
        }
        seg = PlySegment{};
        ++nextSegment;
    }
    return i;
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
        threads = IFS_Threads::forBytes(
            static_cast<std::size_t>(e.count) * static_cast<std::size_t>(vertex ? itemBytes : 13));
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
        IFS_Threads::resizeFresh(ifs.getCoord(), 3 * static_cast<std::size_t>(nV), threads);
        if (vertexNormals)
            IFS_Threads::resizeFresh(ifs.getNormal(), 3 * static_cast<std::size_t>(nV), threads);
        if (vertexColours)
            IFS_Threads::resizeFresh(ifs.getColor(), 3 * static_cast<std::size_t>(nV), threads);
        if (vertexTex)
            IFS_Threads::resizeFresh(ifs.getTexCoord(), 2 * static_cast<std::size_t>(nV),
                                     threads);
    }
    std::vector<float> faceValues[2]; // normals, colours
    if (face) {
        haveFaces = true;
        faceNormals = has[NX] && has[NY] && has[NZ];
        faceColours = has[Red] && has[Green] && has[Blue];
        // A terminator per face and at most one index per two bytes of the file.
        const long long most = e.count + (fileSize >= 0 ? fileSize / 2 : 0);
        ifs.getCoordIndex().reserve(static_cast<std::size_t>(std::min(4 * e.count, most)));
    }
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    long long firstItem = 0; // where the loop below starts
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
    float* coord = ifs.getCoord().data();
    float* normal = ifs.getNormal().data();
    float* color = ifs.getColor().data();
    float* tex = ifs.getTexCoord().data();
    const bool joining = nextSegment < segments.size(); // text read ahead on threads
    for (long long i = firstItem; i < e.count; ++i) {
        if (joining) {
            i = joinSegments(e, i, vertex, face, ifs, faceValues);
            if (i == e.count)
                break;
        }
        float item[Indices] = {};
        for (const Property& p : e.properties) {
            double v;
            if (!p.list) {
                if (!value(p.type, v))
                    return fail("the file ends inside element %s %lld", e.name.c_str(), i);
                if (p.target == Red || p.target == Green || p.target == Blue)
                    v *= colourScale(p.type);
                item[p.target] = static_cast<float>(v);
                continue;
            }
            double n;
            if (!value(p.countType, n) || n < 0)
                return fail("bad list length in element %s %lld", e.name.c_str(), i);
            if (!ascii && fileSize >= 0 && n * sizeOf(p.type) > fileSize)
                return fail("a list of %.0f items in element %s %lld", n, e.name.c_str(), i);
            for (long long k = 0; k < static_cast<long long>(n); ++k) {
                if (!value(p.type, v))
                    return fail("the file ends inside element %s %lld", e.name.c_str(), i);
                if (p.target == Indices) {
                    if (v < 0 || v > 0x7ffffffe)
                        return fail("face %lld names vertex %.0f", i, v);
                    coordIndex.push_back(static_cast<int>(v));
                }
            }
            if (p.target == Indices)
                coordIndex.push_back(-1);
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

// Vertices whose properties all have a fixed size: each element is one block of bytes,
// and each wanted property sits at a fixed offset in it.
int PlyReader::vertexSlots(const Element& e, IFS_Ifs& ifs, std::vector<Slot>& slots) const {
    int size = 0;
    for (const Property& p : e.properties) {
        float* to = nullptr;
        int stride = 3;
        switch (p.target) {
        case X:
        case Y:
        case Z:
            to = ifs.getCoord().data() + (p.target - X);
            break;
        case NX:
        case NY:
        case NZ:
            to = vertexNormals ? ifs.getNormal().data() + (p.target - NX) : nullptr;
            break;
        case Red:
        case Green:
        case Blue:
            to = vertexColours ? ifs.getColor().data() + (p.target - Red) : nullptr;
            break;
        case S:
        case T:
            to = vertexTex ? ifs.getTexCoord().data() + (p.target - S) : nullptr;
            stride = 2;
            break;
        default:
            break;
        }
        if (to) {
            const bool colour = p.target == Red || p.target == Green || p.target == Blue;
            slots.push_back(
                {size, p.type, to, stride, colour ? colourScale(p.type) : 1.0, colour});
        }
        size += sizeOf(p.type);
    }
    return size;
}

bool PlyReader::readFixedVertices(const Element& e, IFS_Ifs& ifs) {
    if (e.count == 0)
        return true; // the arrays have no storage to point into
    std::vector<Slot> slots;
    const int size = vertexSlots(e, ifs, slots);
    const bool onlyCoord = size == 12 && slots.size() == 3 && slots[0].type == Type::Float32 &&
                           slots[1].type == Type::Float32 && slots[2].type == Type::Float32 &&
                           slots[0].offset == 0 && slots[1].offset == 4 && slots[2].offset == 8;
    for (long long i = 0; i < e.count;) {
        if (onlyCoord) { // x y z as floats and nothing else: the bytes are the array
            const char* p = file.cursor();
            const long long whole = std::min<long long>(e.count - i, (file.limit() - p) / 12);
            if (whole > 0) {
                std::memcpy(ifs.getCoord().data() + 3 * i, p, static_cast<std::size_t>(12 * whole));
                file.advance(p + 12 * whole);
                i += whole;
                continue;
            }
        }
        const char* bytes = take(static_cast<std::size_t>(size));
        if (!bytes)
            return fail("the file ends inside vertex %lld", i);
        for (const Slot& s : slots) {
            float v;
            if (s.type == Type::Float32)
                std::memcpy(&v, bytes + s.offset, sizeof v);
            else
                v = static_cast<float>(decode(bytes + s.offset, s.type, false) * s.scale);
            s.destination[i * s.stride] = v;
        }
        ++i;
    }
    return true;
}

// A fixed-size vertex element on threads, in either byte order: pieces of vertices read
// from the file at their places and decoded into their places, each value as the way
// one thread takes would decode it (in this machine's order readFixedVertices, in the
// other the loop of readElement). A file that ends inside the element keeps the
// vertices before it, as one thread would.
bool PlyReader::readVerticesOnThreads(const Element& e, IFS_Ifs& ifs, int threads) {
    if (e.count == 0)
        return true; // the arrays have no storage to point into
    std::vector<Slot> slots;
    const std::size_t size = static_cast<std::size_t>(vertexSlots(e, ifs, slots));
    const std::size_t n = static_cast<std::size_t>(e.count);
    const bool onlyCoord = !swap && size == 12 && slots.size() == 3 &&
                           slots[0].type == Type::Float32 && slots[1].type == Type::Float32 &&
                           slots[2].type == Type::Float32 && slots[0].offset == 0 &&
                           slots[1].offset == 4 && slots[2].offset == 8;
    const std::size_t perPiece = std::max<std::size_t>(1, IFS_Threads::chunkBytes() / size);
    const std::size_t nPieces = (n + perPiece - 1) / perPiece;
    std::vector<std::size_t> whole(nPieces, 0);
    std::atomic<std::size_t> next{0};
    IFS_Threads::run(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
        std::vector<char> buffer(onlyCoord ? 0 : size * std::min(perPiece, n));
        for (std::size_t k; (k = next.fetch_add(1)) < nPieces;) {
            const std::size_t first = k * perPiece, count = std::min(perPiece, n - first);
            if (onlyCoord) { // the bytes are the array
                char* to = reinterpret_cast<char*>(ifs.getCoord().data() + 3 * first);
                const long long got = file.copyAhead(12 * first, to, 12 * count);
                whole[k] = got < 0 ? 0 : static_cast<std::size_t>(got) / 12;
                if (whole[k] < count) // a vertex cut short stays as one thread leaves it
                    std::memset(to + 12 * whole[k], 0, 12 * (count - whole[k]));
                continue;
            }
            const long long got = file.copyAhead(size * first, buffer.data(), size * count);
            const std::size_t items = got < 0 ? 0 : static_cast<std::size_t>(got) / size;
            for (std::size_t j = 0; j < items; ++j) {
                const char* bytes = buffer.data() + size * j;
                const std::size_t i = first + j;
                for (const Slot& s : slots) {
                    float v;
                    if (swap) {
                        double d = decode(bytes + s.offset, s.type, true);
                        if (s.colour)
                            d *= s.scale;
                        v = static_cast<float>(d);
                    } else if (s.type == Type::Float32) {
                        std::memcpy(&v, bytes + s.offset, sizeof v);
                    } else {
                        v = static_cast<float>(decode(bytes + s.offset, s.type, false) * s.scale);
                    }
                    s.destination[i * s.stride] = v;
                }
            }
            whole[k] = items;
        }
    });
    std::size_t done = 0;
    for (std::size_t k = 0; k < nPieces; ++k) {
        done += whole[k];
        if (whole[k] < std::min(perPiece, n - k * perPiece))
            break;
    }
    if (done == n) {
        file.skipAhead(size * n);
        return true;
    }
    // Whatever a later piece found lies past the end one thread would have stopped at.
    for (const Slot& s : slots) {
        for (std::size_t i = done; i < n; ++i)
            s.destination[i * s.stride] = 0;
    }
    const long long i = static_cast<long long>(done);
    if (swap)
        return fail("the file ends inside element %s %lld", e.name.c_str(), i);
    return fail("the file ends inside vertex %lld", i);
}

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
    const std::uint32_t limit = haveVertices ? static_cast<std::uint32_t>(nV) : 0x7fffffffu;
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
                return fail("face %lld names vertex %u of %d", i, v, nV);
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
PlyReader::Outcome PlyReader::readTrianglesOnThreads(const Element& e,
                                                     std::vector<int>& coordIndex, int threads,
                                                     long long& resume) {
    enum Stop { None, OtherSize, BadIndex, EndInside, EndBefore };
    struct Note {
        Stop stop = None;
        std::size_t face = 0;
        int corner = 0; // the indices of that face written before it stopped
        double value = 0;
    };
    const std::size_t n = static_cast<std::size_t>(e.count);
    const std::size_t used0 = coordIndex.size();
    const std::uint32_t limit =
        haveVertices && !swap ? static_cast<std::uint32_t>(nV) : 0x7fffffffu;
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
                        if (v < 0 || v > 0x7ffffffe) {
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
            fail("face %lld names vertex %.0f", face, note.value);
        else
            fail("face %lld names vertex %u of %d", face, static_cast<std::uint32_t>(note.value),
                 nV);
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

bool PlyReader::finish(IFS_Ifs& ifs) {
    if (file.hasError())
        return fail("the file could not be read to its end");
    if (!haveVertices && !ifs.getCoordIndex().empty())
        return fail("faces without a vertex element");
    if (!indicesChecked) {
        for (const int v : ifs.getCoordIndex()) {
            if (v >= nV)
                return fail("a face names vertex %d of %d", v, nV);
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

} // namespace

bool IFS_readPly(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The size of what was opened: "-" names standard input, never a file of that name.
    PlyReader reader(file, file.size());
    return reader.read(ifs);
}
