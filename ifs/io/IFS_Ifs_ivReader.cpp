// IFS_readIv: the Inventor ASCII reader. It scans the whole file for a few node names and
// reads each with a small fixed grammar; it builds no scene graph.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/io/IFS_TokenChunks.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The token stream of one Inventor file, comments skipped.
class IvTokens {
public:
    // `threads` above 1 when the file's rest is held in memory (IFS_InputFile::holdRest).
    IvTokens(IFS_InputFile& file, int threads) : file(file), threads(threads) {}
    bool next() { return token.readToken(file, true); }
    void skip(int n) {
        for (int i = 0; i < n; ++i)
            next();
    }
    bool is(std::string_view word) const { return token.view() == word; }
    // The next token, when there is one and it does not close the list.
    bool nextValue() { return next() && !is("]"); }
    float toFloat() const { return IFS_String::leadingFloat(token.view()); }
    int toInt() const { return IFS_String::leadingInt(token.view()); }
    const IFS_String& current() const { return token; }

    // The leading tokens of a long list, up to its closing "]" (or to where the threads
    // stop), converted by convert(token, value) on the threads and appended to
    // `values`; the next token read is the first one after them.
    template <typename T, typename Convert>
    void parseAhead(Convert convert, std::vector<T>& values) {
        if (threads > 1)
            file.advance(IFS_TokenChunks::parse(
                file.cursor(), file.limit(), false, threads, convert, values,
                [this](const char* from, const char* to) { file.releaseHeld(from, to); }));
    }
    // Goes back to `at`, a place already passed, to read its tokens again.
    const char* position() const { return file.cursor(); }
    void rewind(const char* at) { file.advance(at); }

private:
    IFS_InputFile& file;
    IFS_String token;
    const int threads;
};

// The tokens of a list read ahead: every one but "]" is a value.
template <typename T, T (*leading)(std::string_view)> bool aheadValue(std::string_view t, T& v) {
    if (t == "]")
        return false;
    v = leading(t);
    return true;
}

float clampUnit(float value) {
    return value > 1 ? 1.0f : value < 0 ? 0.0f : value;
}

// "{ point [ x y z ... ]": appends whole points only. A list cut short by the end of
// the file, or closed in the middle of a point, breaks the node.
bool readPoints(IvTokens& in, int perPoint, bool clampToUnit, std::vector<float>& values) {
    in.skip(3);
    // Whole points read ahead are taken as the loop below would take them; a part of a
    // point is read again by the loop.
    const char* start = in.position();
    std::vector<float> ahead;
    in.parseAhead(IFS_TokenChunks::decimalFloats(aheadValue<float, IFS_String::leadingFloat>),
                  ahead);
    if (ahead.size() % perPoint != 0) {
        in.rewind(start);
    } else {
        if (clampToUnit) {
            for (float& v : ahead)
                v = clampUnit(v);
        }
        if (values.empty())
            values.swap(ahead);
        else
            values.insert(values.end(), ahead.begin(), ahead.end());
    }
    float point[3];
    for (;;) {
        if (!in.next())
            return false;
        if (in.is("]"))
            return true;
        point[0] = in.toFloat();
        for (int i = 1; i < perPoint; ++i) {
            if (!in.nextValue())
                return false;
            point[i] = in.toFloat();
        }
        for (int i = 0; i < perPoint; ++i)
            values.push_back(clampToUnit ? clampUnit(point[i]) : point[i]);
    }
}

// How many of the n values at `values` form whole triangles "a b c t" from the start,
// a, b and c not negative, t negative: a multiple of 4. Counted in ranges on the threads
// when there are many.
std::size_t wholeTriangles(const int* values, std::size_t n) {
    constexpr std::size_t kRange = std::size_t{1} << 18; // values, a multiple of 4
    const std::size_t nRanges = n / kRange + 1;
    std::vector<std::size_t> firstBroken(nRanges);
    IFS_Threads::run(nRanges, IFS_Threads::forBytes(n * sizeof(int)), [&](std::size_t k) {
        const std::size_t end = std::min(n, (k + 1) * kRange) / 4 * 4;
        std::size_t i = k * kRange;
        while (i < end && values[i] >= 0 && values[i + 1] >= 0 && values[i + 2] >= 0 &&
               values[i + 3] < 0)
            i += 4;
        firstBroken[k] = i;
    });
    for (std::size_t k = 0; k + 1 < nRanges; ++k) {
        if (firstBroken[k] < (k + 1) * kRange)
            return firstBroken[k];
    }
    return firstBroken[nRanges - 1];
}

// "{ coordIndex [ ... ]" of triangles, each optionally closed by a negative entry. A
// face of other than three vertices, or a list that holds only terminators, breaks the
// node; a list with nothing in it at all is the empty mesh that the writer writes. A
// terminator right after a triangle replaces the -1 stored for it, so that the record
// keeps the value it was written from.
class FaceSetList {
public:
    explicit FaceSetList(std::vector<int>& coordIndex) : coordIndex(coordIndex) {}
    // One value of the list; false when it breaks the node.
    bool take(int v) {
        anyValue = true;
        if (v < 0) {
            if (nPending != 0)
                return false;
            if (afterTriangle)
                coordIndex.back() = v;
            afterTriangle = false;
            return true;
        }
        afterTriangle = false;
        pending[nPending++] = v;
        if (nPending == 3) {
            coordIndex.insert(coordIndex.end(), {pending[0], pending[1], pending[2], -1});
            madeTriangle = true;
            afterTriangle = true;
            nPending = 0;
        }
        return true;
    }
    // The verdict at the closing "]".
    bool close() const { return (madeTriangle || !anyValue) && nPending == 0; }
    // Takes the values appended to the list's array from `from` on, as take() would
    // take them one by one: the leading whole triangles, each closed by its terminator,
    // are already what take() stores, and stay where they are; the rest is taken.
    bool takeAppended(std::size_t from) {
        const std::size_t whole =
            from + wholeTriangles(coordIndex.data() + from, coordIndex.size() - from);
        const std::vector<int> rest(coordIndex.begin() + static_cast<std::ptrdiff_t>(whole),
                                    coordIndex.end());
        coordIndex.resize(whole);
        if (whole != from) {
            anyValue = true;
            madeTriangle = true;
        }
        for (const int v : rest) {
            if (!take(v))
                return false;
        }
        return true;
    }

private:
    std::vector<int>& coordIndex;
    int pending[3] = {};
    int nPending = 0;
    bool madeTriangle = false;
    bool anyValue = false;
    bool afterTriangle = false; // the last value made a triangle
};

// `laidOut` tells whether the three tokens passed over were "{", "coordIndex" and "[".
bool readFaceSet(IvTokens& in, std::vector<int>& coordIndex, bool& laidOut) {
    static const char* const kOpening[] = {"{", "coordIndex", "["};
    laidOut = true;
    for (const char* word : kOpening) {
        in.next();
        laidOut = laidOut && in.is(word);
    }
    FaceSetList list(coordIndex);
    const std::size_t before = coordIndex.size();
    in.parseAhead(IFS_TokenChunks::decimalInts([](std::string_view t, int& v) {
                      return aheadValue<int, IFS_String::leadingInt>(t, v);
                  }),
                  coordIndex);
    if (!list.takeAppended(before))
        return false;
    for (;;) {
        if (!in.next())
            return false;
        if (in.is("]"))
            return list.close();
        if (!list.take(in.toInt()))
            return false;
    }
}

// "{ coordIndex [ ... ]" of triangle strips closed by -1. Each triangle after a strip's
// first is made from the last one stored, alternating sides so that all keep the
// strip's orientation. A strip with fewer than three vertices, or a negative vertex
// number other than -1, breaks the node.
bool readTriangleStrips(IvTokens& in, std::vector<int>& coordIndex) {
    in.skip(3);
    bool madeTriangle = false;
    bool startOfStrip = true;
    bool odd = true;
    int p = 0, q = 0, r = 0; // the last triangle stored
    for (;;) {
        if (!in.next())
            return false;
        if (in.is("]"))
            return madeTriangle;
        const int x = in.toInt();
        if (x == -1) {
            startOfStrip = true;
            continue;
        }
        if (x < 0)
            return false;
        if (startOfStrip) {
            int bc[2];
            for (int& v : bc) {
                if (!in.nextValue() || (v = in.toInt()) < 0)
                    return false;
            }
            p = bc[0], q = bc[1], r = x;
            startOfStrip = false;
            odd = true;
        } else if (odd) {
            r = q, q = x; // p, x, q
            odd = false;
        } else {
            p = q, q = x; // q, x, r
            odd = true;
        }
        coordIndex.insert(coordIndex.end(), {p, q, r, -1});
        madeTriangle = true;
    }
}

// "{ translation x y z rotation x y z a": the values are not used.
void skipTransform(IvTokens& in) {
    bool translation = false;
    bool rotation = false;
    while (!(translation && rotation) && in.next()) {
        if (in.is("translation")) {
            translation = true;
            in.skip(3);
        } else if (in.is("rotation")) {
            rotation = true;
            in.skip(4);
        }
    }
}

// "{ filename \"name\"": the name without its quotes, none for a token too short.
std::optional<std::string> readTextureName(IvTokens& in) {
    in.skip(2);
    in.next();
    const IFS_String& token = in.current();
    if (token.length() < 2)
        return std::nullopt;
    return token.substring(1, token.length() - 1);
}

// "{ [vertexProperty [DEF name] VertexProperty { vertex [ ... ] texCoord [ ... ] ... }]
// coordIndex [ ... ] ... }" of Inventor 2.1: polygons of three or more vertices closed by
// a negative entry, numbered in the node's own vertices when it has a VertexProperty.
// Fields other than these are passed over.
bool readPolygonFaceSet(IvTokens& in, IFS_Ifs& ifs, bool& haveCoord) {
    if (!in.next() || !in.is("{"))
        return false;
    int offset = 0; // where the node's own vertices begin in coord
    std::vector<int> faces;
    for (;;) {
        if (!in.next())
            return false;
        if (in.is("}"))
            break;
        if (in.is("vertexProperty")) {
            in.next();
            if (in.is("DEF"))
                in.skip(2);
            if (!in.is("VertexProperty") || !in.next() || !in.is("{"))
                return false;
            for (;;) {
                if (!in.next())
                    return false;
                if (in.is("}"))
                    break;
                const bool vertex = in.is("vertex"), tex = in.is("texCoord");
                if (!in.next())
                    return false;
                if (!in.is("["))
                    continue; // a single value, such as a binding word
                if (vertex) {
                    offset = ifs.getNumberOfVertices();
                    haveCoord = true;
                }
                float point[3];
                const int perPoint = vertex ? 3 : tex ? 2 : 1;
                for (;;) {
                    if (!in.next())
                        return false;
                    if (in.is("]"))
                        break;
                    point[0] = in.toFloat();
                    for (int k = 1; k < perPoint; ++k) {
                        if (!in.nextValue())
                            return false;
                        point[k] = in.toFloat();
                    }
                    if (vertex)
                        ifs.getCoord().insert(ifs.getCoord().end(), point, point + 3);
                    else if (tex)
                        for (int k = 0; k < 2; ++k)
                            ifs.getTexCoord().push_back(clampUnit(point[k]));
                }
            }
        } else if (in.is("coordIndex")) {
            if (!in.next() || !in.is("["))
                return false;
            while (in.next() && !in.is("]"))
                faces.push_back(in.toInt());
            if (!in.is("]"))
                return false;
        } else {
            in.next(); // another field: a list or a single value
            if (in.is("["))
                while (in.next() && !in.is("]")) {
                }
        }
    }
    if (!faces.empty() && faces.back() >= 0)
        faces.push_back(-1); // the last polygon may go without its terminator
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    int size = 0;
    for (const int v : faces) {
        if (v < 0 && size < 3)
            return false;
        size = v < 0 ? 0 : size + 1;
        coordIndex.push_back(v < 0 ? v : v + offset);
    }
    return true;
}

// Messages of one reading, shown once it is known which reading decides.
struct Messages {
    std::string text;
    bool node(const char* message) { // shown whatever the debug switch
        text += message;
        text += '\n';
        return false;
    }
    bool endOfFile(const char* message) {
        if (IFS_Ifs::debugLevel > 0)
            return node(message);
        return false;
    }
};

// One reading of the file. With `polygons`, IndexedFaceSet nodes are read the way
// Inventor 2.1 writes them (VertexProperty, polygons of any size).
// The texture file name of the last Texture2 node goes to `textureName`; `misread` tells
// whether a face set of the triangle grammar began otherwise than "{ coordIndex [".
bool readOnce(IFS_Ifs& ifs, const char* fileName, bool polygons, Messages& say,
              std::optional<std::string>& textureName, bool& misread) {
    IFS_InputFile file(fileName ? fileName : "");
    if (!file.isOpen())
        return false;
    int threads =
        file.size() > 0 ? IFS_Threads::forBytes(static_cast<std::size_t>(file.size())) : 1;
    if (threads > 1 && !file.holdRest())
        threads = 1;
    IvTokens in(file, threads);
    bool haveCoord = false, haveTriangles = false, haveTexture = false, haveTransform = false;
    while (in.next()) {
        if (in.is("Coordinate3")) {
            if (!readPoints(in, 3, false, ifs.getCoord()))
                return say.node("Error parsing Coordinate3 node");
            haveCoord = true;
        } else if (in.is("TextureCoordinate2")) {
            if (!readPoints(in, 2, true, ifs.getTexCoord()))
                return say.node("Error parsing TextureCoordinate2 node");
        } else if (in.is("IndexedFaceSet")) {
            bool laidOut = true;
            if (polygons ? !readPolygonFaceSet(in, ifs, haveCoord)
                         : !readFaceSet(in, ifs.getCoordIndex(), laidOut))
                return say.node("Error parsing IndexedFaceSet");
            misread = misread || !laidOut;
            haveTriangles = true;
        } else if (in.is("IndexedTriangleStripSet")) {
            if (!readTriangleStrips(in, ifs.getCoordIndex()))
                return say.node("Error parsing IndexedTriangleStripSet node");
            haveTriangles = true;
        } else if (in.is("Texture2")) {
            textureName = readTextureName(in);
            haveTexture = true;
        } else if (in.is("Transform")) {
            skipTransform(in);
            haveTransform = true;
        } else if (in.is("Scale")) {
            in.skip(6); // "{", the field name, three values, "}"
            haveTransform = true;
        }
    }
    // A read error, or a token that begins with a NUL byte, stopped the scan early.
    if (file.hasError() || !file.atEnd())
        return false;
    if (!haveCoord)
        return say.endOfFile("Could not find Coordinate3 node");
    if (!haveTriangles)
        return say.endOfFile("Could not find triangles");
    if (haveTexture && ifs.getNumberOfTexCoords() != ifs.getNumberOfVertices())
        return say.endOfFile("Number of texture coord not same as vertex coord");
    if (haveTransform)
        return say.endOfFile("cannot apply transform or scaling yet");
    return true;
}

// Whether the file begins with the Inventor 2.1 header line.
bool saysVersion21(const char* fileName) {
    if (!IFS_InputFile::isRegularFile(fileName)) // a pipe has gone by
        return false;
    IFS_InputFile file(fileName);
    static const char kHeader[] = "#Inventor V2.1 ascii";
    for (const char* h = kHeader; *h; ++h) {
        if (file.get() != static_cast<unsigned char>(*h))
            return false;
    }
    return true;
}

} // namespace

// A file headed "#Inventor V2.1 ascii" that the triangle grammar refuses, or whose face
// set it read from other fields than coordIndex (a VertexProperty first: the grammar
// would make triangles of its words and coordinates), is read once more with the
// polygon grammar of that version. Any other file reads as it always did. When the
// second reading fails too, the first reading's record and messages stay.
bool IFS_readIvKeepingMessages(IFS_Ifs& ifs, const char* fileName, std::string& messages) {
    Messages first;
    std::optional<std::string> textureName;
    bool misread = false;
    bool ok = readOnce(ifs, fileName, false, first, textureName, misread);
    if ((!ok || misread) && fileName && saysVersion21(fileName)) {
        IFS_Ifs polygons;
        Messages second;
        std::optional<std::string> secondName;
        bool unused = false;
        if (readOnce(polygons, fileName, true, second, secondName, unused)) {
            ifs.swap(polygons);
            first = second;
            textureName = secondName;
            ok = true;
        }
    }
    messages = std::move(first.text);
    if (ok && textureName) // the last Texture2 node's name, stored only on success
        ifs.setTexFname(textureName->c_str());
    return ok;
}

bool IFS_readIv(IFS_Ifs& ifs, const char* fileName) {
    std::string messages;
    const bool ok = IFS_readIvKeepingMessages(ifs, fileName, messages);
    std::fputs(messages.c_str(), stderr);
    std::fflush(stderr);
    return ok;
}
