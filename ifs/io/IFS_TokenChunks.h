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

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <vector>

namespace IFS_TokenChunks {

// What a byte is to the pieces' tokenizer: a bit set each.
enum : unsigned char { kSeparatorByte = 1, kNulByte = 2, kBracketByte = 4 };
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (const unsigned char c : {' ', '\t', '\n', ',', '\r'})
            of[c] = kSeparatorByte;
        of[0] = kNulByte;
        for (const unsigned char c : {'[', ']', '{', '}'})
            of[c] = kBracketByte;
    }
};
inline constexpr ByteClasses kByteClasses;

inline unsigned char classOf(char c) {
    return kByteClasses.of[static_cast<unsigned char>(c)];
}
inline bool isSeparator(char c) {
    return classOf(c) == kSeparatorByte;
}
inline bool isBracket(char c) {
    return classOf(c) == kBracketByte;
}

// The tokens of [p, end) as IFS_String splits them, one at a time: `end` is a line start
// or the end of the file, so no token or comment runs past it. Each token comes with the
// classes of its bytes or-ed together, which tell whether it holds a NUL or a bracket.
class PieceTokens {
public:
    PieceTokens(const char* p, const char* end) : p(p), end(end) {}
    // The next token, or false at the end of the piece.
    bool next(std::string_view& token, unsigned char& classes) {
        for (;;) {
            while (p < end && isSeparator(*p))
                ++p;
            if (p == end)
                return false;
            if (*p != '#')
                break;
            // A comment, to the end of its line.
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            p = nl ? static_cast<const char*>(nl) + 1 : end;
        }
        const char* q = p;
        unsigned char seen = 0;
        for (unsigned char c; q < end && !((c = classOf(*q)) & kSeparatorByte); ++q)
            seen |= c;
        token = std::string_view(p, static_cast<std::size_t>(q - p));
        classes = seen;
        p = q;
        return true;
    }

    const char* position() const { return p; } // where the next token is looked for

private:
    const char* p;
    const char* end;
};

// Whether this path converts a token with bytes of these classes at all: a NUL byte, or
// a bracket when the reader cuts words at brackets, is left to the reader.
inline bool isPlain(unsigned char classes, bool splitBrackets) {
    return !(classes & (splitBrackets ? kNulByte | kBracketByte : kNulByte));
}

// The plain tokens at the start of [p, end): how many, and where the first other one
// starts (`end` when there is none).
struct PieceCount {
    std::size_t tokens = 0;
    const char* stop = nullptr;
};

#if defined(__SSE2__)
// countPiece for a piece with no byte that ends the plain tokens or starts a comment
// (NUL, '#', and the brackets when the reader cuts words at them), sixteen bytes at a
// time: a token starts at each byte that is no separator after one that is. False, with
// nothing counted, for a piece that holds such a byte.
inline bool countPlainPiece(const char* p, const char* end, bool splitBrackets,
                            std::size_t& tokens) {
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                  newline = _mm_set1_epi8('\n'), comma = _mm_set1_epi8(','),
                  ret = _mm_set1_epi8('\r'), nul = _mm_setzero_si128(), hash = _mm_set1_epi8('#');
    // '[' ']' '{' '}' are 0x5b 0x5d 0x7b 0x7d: with bit 0x20 cleared, '[' or ']'.
    const __m128i low = _mm_set1_epi8(static_cast<char>(0xdf)), open = _mm_set1_epi8('['),
                  close = _mm_set1_epi8(']');
    std::size_t n = 0;
    unsigned previous = 1; // a separator before the piece: it starts at a line start
    unsigned char last[16];
    while (p < end) {
        __m128i v;
        unsigned valid = 0xffff;
        if (end - p >= 16) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else {
            // The tail through a copy padded with separators, so that nothing past the
            // piece is read.
            const std::size_t k = static_cast<std::size_t>(end - p);
            std::memset(last, ' ', sizeof last);
            std::memcpy(last, p, k);
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
            valid = (1u << k) - 1;
        }
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, hash));
        if (splitBrackets) {
            const __m128i folded = _mm_and_si128(v, low);
            special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(folded, open),
                                                         _mm_cmpeq_epi8(folded, close)));
        }
        if (_mm_movemask_epi8(special) & valid)
            return false;
        const __m128i separator = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, comma))),
            _mm_cmpeq_epi8(v, ret));
        const unsigned sep = static_cast<unsigned>(_mm_movemask_epi8(separator)) | ~valid;
        const unsigned word = ~sep & 0xffff;
        const unsigned starts = word & ((sep << 1) | previous);
        n += static_cast<std::size_t>(__builtin_popcount(starts));
        previous = (sep >> 15) & 1;
        p += 16;
    }
    tokens = n;
    return true;
}
#endif

inline PieceCount countPiece(const char* p, const char* end, bool splitBrackets) {
#if defined(__SSE2__)
    PieceCount plain;
    if (countPlainPiece(p, end, splitBrackets, plain.tokens)) {
        plain.stop = end;
        return plain;
    }
#endif
    PieceTokens tokens(p, end);
    PieceCount count;
    std::string_view token;
    unsigned char classes = 0;
    while (tokens.next(token, classes)) {
        if (!isPlain(classes, splitBrackets)) {
            count.stop = token.data();
            return count;
        }
        ++count.tokens;
    }
    count.stop = end;
    return count;
}

// Marks a conversion to int that takes every word of an optional '-' and one to nine
// digits as that decimal number (as IFS_String::convertInt does), so that the threads
// read such words in the pass that finds them; any other word goes to `convert`.
template <typename Convert> struct DecimalInts {
    Convert convert;
    bool operator()(std::string_view t, int& v) const { return convert(t, v); }
};
template <typename Convert> DecimalInts<Convert> decimalInts(Convert convert) {
    return {convert};
}
template <typename Convert> constexpr bool kDecimalInts = false;
template <typename Convert> constexpr bool kDecimalInts<DecimalInts<Convert>> = true;

// Marks a conversion to float that takes every word of an optional sign, digits and an
// optional point with digits (at least one digit, no exponent) as the float nearest that
// decimal number (as IFS_String::convertFloat does); the threads read such words of at
// most 15 digits, 8 after the point, in the pass that finds them, any other goes to
// `convert`.
template <typename Convert> struct DecimalFloats {
    Convert convert;
    bool operator()(std::string_view t, float& v) const { return convert(t, v); }
};
template <typename Convert> DecimalFloats<Convert> decimalFloats(Convert convert) {
    return {convert};
}
template <typename Convert> constexpr bool kDecimalFloats = false;
template <typename Convert> constexpr bool kDecimalFloats<DecimalFloats<Convert>> = true;

// The word of an optional sign, digits and an optional point with digits that starts at
// `p` and ends at a separator or `end`, when it has 1 to 15 digits, at most 8 of them
// after the point: its value into `value` and its end returned; else nullptr. The
// digits make an integer m below 2^53 and the value is m / 10^k for k <= 8, both exact
// doubles, so the quotient is the double nearest the decimal. Narrowing it to a float
// rounds once more, and gives the float nearest the decimal too: a decimal that is no
// halfway point between floats lies at least 1 / (10^k 2^25) of its size from every
// such point, more than the quotient's error of 2^-53 of it, and one that is such a
// point (25 bits) is an exact double.
inline const char* shortDecimal(const char* p, const char* end, float& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const bool negative = p < end && *p == '-';
    p += p < end && (*p == '-' || *p == '+');
    std::uint64_t m = 0;
    int digits = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10 && digits < 16; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    int fraction = 0;
    if (p < end && *p == '.') {
        for (++p; p < end && static_cast<unsigned>(*p - '0') < 10 && fraction < 9; ++p, ++fraction)
            m = m * 10 + static_cast<unsigned>(*p - '0');
    }
    digits += fraction;
    if (digits == 0 || digits > 15 || fraction > 8 || (p < end && !isSeparator(*p)))
        return nullptr;
    const float v = static_cast<float>(static_cast<double>(m) / kPowers[fraction]);
    value = negative ? -v : v;
    return p;
}

// Converts up to `most` tokens of [p, end) into out[0..) until one does not convert;
// returns how many did, and sets `stop` to the token that did not (untouched otherwise).
// The count comes from an earlier pass over the same bytes; should they have changed
// since (a file rewritten while it is read), the piece ends early instead of reading on.
template <typename T, typename Convert>
std::size_t convertPiece(const char* p, const char* end, std::size_t most, bool splitBrackets,
                         Convert& convert, T* out, const char*& stop) {
    PieceTokens tokens(p, end);
    std::string_view token;
    unsigned char classes = 0;
    T v{};
    for (std::size_t i = 0; i < most; ++i) {
        if constexpr (kDecimalInts<Convert>) {
            // A word of an optional '-' and one to nine digits is read as it is found;
            // any other goes the general way.
            const char* q = tokens.position();
            while (q < end && isSeparator(*q))
                ++q;
            const char* const word = q;
            q += q < end && *q == '-';
            const char* const digits = q;
            unsigned value = 0;
            for (; q < end && q - digits < 10 && static_cast<unsigned>(*q - '0') < 10; ++q)
                value = value * 10 + static_cast<unsigned>(*q - '0');
            if (q > digits && q - digits < 10 && (q == end || isSeparator(*q))) {
                out[i] = *word == '-' ? -static_cast<int>(value) : static_cast<int>(value);
                tokens = PieceTokens(q, end);
                continue;
            }
            tokens = PieceTokens(word, end);
        } else if constexpr (kDecimalFloats<Convert>) {
            const char* q = tokens.position();
            while (q < end && isSeparator(*q))
                ++q;
            if (const char* after = q < end ? shortDecimal(q, end, out[i]) : nullptr) {
                tokens = PieceTokens(after, end);
                continue;
            }
            tokens = PieceTokens(q, end);
        }
        if (!tokens.next(token, classes)) {
            stop = end;
            return i;
        }
        if (!isPlain(classes, splitBrackets) || !convert(token, v)) {
            stop = token.data();
            return i;
        }
        out[i] = v;
    }
    return most;
}

// The start of the line where the first ']' of [begin, fileEnd) stands, or fileEnd.
// Searched in windows of a few megabytes, a window a thread, a round of them at a time
// (a round may look past the list, at most a window a thread); the windows passed are
// given back by release(from, to).
template <typename Release>
const char* listEnd(const char* begin, const char* fileEnd, int threads, Release& release) {
    constexpr std::size_t kWindow = std::size_t{1} << 20;
    const std::size_t perRound = static_cast<std::size_t>(std::max(1, threads));
    std::vector<const char*> found(perRound);
    for (const char* p = begin; p < fileEnd;) {
        const std::size_t n = std::min(perRound * kWindow, static_cast<std::size_t>(fileEnd - p));
        const std::size_t windows = (n + kWindow - 1) / kWindow;
        IFS_Threads::run(windows, threads, [&](std::size_t k) {
            const char* from = p + k * kWindow;
            const std::size_t bytes = std::min(kWindow, n - k * kWindow);
            found[k] = static_cast<const char*>(std::memchr(from, ']', bytes));
            if (!found[k])
                release(from, from + bytes);
        });
        for (std::size_t k = 0; k < windows; ++k) {
            if (const char* end = found[k]) {
                while (end > begin && end[-1] != '\n')
                    --end;
                return end;
            }
        }
        p += n;
    }
    return fileEnd;
}

// The start of the line after the one `at` stands in, or `end`.
inline const char* lineAfter(const char* at, const char* end) {
    const void* nl = at < end ? std::memchr(at, '\n', static_cast<std::size_t>(end - at)) : nullptr;
    return nl ? static_cast<const char*>(nl) + 1 : end;
}

// Parses the list that starts at `begin` (between two tokens) in the file's bytes
// [begin, fileEnd) on up to `threads` threads, appending to `values`. Returns where the
// reader must go on reading: the first token that stopped a piece, or the end of the
// part parsed here (the start of the line where the first ']' stands, since the list
// probably ends there), which is `begin` when nothing was worth the threads.
// Each piece's bytes are given back by release(from, to) once passed over, so that no
// more of the file than the pieces in hand is held in memory.
//
// The pieces are read twice: once to count their tokens, so that the values can go
// straight to their places in `values` on the second, which converts them. Nothing is
// parsed into a piece's own array and copied, and `values` grows once, by what it keeps.
template <typename T, typename Convert, typename Release>
const char* parse(const char* begin, const char* fileEnd, bool splitBrackets, int threads,
                  Convert convert, std::vector<T>& values, Release release) {
    const std::size_t pieceBytes = IFS_Threads::chunkBytes();
    const char* end = listEnd(begin, fileEnd, threads, release);
    if (threads < 1 || static_cast<std::size_t>(end - begin) < 2 * pieceBytes)
        return begin;
    // Piece k runs from the line start after begin + k * pieceBytes to the next piece's
    // start (or `end`). Each piece finds its own end, so that no thread walks the whole
    // list first: touching it would bring all of it into memory at once.
    const std::size_t nPieces =
        (static_cast<std::size_t>(end - begin) + pieceBytes - 1) / pieceBytes;
    std::vector<const char*> cuts(nPieces + 1, begin);
    cuts[nPieces] = end;
    std::vector<PieceCount> counts(nPieces);
    IFS_Threads::run(nPieces, threads, [&](std::size_t k) {
        const char* from = k == 0 ? begin : lineAfter(begin + k * pieceBytes, end);
        const char* to = k + 1 == nPieces ? end : lineAfter(begin + (k + 1) * pieceBytes, end);
        if (k + 1 < nPieces)
            cuts[k + 1] = to;
        counts[k] = countPiece(from, to, splitBrackets);
        release(from, to); // read again below, a few pieces at a time
    });
    // The pieces up to the first that holds a token left to the reader, in order.
    std::size_t used = 0;
    std::vector<std::size_t> at{values.size()};
    while (used < nPieces) {
        at.push_back(at.back() + counts[used].tokens);
        const bool whole = counts[used].stop == cuts[used + 1];
        ++used;
        if (!whole)
            break;
    }
    // Room for the values on the line of the ']' too, which the reader takes one by one.
    const void* close = std::memchr(end, ']', static_cast<std::size_t>(fileEnd - end));
    const std::size_t lastLine =
        static_cast<std::size_t>((close ? static_cast<const char*>(close) : end) - end);
    values.reserve(at.back() + lastLine / 2 + 1);
    IFS_Threads::resizeFresh(values, at.back(), threads);
    std::vector<std::size_t> converted(used);
    std::vector<const char*> stops(used);
    IFS_Threads::run(used, threads, [&](std::size_t k) {
        stops[k] = counts[k].stop;
        converted[k] = convertPiece(cuts[k], cuts[k + 1], counts[k].tokens, splitBrackets, convert,
                                    values.data() + at[k], stops[k]);
        release(cuts[k], cuts[k + 1]);
    });
    // The values up to the first token that did not convert, or that was left alone.
    std::size_t k = 0;
    while (k + 1 < used && converted[k] == counts[k].tokens)
        ++k;
    values.resize(at[k] + converted[k]);
    return stops[k];
}

} // namespace IFS_TokenChunks
