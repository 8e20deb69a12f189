// The short decimals the list pieces read themselves: the same float as the readers'
// own conversion, bit for bit, or left to it.
#include "ifs/io/IFS_String.h"
#include "ifs/io/IFS_TokenChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Whether shortDecimal reads `word` (followed by a separator) as convertFloat does:
// taken with the same bits, or not taken at all.
void expectAsConvertFloat(const std::string& word, bool taken) {
    const std::string text = word + " ";
    float fast = 0.0f;
    const char* end = IFS_TokenChunks::shortDecimal(text.data(), text.data() + text.size(), fast);
    ASSERT_EQ(end != nullptr, taken) << word;
    if (!end)
        return;
    EXPECT_EQ(end, text.data() + word.size()) << word;
    float exact = 0.0f;
    ASSERT_TRUE(IFS_String::convertFloat(word, exact)) << word;
    EXPECT_EQ(bitsOf(fast), bitsOf(exact)) << word;
}

} // namespace

TEST(TokenChunks, ShortDecimalsAreTheNearestFloat) {
    struct Case {
        const char* word;
        bool taken;
    };
    const Case cases[] = {
        {"0", true},          {"-0", true},         {"-0.0000", true},   {"+1.25", true},
        {"5.", true},         {".5", true},         {"007.50", true},    {"13.0000", true},
        {"0.1", true},        {"16777217", true},   {"0.30000001", true}, {"999999999999999", true},
        {"0.00000001", true}, {"123456.78901234", true},
        {"1e5", false},       {".", false},         {"-", false},        {"+-1", false},
        {"1.5x", false},      {"1.5]", false},      {"0.000000001", false}, // 9 decimals
        {"1234567890123456", false},                                   // 16 digits
        {"1.2.3", false},     {"#1", false},
    };
    for (const Case& c : cases)
        expectAsConvertFloat(c.word, c.taken);
    // Random decimals of every length it takes, many of them near halfway between floats.
    std::mt19937_64 random(7);
    for (int k = 0; k < 200000; ++k) {
        const int fraction = static_cast<int>(random() % 9);
        const int whole = static_cast<int>(random() % (16 - fraction));
        std::string word = random() % 2 ? "-" : "";
        for (int d = 0; d < whole; ++d)
            word += static_cast<char>('0' + random() % 10);
        if (fraction > 0 || whole == 0) {
            word += '.';
            for (int d = 0; d < std::max(fraction, 1); ++d)
                word += static_cast<char>('0' + random() % 10);
        }
        expectAsConvertFloat(word, true);
        if (testing::Test::HasFailure())
            return;
    }
}
