// IFS_readOff: the OFF reader. The header word ([ST][C][N]OFF) says which values follow
// the coordinates on a vertex line; a face line may end in a colour. Each vertex and
// each face stands on a line of its own; a face may run on over further lines.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_TextScan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The least bytes a vertex line ("0 0 0\n") and a face line ("0\n") take, so that a
// count can be checked against the file before anything is reserved for it.
constexpr long long kMinVertexBytes = 6;
constexpr long long kMinFaceBytes = 2;

class OffReader {
public:
    OffReader(IFS_InputFile& file, long long fileSize) : file(file), fileSize(fileSize) {}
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
    bool readCounts(IFS_WordScanner& words);
    bool readVertex(IFS_Ifs& ifs, int v);
    bool readFace(IFS_Ifs& ifs, int f);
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
    int lineNumber = 0;
    bool texCoords = false, colours = false, normals = false;
    int nV = 0, nF = 0;
    std::vector<float> faceColour;
    int facesWithColour = 0;
    bool vertexColourFraction = false, faceColourFraction = false;
};

bool OffReader::fail(const char* format, ...) {
    if (IFS_Ifs::debugLevel > 0) {
        std::fprintf(stderr, "OFF reader: line %d: ", lineNumber);
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fprintf(stderr, "\n");
    }
    return false;
}

bool OffReader::readHeader(IFS_WordScanner& words) {
    std::string_view w;
    if (!nextContentLine(words) || !words.next(w))
        return fail("no OFF header");
    std::string_view k = w;
    auto take = [&k](std::string_view prefix) {
        if (k.substr(0, prefix.size()) != prefix)
            return false;
        k.remove_prefix(prefix.size());
        return true;
    };
    texCoords = take("ST");
    colours = take("C");
    normals = take("N");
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

bool OffReader::readVertex(IFS_Ifs& ifs, int v) {
    IFS_WordScanner words(std::string_view{});
    if (!nextContentLine(words))
        return fail("the file ends before vertex %d", v);
    // Every value of the line, so that the count tells whether a colour has an alpha.
    constexpr int kMost = 16;
    float value[kMost];
    int n = 0;
    bool fraction[kMost];
    for (std::string_view w; n < kMost && words.next(w); ++n) {
        if (!IFS_parseNumber(w, value[n]))
            return fail("vertex %d holds a word that is no finite number", v);
        fraction[n] = IFS_isFractionWord(w);
    }
    const int base = 3 + (normals ? 3 : 0) + (texCoords ? 2 : 0);
    int colourValues = 0;
    if (colours) {
        colourValues = n - base;
        if (colourValues != 3 && colourValues != 4)
            return fail("vertex %d has %d values, %d or %d expected", v, n, base + 3, base + 4);
    } else if (n < base) {
        return fail("vertex %d has %d values, %d expected", v, n, base);
    }
    const float* x = value;
    ifs.getCoord().insert(ifs.getCoord().end(), x, x + 3);
    x += 3;
    if (normals) {
        ifs.getNormal().insert(ifs.getNormal().end(), x, x + 3);
        x += 3;
    }
    if (colours) { // the alpha value has no place in the record
        ifs.getColor().insert(ifs.getColor().end(), x, x + 3);
        for (int i = 0; i < colourValues; ++i)
            vertexColourFraction = vertexColourFraction || fraction[x - value + i];
        x += colourValues;
    }
    if (texCoords)
        ifs.getTexCoord().insert(ifs.getTexCoord().end(), x, x + 2);
    return true;
}

bool OffReader::readFace(IFS_Ifs& ifs, int f) {
    IFS_WordScanner words(std::string_view{});
    std::string_view w;
    long long size = 0;
    if (!nextContentLine(words))
        return fail("the file ends before face %d", f);
    if (!words.next(w) || !IFS_parseNumber(w, size) || size < 0)
        return fail("face %d has no vertex count", f);
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    for (long long i = 0; i < size; ++i) {
        long long v = 0;
        if (!words.hasMore() && !nextContentLine(words))
            return fail("the file ends inside face %d", f);
        if (!words.next(w) || !IFS_parseNumber(w, v))
            return fail("face %d holds a word that is no vertex number", f);
        if (v < 0 || v >= nV)
            return fail("face %d names vertex %lld of %d", f, v, nV);
        coordIndex.push_back(static_cast<int>(v));
    }
    coordIndex.push_back(-1);
    const int left = words.countLeft();
    if (left == 3 || left == 4) {
        float rgb[3];
        for (int i = 0; i < left; ++i) {
            float c;
            if (!words.next(w) || !IFS_parseNumber(w, c))
                return fail("face %d has a colour that is no number", f);
            faceColourFraction = faceColourFraction || IFS_isFractionWord(w);
            if (i < 3)
                rgb[i] = c;
        }
        if (facesWithColour == f) // a gap makes the colours useless anyway
            faceColour.insert(faceColour.end(), rgb, rgb + 3);
        ++facesWithColour;
    } else if (left != 0 && left != 1) { // one word is an index into a colour map
        return fail("face %d ends in %d values that are no colour", f, left);
    }
    return true;
}

bool OffReader::read(IFS_Ifs& ifs) {
    IFS_WordScanner words(std::string_view{});
    if (!readHeader(words) || !readCounts(words))
        return false;
    ifs.getCoord().reserve(3 * static_cast<std::size_t>(nV));
    for (int v = 0; v < nV; ++v) {
        if (!readVertex(ifs, v))
            return false;
    }
    for (int f = 0; f < nF; ++f) {
        if (!readFace(ifs, f))
            return false;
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

} // namespace

bool IFS_readOff(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The size of what was opened: "-" names standard input, never a file of that name.
    OffReader reader(file, file.size());
    return reader.read(ifs);
}
