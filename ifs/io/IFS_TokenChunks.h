// IFS_TokenChunks: the long value lists of the text readers parsed on worker threads.
// The reader hands over the rest of a file held in memory; the list's probable extent
// is cut into pieces at line starts, where no token and no comment can be open, and
// each piece is split into tokens as IFS_String splits them (separators, '#' comments
// to the end of the line). A piece's tokens are converted in order until one does not
// convert or is one this path leaves alone (a NUL byte; a bracket when the reader cuts
// words at brackets); that token is where the reader goes on by itself. The values
// before the first such token in file order, and only those, are appended: exactly
// what the one-thread reader would have taken from the same bytes.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace IFS_TokenChunks {

inline bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '\r';
}
inline bool isBracket(char c) {
    return c == '[' || c == ']' || c == '{' || c == '}';
}

// Converts the tokens of [p, end) with convert(token, value) into `out` until a token
// does not convert; returns that token's start, or `end` when all converted. `end` is a
// line start or the end of the file, so no token or comment runs past it.
template <typename T, typename Convert>
const char* parsePiece(const char* p, const char* end, bool splitBrackets, Convert& convert,
                       std::vector<T>& out) {
    T v{};
    for (;;) {
        while (p < end && isSeparator(*p))
            ++p;
        if (p == end)
            return end;
        if (*p == '#') { // a comment, to the end of its line
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            p = nl ? static_cast<const char*>(nl) + 1 : end;
            continue;
        }
        const char* q = p;
        bool plain = true;
        while (q < end && !isSeparator(*q)) {
            plain = plain && *q != '\0' && !(splitBrackets && isBracket(*q));
            ++q;
        }
        if (!plain || !convert(std::string_view(p, static_cast<std::size_t>(q - p)), v))
            return p;
        out.push_back(v);
        p = q;
    }
}

// Parses the list that starts at `begin` (between two tokens) in the file's bytes
// [begin, fileEnd) on up to `threads` threads, appending to `values`. Returns where the
// reader must go on reading: the first token that stopped a piece, or the end of the
// part parsed here (the start of the line where the first ']' stands, since the list
// probably ends there), which is `begin` when nothing was worth the threads.
// Each piece's bytes are given back by release(from, to) once parsed.
template <typename T, typename Convert, typename Release>
const char* parse(const char* begin, const char* fileEnd, bool splitBrackets, int threads,
                  Convert convert, std::vector<T>& values, Release release) {
    const std::size_t pieceBytes = IFS_Threads::chunkBytes();
    const char* end = fileEnd;
    if (const void* close = std::memchr(begin, ']', static_cast<std::size_t>(fileEnd - begin))) {
        end = static_cast<const char*>(close);
        while (end > begin && end[-1] != '\n')
            --end;
    }
    if (threads < 1 || static_cast<std::size_t>(end - begin) < 2 * pieceBytes)
        return begin;
    // Pieces of about pieceBytes, each ending just after a newline (or at `end`).
    std::vector<const char*> cuts{begin};
    for (const char* p = begin + pieceBytes; p < end;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!nl)
            break;
        const char* cut = static_cast<const char*>(nl) + 1;
        if (cut < end)
            cuts.push_back(cut);
        p = cut + pieceBytes;
    }
    cuts.push_back(end);
    const std::size_t nPieces = cuts.size() - 1;
    if (nPieces < 2)
        return begin;
    std::vector<std::vector<T>> parts(nPieces);
    std::vector<const char*> stops(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        parts[k].reserve(static_cast<std::size_t>(cuts[k + 1] - cuts[k]) / 2 + 1);
        stops[k] = parsePiece(cuts[k], cuts[k + 1], splitBrackets, convert, parts[k]);
        release(cuts[k], cuts[k + 1]);
    });
    // The pieces up to the first that stopped, in order.
    std::size_t used = 0;
    std::size_t total = 0;
    while (used < nPieces) {
        total += parts[used].size();
        const bool stopped = stops[used] != cuts[used + 1];
        ++used;
        if (stopped)
            break;
    }
    const std::size_t first = values.size();
    values.resize(first + total);
    std::vector<std::size_t> at(used + 1, first);
    for (std::size_t k = 0; k < used; ++k)
        at[k + 1] = at[k] + parts[k].size();
    // Copying is worth threads only where fresh memory is touched in quantity.
    const int copiers = total * sizeof(T) < (1u << 20) ? 1 : threads;
    IFS_Threads::run(used, copiers, [&](std::size_t k) {
        if (!parts[k].empty())
            std::memcpy(values.data() + at[k], parts[k].data(), parts[k].size() * sizeof(T));
        std::vector<T>().swap(parts[k]);
    });
    return stops[used - 1];
}

} // namespace IFS_TokenChunks
