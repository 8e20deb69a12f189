// IFS_readObj: the OBJ reader. v, vt and vn lines give the values, f lines the faces
// with per-corner indices (v, v/vt, v//vn, v/vt/vn; negative ones count back from the
// last value read); every other line (g, o, s, usemtl, mtllib, comments) is skipped.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits a line into blank-separated words, one at a time.
class Words {
public:
    explicit Words(std::string_view line) : p(line.data()), end(line.data() + line.size()) {}
    bool next(std::string_view& word) {
        while (p < end && isBlank(*p))
            ++p;
        if (p == end)
            return false;
        const char* start = p;
        while (p < end && !isBlank(*p))
            ++p;
        word = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }

private:
    const char* p;
    const char* end;
};

// A whole word as a float; from_chars takes no '+', and "nan" and "inf" stay readable.
bool toFloat(std::string_view word, float& value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first < last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) // beyond the float range
        return false;
    return r.ec == std::errc() && r.ptr == last;
}

// Reads `n` floats of a value line into `out`, and up to `optional` more, which
// default to 0. False when a word is no number or fewer than `n` are there. Words after
// those are left for the caller (a w component, vertex colours).
bool readValues(Words& words, int n, int optional, float* out) {
    std::fill(out, out + n + optional, 0.0f);
    std::string_view word;
    for (int i = 0; i < n + optional; ++i) {
        if (!words.next(word))
            return i >= n;
        if (!toFloat(word, out[i]))
            return false;
    }
    return true;
}

template <int n> void append(std::vector<float>& values, const float* v) {
    values.insert(values.end(), v, v + n);
}

// One property's corner indices while the faces are read: the value each corner names,
// or -1 for a corner that names none.
struct CornerIndex {
    std::vector<int> index; // parallel to coordIndex, -1 where coordIndex ends a face
    bool anyGiven = false;
    bool anyMissing = false;
};

class ObjReader {
public:
    ObjReader(IFS_Ifs& ifs) : ifs(ifs) {}
    bool readLine(std::string_view line, const char*& reason);
    bool finish(const char*& reason);

private:
    bool readFace(Words& words, const char*& reason);
    // An OBJ index (1-based, or negative counting back from `count`) as a 0-based one.
    static bool resolve(long long i, std::size_t count, int& resolved);

    IFS_Ifs& ifs;
    std::vector<float> texCoord, normal;
    std::vector<float> colors; // r g b after a vertex's x y z, when every vertex has them
    bool allColored = true;
    CornerIndex tex, norm;
};

bool ObjReader::resolve(long long i, std::size_t count, int& resolved) {
    if (i > 0 && i <= INT_MAX) {
        resolved = static_cast<int>(i - 1); // checked against the final count later
        return true;
    }
    if (i < 0 && -i <= static_cast<long long>(count)) {
        resolved = static_cast<int>(static_cast<long long>(count) + i);
        return true;
    }
    return false; // 0, or before the first value
}

bool ObjReader::readFace(Words& words, const char*& reason) {
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::size_t nV = ifs.getCoord().size() / 3;
    std::string_view word;
    while (words.next(word)) {
        long long part[3] = {0, 0, 0};
        bool given[3] = {false, false, false};
        const char* p = word.data();
        const char* end = p + word.size();
        for (int k = 0; k < 3 && p <= end; ++k) {
            if (p < end && *p != '/') {
                const std::from_chars_result r = std::from_chars(p, end, part[k]);
                if (r.ec != std::errc()) {
                    reason = "bad face index";
                    return false;
                }
                p = r.ptr;
                given[k] = true;
            }
            if (p == end)
                break;
            if (*p != '/' || k == 2) {
                reason = "bad face index";
                return false;
            }
            ++p;
        }
        int v = 0, t = -1, n = -1;
        if (!given[0] || !resolve(part[0], nV, v) ||
            (given[1] && !resolve(part[1], texCoord.size() / 2, t)) ||
            (given[2] && !resolve(part[2], normal.size() / 3, n))) {
            reason = "face index 0 or before the first value";
            return false;
        }
        coordIndex.push_back(v);
        tex.index.push_back(t);
        norm.index.push_back(n);
        (given[1] ? tex.anyGiven : tex.anyMissing) = true;
        (given[2] ? norm.anyGiven : norm.anyMissing) = true;
    }
    coordIndex.push_back(-1);
    tex.index.push_back(-1);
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
    float v[3];
    if (key == "v") {
        if (!readValues(words, 3, 0, v)) {
            reason = "bad vertex";
            return false;
        }
        append<3>(ifs.getCoord(), v);
        // Three more numbers are the vertex's colour, kept when every vertex has one.
        if (allColored) {
            allColored = readValues(words, 3, 0, v);
            if (allColored)
                append<3>(colors, v);
        }
    } else if (key == "vt") {
        if (!readValues(words, 1, 1, v)) {
            reason = "bad texture coordinate";
            return false;
        }
        append<2>(texCoord, v);
    } else if (key == "vn") {
        if (!readValues(words, 3, 0, v)) {
            reason = "bad normal";
            return false;
        }
        append<3>(normal, v);
    } else if (key == "f") {
        return readFace(words, reason);
    }
    return true; // any other line says nothing about the mesh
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
    for (const int v : coordIndex) {
        if (v >= nV) {
            reason = "face names a vertex beyond the last";
            return false;
        }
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
    while (ok && file.readLine(line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\\') {
            joined.append(line.substr(0, line.size() - 1)).push_back(' ');
            continue;
        }
        if (!joined.empty()) {
            joined.append(line);
            ok = reader.readLine(joined, reason);
            joined.clear();
        } else {
            ok = reader.readLine(line, reason);
        }
    }
    if (ok && !joined.empty())
        ok = reader.readLine(joined, reason);
    if (ok && file.hasError()) {
        ok = false;
        reason = "read error";
    }
    if (!ok) {
        if (IFS_Ifs::debugLevel > 0)
            std::fprintf(stderr, "OBJ \"%s\" line %lld: %s\n", fileName ? fileName : "", lineNumber,
                         reason ? reason : "read error");
        return false;
    }
    if (!reader.finish(reason)) {
        if (IFS_Ifs::debugLevel > 0)
            std::fprintf(stderr, "OBJ \"%s\": %s\n", fileName ? fileName : "", reason);
        return false;
    }
    return true;
}
