// IFS_String: splitting a file into tokens, and the number conversions of the readers.
#include "ifs/io/IFS_String.h"

#include "ifs/io/IFS_InputFile.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The five separators; every other byte, NUL included, is a token character. NUL
// has a class of its own so that the fast path can leave such tokens to the slow one.
constexpr unsigned char kWord = 0, kSeparator = 1, kNul = 2;
struct SeparatorTable {
    unsigned char cls[256] = {};
    constexpr SeparatorTable() {
        cls[static_cast<unsigned char>(' ')] = kSeparator;
        cls[static_cast<unsigned char>('\t')] = kSeparator;
        cls[static_cast<unsigned char>('\n')] = kSeparator;
        cls[static_cast<unsigned char>(',')] = kSeparator;
        cls[static_cast<unsigned char>('\r')] = kSeparator;
        cls[0] = kNul;
    }
};
constexpr SeparatorTable kSeparators;

inline bool isSeparator(char c) {
    return kSeparators.cls[static_cast<unsigned char>(c)] == kSeparator;
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the decimal float at the start of `s` (0 when there is none): optional
// sign, digits with an optional point and at least one digit, optional exponent.
std::size_t floatPrefix(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

bool IFS_String::convertFloat(std::string_view token, float& value) {
    std::size_t n = floatPrefix(token);
    if (n == 0)
        return false;
    const char* first = token.data();
    const char* last = first + n;
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    float v = 0.0f;
    const std::from_chars_result r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Rare: let strtod decide between overflow and underflow, then narrow safely.
        const std::string copy(first, last);
        const double d = std::strtod(copy.c_str(), nullptr);
        if (std::fabs(d) > 3.4028234663852886e38)
            v = d < 0 ? -HUGE_VALF : HUGE_VALF;
        else
            v = static_cast<float>(d);
    }
    value = v;
    return true;
}

float IFS_String::leadingFloat(std::string_view token) {
    float v = 0.0f;
    return convertFloat(token, v) ? v : 0.0f;
}

const char* IFS_String::text() const {
    if (inFileBuffer) {
        chars.assign(begin, begin + textLength);
        chars.push_back('\0');
        begin = chars.data();
        inFileBuffer = false;
    }
    return begin;
}

bool IFS_String::readToken(IFS_InputFile& file, bool skipComments) {
    for (;;) {
        chars.clear();
        inFileBuffer = false;
        // Skip separators.
        bool atEnd = false;
        for (;;) {
            const char* p = file.cursor();
            const char* e = file.limit();
            while (p < e && isSeparator(*p))
                ++p;
            file.advance(p);
            if (p < e)
                break;
            if (!file.refill()) {
                atEnd = true;
                break;
            }
        }
        // Fast path: the whole word is in the buffer, has no NUL and is no comment.
        if (!atEnd) {
            const char* s = file.cursor();
            const char* e = file.limit();
            const char* p = s;
            while (p < e && kSeparators.cls[static_cast<unsigned char>(*p)] == kWord)
                ++p;
            if (p < e && *p != '\0' && *s != '#') {
                begin = s;
                textLength = static_cast<std::size_t>(p - s);
                inFileBuffer = true;
                file.advance(p + 1); // the separator is consumed
                return true;
            }
        }
        // The word, up to a separator or the end of the file.
        int ending = -1; // the separator that ended the word; -1 at the end of the file
        while (!atEnd) {
            const char* start = file.cursor();
            const char* e = file.limit();
            const char* p = start;
            while (p < e && !isSeparator(*p))
                ++p;
            chars.insert(chars.end(), start, p);
            if (p < e) {
                ending = static_cast<unsigned char>(*p);
                file.advance(p + 1);
                break;
            }
            file.advance(p);
            if (!file.refill())
                break;
        }
        // A word that starts with '#' is a comment running to the end of its line.
        if (!chars.empty() && chars[0] == '#' && ending != -1 && ending != '\n') {
            chars.push_back(static_cast<char>(ending));
            for (;;) {
                const char* start = file.cursor();
                const char* e = file.limit();
                const char* nl = static_cast<const char*>(std::memchr(start, '\n', e - start));
                const char* stop = nl ? nl : e;
                chars.insert(chars.end(), start, stop);
                if (nl) {
                    file.advance(nl + 1);
                    break;
                }
                file.advance(e);
                if (!file.refill())
                    break;
            }
        }
        const void* nul = chars.empty() ? nullptr : std::memchr(chars.data(), '\0', chars.size());
        textLength = nul ? static_cast<const char*>(nul) - chars.data() : chars.size();
        chars.push_back('\0');
        begin = chars.data();
        if (skipComments && chars[0] == '#')
            continue;
        return textLength > 0;
    }
}

bool IFS_String::expectToken(IFS_InputFile& file, const char* word, bool skipComments) {
    if (!word)
        return false;
    if (!readToken(file, skipComments))
        return false;
    return equals(word);
}

namespace {

template <typename T, typename Convert>
bool readArray(IFS_String& token, IFS_InputFile& file, std::vector<T>& values, Convert convert) {
    T v{};
    if (!token.expectToken(file, "[", true))
        return token.length() > 0 && convert(token.view(), v) && (values.push_back(v), true);
    while (token.readToken(file, true) && convert(token.view(), v))
        values.push_back(v);
    return token.equals("]");
}

} // namespace

bool IFS_String::readIntArray(IFS_InputFile& file, std::vector<int>& values) {
    return readArray(*this, file, values, convertInt);
}

bool IFS_String::readFloatArray(IFS_InputFile& file, std::vector<float>& values) {
    return readArray(*this, file, values, convertFloat);
}

std::optional<std::string> IFS_String::substring(int from, int to) const {
    if (from < 0)
        from = 0;
    if (to > length())
        to = length();
    if (to < from)
        return std::nullopt;
    return std::string(text() + from, static_cast<std::size_t>(to - from));
}
