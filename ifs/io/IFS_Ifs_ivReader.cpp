// IFS_readIv: the Inventor ASCII reader. It scans the whole file for a few node names and
// reads each with a small fixed grammar; it builds no scene graph.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The token stream of one Inventor file, comments skipped.
class IvTokens {
public:
    explicit IvTokens(IFS_InputFile& file) : file(file) {}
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

private:
    IFS_InputFile& file;
    IFS_String token;
};

float clampUnit(float value) {
    return value > 1 ? 1.0f : value < 0 ? 0.0f : value;
}

// "{ point [ x y z ... ]": appends whole points only. A list cut short by the end of
// the file, or closed in the middle of a point, breaks the node.
bool readPoints(IvTokens& in, int perPoint, bool clampToUnit, std::vector<float>& values) {
    in.skip(3);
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

// "{ coordIndex [ ... ]" of triangles, each optionally closed by a negative entry. A
// face of other than three vertices, or a list that holds only terminators, breaks the
// node; a list with nothing in it at all is the empty mesh that the writer writes. A
// terminator right after a triangle replaces the -1 stored for it, so that the record
// keeps the value it was written from.
bool readFaceSet(IvTokens& in, std::vector<int>& coordIndex) {
    in.skip(3);
    int pending[3];
    int nPending = 0;
    bool madeTriangle = false;
    bool anyValue = false;
    bool afterTriangle = false; // the last value made a triangle
    for (;;) {
        if (!in.next())
            return false;
        if (in.is("]"))
            return (madeTriangle || !anyValue) && nPending == 0;
        anyValue = true;
        const int v = in.toInt();
        if (v < 0) {
            if (nPending != 0)
                return false;
            if (afterTriangle)
                coordIndex.back() = v;
            afterTriangle = false;
            continue;
        }
        afterTriangle = false;
        pending[nPending++] = v;
        if (nPending == 3) {
            coordIndex.insert(coordIndex.end(), {pending[0], pending[1], pending[2], -1});
            madeTriangle = true;
            afterTriangle = true;
            nPending = 0;
        }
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

bool nodeError(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    return false;
}

bool endOfFileError(const char* message) {
    if (IFS_Ifs::debugLevel > 0)
        std::fprintf(stderr, "%s\n", message);
    return false;
}

} // namespace

bool IFS_readIv(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName ? fileName : "");
    if (!file.isOpen())
        return false;
    IvTokens in(file);
    bool haveCoord = false, haveTriangles = false, haveTexture = false, haveTransform = false;
    std::optional<std::string> textureName; // given by the last Texture2 node
    while (in.next()) {
        if (in.is("Coordinate3")) {
            if (!readPoints(in, 3, false, ifs.getCoord()))
                return nodeError("Error parsing Coordinate3 node");
            haveCoord = true;
        } else if (in.is("TextureCoordinate2")) {
            if (!readPoints(in, 2, true, ifs.getTexCoord()))
                return nodeError("Error parsing TextureCoordinate2 node");
        } else if (in.is("IndexedFaceSet")) {
            if (!readFaceSet(in, ifs.getCoordIndex()))
                return nodeError("Error parsing IndexedFaceSet");
            haveTriangles = true;
        } else if (in.is("IndexedTriangleStripSet")) {
            if (!readTriangleStrips(in, ifs.getCoordIndex()))
                return nodeError("Error parsing IndexedTriangleStripSet node");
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
        return endOfFileError("Could not find Coordinate3 node");
    if (!haveTriangles)
        return endOfFileError("Could not find triangles");
    if (haveTexture && ifs.getNumberOfTexCoords() != ifs.getNumberOfVertices())
        return endOfFileError("Number of texture coord not same as vertex coord");
    if (haveTransform)
        return endOfFileError("cannot apply transform or scaling yet");
    if (textureName)
        ifs.setTexFname(textureName->c_str());
    return true;
}
