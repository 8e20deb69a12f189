// IFS_TextScan: the word and number scanning of the line-based text formats (OFF, the
// ASCII form of PLY). A word is a run of bytes other than blank, tab and carriage
// return; a number must fill its whole word.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <type_traits>

// The words of one line, up to a '#' that starts a comment.
class IFS_WordScanner {
public:
    explicit IFS_WordScanner(std::string_view line) : p(line.data()), end(p + line.size()) {}
    bool next(std::string_view& word) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        if (p == end || *p == '#')
            return false;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        word = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
    // The next word converted where it lies, in the one pass that finds its end: as
    // next() then IFS_parseNumber() on the word would give it (Found, or Bad for a word
    // that is no finite number of type T, or None at the end of the line). For a float,
    // `fraction` tells whether it was written as a fraction or with an exponent, as
    // IFS_isFractionWord() would. After Bad the scanner's place is undefined.
    enum class Number { None, Found, Bad };
    template <typename T> Number nextNumber(T& value, bool& fraction) {
        while (p < end && isBlank(*p))
            ++p;
        if (p == end || *p == '#')
            return Number::None;
        const char* first = p;
        if (*first == '+')
            ++first; // from_chars takes no plus sign
        if (first == end || isBlank(*first))
            return Number::Bad;
        T v;
        const std::from_chars_result r = std::from_chars(first, end, v);
        if (r.ec != std::errc() || (r.ptr < end && !isBlank(*r.ptr)))
            return Number::Bad;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(v))
                return Number::Bad;
            fraction = false;
            for (const char* c = first; c < r.ptr; ++c)
                fraction = fraction || *c == '.' || *c == 'e' || *c == 'E';
        }
        value = v;
        p = r.ptr;
        return Number::Found;
    }
    // Whether a word is left on the line; the scanner stays where it is.
    bool hasMore() const {
        IFS_WordScanner copy = *this;
        std::string_view w;
        return copy.next(w);
    }
    // The number of words left on the line; the scanner stays where it is.
    int countLeft() const {
        IFS_WordScanner copy = *this;
        int n = 0;
        for (std::string_view w; copy.next(w);)
            ++n;
        return n;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    const char* p;
    const char* end;
};

// A whole word as a finite number; false for anything else (inf and nan included).
template <typename T> bool IFS_parseNumber(std::string_view word, T& value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first < last && *first == '+')
        ++first; // from_chars takes no plus sign
    if (first == last)
        return false;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // The decimal integer in one pass, as std::from_chars reads it: a minus sign for
        // a signed type, at least one digit, no change to `value` when there is none or
        // the number does not fit, and the digits before anything else taken as from_chars
        // takes them (the word then fails).
        using U = std::make_unsigned_t<T>;
        bool negative = false;
        if constexpr (std::is_signed_v<T>) {
            if (*first == '-') {
                negative = true;
                ++first;
            }
        }
        const U most = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1
                                : static_cast<U>(std::numeric_limits<T>::max());
        U magnitude = 0;
        const char* p = first;
        for (; p < last; ++p) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (digit > 9)
                break;
            if (magnitude > (most - digit) / 10) {
                while (p < last && static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0' <= 9)
                    ++p;
                return false; // out of range
            }
            magnitude = static_cast<U>(magnitude * 10 + digit);
        }
        if (p == first)
            return false;
        value = negative ? static_cast<T>(static_cast<U>(U{0} - magnitude)) : static_cast<T>(magnitude);
        return p == last;
    }
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value);
    return true;
}

// True for a word written as a fraction or with an exponent rather than as an integer.
inline bool IFS_isFractionWord(std::string_view word) {
    return word.find_first_of(".eE") != std::string_view::npos;
}
