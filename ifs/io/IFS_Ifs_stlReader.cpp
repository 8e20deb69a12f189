// IFS_readStl: the ASCII STL reader. Every facet adds three new vertices, one triangle and
// one face normal; vertices are never shared between facets.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_StlFacets.h"
#include "ifs/io/IFS_String.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/io/IFS_TokenChunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// STL writers differ in the case of their keywords, so keywords match without regard
// to it. `word` is lower case.
bool isKeyword(std::string_view text, std::string_view word) {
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
bool looksBinary(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

bool readKeyword(IFS_InputFile& file, IFS_String& token, std::string_view word) {
    return token.readToken(file, true) && isKeyword(token.view(), word);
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
// normal so that the triangle's own normal replaces it. A number too large for a float
// ("1e39") is an infinite one and is replaced the same way.
bool readNormal(IFS_InputFile& file, IFS_String& token, float* n) {
    bool nonFinite = false;
    for (int i = 0; i < 3; ++i) {
        if (!token.readToken(file, true))
            return false;
        if (!token.toFloat(n[i])) {
            if (!isNonFiniteWord(token.view()))
                return false;
            nonFinite = true;
        } else if (!std::isfinite(n[i])) {
            nonFinite = true;
        }
    }
    if (nonFinite)
        n[0] = n[1] = n[2] = 0.0f;
    return true;
}

// The facets of a piece of a text file held in memory, read by a worker thread with the
// grammar of readAscii's loop below, from `start` (where that loop is about to read a
// token) until the first token that starts at or after `end` or that the loop would not
// simply pass: a broken facet, a broken "end solid", binary bytes, a NUL byte. `stop` is
// that token's start; from there readAscii goes on by itself.
struct StlPiece {
    std::vector<float> coord;  // 9 per facet
    std::vector<float> normal; // 3 per facet
    const char* stop = nullptr;
};

class MemoryTokens {
public:
    MemoryTokens(const char* p, const char* fileEnd) : tokens(p, fileEnd), fileEnd(fileEnd) {}
    // The next token, as IFS_String splits tokens; false at the end of the bytes or at a
    // token holding a NUL byte, which is left to the file's own tokenizer.
    bool next() {
        unsigned char classes = 0;
        if (!tokens.next(current, classes)) {
            start = fileEnd;
            return false;
        }
        start = current.data();
        return !(classes & IFS_TokenChunks::kNulByte);
    }
    bool keyword(std::string_view word) { return next() && isKeyword(current, word); }
    bool triple(float* xyz) {
        for (int i = 0; i < 3; ++i) {
            if (!next() || !IFS_String::convertFloat(current, xyz[i]))
                return false;
        }
        return true;
    }
    bool normal(float* n) {
        bool nonFinite = false;
        for (int i = 0; i < 3; ++i) {
            if (!next())
                return false;
            if (!IFS_String::convertFloat(current, n[i])) {
                if (!isNonFiniteWord(current))
                    return false;
                nonFinite = true;
            } else if (!std::isfinite(n[i])) {
                nonFinite = true; // as readNormal
            }
        }
        if (nonFinite)
            n[0] = n[1] = n[2] = 0.0f;
        return true;
    }
    std::string_view current;
    const char* start = nullptr; // where the token last read begins

private:
    IFS_TokenChunks::PieceTokens tokens;
    const char* fileEnd;
};

void readStlPiece(const char* begin, const char* end, const char* fileEnd, StlPiece& piece) {
    MemoryTokens in(begin, fileEnd);
    piece.coord.reserve(static_cast<std::size_t>(end - begin) / 25);
    piece.normal.reserve(static_cast<std::size_t>(end - begin) / 75);
    for (;;) {
        if (!in.next() || in.start >= end) {
            piece.stop = in.start;
            return;
        }
        const char* at = in.start;
        if (isKeyword(in.current, "facet")) {
            float n[3], a[3], b[3], c[3];
            if (!(in.keyword("normal") && in.normal(n) && in.keyword("outer") &&
                  in.keyword("loop") && in.keyword("vertex") && in.triple(a) &&
                  in.keyword("vertex") && in.triple(b) && in.keyword("vertex") && in.triple(c) &&
                  in.keyword("endloop") && in.keyword("endfacet"))) {
                piece.stop = at;
                return;
            }
            IFS_stlFixNormal(n, a, b, c);
            piece.coord.insert(piece.coord.end(),
                               {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
            piece.normal.insert(piece.normal.end(), {n[0], n[1], n[2]});
        } else if (isKeyword(in.current, "end") || looksBinary(in.current)) {
            piece.stop = at; // rare: left to the file's own loop
            return;
        }
    }
}

// Where a piece that starts at a line start can begin: its first "facet" token, when
// the loop will be there (checked when the pieces are joined); `end` when none
// starts before it.
const char* firstFacet(const char* from, const char* end, const char* fileEnd) {
    MemoryTokens in(from, fileEnd);
    while (in.next() && in.start < end) {
        if (isKeyword(in.current, "facet"))
            return in.start;
    }
    return end;
}

// The facets of a text file held in memory from `begin` (where the loop below is about
// to read a token) on threads, appended to the record; returns where the loop goes on.
const char* readFacetsAhead(IFS_Ifs& ifs, const IFS_InputFile& file, int threads, int debug,
                            int& nFacet) {
    const char* begin = file.cursor();
    const char* fileEnd = file.limit();
    const std::size_t pieceBytes = IFS_Threads::chunkBytes();
    if (static_cast<std::size_t>(fileEnd - begin) < 2 * pieceBytes)
        return begin;
    // Piece k runs from the line start after begin + k * pieceBytes to the next one's
    // start; each finds its own, so that no thread walks the whole file first.
    const std::size_t nPieces =
        (static_cast<std::size_t>(fileEnd - begin) + pieceBytes - 1) / pieceBytes;
    std::vector<StlPiece> pieces(nPieces);
    std::vector<const char*> starts(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        const char* from =
            k == 0 ? begin : IFS_TokenChunks::lineAfter(begin + k * pieceBytes, fileEnd);
        const char* to = k + 1 == nPieces
                             ? fileEnd
                             : IFS_TokenChunks::lineAfter(begin + (k + 1) * pieceBytes, fileEnd);
        starts[k] = k == 0 ? begin : firstFacet(from, to, fileEnd);
        readStlPiece(starts[k], to, fileEnd, pieces[k]);
        file.releaseHeld(from, to);
    });
    // A piece counts when it starts where the one before stopped at its end: then its
    // facets are those the loop would read from there.
    std::size_t used = 1;
    while (used < nPieces && pieces[used - 1].stop == starts[used])
        ++used;
    std::size_t facets = 0;
    for (std::size_t k = 0; k < used; ++k)
        facets += pieces[k].normal.size() / 3;
    const std::size_t firstFacetHere = static_cast<std::size_t>(nFacet);
    // The record's 32-bit indices: a mesh that would not fit is left to the loop.
    if (3 * (firstFacetHere + facets) > static_cast<std::size_t>(INT32_MAX) - 3)
        return begin;
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    const std::size_t vertexBase = coord.size() / 3;
    const std::size_t c0 = coord.size(), i0 = coordIndex.size(), n0 = normal.size();
    // The fresh pages are touched on the threads first: on one they cost more than the copy.
    IFS_Threads::resizeFresh(coord, c0 + 9 * facets, threads);
    IFS_Threads::resizeFresh(coordIndex, i0 + 4 * facets, threads);
    IFS_Threads::resizeFresh(normal, n0 + 3 * facets, threads);
    std::vector<std::size_t> at(used + 1, 0);
    for (std::size_t k = 0; k < used; ++k)
        at[k + 1] = at[k] + pieces[k].normal.size() / 3;
    const int copiers = facets < (1u << 14) ? 1 : threads; // threads pay on much fresh memory
    IFS_Threads::run(used, copiers, [&](std::size_t k) {
        StlPiece& piece = pieces[k];
        const std::size_t f = at[k], nf = at[k + 1] - at[k];
        std::copy(piece.coord.begin(), piece.coord.end(), coord.begin() + c0 + 9 * f);
        std::copy(piece.normal.begin(), piece.normal.end(), normal.begin() + n0 + 3 * f);
        for (std::size_t j = 0; j < nf; ++j) {
            const int v = static_cast<int>(vertexBase + 3 * (f + j));
            int* out = coordIndex.data() + i0 + 4 * (f + j);
            out[0] = v, out[1] = v + 1, out[2] = v + 2, out[3] = -1;
        }
        std::vector<float>().swap(piece.coord);
        std::vector<float>().swap(piece.normal);
    });
    // The progress dots the loop would have shown for these facets.
    for (std::size_t j = 1; j <= facets; ++j) {
        const std::size_t count = firstFacetHere + j;
        if (debug == 1 && count % 100 == 0)
            std::fprintf(stderr, count % 5000 == 0 ? ".\n" : ".");
    }
    nFacet += static_cast<int>(facets);
    return pieces[used - 1].stop;
}

// Where a text read stopped at `word` (the last word read, empty when the file had none
// left), after `nFacet` facets, `begun` when the file began with "solid": " (facet 13
// stops at \"blah\")", bytes that are no printable text shown as \xNN.
std::string whereStopped(std::string_view word, int nFacet, bool begun) {
    if (word.empty())
        return begun ? " (the file ends inside facet " + std::to_string(nFacet + 1) + ")"
                     : " (the file holds no words)";
    std::string shown;
    for (const char c : word.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"') {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            shown += hex;
        }
    }
    if (!begun)
        return " (it begins with \"" + shown + "\", not \"solid\")";
    return " (facet " + std::to_string(nFacet + 1) + " stops at \"" + shown + "\")";
}

// The text form, after "solid"; `nFacet` counts the facets stored. `sawBinary` tells
// whether the read stopped at bytes that no text file holds; `stop`, for a refused file,
// where the read stopped, for a person.
bool readAscii(IFS_Ifs& ifs, IFS_InputFile& file, int debug, int& nFacet, bool& sawBinary,
               int threads, std::string& stop) {
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<float>& normal = ifs.getNormal();
    IFS_String token;
    if (debug > 1)
        std::fprintf(stderr, "  solid");
    bool result = readKeyword(file, token, "solid");
    const bool begun = result;
    sawBinary = !result && looksBinary(token.view());
    if (debug > 1)
        std::fprintf(stderr, result ? "\n" : " NOT FOUND");
    if (result && threads > 1 && debug <= 1)
        file.advance(readFacetsAhead(ifs, file, threads, debug, nFacet));
    while (result && token.readToken(file, true)) {
        if (isKeyword(token.view(), "facet")) {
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
        } else if (isKeyword(token.view(), "end")) {
            if (debug > 1)
                std::fprintf(stderr, "  end solid");
            result = readKeyword(file, token, "solid");
            if (debug > 1)
                std::fprintf(stderr, result ? "\n" : " NOT FOUND\n");
            if (!result)
                stop = " (after facet " + std::to_string(nFacet) + " an \"end\" is not followed by \"solid\")";
        } else if (looksBinary(token.view())) {
            sawBinary = true;
            result = false; // binary bytes in a file that is no binary STL
        }
        // Any other token (a solid's name, endsolid and its name) is passed over.
    }
    // A token that begins with a NUL byte reads as no token before the end of the
    // file: a read error or a NUL byte is no end of the file.
    if (result && (file.hasError() || !file.atEnd()))
        result = false;
    if (!result && stop.empty())
        stop = whereStopped(token.view(), nFacet, begun);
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
        // The binary form is told by its size, which a pipe shows only at its end: it is
        // held until it ends, or until it is longer than a binary file of the count in its
        // header would be (so an endless stream of zeros is no binary file of 0 facets).
        bool sized = true;
        if (file.size() < 0) {
            sized = file.readAll(kStlHeaderSize);
            if (sized && file.limit() - file.cursor() >= static_cast<long>(kStlHeaderSize)) {
                const std::uint32_t announced = IFS_stlFacetCount(file.cursor());
                sized = file.readAll(kStlHeaderSize +
                                     kStlFacetSize * static_cast<std::size_t>(announced) + 1);
            }
        }
        const long long size = file.size();
        std::uint32_t count = 0;
        if (sized && size >= static_cast<long long>(kStlHeaderSize) && file.peek(kStlHeaderSize))
            count = IFS_stlFacetCount(file.cursor());
        if (!sized) {
            if (debug > 0)
                std::fprintf(stderr, "  read error\n");
            IFS_noteFailure("read error");
        } else if (size >= static_cast<long long>(kStlHeaderSize) &&
                   static_cast<unsigned long long>(size) ==
                       kStlHeaderSize + kStlFacetSize * static_cast<unsigned long long>(count)) {
            result = IFS_readStlBinary(ifs, file, count, nFacet);
            if (!result && IFS_lastFailure().empty())
                IFS_noteFailure("binary STL of " + std::to_string(count) +
                                " facets: cannot read facet " + std::to_string(nFacet + 1));
        } else {
            bool sawBinary = false;
            int threads = size > 0 ? IFS_Threads::forBytes(static_cast<std::size_t>(size)) : 1;
            if (threads > 1 && !file.holdRest())
                threads = 1;
            std::string stop;
            result = readAscii(ifs, file, debug, nFacet, sawBinary, threads, stop);
            // Why a file with binary bytes was no binary STL; files too short for the
            // header keep the text reader's traces alone.
            if (!result && sawBinary && debug > 0 && size >= static_cast<long long>(kStlHeaderSize))
                std::fprintf(
                    stderr, "  binary STL of %u facets needs %llu bytes, file has %lld\n", count,
                    kStlHeaderSize + kStlFacetSize * static_cast<unsigned long long>(count), size);
            if (!result && sawBinary && size >= static_cast<long long>(kStlHeaderSize))
                IFS_noteFailure(
                    "binary STL: " + std::to_string(size) + " bytes, but " +
                    std::to_string(count) + " facets need " +
                    std::to_string(kStlHeaderSize + kStlFacetSize * static_cast<unsigned long long>(count)));
            else if (!result)
                IFS_noteFailure("text STL: no complete solid after " + std::to_string(nFacet) +
                                " facets" + stop);
        }
    }
    if (debug > 0)
        std::fprintf(stderr, " nFacet = %d }\n", nFacet);
    return result;
}
