// IFS_readObj: the OBJ reader. v, vt and vn lines give the values, f lines the faces
// with per-corner indices (v, v/vt, v//vn, v/vt/vn; negative ones count back from the
// last value read); every other line (g, o, s, usemtl, mtllib, comments) is skipped.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_LinePieces.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct BlankTable {
    bool blank[256] = {};
    constexpr BlankTable() {
        for (const char c : {' ', '\t', '\r', '\f', '\v'})
            blank[static_cast<unsigned char>(c)] = true;
    }
};
constexpr BlankTable kBlanks;

inline bool isBlank(char c) {
    return kBlanks.blank[static_cast<unsigned char>(c)];
}

// Splits a line into blank-separated words, one at a time.
class Words {
public:
    explicit Words(std::string_view line) : p(line.data()), lineEnd(line.data() + line.size()) {}
    bool next(std::string_view& word) {
        while (p < lineEnd && isBlank(*p))
            ++p;
        if (p == lineEnd)
            return false;
        const char* start = p;
        while (p < lineEnd && !isBlank(*p))
            ++p;
        word = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
    // The next word as a float, converted where it lies: its longest numeric prefix,
    // the rest of the word ignored as the other readers ignore it ("3.1+e2" is 3.1).
    // False for a word that does not begin with a number, for nan and inf and for
    // numbers beyond the float range; `missing` tells the end of the line apart.
    bool nextFloat(float& value, bool& missing) {
        while (p < lineEnd && isBlank(*p))
            ++p;
        missing = p == lineEnd;
        if (missing)
            return false;
        const char* first = p;
        if (*first == '+' && lineEnd - first > 1 && first[1] != '-')
            ++first; // from_chars takes no '+'
        const std::from_chars_result r = std::from_chars(first, lineEnd, value);
        if (r.ec != std::errc() || !std::isfinite(value))
            return false;
        p = r.ptr;
        while (p < lineEnd && !isBlank(*p))
            ++p;
        return true;
    }

    // Where the scan stands, for the scans that read a word where it lies.
    const char*& place() { return p; }
    const char* end() const { return lineEnd; }

private:
    const char* p;
    const char* lineEnd;
};

// Reads `n` floats of a value line into `out`, and up to `optional` more, which
// default to 0. False when a word is no number or fewer than `n` are there. Words after
// those are left for the caller (a w component, vertex colours).
bool readValues(Words& words, int n, int optional, float* out) {
    std::fill(out, out + n + optional, 0.0f);
    for (int i = 0; i < n + optional; ++i) {
        bool missing = false;
        if (!words.nextFloat(out[i], missing))
            return missing && i >= n && (out[i] = 0.0f, true);
    }
    return true;
}

template <int n> void append(std::vector<float>& values, const float* v) {
    values.insert(values.end(), v, v + n);
}

// One property's corner indices while the faces are read: the value each corner names,
// or -1 for a corner that names none.
struct CornerIndex {
    // Parallel to coordIndex (-1 where coordIndex ends a face) once a corner named a
    // value; empty before.
    std::vector<int> index;
    bool anyGiven = false;
    bool anyMissing = false;
};

// What a worker thread reads from a piece of a file held in memory: the values and
// faces of its lines from its start up to `stop`, the first line it leaves to the
// reader's own loop (one that loop would fail on, one continued by a backslash) or the
// piece's end. A face's indices that count back from the last value read are kept
// relative to the values read before the piece, which only the join knows.
struct ObjPiece {
    std::vector<float> coord, colors, texCoord, normal;
    bool allColored = true;
    std::vector<int> coordIndex;
    CornerIndex tex, norm;
    // Where coordIndex, tex.index and norm.index hold relative indices: those get the
    // count of values before the piece added.
    std::vector<std::size_t> relativeV, relativeT, relativeN;
    // The most values before the piece that such an index reaches back to.
    long long needV = 0, needT = 0, needN = 0;
    long long lines = 0;
    const char* stop = nullptr;
};

class ObjReader {
public:
    ObjReader(IFS_Ifs& ifs) : ifs(ifs) {}
    bool readLine(std::string_view line, const char*& reason);
    bool finish(const char*& reason);
    // Appends what a piece read, as readLine would have from the same lines; false (and
    // nothing changed) when one of its indices reaches back before the first value.
    bool join(ObjPiece& piece);
    // Reads the pieces [cuts[k], cuts[k + 1]) of `file` straight into the record's arrays
    // on up to `threads` threads, in file order up to the first line a piece leaves to the
    // reader's own loop; moves the file and lineNumber past what was read and returns the
    // first piece not read.
    std::size_t place(const std::vector<const char*>& cuts, int threads, IFS_InputFile& file,
                      long long& lineNumber);

private:
    bool readFace(Words& words, const char*& reason);

    IFS_Ifs& ifs;
    std::vector<float> texCoord, normal;
    std::vector<float> colors; // r g b after a vertex's x y z, when every vertex has them
    bool allColored = true;
    CornerIndex tex, norm;
};

// A decimal integer with an optional sign at p, as far as its digits go; false for no
// digits or more than 18 of them (beyond any index, and beyond what a long long holds
// with room to spare).
inline bool parseIndex(const char*& p, const char* end, long long& value) {
    const bool negative = p < end && *p == '-';
    if (negative || (p < end && *p == '+'))
        ++p;
    const char* start = p;
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (p - start == 18)
            return false;
        v = v * 10 + (*p++ - '0');
    }
    if (p == start)
        return false;
    value = negative ? -v : v;
    return true;
}

// An OBJ index as a 0-based one: positive ones count from 1 (checked against the final
// count later), negative ones back from `count`, the values read so far. `back` is how
// many values before those the index reaches to, 0 when it reaches none; a reader that
// knows every value before it refuses any other. False for 0 and for indices beyond
// what an int holds.
inline bool resolveIndex(long long i, std::size_t count, int& resolved, long long& back) {
    back = 0;
    if (i > 0) {
        resolved = static_cast<int>(i - 1);
        return i <= INT_MAX;
    }
    if (i == 0)
        return false;
    back = std::max(0LL, -i - static_cast<long long>(count));
    if (back > INT_MAX / 2)
        return false;
    resolved = static_cast<int>(static_cast<long long>(count) + i);
    return true;
}

// The v, vt and vn numbers of the face corner ("v", "v/vt", "v//vn", "v/vt/vn") whose
// word starts at p and ends at a blank or `end`, with which of them are given; false for
// any other word. On success p is at the word's end.
inline bool parseCornerAt(const char*& p, const char* end, long long (&part)[3], bool (&given)[3]) {
    for (int k = 0; k < 3; ++k) {
        if (p < end && !isBlank(*p) && *p != '/') {
            if (!parseIndex(p, end, part[k]))
                return false;
            given[k] = true;
        }
        if (p == end || isBlank(*p))
            break;
        if (*p != '/' || k == 2)
            return false;
        ++p;
    }
    return true;
}

// The next corner of a face line, read in the pass that finds its word: false at the end
// of the line, or with `bad` for a word that is no corner.
inline bool nextCorner(Words& words, long long (&part)[3], bool (&given)[3], bool& bad) {
    const char*& p = words.place();
    const char* end = words.end();
    while (p < end && isBlank(*p))
        ++p;
    if (p == end)
        return false;
    bad = !parseCornerAt(p, end, part, given);
    return true;
}

// The values of the record a v, vt or vn line adds to, in the reader or in a piece.
struct ObjValues {
    std::vector<float>& coord;
    std::vector<float>& colors;
    bool& allColored;
    std::vector<float>& texCoord;
    std::vector<float>& normal;
};

// A value line (v, vt, vn) into `values`; false with the reason for a line that holds no
// such value. Any other line is no value line (`isValue` false).
inline bool readValueLine(std::string_view key, Words& words, ObjValues values, bool& isValue,
                          const char*& reason) {
    float v[3];
    isValue = true;
    if (key == "v") {
        if (!readValues(words, 3, 0, v)) {
            reason = "bad vertex";
            return false;
        }
        append<3>(values.coord, v);
        // Three more numbers are the vertex's colour, kept when every vertex has one.
        if (values.allColored) {
            values.allColored = readValues(words, 3, 0, v);
            if (values.allColored)
                append<3>(values.colors, v);
        }
    } else if (key == "vt") {
        if (!readValues(words, 1, 1, v)) {
            reason = "bad texture coordinate";
            return false;
        }
        append<2>(values.texCoord, v);
    } else if (key == "vn") {
        if (!readValues(words, 3, 0, v)) {
            reason = "bad normal";
            return false;
        }
        append<3>(values.normal, v);
    } else {
        isValue = false;
    }
    return true;
}

// Records the value index of the corner just added to coordIndex at `position`; the
// array is filled with "none" up to there the first time a corner names a value.
inline void addCorner(CornerIndex& corners, std::size_t position, bool given, int value) {
    if (given && !corners.anyGiven) {
        corners.anyGiven = true;
        corners.index.assign(position, -1);
    }
    corners.anyMissing = corners.anyMissing || !given;
    if (corners.anyGiven)
        corners.index.push_back(given ? value : -1);
}

bool ObjReader::readFace(Words& words, const char*& reason) {
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::size_t nV = ifs.getCoord().size() / 3;
    long long part[3] = {0, 0, 0};
    bool given[3] = {false, false, false};
    for (bool bad = false; nextCorner(words, part, given, bad);) {
        if (bad) {
            reason = "bad face index";
            return false;
        }
        // Every value before this face was read: no index may reach back before them.
        int v = 0, t = -1, n = -1;
        long long bv = 0, bt = 0, bn = 0;
        if (!given[0] || !resolveIndex(part[0], nV, v, bv) || bv > 0 ||
            (given[1] && (!resolveIndex(part[1], texCoord.size() / 2, t, bt) || bt > 0)) ||
            (given[2] && (!resolveIndex(part[2], normal.size() / 3, n, bn) || bn > 0))) {
            reason = "face index 0 or before the first value";
            return false;
        }
        const std::size_t position = coordIndex.size();
        coordIndex.push_back(v);
        addCorner(tex, position, given[1], t);
        addCorner(norm, position, given[2], n);
        part[0] = part[1] = part[2] = 0;
        given[0] = given[1] = given[2] = false;
    }
    coordIndex.push_back(-1);
    if (tex.anyGiven)
        tex.index.push_back(-1);
    if (norm.anyGiven)
        norm.index.push_back(-1);
    return true;
}

bool ObjReader::readLine(std::string_view line, const char*& reason) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    Words words(line);
    std::string_view key;
    if (!words.next(key))
        return true;
    bool isValue;
    if (!readValueLine(key, words, {ifs.getCoord(), colors, allColored, texCoord, normal}, isValue,
                       reason))
        return false;
    if (!isValue && key == "f")
        return readFace(words, reason);
    return true; // any other line says nothing about the mesh
}

// An OBJ index as the piece reads it: positive ones as readFace resolves them, negative
// ones as `count` (the values read so far in the piece) plus the index, relative to the
// values before the piece; `need` grows to the most of those it reaches back to, which
// the join checks against the values before the piece.
inline bool resolveInPiece(long long i, std::size_t count, int& resolved, bool& relative,
                           long long& need) {
    relative = i < 0;
    long long back;
    if (!resolveIndex(i, count, resolved, back))
        return false;
    need = std::max(need, back);
    return true;
}

// A face line's corners into the piece, as readFace reads them; false where readFace
// would fail or could not say yet.
bool readPieceFaceCorners(Words& words, ObjPiece& piece) {
    const std::size_t nV = piece.coord.size() / 3;
    long long part[3] = {0, 0, 0};
    bool given[3] = {false, false, false};
    for (bool bad = false; nextCorner(words, part, given, bad);) {
        if (bad)
            return false;
        int v = 0, t = -1, n = -1;
        bool rv = false, rt = false, rn = false;
        if (!given[0] || !resolveInPiece(part[0], nV, v, rv, piece.needV) ||
            (given[1] && !resolveInPiece(part[1], piece.texCoord.size() / 2, t, rt, piece.needT)) ||
            (given[2] && !resolveInPiece(part[2], piece.normal.size() / 3, n, rn, piece.needN)))
            return false;
        const std::size_t position = piece.coordIndex.size();
        if (rv)
            piece.relativeV.push_back(position);
        piece.coordIndex.push_back(v);
        addCorner(piece.tex, position, given[1], t);
        addCorner(piece.norm, position, given[2], n);
        if (rt)
            piece.relativeT.push_back(position);
        if (rn)
            piece.relativeN.push_back(position);
        part[0] = part[1] = part[2] = 0;
        given[0] = given[1] = given[2] = false;
    }
    piece.coordIndex.push_back(-1);
    if (piece.tex.anyGiven)
        piece.tex.index.push_back(-1);
    if (piece.norm.anyGiven)
        piece.norm.index.push_back(-1);
    return true;
}

// The face, or nothing of it when readFace would fail on it: that face is left to the
// reader's loop, which reads its corners up to the fault itself.
bool readPieceFace(Words& words, ObjPiece& piece) {
    const std::size_t corners = piece.coordIndex.size(), texCorners = piece.tex.index.size(),
                      normCorners = piece.norm.index.size(), rv = piece.relativeV.size(),
                      rt = piece.relativeT.size(), rn = piece.relativeN.size();
    const CornerIndex tex = {{}, piece.tex.anyGiven, piece.tex.anyMissing};
    const CornerIndex norm = {{}, piece.norm.anyGiven, piece.norm.anyMissing};
    const long long needV = piece.needV, needT = piece.needT, needN = piece.needN;
    if (readPieceFaceCorners(words, piece))
        return true;
    piece.coordIndex.resize(corners);
    piece.tex.index.resize(tex.anyGiven ? texCorners : 0);
    piece.norm.index.resize(norm.anyGiven ? normCorners : 0);
    piece.tex.anyGiven = tex.anyGiven, piece.tex.anyMissing = tex.anyMissing;
    piece.norm.anyGiven = norm.anyGiven, piece.norm.anyMissing = norm.anyMissing;
    piece.relativeV.resize(rv), piece.relativeT.resize(rt), piece.relativeN.resize(rn);
    piece.needV = needV, piece.needT = needT, piece.needN = needN;
    return false;
}

// One line into the piece, as ObjReader::readLine reads it; false where that would fail.
bool readPieceLine(std::string_view line, ObjPiece& piece) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    Words words(line);
    std::string_view key;
    if (!words.next(key))
        return true;
    bool isValue;
    const char* reason;
    if (!readValueLine(key, words,
                       {piece.coord, piece.colors, piece.allColored, piece.texCoord, piece.normal},
                       isValue, reason))
        return false;
    if (!isValue && key == "f")
        return readPieceFace(words, piece);
    return true;
}

// The lines of [begin, end) (end a line start or the file's end) into the piece.
void readPiece(const char* begin, const char* end, ObjPiece& piece) {
    const char* p = begin;
    while (p < end) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        if ((!line.empty() && line.back() == '\\') || !readPieceLine(line, piece))
            break;
        ++piece.lines;
        p = next;
    }
    piece.stop = p;
}

// Appends the piece's corner indices of one property to the reader's, `position` being
// where the piece's corners start in coordIndex and `base` the count of values before
// the piece.
void joinCorners(CornerIndex& corners, CornerIndex& piece, std::size_t position,
                 std::size_t pieceCorners, const std::vector<std::size_t>& relative,
                 std::size_t base) {
    if (piece.anyGiven) {
        if (!corners.anyGiven) {
            corners.anyGiven = true;
            corners.index.assign(position, -1);
        }
        const std::size_t at = corners.index.size();
        corners.index.insert(corners.index.end(), piece.index.begin(), piece.index.end());
        for (const std::size_t r : relative)
            corners.index[at + r] = static_cast<int>(static_cast<long long>(base) + piece.index[r]);
    } else if (corners.anyGiven) {
        corners.index.insert(corners.index.end(), pieceCorners, -1);
    }
    corners.anyMissing = corners.anyMissing || piece.anyMissing;
    std::vector<int>().swap(piece.index);
}

bool ObjReader::join(ObjPiece& piece) {
    std::vector<float>& coord = ifs.getCoord();
    const std::size_t nV = coord.size() / 3, nT = texCoord.size() / 2, nN = normal.size() / 3;
    if (piece.needV > static_cast<long long>(nV) || piece.needT > static_cast<long long>(nT) ||
        piece.needN > static_cast<long long>(nN))
        return false;
    coord.insert(coord.end(), piece.coord.begin(), piece.coord.end());
    texCoord.insert(texCoord.end(), piece.texCoord.begin(), piece.texCoord.end());
    normal.insert(normal.end(), piece.normal.begin(), piece.normal.end());
    allColored = allColored && piece.allColored;
    if (allColored)
        colors.insert(colors.end(), piece.colors.begin(), piece.colors.end());
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::size_t position = coordIndex.size();
    coordIndex.insert(coordIndex.end(), piece.coordIndex.begin(), piece.coordIndex.end());
    for (const std::size_t r : piece.relativeV)
        coordIndex[position + r] =
            static_cast<int>(static_cast<long long>(nV) + piece.coordIndex[r]);
    joinCorners(tex, piece.tex, position, piece.coordIndex.size(), piece.relativeT, nT);
    joinCorners(norm, piece.norm, position, piece.coordIndex.size(), piece.relativeN, nN);
    return true;
}

// What a first pass finds in a piece: the values and corners its lines hold up to `stop`,
// the first line continued by a backslash or the piece's end. Whether those lines read
// is left to the second pass, which puts them in their places.
struct ObjCount {
    std::size_t v = 0, t = 0, n = 0, corners = 0;
    bool maybeColored = true; // every v line has at least six numbers' worth of words
    bool slash = false;       // some face corner names more than a vertex
    const char* stop = nullptr;
};

// The words of [p, end) split at blanks, and whether a '#' is among its bytes; written
// without branches on the bytes, so that the loop vectorises.
inline std::size_t wordsOf(const char* p, const char* end, bool& hash) {
    const auto blank = [](unsigned char c) {
        return (c == ' ') | (c == '\t') | (c == '\r') | (c == '\f') | (c == '\v');
    };
    const std::size_t n = static_cast<std::size_t>(end - p);
    if (n == 0)
        return 0;
    std::size_t words = !blank(static_cast<unsigned char>(p[0]));
    unsigned char hashes = p[0] == '#';
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        words += blank(static_cast<unsigned char>(p[i - 1])) & !blank(c);
        hashes |= c == '#';
    }
    hash = hashes != 0;
    return words;
}

// Counts one line the slow way: its comment cut off, its words split as readLine splits
// them.
void countLine(std::string_view line, ObjCount& count) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    Words words(line);
    std::string_view key, word;
    if (!words.next(key))
        return;
    if (key == "v") {
        int n = 0;
        while (n < 6 && words.next(word))
            ++n;
        ++count.v;
        count.maybeColored = count.maybeColored && n == 6;
    } else if (key == "vt") {
        ++count.t;
    } else if (key == "vn") {
        ++count.n;
    } else if (key == "f") {
        while (words.next(word)) {
            ++count.corners;
            count.slash = count.slash || word.find('/') != std::string_view::npos;
        }
        ++count.corners; // the terminator
    }
}

void countPiece(const char* begin, const char* end, ObjCount& count) {
    const char* p = begin;
    while (p < end) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, end, next);
        if (!line.empty() && line.back() == '\\')
            break;
        // The common lines, a key and a blank at the line's start and no comment, by their
        // count of words.
        const char* l = line.data();
        const char* e = l + line.size();
        bool hash = true;
        if (line.size() >= 2 && (l[0] == 'v' || l[0] == 'f') && (l[1] == ' ' || l[1] == '\t')) {
            const std::size_t words = wordsOf(l + 1, e, hash);
            if (!hash && l[0] == 'v') {
                ++count.v;
                count.maybeColored = count.maybeColored && words >= 6;
            } else if (!hash) {
                count.corners += words + 1;
                count.slash = count.slash || std::memchr(l, '/', line.size());
            }
        }
        if (hash)
            countLine(line, count);
        p = next;
    }
    count.stop = p;
}

// Where a piece puts its values and corners, and how far it got: the counts of what the
// first pass found before it (the bases) and what it has put so far.
struct ObjPlace {
    float* coord = nullptr;
    float* colors = nullptr; // null when not every vertex can have a colour
    float* texCoord = nullptr;
    float* normal = nullptr;
    int* coordIndex = nullptr;
    int* texIndex = nullptr; // null when no corner can name a texture coordinate or normal
    int* normIndex = nullptr;
    std::size_t vBase = 0, tBase = 0, nBase = 0;
    ObjCount most;   // what the piece may put, from the first pass
    ObjCount placed; // what it has put
    bool allColored = true;
    bool texGiven = false, texMissing = false, normGiven = false, normMissing = false;
    long long lines = 0;
};

// A face line's corners into their places, as readFace reads them; false (and nothing
// put) where readFace would fail.
bool placeFace(Words& words, ObjPlace& at) {
    ObjCount& placed = at.placed;
    const std::size_t first = placed.corners;
    const bool texGiven = at.texGiven, texMissing = at.texMissing, normGiven = at.normGiven,
               normMissing = at.normMissing;
    long long part[3] = {0, 0, 0};
    bool given[3] = {false, false, false};
    bool ok = true;
    for (bool bad = false; ok && nextCorner(words, part, given, bad);) {
        int v = 0, t = -1, n = -1;
        long long back = 0;
        ok = !bad && placed.corners + 1 < at.most.corners && given[0] &&
             resolveIndex(part[0], at.vBase + placed.v, v, back) && back == 0 &&
             (!given[1] || (resolveIndex(part[1], at.tBase + placed.t, t, back) && back == 0)) &&
             (!given[2] || (resolveIndex(part[2], at.nBase + placed.n, n, back) && back == 0)) &&
             (at.texIndex || (!given[1] && !given[2]));
        if (!ok)
            break;
        at.coordIndex[placed.corners] = v;
        if (at.texIndex) {
            at.texIndex[placed.corners] = t;
            at.normIndex[placed.corners] = n;
        }
        ++placed.corners;
        at.texGiven = at.texGiven || given[1], at.texMissing = at.texMissing || !given[1];
        at.normGiven = at.normGiven || given[2], at.normMissing = at.normMissing || !given[2];
        part[0] = part[1] = part[2] = 0;
        given[0] = given[1] = given[2] = false;
    }
    if (!ok || placed.corners >= at.most.corners) {
        placed.corners = first;
        at.texGiven = texGiven, at.texMissing = texMissing;
        at.normGiven = normGiven, at.normMissing = normMissing;
        return false;
    }
    at.coordIndex[placed.corners] = -1;
    if (at.texIndex)
        at.texIndex[placed.corners] = at.normIndex[placed.corners] = -1;
    ++placed.corners;
    return true;
}

// One line into its places, as ObjReader::readLine reads it; false where that would fail
// or where the line holds more than the first pass found.
bool placeLine(std::string_view line, ObjPlace& at) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    Words words(line);
    std::string_view key;
    if (!words.next(key))
        return true;
    ObjCount& placed = at.placed;
    float v[3];
    if (key == "v") {
        if (placed.v == at.most.v || !readValues(words, 3, 0, v))
            return false;
        std::copy(v, v + 3, at.coord + 3 * placed.v);
        if (at.allColored) {
            at.allColored = at.colors && readValues(words, 3, 0, v);
            if (at.allColored)
                std::copy(v, v + 3, at.colors + 3 * placed.v);
        }
        ++placed.v;
    } else if (key == "vt") {
        if (placed.t == at.most.t || !readValues(words, 1, 1, v))
            return false;
        std::copy(v, v + 2, at.texCoord + 2 * placed.t);
        ++placed.t;
    } else if (key == "vn") {
        if (placed.n == at.most.n || !readValues(words, 3, 0, v))
            return false;
        std::copy(v, v + 3, at.normal + 3 * placed.n);
        ++placed.n;
    } else if (key == "f") {
        return placeFace(words, at);
    }
    return true;
}

// The lines of [begin, stop) into their places; `placed.stop` is where the piece ended.
void placePiece(const char* begin, const char* stop, ObjPlace& at) {
    const char* p = begin;
    while (p < stop) {
        const char* next;
        const std::string_view line = IFS_LinePieces::line(p, stop, next);
        if ((!line.empty() && line.back() == '\\') || !placeLine(line, at))
            break;
        ++at.lines;
        p = next;
    }
    at.placed.stop = p;
}

std::size_t ObjReader::place(const std::vector<const char*>& cuts, int threads,
                             IFS_InputFile& file, long long& lineNumber) {
    const std::size_t nPieces = cuts.size() - 1;
    std::vector<ObjCount> counts(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        countPiece(cuts[k], cuts[k + 1], counts[k]);
        file.releaseHeld(cuts[k], cuts[k + 1]); // read again below, a few pieces at a time
    });
    // The pieces up to the first that leaves a line to the reader, in order.
    std::size_t used = 0;
    while (used < nPieces) {
        const bool whole = counts[used].stop == cuts[used + 1];
        ++used;
        if (!whole)
            break;
    }
    std::vector<float>& coord = ifs.getCoord();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    std::vector<ObjPlace> places(used);
    ObjCount total;
    total.v = coord.size() / 3, total.t = texCoord.size() / 2, total.n = normal.size() / 3;
    total.corners = coordIndex.size();
    const std::size_t before = total.corners;
    for (std::size_t k = 0; k < used; ++k) {
        places[k].most = counts[k];
        places[k].vBase = total.v, places[k].tBase = total.t, places[k].nBase = total.n;
        places[k].placed.corners = total.corners; // positions in the record's arrays
        places[k].most.corners += total.corners;
        total.v += counts[k].v, total.t += counts[k].t, total.n += counts[k].n;
        total.corners += counts[k].corners;
        total.maybeColored = total.maybeColored && counts[k].maybeColored;
        total.slash = total.slash || counts[k].slash;
    }
    const bool colored = allColored && total.maybeColored && colors.size() == coord.size();
    const bool corners = total.slash || tex.anyGiven || norm.anyGiven;
    IFS_Threads::resizeFresh(coord, 3 * total.v, threads);
    if (colored)
        IFS_Threads::resizeFresh(colors, 3 * total.v, threads);
    IFS_Threads::resizeFresh(texCoord, 2 * total.t, threads);
    IFS_Threads::resizeFresh(normal, 3 * total.n, threads);
    IFS_Threads::resizeFresh(coordIndex, total.corners, threads);
    if (corners) {
        // Corners before these named no value when no index was kept for them.
        if (!tex.anyGiven)
            tex.index.assign(before, -1);
        if (!norm.anyGiven)
            norm.index.assign(before, -1);
        IFS_Threads::resizeFresh(tex.index, total.corners, threads);
        IFS_Threads::resizeFresh(norm.index, total.corners, threads);
    }
    IFS_Threads::run(used, threads, [&](std::size_t k) {
        ObjPlace& at = places[k];
        at.coord = coord.data() + 3 * at.vBase;
        at.colors = colored ? colors.data() + 3 * at.vBase : nullptr;
        at.texCoord = texCoord.data() + 2 * at.tBase;
        at.normal = normal.data() + 3 * at.nBase;
        at.coordIndex = coordIndex.data();
        at.texIndex = corners ? tex.index.data() : nullptr;
        at.normIndex = corners ? norm.index.data() : nullptr;
        placePiece(cuts[k], counts[k].stop, at);
        file.releaseHeld(cuts[k], cuts[k + 1]);
    });
    // What the pieces put, up to the first that did not read all the first pass found.
    const auto whole = [&](std::size_t k) {
        const ObjPlace& at = places[k];
        return at.placed.v == at.most.v && at.placed.t == at.most.t && at.placed.n == at.most.n &&
               at.placed.corners == at.most.corners && at.placed.stop == cuts[k + 1];
    };
    std::size_t k = 0;
    while (k + 1 < used && whole(k))
        ++k;
    bool texGiven = tex.anyGiven, normGiven = norm.anyGiven;
    for (std::size_t i = 0; i <= k; ++i) {
        const ObjPlace& at = places[i];
        allColored = allColored && at.allColored;
        texGiven = texGiven || at.texGiven, normGiven = normGiven || at.normGiven;
        tex.anyMissing = tex.anyMissing || at.texMissing;
        norm.anyMissing = norm.anyMissing || at.normMissing;
        lineNumber += at.lines;
    }
    const ObjPlace& last = places[k];
    coord.resize(3 * (last.vBase + last.placed.v));
    if (allColored)
        colors.resize(coord.size());
    texCoord.resize(2 * (last.tBase + last.placed.t));
    normal.resize(3 * (last.nBase + last.placed.n));
    coordIndex.resize(last.placed.corners);
    tex.anyGiven = texGiven, norm.anyGiven = normGiven;
    // The corner indices of a property no corner named are no array at all.
    for (CornerIndex* c : {&tex, &norm}) {
        if (c->anyGiven)
            c->index.resize(coordIndex.size());
        else
            std::vector<int>().swap(c->index);
    }
    file.advance(last.placed.stop);
    return k + 1;
}

// The corners' values as the record binds them: none when no corner names one, or when
// some do and some do not (the record cannot say "no value" for a corner); PER_VERTEX
// when every vertex always names the same value and every vertex has one; else
// PER_CORNER.
template <int perItem>
bool bindCorners(const CornerIndex& corners, std::vector<float>& values, int nV,
                 const std::vector<int>& coordIndex, std::vector<float>& outValues,
                 std::vector<int>& outIndex) {
    const int nValues = static_cast<int>(values.size() / perItem);
    if (!corners.anyGiven || corners.anyMissing)
        return true;
    std::vector<int> ofVertex(static_cast<std::size_t>(nV), -1);
    bool perVertex = true;
    for (std::size_t p = 0; p < coordIndex.size(); ++p) {
        const int v = coordIndex[p], i = corners.index[p];
        if (v < 0)
            continue;
        if (i >= nValues)
            return false;
        int& known = ofVertex[static_cast<std::size_t>(v)];
        if (known >= 0 && known != i)
            perVertex = false;
        known = i;
    }
    for (const int i : ofVertex)
        perVertex = perVertex && i >= 0;
    if (perVertex) {
        outValues.reserve(static_cast<std::size_t>(nV) * perItem);
        for (const int i : ofVertex)
            outValues.insert(outValues.end(), values.begin() + i * perItem,
                             values.begin() + (i + 1) * perItem);
    } else {
        outValues.swap(values);
        outIndex = corners.index;
    }
    return true;
}

bool ObjReader::finish(const char*& reason) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int nV = ifs.getNumberOfVertices();
    // Ranges of the corners checked on worker threads when there are many.
    const std::size_t n = coordIndex.size();
    const int threads = IFS_Threads::forBytes(n * sizeof(int));
    const std::size_t ranges =
        threads > 1 ? n / std::max<std::size_t>(IFS_Threads::chunkBytes() / sizeof(int), 1) + 1 : 1;
    std::vector<char> beyond(ranges, 0);
    IFS_Threads::run(ranges, threads, [&](std::size_t k) {
        bool any = false; // without an early exit, so that the loop vectorises
        for (std::size_t i = k * n / ranges, end = (k + 1) * n / ranges; i < end; ++i)
            any |= coordIndex[i] >= nV;
        beyond[k] = any;
    });
    if (std::find(beyond.begin(), beyond.end(), 1) != beyond.end()) {
        reason = "face names a vertex beyond the last";
        return false;
    }
    if (!bindCorners<2>(tex, texCoord, nV, coordIndex, ifs.getTexCoord(), ifs.getTexCoordIndex()) ||
        !bindCorners<3>(norm, normal, nV, coordIndex, ifs.getNormal(), ifs.getNormalIndex())) {
        reason = "face names a value beyond the last";
        return false;
    }
    if (allColored && nV > 0)
        ifs.getColor().swap(colors);
    return true;
}

} // namespace

bool IFS_readObj(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName ? fileName : "");
    if (!file.isOpen())
        return false;
    ObjReader reader(ifs);
    const char* reason = nullptr;
    long long lineNumber = 0;
    std::string joined; // a line continued by a backslash at its end
    std::string_view line;
    bool ok = true;
    // A large file held in memory is read in pieces on worker threads first; the loop
    // below joins each piece when it stands at the piece's start between two lines, and
    // reads by itself what the pieces left.
    const long long size = file.size();
    int threads = size > 0 ? IFS_Threads::forBytes(static_cast<std::size_t>(size)) : 1;
    if (threads > 1 && !file.holdRest())
        threads = 1;
    std::vector<const char*> cuts;
    if (threads > 1)
        cuts = IFS_LinePieces::cut(file);
    const std::size_t nPieces = cuts.empty() ? 0 : cuts.size() - 1;
    // The pieces go straight into the record up to the first line one leaves to the loop;
    // those after it are read into arrays of their own, which the loop joins.
    std::size_t nextPiece = nPieces > 0 ? reader.place(cuts, threads, file, lineNumber) : 0;
    std::vector<ObjPiece> pieces(nPieces);
    IFS_Threads::run(nPieces - nextPiece, threads, [&](std::size_t i) {
        const std::size_t k = nextPiece + i;
        readPiece(cuts[k], cuts[k + 1], pieces[k]);
        file.releaseHeld(cuts[k], cuts[k + 1]);
    });
    // Room for what the pieces read, which their bytes bound, so that joining them
    // copies each value once.
    std::size_t coords = 0, corners = 0;
    for (const ObjPiece& piece : pieces) {
        coords += piece.coord.size();
        corners += piece.coordIndex.size();
    }
    ifs.getCoord().reserve(ifs.getCoord().size() + coords);
    ifs.getCoordIndex().reserve(ifs.getCoordIndex().size() + corners);
    // One line; false at the end of the file.
    const auto step = [&] {
        if (!file.readLine(line))
            return false;
        ++lineNumber;
        if (!line.empty() && line.back() == '\\') {
            joined.append(line.substr(0, line.size() - 1)).push_back(' ');
            return true;
        }
        if (!joined.empty()) {
            joined.append(line);
            ok = reader.readLine(joined, reason);
            joined.clear();
        } else {
            ok = reader.readLine(line, reason);
        }
        return true;
    };
    if (nPieces == 0) {
        while (ok && step()) {
        }
    } else {
        while (ok) {
            while (nextPiece < nPieces && joined.empty() && file.cursor() >= cuts[nextPiece]) {
                ObjPiece& piece = pieces[nextPiece];
                const char* stop = piece.stop;
                const long long lines = piece.lines;
                if (file.cursor() == cuts[nextPiece] && reader.join(piece)) {
                    file.advance(stop);
                    lineNumber += lines;
                }
                piece = ObjPiece{};
                ++nextPiece;
            }
            if (!step())
                break;
        }
    }
    if (ok && !joined.empty())
        ok = reader.readLine(joined, reason);
    if (ok && file.hasError()) {
        ok = false;
        reason = "read error";
    }
    if (!ok) {
        IFS_failureTrace("OBJ \"%s\" line %lld: %s", fileName ? fileName : "", lineNumber,
                         reason ? reason : "read error");
        return false;
    }
    if (!reader.finish(reason)) {
        IFS_failureTrace("OBJ \"%s\": %s", fileName ? fileName : "", reason);
        return false;
    }
    return true;
}
