// The integer scan of the line formats against std::from_chars, which it replaces: the
// same verdict and the same value (left alone where from_chars leaves it) for every word.
#include "ifs/io/IFS_TextScan.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <type_traits>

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

// The one-pass conversion of the next word against next() then IFS_parseNumber on the
// word: the same verdict, value and fraction flag for every word of every line.
template <typename T> void expectNextNumberAsTwoPasses(const std::string& line) {
    IFS_WordScanner fused(line), words(line);
    for (;;) {
        T value = 0;
        bool fraction = false;
        const IFS_WordScanner::Number got = fused.nextNumber(value, fraction);
        std::string_view w;
        if (!words.next(w)) {
            EXPECT_EQ(IFS_WordScanner::Number::None, got) << "\"" << line << "\"";
            return;
        }
        T reference = 0;
        const bool ok = IFS_parseNumber(w, reference);
        ASSERT_EQ(ok ? IFS_WordScanner::Number::Found : IFS_WordScanner::Number::Bad, got)
            << "\"" << line << "\" at \"" << w << "\"";
        if (!ok)
            return; // the scanner's place is undefined after a bad word
        EXPECT_EQ(reference, value) << "\"" << line << "\" at \"" << w << "\"";
        if constexpr (std::is_floating_point_v<T>) {
            EXPECT_EQ(IFS_isFractionWord(w), fraction) << "\"" << line << "\" at \"" << w << "\"";
        }
    }
}

TEST(TextScan, NextNumberAsWordThenParse) {
    const char* const lines[] = {
        "", "   ", "1 2 3", " \t1\t-2.5\r 3e2\r", "+1 +-1 -+1", "+", "+ 1", "- 1", "1#", "1 # 2",
        "#1", "1e", "1e+", "1e5x", ".5 5. .", "1.5e-3 1E3", "inf", "-nan", "infinity 1",
        "0x10", "1,2", "3e38 4e38 -4e38 1e-50", "2147483647 2147483648 -2147483648 -2147483649",
        "007 -0 +0", "1\xb9", "\xb1" "1",
    };
    for (const char* line : lines) {
        expectNextNumberAsTwoPasses<float>(line);
        expectNextNumberAsTwoPasses<int>(line);
    }
}

} // namespace
