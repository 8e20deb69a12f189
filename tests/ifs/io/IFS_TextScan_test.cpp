// The integer scan of the line formats against std::from_chars, which it replaces: the
// same verdict and the same value (left alone where from_chars leaves it) for every word.
#include "ifs/io/IFS_TextScan.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace {

template <typename T> void expectAsFromChars(const std::string& word) {
    const T untouched = 77;
    T fast = untouched, reference = untouched;
    const bool got = IFS_parseNumber(std::string_view(word), fast);
    const char* first = word.data();
    const char* last = first + word.size();
    if (first < last && *first == '+')
        ++first;
    bool expected = false;
    if (first < last) {
        const std::from_chars_result r = std::from_chars(first, last, reference);
        expected = r.ec == std::errc() && r.ptr == last;
    }
    EXPECT_EQ(expected, got) << "\"" << word << "\"";
    EXPECT_EQ(reference, fast) << "\"" << word << "\"";
}

TEST(TextScan, IntegersAsFromChars) {
    const char* const words[] = {
        "0", "7", "-0", "+5", "-12", "+-5", "-+5", "--1", "+", "-", "", "0012", "12x", "1.5",
        "x1", " 1", "1 ", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "4294967295", "4294967296", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
        "18446744073709551616", "99999999999999999999999", "000000000000000000000000001",
        "3000000000x", "1e3", "\xb1" "1", "1\xb9",
    };
    for (const char* w : words) {
        expectAsFromChars<int>(w);
        expectAsFromChars<long long>(w);
        expectAsFromChars<unsigned>(w);
        expectAsFromChars<unsigned long long>(w);
    }
}

} // namespace
