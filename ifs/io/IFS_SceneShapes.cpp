// IFS_countSceneShapes: the scene readers run once more, silently, to count shapes.
#include "ifs/io/IFS_SceneShapes.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Gzip.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_IvScene.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

thread_local bool muted = false;

struct Mute {
    Mute() : was(muted) { muted = true; }
    ~Mute() { muted = was; }
    bool was;
};

std::string lowerExtension(const char* fileName) {
    const std::string name(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The extension naming the format inside a compressed file whose own extension is `ext`
// ("gz" or "wrz"): the one before ".gz"; "wrz" is "wrl.gz".
std::string inflatedExtension(const char* fileName, const std::string& ext) {
    if (ext != "gz")
        return "wrl";
    const std::string name(fileName);
    return lowerExtension(name.substr(0, name.size() - 3).c_str());
}

// How often each of `words` occurs in the file, comments and strings included, in one
// pass; false when it cannot be read. Block by block, so that a large file is not held in
// memory a second time.
template <std::size_t N>
bool occurrences(const char* fileName, const std::string_view (&words)[N], int (&counts)[N]) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    std::size_t longest = 1;
    for (std::size_t k = 0; k < N; ++k) {
        counts[k] = 0;
        longest = std::max(longest, words[k].size());
    }
    std::string carry; // the last bytes of the block before, for a word across blocks
    while (file.cursor() < file.limit() || file.refill()) {
        const std::string_view block(file.cursor(), static_cast<std::size_t>(file.limit() - file.cursor()));
        for (std::size_t k = 0; k < N; ++k) {
            const std::string_view word = words[k];
            // Only occurrences that begin in the carried bytes are counted here.
            const std::string across = carry.substr(carry.size() - std::min(carry.size(), word.size() - 1)) +
                                       std::string(block.substr(0, word.size() - 1));
            for (std::size_t at = across.find(word); at != std::string::npos; at = across.find(word, at + 1))
                ++counts[k];
            for (std::size_t at = block.find(word); at != std::string_view::npos; at = block.find(word, at + 1))
                ++counts[k];
        }
        const std::size_t keep = std::min(block.size(), longest - 1);
        carry = std::string(block.data() + (block.size() - keep), keep);
        file.advance(file.limit());
    }
    return !file.hasError();
}

} // namespace

bool IFS_sceneTracesMuted() { return muted; }

namespace {

bool countPlain(const char* fileName, const std::string& ext, bool allShapes, IFS_SceneShapes& shapes) {
    IFS_Ifs scratch;
    if (ext == "wrl") {
        // A file that names IndexedFaceSet at most once, and copies nothing, is read whole
        // by the table's reader: no walk is needed to say so.
        static constexpr std::string_view kWords[] = {"IndexedFaceSet", "USE"};
        int counts[2] = {};
        if (occurrences(fileName, kWords, counts) && counts[0] <= 1 && counts[1] == 0) {
            shapes.found = shapes.read = counts[0];
            return true;
        }
        int walked = 0;
        if (!IFS_readWrlSceneCounting(scratch, fileName, walked))
            return false;
        shapes.found = walked;
        shapes.read = allShapes ? walked : 1; // the table's reader takes the first set
        return true;
    }
    if (ext != "iv")
        return false;
    IFS_IvScene scene;
    if (!IFS_parseIvFile(fileName, scene))
        return false;
    int found = 0, read = 0;
    IFS_buildIvScene(scene, scratch, found, read);
    shapes.found = found;
    shapes.read = read;
    std::string messages;
    IFS_Ifs triangles;
    if (allShapes || !IFS_readIvKeepingMessages(triangles, fileName, messages))
        return true; // the scene reader took the file
    // The triangle reader takes the indexed face and strip sets, untransformed.
    shapes.read = 0;
    for (const IFS_IvNode& n : scene.nodes) {
        if (n.type == "IndexedFaceSet" || n.type == "IndexedTriangleStripSet")
            ++shapes.read;
    }
    shapes.read = std::min(shapes.read, shapes.found); // a set a USE copies is one node
    return true;
}

// What a count of a compressed file reads through: the inflated file has a name of its own.
struct Inflated {
    std::string ext;
    bool allShapes = false;
    IFS_SceneShapes shapes;
};
thread_local Inflated inflated;

} // namespace

bool IFS_countSceneShapes(const char* fileName, bool allShapes, IFS_SceneShapes& shapes) {
    shapes = IFS_SceneShapes();
    if (!fileName)
        return false;
    const Mute mute;
    std::string ext = lowerExtension(fileName);
    if (ext != "gz" && ext != "wrz")
        return countPlain(fileName, ext, allShapes, shapes);
    ext = inflatedExtension(fileName, ext);
    if (ext != "wrl" && ext != "iv")
        return false;
    inflated = Inflated{ext, allShapes, IFS_SceneShapes()};
    IFS_Ifs scratch;
    const bool counted = IFS_readGzip(scratch, fileName, [](IFS_Ifs&, const char* inner) {
        return countPlain(inner, inflated.ext, inflated.allShapes, inflated.shapes);
    });
    shapes = inflated.shapes;
    return counted;
}

namespace {

// How often each of `words` (each starting with a capital letter) begins in [begin, end),
// counted on `threads` threads in windows; a word may run past its window's end.
template <std::size_t N>
void capitalWordCounts(const IFS_InputFile& file, const char* begin, const char* end,
                       const std::string_view (&words)[N], int threads, long long (&counts)[N]) {
    // 1 MiB but in tests; each window's pages are given back once it is passed, so that
    // the file is never resident beside the record.
    const std::size_t kWindow = 4 * IFS_Threads::chunkBytes();
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    const std::size_t windows = (bytes + kWindow - 1) / kWindow;
    std::vector<long long> perWindow(windows * N, 0);
    IFS_Threads::run(windows, threads, [&](std::size_t w) {
        const char* p = begin + w * kWindow;
        const char* const to = begin + std::min(bytes, (w + 1) * kWindow);
        long long* const count = perWindow.data() + w * N;
        const auto at = [&](const char* q) {
            for (std::size_t k = 0; k < N; ++k) {
                const std::string_view word = words[k];
                if (*q == word[0] && static_cast<std::size_t>(end - q) >= word.size() &&
                    std::memcmp(q, word.data(), word.size()) == 0)
                    ++count[k];
            }
        };
        // Eight bytes at a time past those below 'A' (digits, signs, separators: the
        // long lists), one at a time through the rest.
        constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        constexpr std::uint64_t kToA = 0x3f3f3f3f3f3f3f3fULL; // 'A' + 0x3f has the high bit
        for (; p + 8 <= to; p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if ((((v & kLow7) + kToA) | v) & kHigh) {
                for (int b = 0; b < 8; ++b) {
                    if (p[b] >= 'A' && p[b] <= 'Z')
                        at(p + b);
                }
            }
        }
        for (; p < to; ++p) {
            if (*p >= 'A' && *p <= 'Z')
                at(p);
        }
        file.releaseHeld(begin + w * kWindow, to);
    });
    for (std::size_t k = 0; k < N; ++k) {
        counts[k] = 0;
        for (std::size_t w = 0; w < windows; ++w)
            counts[k] += perWindow[w * N + k];
    }
}

} // namespace

namespace {

bool plainMayHoldSeveralShapes(const char* fileName, const std::string& ext) {
    if (ext != "wrl" && ext != "iv")
        return true;
    IFS_InputFile file(fileName);
    if (!file.isOpen() || file.size() <= 0 || !file.holdRest())
        return true;
    const char* const begin = file.cursor();
    const char* const end = file.limit();
    const int threads = IFS_Threads::forBytes(static_cast<std::size_t>(end - begin));
    if (ext == "wrl") {
        static constexpr std::string_view kWords[] = {"IndexedFaceSet", "USE"};
        long long counts[2];
        capitalWordCounts(file, begin, end, kWords, threads, counts);
        return counts[0] > 1 || counts[1] > 0;
    }
    // A text file: the header's line names neither binary nor anything but ascii.
    const char* eol = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const std::string_view header(begin, static_cast<std::size_t>((eol ? eol : end) - begin));
    if (header.rfind("#Inventor V", 0) != 0 || header.find(" binary") != std::string_view::npos ||
        header.find(" ascii") == std::string_view::npos)
        return true;
    // "FaceSet" counts the IndexedFaceSets too: any more of it is a FaceSet.
    static constexpr std::string_view kWords[] = {
        "IndexedFaceSet", "FaceSet", "TriangleStripSet", "QuadMesh", "Cube",  "Sphere",
        "Cone",           "Cylinder", "NurbsSurface",    "USE",      "File",  "MultipleCopy",
        "Array",          "Kit"};
    constexpr std::size_t n = std::size(kWords);
    long long counts[n];
    capitalWordCounts(file, begin, end, kWords, threads, counts);
    if (counts[0] > 1 || counts[1] != counts[0])
        return true;
    for (std::size_t k = 2; k < n; ++k) {
        if (counts[k] > 0)
            return true;
    }
    return false;
}

thread_local std::string inflatedExt; // the format of the file IFS_readGzip inflates
thread_local bool inflatedSeveral = true;

} // namespace

bool IFS_sceneMayHoldSeveralShapes(const char* fileName) {
    if (!fileName || !IFS_InputFile::isRegularFile(fileName))
        return true;
    std::string ext = lowerExtension(fileName);
    if (ext != "gz" && ext != "wrz")
        return plainMayHoldSeveralShapes(fileName, ext);
    // As a count reads it: inflated, by the format inside.
    ext = inflatedExtension(fileName, ext);
    if (ext != "wrl" && ext != "iv")
        return true;
    inflatedExt = ext;
    inflatedSeveral = true;
    IFS_Ifs scratch;
    const bool inflated = IFS_readGzip(scratch, fileName, [](IFS_Ifs&, const char* inner) {
        inflatedSeveral = plainMayHoldSeveralShapes(inner, inflatedExt);
        return true;
    });
    return !inflated || inflatedSeveral;
}
