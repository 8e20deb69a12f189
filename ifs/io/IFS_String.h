// IFS_String: the growable token string on which every mesh reader splits its input.
// Tokens are separated by blank, tab, newline, comma and carriage return only; '#'
// starts a comment that runs to the end of its line.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IFS_InputFile;

class IFS_String {
public:
    IFS_String() = default;

    // The characters as NUL-terminated text; "" before the first read.
    const char* text() const;
    // Characters before the first NUL; 0 before the first read.
    int length() const { return static_cast<int>(textLength); }
    // The text before the first NUL. Valid until the next read.
    std::string_view view() const { return {begin, textLength}; }
    bool equals(const char* word) const { return word && view() == word; }

    // Reads the next token; with `skipComments` comment tokens are passed over. False
    // at the end of the file, leaving the empty token.
    bool readToken(IFS_InputFile& file, bool skipComments);
    // Reads a token and compares it with `word` (false for a null word, without reading).
    // The token read stays in the string either way.
    bool expectToken(IFS_InputFile& file, const char* word, bool skipComments);
    // "[ v v ... ]" or a single value; appends what converts. False unless the list was
    // closed by "]" (or the single value converted). Values appended before a failure
    // stay appended.
    bool readIntArray(IFS_InputFile& file, std::vector<int>& values);
    bool readFloatArray(IFS_InputFile& file, std::vector<float>& values);
    // Characters from..to-1, bounds clamped to the text; nothing when to < from.
    std::optional<std::string> substring(int from, int to) const;

    // Strict conversions of the current token (see the free functions below).
    bool toInt(int& value) const { return convertInt(view(), value); }
    bool toFloat(float& value) const { return convertFloat(view(), value); }

    // A token converts as an integer when it starts with an optional sign and at least
    // one digit; the value is that prefix (saturated at the int limits), the rest is
    // ignored. It converts as a float when it starts with a decimal number: optional
    // sign, digits with an optional point (at least one digit), optional exponent.
    // Nothing else converts: no "inf", "nan" or hexadecimal. Values beyond the float
    // range become infinities, values below it zero, as strtof gives them.
    // The integer forms are defined here, so that the list readers' loops inline them.
    static bool convertInt(std::string_view token, int& value) {
        std::size_t i = 0;
        const std::size_t n = token.size();
        bool negative = false;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            negative = token[i++] == '-';
        if (i >= n || !isDigit(token[i]))
            return false;
        // Saturate instead of wrapping: a 40-digit number is still only a very large one.
        long long v = 0;
        for (; i < n && isDigit(token[i]); ++i) {
            v = v * 10 + (token[i] - '0');
            if (v > static_cast<long long>(INT_MAX) + 1)
                v = static_cast<long long>(INT_MAX) + 1;
        }
        if (negative)
            v = -v;
        value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
        return true;
    }
    static bool convertFloat(std::string_view token, float& value);
    // The lenient forms: the longest numeric prefix, 0 when there is none.
    static int leadingInt(std::string_view token) {
        int v = 0;
        return convertInt(token, v) ? v : 0;
    }
    static float leadingFloat(std::string_view token);

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // A token that lies wholly inside the file's read buffer is not copied: `begin`
    // points into the buffer, which stays untouched until the next read. text() copies
    // it into `chars` when someone needs the NUL-terminated form.
    mutable std::vector<char> chars;
    mutable const char* begin = "";
    std::size_t textLength = 0;
    mutable bool inFileBuffer = false;
};
