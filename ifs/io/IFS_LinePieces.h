// IFS_LinePieces: a text file held in memory cut into pieces at line starts, for the
// line-based readers (OBJ, OFF, the ASCII form of PLY) that parse the pieces of a large
// file on worker threads. A piece's parser reads whole lines, as IFS_InputFile::readLine
// gives them, and stops at the first line it does not fully understand; the reader's own
// loop goes on from there and takes up the next piece where it stands at its start.
#pragma once

#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace IFS_LinePieces {

// The starts of the pieces of the bytes [cursor(), limit()) that `file` holds, each of
// about IFS_Threads::chunkBytes() bytes, followed by limit(): piece k is
// [cuts[k], cuts[k + 1]), and every cut but the first lies just after a newline. Empty
// when the bytes do not make two pieces. The bytes looked at to find the cuts are given
// back at once: a look at one byte of a large file can bring in the 2 MiB around it, and
// the cuts of a whole file would otherwise hold all of it in memory before any is parsed.
inline std::vector<const char*> cut(const IFS_InputFile& file) {
    constexpr std::uintptr_t kAround = std::uintptr_t{2} << 20;
    const char* const begin = file.cursor();
    const char* const end = file.limit();
    const std::size_t pieceBytes = IFS_Threads::chunkBytes();
    if (static_cast<std::size_t>(end - begin) < 2 * pieceBytes)
        return {};
    std::vector<const char*> cuts{begin};
    for (const char* p = begin + pieceBytes; p < end;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!nl)
            break;
        const char* at = static_cast<const char*>(nl) + 1;
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) / kAround * kAround;
        const std::uintptr_t to =
            (reinterpret_cast<std::uintptr_t>(at) + kAround - 1) / kAround * kAround;
        file.releaseHeld(std::max(begin, reinterpret_cast<const char*>(from)),
                         std::min(end, reinterpret_cast<const char*>(to)));
        if (at < end)
            cuts.push_back(at);
        p = at + pieceBytes;
    }
    if (cuts.size() < 2)
        return {};
    cuts.push_back(end);
    return cuts;
}

// The line at p (p < end) without its newline and without a carriage return before the
// newline or before `end`, as IFS_InputFile::readLine gives it; `next` is where the
// line after it starts.
inline std::string_view line(const char* p, const char* end, const char*& next) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* stop = nl ? static_cast<const char*>(nl) : end;
    next = nl ? stop + 1 : end;
    if (stop > p && stop[-1] == '\r')
        --stop;
    return std::string_view(p, static_cast<std::size_t>(stop - p));
}

} // namespace IFS_LinePieces
