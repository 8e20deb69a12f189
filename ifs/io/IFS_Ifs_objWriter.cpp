// IFS_writeObj: the record as OBJ text: v lines (with r g b when colours are bound per
// vertex), vt and vn lines, and one f line per face whose corners name their texture
// coordinate and normal the way the record binds them. Numbers are written in the
// shortest form that reads back as the same float.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_FaceStarts.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Ranges of n items, each `unit` items or more, for up to `threads` threads: the first
// item of range k is k * n / ranges.
std::size_t rangesFor(std::size_t n, std::size_t unit, int threads) {
    return threads > 1 ? std::max<std::size_t>((n + unit - 1) / unit, 1) : 1;
}

bool allFinite(const std::vector<float>& values) {
    const std::size_t n = values.size();
    const int threads = IFS_Threads::forBytes(n * sizeof(float));
    const std::size_t ranges = rangesFor(n, IFS_Threads::chunkBytes() / sizeof(float) + 1, threads);
    std::atomic<bool> finite{true};
    IFS_Threads::run(ranges, threads, [&](std::size_t k) {
        bool all = true; // without an early exit, so that the loop vectorises
        for (std::size_t i = k * n / ranges, end = (k + 1) * n / ranges; i < end; ++i)
            all &= std::fabs(values[i]) <= 3.4028234663852886e38f;
        if (!all)
            finite.store(false);
    });
    return finite.load();
}

// Worker threads format ranges of lines when there are many.
void writeLines(IFS_OutputFile& out, const char* key, const std::vector<float>& values, int perItem,
                const std::vector<float>* extra = nullptr) {
    const std::size_t n = values.size() / perItem;
    const std::size_t lineBytes = 3 + 11 * static_cast<std::size_t>(perItem + (extra ? 3 : 0));
    IFS_writeRanges(out, n, 1, lineBytes,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        for (std::size_t i = begin; i < end; ++i) {
                            to.write(key);
                            for (int k = 0; k < perItem; ++k) {
                                to.put(' ');
                                to.shortest(values[i * perItem + k]);
                            }
                            for (int k = 0; extra && k < 3; ++k) {
                                to.put(' ');
                                to.shortest((*extra)[i * 3 + k]);
                            }
                            to.put('\n');
                        }
                        return true;
                    });
}

// The value index that the corner at coordIndex position p of face f uses for a
// property of binding b, or -1 for none.
int valueOf(IFS_Ifs::Binding b, const std::vector<int>& index, int vertex, std::size_t p,
            int face) {
    switch (b) {
    case IFS_Ifs::PER_VERTEX:
        return vertex;
    case IFS_Ifs::PER_CORNER:
        return p < index.size() ? index[p] : -2;
    case IFS_Ifs::PER_FACE:
        return index.empty() ? face : face < static_cast<int>(index.size()) ? index[face] : -2;
    default:
        return -1;
    }
}

// True when every corner of coordIndex[begin, end), the first face there being number
// `face`, names what exists: otherwise the file would not read back.
bool cornersExist(const IFS_Ifs& ifs, int face, std::size_t begin, std::size_t end) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const IFS_Ifs::Binding texBinding = ifs.getTexCoordBinding();
    const IFS_Ifs::Binding normalBinding = ifs.getNormalBinding();
    const int nV = ifs.getNumberOfVertices();
    const int nT = ifs.getNumberOfTexCoords(), nN = ifs.getNumberOfNormals();
    for (std::size_t p = begin; p < end; ++p) {
        const int v = coordIndex[p];
        if (v < 0) {
            ++face;
            continue;
        }
        const int t = valueOf(texBinding, ifs.getTexCoordIndex(), v, p, face);
        const int n = valueOf(normalBinding, ifs.getNormalIndex(), v, p, face);
        if (v >= nV || t < -1 || t >= nT || n < -1 || n >= nN ||
            (texBinding != IFS_Ifs::NONE && t < 0) || (normalBinding != IFS_Ifs::NONE && n < 0))
            return false;
    }
    return true;
}

// The f lines of the faces whose corners and terminators are coordIndex[begin, end),
// the first of them being face number `face`: each corner names its texture coordinate
// and normal the way the record binds them; a face without corners gives no line, an
// unterminated last face one like the others.
void writeFaces(const IFS_Ifs& ifs, IFS_OutputFile& out, int face, std::size_t begin,
                std::size_t end) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const IFS_Ifs::Binding texBinding = ifs.getTexCoordBinding();
    const IFS_Ifs::Binding normalBinding = ifs.getNormalBinding();
    bool inFace = false;
    for (std::size_t p = begin; p < end; ++p) {
        const int v = coordIndex[p];
        if (v < 0) {
            if (inFace)
                out.put('\n');
            inFace = false;
            ++face;
            continue;
        }
        const int t = valueOf(texBinding, ifs.getTexCoordIndex(), v, p, face);
        const int n = valueOf(normalBinding, ifs.getNormalIndex(), v, p, face);
        out.write(inFace ? " " : "f ");
        inFace = true;
        out.integer(v + 1);
        if (t >= 0 || n >= 0)
            out.put('/');
        if (t >= 0)
            out.integer(t + 1);
        if (n >= 0) {
            out.put('/');
            out.integer(n + 1);
        }
    }
    if (inFace)
        out.put('\n'); // an unterminated last face is a face too
}

// Ranges of whole faces for the worker threads: range r is coordIndex[at[r], at[r + 1]),
// whose first face is number face[r]. One range when one thread does the work.
struct FaceRanges {
    int threads = 1;
    std::vector<std::size_t> at;
    std::vector<int> face;
};

FaceRanges faceRanges(const std::vector<int>& coordIndex) {
    const std::size_t n = coordIndex.size();
    FaceRanges ranges;
    ranges.threads = IFS_Threads::forBytes(n * 8);
    const std::size_t nRanges = IFS_faceRangeCuts(coordIndex, ranges.threads, ranges.at);
    ranges.face.assign(nRanges + 1, 0);
    // Each range counts the faces it ends.
    IFS_Threads::run(nRanges, ranges.threads, [&](std::size_t r) {
        int faces = 0;
        for (std::size_t p = ranges.at[r], end = ranges.at[r + 1]; p < end; ++p)
            faces += coordIndex[p] < 0;
        ranges.face[r + 1] = faces;
    });
    for (std::size_t r = 0; r < nRanges; ++r)
        ranges.face[r + 1] += ranges.face[r];
    return ranges;
}

} // namespace

bool IFS_writeObj(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    if (!fileName)
        return false;
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    const bool colors =
        ifs.getColorBinding() == IFS_Ifs::PER_VERTEX && ifs.getNumberOfColors() == nV;
    // OBJ has no word for inf or nan.
    if (!allFinite(coord) || !allFinite(ifs.getNormal()) || !allFinite(ifs.getTexCoord()) ||
        (colors && !allFinite(ifs.getColor())))
        return false;
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const FaceRanges ranges = faceRanges(coordIndex);
    const std::size_t nRanges = ranges.at.size() - 1;
    std::atomic<bool> exist{true};
    IFS_Threads::run(nRanges, ranges.threads, [&](std::size_t r) {
        if (!cornersExist(ifs, ranges.face[r], ranges.at[r], ranges.at[r + 1]))
            exist.store(false);
    });
    if (!exist.load())
        return false; // before the file is touched, which may be standard output
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    writeLines(out, "v", coord, 3, colors ? &ifs.getColor() : nullptr);
    if (ifs.getTexCoordBinding() != IFS_Ifs::NONE)
        writeLines(out, "vt", ifs.getTexCoord(), 2);
    if (ifs.getNormalBinding() != IFS_Ifs::NONE)
        writeLines(out, "vn", ifs.getNormal(), 3);
    if (nRanges == 1) {
        writeFaces(ifs, out, 0, 0, coordIndex.size());
    } else {
        IFS_writeRanges(out, nRanges, 1, 8 * coordIndex.size() / nRanges + 2,
                        [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                            for (std::size_t r = begin; r < end; ++r)
                                writeFaces(ifs, to, ranges.face[r], ranges.at[r],
                                           ranges.at[r + 1]);
                            return true;
                        });
    }
    return out.commit();
}
