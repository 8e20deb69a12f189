// IFS_readStl: the ASCII STL reader. Every facet adds three new vertices, one triangle and
// one face normal; vertices are never shared between facets.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_StlFacets.h"
#include "ifs/io/IFS_String.h"

#include <cstdint>
#include <cstdio>
#include <string>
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

// A word that exporters write for a non-finite number: "nan", "inf" or "infinity" in
// any case, with an optional sign, and "nan" with a parenthesised tail ("-nan(ind)").
bool isNonFiniteWord(std::string_view word) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-'))
        word.remove_prefix(1);
    std::string lower(word.substr(0, 8));
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower.size() < word.size())
        return false;
    if (lower == "inf" || lower == "infinity" || lower == "nan")
        return true;
    return lower.size() > 4 && lower.compare(0, 4, "nan(") == 0 && lower.back() == ')';
}

// The facet normal: three numbers, or words for non-finite ones, which give the zero
// normal so that the triangle's own normal replaces it.
bool readNormal(IFS_InputFile& file, IFS_String& token, float* n) {
    bool nonFinite = false;
    for (int i = 0; i < 3; ++i) {
        if (!token.readToken(file, true))
            return false;
        if (!token.toFloat(n[i])) {
            if (!isNonFiniteWord(token.view()))
                return false;
            nonFinite = true;
        }
    }
    if (nonFinite)
        n[0] = n[1] = n[2] = 0.0f;
    return true;
}

// The text form, after "solid"; `nFacet` counts the facets stored. `sawBinary` tells
// whether the read stopped at bytes that no text file holds.
bool readAscii(IFS_Ifs& ifs, IFS_InputFile& file, int debug, int& nFacet, bool& sawBinary) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    IFS_String token;
    if (debug > 1)
        std::fprintf(stderr, "  solid");
    bool result = readKeyword(file, token, "solid");
    sawBinary = !result && looksBinary(token);
    if (debug > 1)
        std::fprintf(stderr, result ? "\n" : " NOT FOUND");
    while (result && token.readToken(file, true)) {
        if (isKeyword(token, "facet")) {
            if (debug > 1)
                std::fprintf(stderr, "    facet %d\n", nFacet);
            float n[3], a[3], b[3], c[3];
            result = readKeyword(file, token, "normal") && readNormal(file, token, n) &&
                     readKeyword(file, token, "outer") && readKeyword(file, token, "loop") &&
                     readKeyword(file, token, "vertex") && readTriple(file, token, a) &&
                     readKeyword(file, token, "vertex") && readTriple(file, token, b) &&
                     readKeyword(file, token, "vertex") && readTriple(file, token, c) &&
                     readKeyword(file, token, "endloop");
            if (!result)
                break;
            IFS_stlFixNormal(n, a, b, c);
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
            sawBinary = true;
            result = false; // binary bytes in a file that is no binary STL
        }
        // Any other token (a solid's name, endsolid and its name) is passed over.
    }
    // A token that begins with a NUL byte reads as no token before the end of the
    // file: a read error or a NUL byte is no end of the file.
    if (result && (file.hasError() || !file.atEnd()))
        result = false;
    if (debug == 1 && nFacet % 5000 != 0)
        std::fprintf(stderr, "\n");
    return result;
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
        // The binary form is told by its size, which a pipe shows only at its end.
        const bool sized = file.size() >= 0 || file.readAll();
        const long long size = file.size();
        std::uint32_t count = 0;
        if (sized && size >= static_cast<long long>(kStlHeaderSize) && file.peek(kStlHeaderSize))
            count = IFS_stlFacetCount(file.cursor());
        if (!sized) {
            if (debug > 0)
                std::fprintf(stderr, "  read error\n");
        } else if (size >= static_cast<long long>(kStlHeaderSize) &&
                   static_cast<unsigned long long>(size) ==
                       kStlHeaderSize + kStlFacetSize * static_cast<unsigned long long>(count)) {
            result = IFS_readStlBinary(ifs, file, count, nFacet);
        } else {
            bool sawBinary = false;
            result = readAscii(ifs, file, debug, nFacet, sawBinary);
            if (!result && sawBinary && debug > 0) {
                if (size < static_cast<long long>(kStlHeaderSize))
                    std::fprintf(stderr, "  binary STL cut short: %lld bytes\n", size);
                else
                    std::fprintf(
                        stderr, "  binary STL of %u facets needs %llu bytes, file has %lld\n",
                        count,
                        kStlHeaderSize + kStlFacetSize * static_cast<unsigned long long>(count),
                        size);
            }
        }
    }
    if (debug > 0)
        std::fprintf(stderr, " nFacet = %d }\n", nFacet);
    return result;
}
