// IFS_readWrl: the first IndexedFaceSet of a VRML 2.0 file, read with a fixed
// grammar; everything before it is passed over token by token.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"

#include <cstring>

namespace {

// One reading of a file: the token string, the file and the trace switch together.
class WrlParser {
public:
    explicit WrlParser(IFS_InputFile& file) : file(file), trace(IFS_Ifs::debugLevel > 0) {}

    bool next() { return token.readToken(file, true); }
    bool is(const char* word) const { return token.equals(word); }
    bool expect(const char* word) { return token.expectToken(file, word, true); }

    // A "TRUE" or "FALSE" token into `flag`; anything else leaves it and fails.
    bool readFlag(bool& flag) {
        next();
        if (is("TRUE"))
            flag = true;
        else if (is("FALSE"))
            flag = false;
        else
            return false;
        return true;
    }

    // "[ values ]" for an index field; the traces show how far the list got.
    bool readIndexField(const char* name, std::vector<int>& values) {
        if (trace)
            std::fprintf(stderr, "parsing %s [\n", name);
        if (!expect("["))
            return false;
        readList(values, IFS_String::convertInt);
        if (!is("]"))
            return false;
        if (trace)
            std::fprintf(stderr, "]\n");
        return true;
    }

    // [DEF name] Node { field [ values ] } for one of the four node fields.
    bool readNodeField(const char* name, const char* node, const char* field,
                       std::vector<float>& values) {
        if (trace)
            std::fprintf(stderr, "parsing %s {\n", name);
        next();
        if (is("DEF")) {
            next(); // the name, whatever it is
            next();
        }
        if (!is(node) || !expect("{") || !expect(field) || !expect("["))
            return false;
        readList(values, IFS_String::convertFloat);
        if (!is("]") || !expect("}"))
            return false;
        if (trace)
            std::fprintf(stderr, "}\n");
        return true;
    }

    bool readFields(IFS_Ifs& ifs);

    IFS_String token;

private:
    // Appends every token that converts; stops at the first that does not, which stays
    // in `token` for the caller to test.
    template <typename T, typename Convert> void readList(std::vector<T>& values, Convert convert) {
        int count = 0;
        T v{};
        while (next() && convert(token.view(), v)) {
            values.push_back(v);
            ++count;
            if (trace && count % 10000 == 0) {
                std::fprintf(stderr, "%8d ", count);
                if (count % 80000 == 0)
                    std::fprintf(stderr, "\n");
            }
        }
        if (trace)
            std::fprintf(stderr, "%8d \n", count);
    }

    IFS_InputFile& file;
    const bool trace;
};

// The field loop: ends at the end of the file, at a token that names no field, or at
// the first field whose value breaks the grammar.
bool WrlParser::readFields(IFS_Ifs& ifs) {
    while (next()) {
        bool ok = false;
        bool flag = false;
        if (is("ccw") || is("convex") || is("solid") || is("colorPerVertex") ||
            is("normalPerVertex")) {
            const std::string name(token.view());
            ok = readFlag(flag);
            if (ok && name == "ccw")
                ifs.setCcw(flag);
            else if (ok && name == "convex")
                ifs.setConvex(flag);
            else if (ok && name == "solid")
                ifs.setSolid(flag);
            else if (ok && name == "colorPerVertex")
                ifs.setColorPerVertex(flag);
            else if (ok)
                ifs.setNormalPerVertex(flag);
        } else if (is("creaseAngle")) {
            float angle = 0.0f;
            ok = next() && token.toFloat(angle) && angle >= 0.0f;
            if (ok)
                ifs.setCreaseAngle(angle);
        } else if (is("coordIndex")) {
            ok = readIndexField("coordIndex", ifs.getCoordIndex());
        } else if (is("colorIndex")) {
            ok = readIndexField("colorIndex", ifs.getColorIndex());
        } else if (is("normalIndex")) {
            ok = readIndexField("normalIndex", ifs.getNormalIndex());
        } else if (is("texCoordIndex")) {
            ok = readIndexField("texCoordIndex", ifs.getTexCoordIndex());
        } else if (is("coord")) {
            ok = readNodeField("coord", "Coordinate", "point", ifs.getCoord());
        } else if (is("color")) {
            ok = readNodeField("color", "Color", "color", ifs.getColor());
        } else if (is("normal")) {
            ok = readNodeField("normal", "Normal", "vector", ifs.getNormal());
        } else if (is("texCoord")) {
            ok = readNodeField("texCoord", "TextureCoordinate", "point", ifs.getTexCoord());
        }
        if (!ok)
            return false;
    }
    return false;
}

} // namespace

bool IFS_readWrl(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The header is compared byte for byte before any token is read.
    static const char kHeader[] = "#VRML V2.0 utf8";
    for (const char* h = kHeader; *h; ++h) {
        if (file.get() != static_cast<unsigned char>(*h))
            return false;
    }
    WrlParser parser(file);
    while (!parser.is("IndexedFaceSet")) {
        if (!parser.next())
            return false;
    }
    const bool trace = IFS_Ifs::debugLevel > 0;
    if (trace)
        std::fprintf(stderr, "parsing IndexedFaceSet {\n");
    if (!parser.expect("{"))
        return false;
    parser.readFields(ifs);
    // The loop has consumed the token that ended it; the next one must close the node
    // that holds the IndexedFaceSet (or the set itself, for a token that was no field).
    const bool closed = parser.expect("}");
    if (trace)
        std::fprintf(stderr, "}\n");
    return closed && !file.hasError();
}
