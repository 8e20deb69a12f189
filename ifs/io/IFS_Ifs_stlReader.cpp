// IFS_readStl: the ASCII STL reader. Every facet adds three new vertices, one triangle and
// one face normal; vertices are never shared between facets.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// STL writers differ in the case of their keywords, so keywords match without regard
// to it. `word` is lower case.
bool isKeyword(const IFS_String& token, std::string_view word) {
    const std::string_view text = token.view();
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Text STL files hold no control characters; the binary form, whose 80-byte header
// may well begin with "solid", holds plenty (its facet count alone has zero bytes).
bool looksBinary(const IFS_String& token) {
    for (const char c : token.view()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

bool readKeyword(IFS_InputFile& file, IFS_String& token, std::string_view word) {
    return token.readToken(file, true) && isKeyword(token, word);
}

// Three number tokens; false at the end of the file or on a token that is no number.
bool readTriple(IFS_InputFile& file, IFS_String& token, float* xyz) {
    for (int i = 0; i < 3; ++i) {
        if (!token.readToken(file, true) || !token.toFloat(xyz[i]))
            return false;
    }
    return true;
}

// The file's normal made unit length; a zero normal is replaced by the unit normal of
// triangle a, b, c (the zero vector for a degenerate triangle).
void fixNormal(float* n, const float* a, const float* b, const float* c) {
    const double sum = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
    const float len = sum > 0 ? static_cast<float>(std::sqrt(sum)) : 0.0f;
    if (len > 0) {
        for (int i = 0; i < 3; ++i)
            n[i] = static_cast<float>(n[i] / double(len));
        return;
    }
    float u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = static_cast<float>(double(b[i]) - a[i]);
        v[i] = static_cast<float>(double(c[i]) - a[i]);
    }
    n[0] = static_cast<float>(double(u[1]) * v[2] - double(u[2]) * v[1]);
    n[1] = static_cast<float>(double(u[2]) * v[0] - double(u[0]) * v[2]);
    n[2] = static_cast<float>(double(u[0]) * v[1] - double(u[1]) * v[0]);
    const double cross = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
    const float crossLen = cross > 0 ? static_cast<float>(std::sqrt(cross)) : 0.0f;
    if (crossLen > 0) {
        for (int i = 0; i < 3; ++i)
            n[i] = static_cast<float>(n[i] / double(crossLen));
    }
}

} // namespace

bool IFS_readStl(IFS_Ifs& ifs, const char* fileName) {
    if (!fileName)
        fileName = ""; // names nothing, so the open fails like any missing file
    const int debug = IFS_Ifs::debugLevel;
    if (debug > 0)
        std::fprintf(stderr, "IFS_Ifs::readSTL(\"%s\") {\n", fileName);
    int nFacet = 0;
    bool result = false;
    IFS_InputFile file(fileName);
    if (file.isOpen()) {
        if (debug > 0)
            std::fprintf(stderr, "  file is open\n");
        ifs.setCcw(true);
        ifs.setConvex(true);
        ifs.setSolid(true);
        ifs.setColorPerVertex(true);
        ifs.setNormalPerVertex(false); // one normal per facet
        std::vector<float>& coord = ifs.getCoord();
        std::vector<int>& coordIndex = ifs.getCoordIndex();
        std::vector<float>& normal = ifs.getNormal();
        IFS_String token;
        if (debug > 1)
            std::fprintf(stderr, "  solid");
        result = readKeyword(file, token, "solid");
        if (debug > 1)
            std::fprintf(stderr, result ? "\n" : " NOT FOUND");
        while (result && token.readToken(file, true)) {
            if (isKeyword(token, "facet")) {
                if (debug > 1)
                    std::fprintf(stderr, "    facet %d\n", nFacet);
                float n[3], a[3], b[3], c[3];
                result = readKeyword(file, token, "normal") && readTriple(file, token, n) &&
                         readKeyword(file, token, "outer") && readKeyword(file, token, "loop") &&
                         readKeyword(file, token, "vertex") && readTriple(file, token, a) &&
                         readKeyword(file, token, "vertex") && readTriple(file, token, b) &&
                         readKeyword(file, token, "vertex") && readTriple(file, token, c) &&
                         readKeyword(file, token, "endloop");
                if (!result)
                    break;
                fixNormal(n, a, b, c);
                if (debug > 1)
                    std::fprintf(stderr, "    endfacet");
                if (!readKeyword(file, token, "endfacet")) {
                    if (debug > 1)
                        std::fprintf(stderr, " NOT FOUND\n");
                    result = false;
                    break;
                }
                const int k = ifs.getNumberOfVertices();
                coordIndex.insert(coordIndex.end(), {k, k + 1, k + 2, -1});
                coord.insert(coord.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
                normal.insert(normal.end(), {n[0], n[1], n[2]});
                ++nFacet;
                if (debug > 1)
                    std::fprintf(stderr, "\n");
                if (debug == 1 && nFacet % 100 == 0)
                    std::fprintf(stderr, nFacet % 5000 == 0 ? ".\n" : ".");
            } else if (isKeyword(token, "end")) {
                if (debug > 1)
                    std::fprintf(stderr, "  end solid");
                result = readKeyword(file, token, "solid");
                if (debug > 1)
                    std::fprintf(stderr, result ? "\n" : " NOT FOUND\n");
            } else if (looksBinary(token)) {
                result = false; // the binary form is not read
            }
            // Any other token (a solid's name, endsolid and its name) is passed over.
        }
        // A token that begins with a NUL byte reads as no token before the end of the
        // file: a read error or a NUL byte is no end of the file.
        if (result && (file.hasError() || !file.atEnd()))
            result = false;
        if (debug == 1 && nFacet % 5000 != 0)
            std::fprintf(stderr, "\n");
    }
    if (debug > 0)
        std::fprintf(stderr, " nFacet = %d }\n", nFacet);
    return result;
}
