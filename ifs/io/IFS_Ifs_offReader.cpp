// IFS_readOff: the OFF reader. The header word ([ST][C][N]OFF) says which values follow
// the coordinates on a vertex line; a face line may end in a colour. Each vertex and
// each face stands on a line of its own; a face may run on over further lines.
// IFS_readOffLenient also takes the forms other writers give OFF files: 4OFF (a fourth,
// homogeneous coordinate), no header word, and an appearance block in front.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_LinePieces.h"
#include "ifs/io/IFS_TextScan.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <cstdio>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The least bytes a vertex line ("0 0 0\n") and a face line ("0\n") take, so that a
// count can be checked against the file before anything is reserved for it.
constexpr long long kMinVertexBytes = 6;
constexpr long long kMinFaceBytes = 2;

// Which values follow the coordinates on a vertex line.
struct VertexLayout {
    bool texCoords = false, colours = false, normals = false;
    bool homogeneous = false; // 4OFF: x y z w, the point at x/w y/w z/w
};

// A 4OFF vertex's x y z w as the point x/w y/w z/w, the values after w moved up into
// its place; false for fewer than four values or a point that no float holds (w of 0).
inline bool toPoint(float* value, int& n) {
    if (n < 4)
        return false;
    const float w = value[3];
    for (int i = 0; i < 3; ++i) {
        value[i] /= w;
        if (!std::isfinite(value[i]))
            return false;
    }
    std::copy(value + 4, value + n, value + 3);
    --n;
    return true;
}

// Up to kMostValues values of a vertex line into `value`, `n` of them. False for a word
// that is no finite number; `colourFraction` tells whether a colour value was written
// as a fraction.
constexpr int kMostValues = 16;
enum class VertexLine { Read, BadWord, BadCount, AtInfinity };
inline VertexLine scanVertex(IFS_WordScanner& words, const VertexLayout& layout, float* value,
                             int& n, int& colourValues, bool& colourFraction) {
    bool fraction[kMostValues];
    n = 0;
    for (; n < kMostValues; ++n) {
        const IFS_WordScanner::Number got = words.nextNumber(value[n], fraction[n]);
        if (got == IFS_WordScanner::Number::None)
            break;
        if (got == IFS_WordScanner::Number::Bad)
            return VertexLine::BadWord;
    }
    if (layout.homogeneous && !toPoint(value, n))
        return n < 4 ? VertexLine::BadCount : VertexLine::AtInfinity;
    const int base = 3 + (layout.normals ? 3 : 0) + (layout.texCoords ? 2 : 0);
    colourValues = 0;
    colourFraction = false;
    if (layout.colours) {
        colourValues = n - base;
        if (colourValues != 3 && colourValues != 4) {
            n += layout.homogeneous; // the count as written, w included
            return VertexLine::BadCount;
        }
        const int first = 3 + (layout.normals ? 3 : 0);
        for (int i = 0; i < colourValues; ++i)
            colourFraction = colourFraction || fraction[first + i];
    } else if (n < base) {
        n += layout.homogeneous;
        return VertexLine::BadCount;
    }
    return VertexLine::Read;
}

// A vertex's values into the arrays; the alpha value has no place in the record.
inline void appendVertex(const VertexLayout& layout, const float* x, int colourValues,
                         std::vector<float>& coord, std::vector<float>& normal,
                         std::vector<float>& colour, std::vector<float>& texCoord) {
    coord.insert(coord.end(), x, x + 3);
    x += 3;
    if (layout.normals) {
        normal.insert(normal.end(), x, x + 3);
        x += 3;
    }
    if (layout.colours) {
        colour.insert(colour.end(), x, x + 3);
        x += colourValues;
    }
    if (layout.texCoords)
        texCoord.insert(texCoord.end(), x, x + 2);
}

// The record's vertex arrays, sized for every vertex, where the lines read on threads
// put each vertex in its place.
struct VertexPlaces {
    float *coord = nullptr, *normal = nullptr, *colour = nullptr, *texCoord = nullptr;
};

// A vertex's values into vertex v's places; the alpha value has no place in the record.
inline void placeVertex(const VertexLayout& layout, const float* x, int colourValues,
                        std::size_t v, const VertexPlaces& to) {
    std::copy(x, x + 3, to.coord + 3 * v);
    x += 3;
    if (layout.normals) {
        std::copy(x, x + 3, to.normal + 3 * v);
        x += 3;
    }
    if (layout.colours) {
        std::copy(x, x + 3, to.colour + 3 * v);
        x += colourValues;
    }
    if (layout.texCoords)
        std::copy(x, x + 2, to.texCoord + 2 * v);
}

// True for a line holding a word (before any comment), as IFS_WordScanner tells it.
inline bool isContentLine(std::string_view line) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return p < end && *p != '#';
}

// A face line's vertex count; false for a word that is no count.
inline bool readFaceSize(IFS_WordScanner& words, long long& size) {
    std::string_view w;
    return words.next(w) && IFS_parseNumber(w, size) && size >= 0;
}

// Whether a face may name vertex v of nV.
inline bool isVertexOf(long long v, int nV) {
    return v >= 0 && v < nV;
}

// What follows a face's vertex numbers on its last line: nothing, one word (an index
// into a colour map, which is passed over), or a colour of three or four numbers (the
// fourth an alpha that has no place in the record); `left` is how many words there are.
enum class FaceEnd { Plain, Colour, NoNumber, NoColour };
inline FaceEnd scanFaceEnd(IFS_WordScanner& words, float (&rgb)[3], bool& fraction, int& left) {
    left = words.countLeft();
    fraction = false;
    if (left != 3 && left != 4)
        return left == 0 || left == 1 ? FaceEnd::Plain : FaceEnd::NoColour;
    std::string_view w;
    for (int i = 0; i < left; ++i) {
        float c;
        if (!words.next(w) || !IFS_parseNumber(w, c))
            return FaceEnd::NoNumber;
        fraction = fraction || IFS_isFractionWord(w);
        if (i < 3)
            rgb[i] = c;
    }
    return FaceEnd::Colour;
}

// What a worker thread reads from a piece of the vertex and face lines held in memory:
// the vertices and faces from the piece's start up to `stop`, the first line it leaves
// to the reader's own loop (one that loop would fail on, a face that runs on over
// further lines) or the piece's end. `firstLine` counts the lines holding a word before
// the piece, which tells which of its lines are vertices: those before the nV-th.
struct OffPiece {
    long long firstLine = 0;
    int vertices = 0; // put in their places
    bool vertexColourFraction = false;
    int faces = 0;
    // The piece's faces go to their places in the record's array: `room` corners from
    // `corners` on (what a first pass found), `placed` of them put. coordIndex holds them
    // only when the pieces' corners are gathered again (see readInPieces).
    int* corners = nullptr;
    std::size_t room = 0, placed = 0;
    std::vector<int> coordIndex;
    int facesWithColour = 0;
    int leadingWithColour = 0;     // the faces before the first one without a colour
    std::vector<float> faceColour; // of those leading faces
    bool faceColourFraction = false;
    int lines = 0;
    const char* stop = nullptr;
};

// A face line into the piece, as OffReader::readFace reads it when the face stands on
// one line; false where that would fail or would read on into the next line.
bool readPieceFace(IFS_WordScanner& words, int nV, OffPiece& piece) {
    long long size = 0;
    if (!readFaceSize(words, size) || static_cast<unsigned long long>(size) >= piece.room - piece.placed)
        return false;
    int* to = piece.corners + piece.placed;
    for (long long i = 0; i < size; ++i) {
        // An index beyond an int is beyond any vertex.
        int v = 0;
        bool unused;
        if (words.nextNumber(v, unused) != IFS_WordScanner::Number::Found || !isVertexOf(v, nV))
            return false;
        to[i] = v;
    }
    int left;
    bool fraction;
    float rgb[3];
    const FaceEnd faceEnd = scanFaceEnd(words, rgb, fraction, left);
    if (faceEnd == FaceEnd::NoNumber || faceEnd == FaceEnd::NoColour)
        return false;
    to[size] = -1;
    piece.placed += static_cast<std::size_t>(size) + 1;
    if (faceEnd == FaceEnd::Colour) {
        if (piece.leadingWithColour == piece.faces) {
            piece.faceColour.insert(piece.faceColour.end(), rgb, rgb + 3);
            ++piece.leadingWithColour;
        }
        ++piece.facesWithColour;
        piece.faceColourFraction = piece.faceColourFraction || fraction;
    }
    ++piece.faces;
    return true;
}

// The lines of [begin, end) (end a line start or the end of the file) into the piece.
// The lines after the last face are no concern of the pieces: they stop at the first.
void readPiece(const char* begin, const char* end, const VertexLayout& layout, int nV, int nF,
               const VertexPlaces& places, OffPiece& piece) {
    long long content = piece.firstLine;
    const long long lastLine = static_cast<long long>(nV) + nF;
    const char* p = begin;
    while (p < end) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        if (isContentLine(line)) {
            if (content == lastLine)
                break;
            IFS_WordScanner words(line);
            if (content < nV) {
                float value[kMostValues];
                int n, colourValues;
                bool fraction;
                if (scanVertex(words, layout, value, n, colourValues, fraction) != VertexLine::Read)
                    break;
                placeVertex(layout, value, colourValues, static_cast<std::size_t>(content),
                            places);
                piece.vertexColourFraction = piece.vertexColourFraction || fraction;
                ++piece.vertices;
            } else if (!readPieceFace(words, nV, piece)) {
                break;
            }
            ++content;
        }
        ++piece.lines;
        p = next;
    }
    piece.stop = p;
}

// The lines holding a word in [begin, end).
long long countContentLines(const char* begin, const char* end) {
    long long n = 0;
    for (const char* p = begin; p < end;) {
        const char* next;
        n += isContentLine(IFS_LinePieces::line(p, end, next));
        p = next;
    }
    return n;
}

// The corners (each face's and its terminator) of the face lines in [begin, end), which
// hold the content lines from number `firstLine` on, up to the first line whose count is
// no count or promises more vertices than the line can hold: the pieces stop there.
std::size_t countCorners(const char* begin, const char* end, long long firstLine, int nV,
                         int nF) {
    long long content = firstLine;
    const long long lastLine = static_cast<long long>(nV) + nF;
    std::size_t corners = 0;
    for (const char* p = begin; p < end && content < lastLine;) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        if (isContentLine(line)) {
            if (content >= nV) {
                IFS_WordScanner words(line);
                long long size = 0;
                if (!readFaceSize(words, size) || size > static_cast<long long>(line.size()))
                    break;
                corners += static_cast<std::size_t>(size) + 1;
            }
            ++content;
        }
        p = next;
    }
    return corners;
}

class OffReader {
public:
    OffReader(IFS_InputFile& file, long long fileSize, bool lenient)
        : file(file), fileSize(fileSize), lenient(lenient) {}
    bool read(IFS_Ifs& ifs);

private:
    // The next line holding a word; false at the end of the file.
    bool nextContentLine(IFS_WordScanner& words) {
        std::string_view line;
        while (file.readLine(line)) {
            ++lineNumber;
            words = IFS_WordScanner(line);
            if (words.hasMore())
                return true;
        }
        return false;
    }
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool readHeader(IFS_WordScanner& words);
    bool skipAppearance(IFS_WordScanner& words);
    bool readCounts(IFS_WordScanner& words);
    // Inlined into both loops that call them, as they were into the one loop before.
    // With `places`, the vertex goes into its place there instead of onto the arrays.
    __attribute__((always_inline)) bool readVertex(IFS_Ifs& ifs, const VertexPlaces* places,
                                                   int v);
    __attribute__((always_inline)) bool readFace(std::vector<int>& coordIndex, int f);
    // The vertex and face lines on threads, with readVertex and readFace for what the
    // pieces leave.
    bool readInPieces(IFS_Ifs& ifs, int threads);
    bool join(OffPiece& piece, int v, int f);
    // Colours written as integers only, and some above 1, are on the 0..255 scale.
    static void scaleColours(std::vector<float>& values, bool fraction) {
        const bool bytes =
            !fraction && std::any_of(values.begin(), values.end(), [](float c) { return c > 1; });
        if (bytes)
            for (float& c : values)
                c /= 255.0f;
    }

    IFS_InputFile& file;
    const long long fileSize; // -1 when unknown (a pipe)
    const bool lenient;       // the forms of IFS_readOffLenient too
    int lineNumber = 0;
    VertexLayout layout;
    int nV = 0, nF = 0;
    std::vector<float> faceColour;
    int facesWithColour = 0;
    bool vertexColourFraction = false, faceColourFraction = false;
};

bool OffReader::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    IFS_failureTraceV("OFF reader: line " + std::to_string(lineNumber) + ": ", format, args);
    va_end(args);
    return false;
}

// Passes over the block after "appearance" ("{ ... }", braces nested, over any lines).
bool OffReader::skipAppearance(IFS_WordScanner& words) {
    long long depth = 0;
    bool opened = false;
    std::string_view w;
    do {
        if (!words.hasMore() && !nextContentLine(words))
            return fail("the file ends inside its appearance block");
        words.next(w);
        for (const char c : w) {
            depth += c == '{';
            depth -= c == '}';
        }
        if (!opened && w.front() != '{')
            return fail("\"appearance\" is followed by no block");
        opened = true;
        if (depth < 0)
            return fail("the appearance block closes a brace it did not open");
    } while (depth > 0);
    return true;
}

bool OffReader::readHeader(IFS_WordScanner& words) {
    std::string_view w;
    if (!nextContentLine(words))
        return fail("no OFF header");
    IFS_WordScanner before = words;
    if (!words.next(w))
        return fail("no OFF header");
    if (lenient && w == "appearance") {
        if (!skipAppearance(words))
            return false;
        if (!words.hasMore() && !nextContentLine(words))
            return fail("no OFF header after the appearance block");
        before = words;
        words.next(w);
    }
    // Without a header word the counts come first: the OFF form without colours, normals
    // or texture coordinates.
    long long count;
    if (lenient && IFS_parseNumber(w, count)) {
        words = before;
        return true;
    }
    std::string_view k = w;
    auto take = [&k](std::string_view prefix) {
        if (k.substr(0, prefix.size()) != prefix)
            return false;
        k.remove_prefix(prefix.size());
        return true;
    };
    layout.texCoords = take("ST");
    layout.colours = take("C");
    layout.normals = take("N");
    if (lenient && k == "4OFF") {
        layout.homogeneous = true;
        k.remove_prefix(1);
    }
    if (take("4") || take("n"))
        return fail("\"%.*s\": only three-dimensional vertices are read",
                    static_cast<int>(w.size()), w.data());
    if (k != "OFF")
        return fail("\"%.*s\" is no OFF header", static_cast<int>(w.size()), w.data());
    IFS_WordScanner rest = words;
    if (rest.next(w) && w == "BINARY")
        return fail("the binary form of OFF is not read");
    return true;
}

bool OffReader::readCounts(IFS_WordScanner& words) {
    if (!words.hasMore() && !nextContentLine(words))
        return fail("no vertex and face counts");
    std::string_view w;
    long long counts[2];
    for (long long& c : counts) {
        if (!words.next(w) || !IFS_parseNumber(w, c) || c < 0 || c > 0x7fffffff)
            return fail("bad vertex or face count");
    }
    if (fileSize >= 0 && counts[0] * kMinVertexBytes + counts[1] * kMinFaceBytes > fileSize)
        return fail("%lld vertices and %lld faces cannot fit in %lld bytes", counts[0], counts[1],
                    fileSize);
    nV = static_cast<int>(counts[0]);
    nF = static_cast<int>(counts[1]);
    return true;
}

inline bool OffReader::readVertex(IFS_Ifs& ifs, const VertexPlaces* places, int v) {
    IFS_WordScanner words(std::string_view{});
    if (!nextContentLine(words))
        return fail("the file ends before vertex %d", v);
    // Every value of the line, so that the count tells whether a colour has an alpha.
    float value[kMostValues];
    int n, colourValues;
    bool fraction;
    switch (scanVertex(words, layout, value, n, colourValues, fraction)) {
    case VertexLine::Read:
        break;
    case VertexLine::BadWord:
        return fail("vertex %d holds a word that is no finite number", v);
    case VertexLine::AtInfinity:
        return fail("vertex %d lies at infinity or beyond the float range (x y z w with w %g)",
                    v, static_cast<double>(value[3]));
    case VertexLine::BadCount: {
        const int base = 3 + (layout.homogeneous ? 1 : 0) + (layout.normals ? 3 : 0) +
                         (layout.texCoords ? 2 : 0);
        if (layout.colours)
            return fail("vertex %d has %d values, %d or %d expected", v, n, base + 3, base + 4);
        return fail("vertex %d has %d values, %d expected", v, n, base);
    }
    }
    if (places)
        placeVertex(layout, value, colourValues, static_cast<std::size_t>(v), *places);
    else
        appendVertex(layout, value, colourValues, ifs.getCoord(), ifs.getNormal(), ifs.getColor(),
                     ifs.getTexCoord());
    vertexColourFraction = vertexColourFraction || fraction;
    return true;
}

inline bool OffReader::readFace(std::vector<int>& coordIndex, int f) {
    IFS_WordScanner words(std::string_view{});
    std::string_view w;
    long long size = 0;
    if (!nextContentLine(words))
        return fail("the file ends before face %d", f);
    if (!readFaceSize(words, size))
        return fail("face %d has no vertex count", f);
    for (long long i = 0; i < size; ++i) {
        long long v = 0;
        if (!words.hasMore() && !nextContentLine(words))
            return fail("the file ends inside face %d", f);
        if (!words.next(w) || !IFS_parseNumber(w, v))
            return fail("face %d holds a word that is no vertex number", f);
        if (!isVertexOf(v, nV))
            return fail("face %d names vertex %lld of %d", f, v, nV);
        coordIndex.push_back(static_cast<int>(v));
    }
    coordIndex.push_back(-1);
    int left;
    bool fraction;
    float rgb[3];
    switch (scanFaceEnd(words, rgb, fraction, left)) {
    case FaceEnd::Plain:
        break;
    case FaceEnd::NoNumber:
        return fail("face %d has a colour that is no number", f);
    case FaceEnd::NoColour:
        return fail("face %d ends in %d values that are no colour", f, left);
    case FaceEnd::Colour:
        faceColourFraction = faceColourFraction || fraction;
        if (facesWithColour == f) // a gap makes the colours useless anyway
            faceColour.insert(faceColour.end(), rgb, rgb + 3);
        ++facesWithColour;
        break;
    }
    return true;
}

bool OffReader::read(IFS_Ifs& ifs) {
    IFS_WordScanner words(std::string_view{});
    if (!readHeader(words) || !readCounts(words))
        return false;
    int threads = fileSize > 0 ? IFS_Threads::forBytes(static_cast<std::size_t>(fileSize)) : 1;
    if (threads > 1 && !file.holdRest())
        threads = 1;
    if (threads > 1) {
        if (!readInPieces(ifs, threads))
            return false;
    } else {
        ifs.getCoord().reserve(3 * static_cast<std::size_t>(nV));
        for (int v = 0; v < nV; ++v) {
            if (!readVertex(ifs, nullptr, v))
                return false;
        }
        for (int f = 0; f < nF; ++f) {
            if (!readFace(ifs.getCoordIndex(), f))
                return false;
        }
    }
    if (file.hasError())
        return fail("the file could not be read to its end");
    scaleColours(ifs.getColor(), vertexColourFraction);
    if (ifs.getColor().empty() && nF > 0 && facesWithColour == nF) {
        scaleColours(faceColour, faceColourFraction);
        ifs.getColor().swap(faceColour);
        ifs.setColorPerVertex(false);
    }
    return true;
}

bool OffReader::join(OffPiece& piece, int v, int f) {
    // The piece took its lines for the vertices and faces they are here, and holds no
    // face beyond the last.
    if (v != (piece.firstLine < nV ? piece.firstLine : nV) || piece.faces > nF - f)
        return false;
    vertexColourFraction = vertexColourFraction || piece.vertexColourFraction;
    if (facesWithColour == f)
        faceColour.insert(faceColour.end(), piece.faceColour.begin(), piece.faceColour.end());
    facesWithColour += piece.facesWithColour;
    faceColourFraction = faceColourFraction || piece.faceColourFraction;
    lineNumber += piece.lines;
    file.advance(piece.stop);
    return true;
}

// Appends the corners of `parts`, in their order, to the record's: the array is sized
// once and every part copied into its place on a thread of its own, which also takes the
// first touch of those pages. The parts are emptied.
void placeParts(std::vector<int>& coordIndex, const std::vector<OffPiece*>& parts, int threads) {
    std::vector<std::size_t> at(parts.size() + 1, coordIndex.size());
    for (std::size_t k = 0; k < parts.size(); ++k)
        at[k + 1] = at[k] + parts[k]->coordIndex.size();
    IFS_Threads::resizeFresh(coordIndex, at.back(), threads);
    IFS_Threads::run(parts.size(), threads, [&](std::size_t k) {
        std::vector<int>& from = parts[k]->coordIndex;
        std::copy(from.begin(), from.end(), coordIndex.begin() + at[k]);
        std::vector<int>().swap(from);
    });
}

bool OffReader::readInPieces(IFS_Ifs& ifs, int threads) {
    const std::vector<const char*> cuts = IFS_LinePieces::cut(file);
    const std::size_t nPieces = cuts.empty() ? 0 : cuts.size() - 1;
    std::vector<OffPiece> pieces(nPieces);
    // Which lines are vertices follows from the lines holding a word before each piece.
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        if (k + 1 < nPieces)
            pieces[k + 1].firstLine = countContentLines(cuts[k], cuts[k + 1]);
        file.releaseHeld(cuts[k], cuts[k + 1]); // read again below, a few pieces at a time
    });
    for (std::size_t k = 1; k < nPieces; ++k)
        pieces[k].firstLine += pieces[k - 1].firstLine;
    // Every vertex has its place, which its line fills wherever it is read.
    const std::size_t base = ifs.getCoord().size() / 3;
    const auto size = [&](std::vector<float>& values, bool used, std::size_t perVertex) {
        if (!used)
            return static_cast<float*>(nullptr);
        IFS_Threads::resizeFresh(values, (base + static_cast<std::size_t>(nV)) * perVertex,
                                 threads);
        return values.data() + base * perVertex;
    };
    const VertexPlaces places{size(ifs.getCoord(), true, 3),
                              size(ifs.getNormal(), layout.normals, 3),
                              size(ifs.getColor(), layout.colours, 3),
                              size(ifs.getTexCoord(), layout.texCoords, 2)};
    // Every face of the pieces has its place too, once the pieces holding faces have
    // counted their corners.
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<std::size_t> cornersBefore(nPieces + 1, 0);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        const bool faces = k + 1 == nPieces || pieces[k + 1].firstLine > nV;
        if (faces) {
            cornersBefore[k + 1] = countCorners(cuts[k], cuts[k + 1], pieces[k].firstLine, nV, nF);
            file.releaseHeld(cuts[k], cuts[k + 1]);
        }
    });
    cornersBefore[0] = coordIndex.size();
    for (std::size_t k = 0; k < nPieces; ++k)
        cornersBefore[k + 1] += cornersBefore[k];
    IFS_Threads::resizeFresh(coordIndex, cornersBefore[nPieces], threads);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        OffPiece& piece = pieces[k];
        piece.corners = coordIndex.data() + cornersBefore[k];
        piece.room = cornersBefore[k + 1] - cornersBefore[k];
        readPiece(cuts[k], cuts[k + 1], layout, nV, nF, places, piece);
        file.releaseHeld(cuts[k], cuts[k + 1]);
    });
    // What goes into the record, in the file's order: the pieces joined and the lines
    // the loop reads itself between them (into parts of their own).
    std::vector<OffPiece*> parts;
    std::deque<OffPiece> ownReads;
    OffPiece* own = nullptr;
    const auto ownPart = [&]() -> OffPiece& {
        if (!own) {
            own = &ownReads.emplace_back();
            parts.push_back(own);
        }
        return *own;
    };
    // Each piece is joined when the loop stands at its start; the loop reads what the
    // pieces left.
    std::size_t next = 0;
    const auto joinPieces = [&](int v, int f) {
        while (next < nPieces && file.cursor() >= cuts[next]) {
            OffPiece& piece = pieces[next++];
            const bool at = file.cursor() == cuts[next - 1];
            if (at && join(piece, v, f)) {
                v += piece.vertices;
                f += piece.faces;
                parts.push_back(&piece);
                own = nullptr;
            } else {
                piece = OffPiece{};
            }
        }
        return std::pair<int, int>(v, f);
    };
    int v = 0, f = 0;
    bool read = true;
    while (read && (v < nV || f < nF)) {
        std::tie(v, f) = joinPieces(v, f);
        if (v < nV) {
            read = readVertex(ifs, &places, v);
            v += read;
        } else if (f < nF) {
            read = readFace(ownPart().coordIndex, f);
            f += read;
        }
    }
    // What was read stays in the record when the file is refused, as with one thread:
    // the vertices before the one refused, and the corners read.
    if (v < nV) {
        const std::size_t kept = base + static_cast<std::size_t>(v);
        ifs.getCoord().resize(3 * kept);
        if (layout.normals)
            ifs.getNormal().resize(3 * kept);
        if (layout.colours)
            ifs.getColor().resize(3 * kept);
        if (layout.texCoords)
            ifs.getTexCoord().resize(2 * kept);
    }
    // The corners are where the pieces put them when the pieces were joined in their
    // order with nothing between them; else the parts are gathered and placed again.
    bool inPlace = true;
    std::size_t end = cornersBefore[0];
    for (const OffPiece* part : parts) {
        inPlace = inPlace && part->corners && part->corners == coordIndex.data() + end;
        end += part->placed;
    }
    if (inPlace) {
        coordIndex.resize(end);
        return read;
    }
    for (OffPiece* part : parts) {
        if (part->corners)
            part->coordIndex.assign(part->corners, part->corners + part->placed);
    }
    coordIndex.resize(cornersBefore[0]);
    placeParts(coordIndex, parts, threads);
    return read;
}

} // namespace

bool IFS_readOff(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The size of what was opened: "-" names standard input, never a file of that name.
    OffReader reader(file, file.size(), false);
    return reader.read(ifs);
}

bool IFS_readOffLenient(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    OffReader reader(file, file.size(), true);
    return reader.read(ifs);
}
