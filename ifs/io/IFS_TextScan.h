// IFS_TextScan: the word and number scanning of the line-based text formats (OFF, the
// ASCII form of PLY). A word is a run of bytes other than blank, tab and carriage
// return; a number must fill its whole word.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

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
