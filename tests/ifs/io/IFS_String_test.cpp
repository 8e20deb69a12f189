// The token reader: separators, comments, list reading and the number rules.
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs the token reader over small scratch files and checks the tokens it cuts, the lists it
// builds from them and the rules that turn a token into a number. Tokens are the base: the list
// readers take one at a time and convert it, so the splitting rules decide which lists can be
// read. Conversion is also tested alone, from plain strings. Most tests walk a table of cases and
// name the failing one through SCOPED_TRACE.
std::vector<std::string> tokensOf(const std::string& text, bool skipComments) {
    testfiles::ScratchDir dir;
    IFS_InputFile file(dir.write("t.txt", text).c_str());
    IFS_String token;
    std::vector<std::string> tokens;
    while (token.readToken(file, skipComments))
        tokens.emplace_back(token.view());
    EXPECT_EQ(token.length(), 0);
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string text;
    bool skipComments;
    std::vector<std::string> tokens;
};

// Blanks, tabs, line ends and commas separate tokens, while brackets, braces and quotes do not, so
// [1 stays one token. A hash starts a comment only at the start of a token; when comments are
// kept, the rest of the line, blanks included, is one token.
const TokenCase kTokenCases[] = {
    {"comma separates", "a,b", true, {"a", "b"}},
    {"runs of separators", ",,a \t\r\n b", true, {"a", "b"}},
    {"comment skipped", "# note\nx", true, {"x"}},
    {"comment kept with its blank", "# note\nx", false, {"# note", "x"}},
    {"comment word ending the line", "#note\nx", false, {"#note", "x"}},
    {"comment as last line", "x\n# end", true, {"x"}},
    {"hash inside a word", "a#b c", true, {"a#b", "c"}},
    {"brackets join digits", "[1 2]", true, {"[1", "2]"}},
    {"CR LF line ends", "a\r\nb\r\n", true, {"a", "b"}},
    {"braces and quotes are token characters", "{\"x\"}", true, {"{\"x\"}"}},
    {"empty file", "", true, {}},
};

TEST(TokenReader, SplitsTokens) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokensOf(c.text, c.skipComments), c.tokens);
    }
}

TEST(TokenReader, TokensLongerThanTheBuffer) {
    const std::string big(3 << 20, 'x');
    const std::vector<std::string> tokens = tokensOf("a " + big + " b", true);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], big);
}

TEST(TokenReader, NulByteEndsTheText) {
    // The length is passed because a plain C string would stop at the NUL. The NUL is not a
    // separator: splitting there would give three tokens, but the text gives two, and the view of
    // the first stops before the NUL.
    const std::vector<std::string> tokens = tokensOf(std::string("ab\0cd ef", 8), true);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], "ab");
}

struct ArrayCase {
    const char* name;
    std::string text;
    bool result;
    std::vector<int> values;
};

// A list needs its opening bracket as a token of its own. For [1 2 3] the first token is [1, which
// is neither a bracket nor a number, so nothing is stored. Failures further in keep the values
// already read, so callers must look at the return value and not at whether the vector is empty.
const ArrayCase kArrayCases[] = {
    {"bracketed list", "[ 1 2 3 ]", true, {1, 2, 3}},
    {"brackets against the numbers", "[1 2 3]", false, {}},
    {"single value", "7", true, {7}},
    {"bad value keeps what came before", "[ 1 2 x ]", false, {1, 2}},
    {"end of file inside", "[ 1 2", false, {1, 2}},
    {"nothing", "", false, {}},
};

TEST(TokenReader, ReadsIntArrays) {
    for (const ArrayCase& c : kArrayCases) {
        SCOPED_TRACE(c.name);
        testfiles::ScratchDir dir;
        IFS_InputFile file(dir.write("a.txt", c.text).c_str());
        IFS_String token;
        std::vector<int> values;
        EXPECT_EQ(token.readIntArray(file, values), c.result);
        EXPECT_EQ(values, c.values);
    }
}

TEST(TokenReader, ReadsFloatArrays) {
    testfiles::ScratchDir dir;
    IFS_InputFile file(dir.write("a.txt", "[ 1.5 -2 3e2 ]").c_str());
    IFS_String token;
    std::vector<float> values;
    EXPECT_TRUE(token.readFloatArray(file, values));
    EXPECT_EQ(values, (std::vector<float>{1.5f, -2.0f, 300.0f}));
}

TEST(TokenReader, Substring) {
    testfiles::ScratchDir dir;
    IFS_InputFile file(dir.write("s.txt", "abcd").c_str());
    IFS_String token;
    ASSERT_TRUE(token.readToken(file, true));
    // The end position is exclusive, so 1 to 3 gives two characters. Positions outside the token
    // are pulled in to its ends, and a start after the end gives no value instead of an empty
    // string.
    EXPECT_EQ(token.substring(1, 3), "bc");
    EXPECT_EQ(token.substring(-5, 99), "abcd");
    EXPECT_FALSE(token.substring(3, 1).has_value());
}

struct IntCase {
    const char* token;
    bool converts;
    int value;
};

// Conversion takes the longest number at the front and ignores what follows, so 1.5 gives 1 and
// 0x10 stops at the x and gives 0. At least one digit is required. Values beyond the int range are
// held at its ends and still count as converted.
const IntCase kIntCases[] = {
    {"12abc", true, 12},
    {"1.5", true, 1},
    {"-1]", true, -1},
    {"+7", true, 7},
    {"-", false, 0},
    {"x1", false, 0},
    {"", false, 0},
    {"99999999999", true, 2147483647},
    {"-99999999999", true, -2147483647 - 1},
    {"0x10", true, 0},
};

TEST(NumberRules, Integers) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.token);
        int v = 0;
        EXPECT_EQ(IFS_String::convertInt(c.token, v), c.converts);
        if (c.converts) {
            EXPECT_EQ(v, c.value);
        }
    }
}

struct FloatCase {
    const char* token;
    bool converts;
    float value;
};

// Only decimal notation counts: inf and nan are refused and 0x1p3 reads as 0. An exponent without
// digits is dropped, so 1e is 1. A value too small for a float, such as 1e-60, becomes 0 and still
// succeeds.
const FloatCase kFloatCases[] = {
    {"1.5", true, 1.5f},     {"-2", true, -2.0f}, {"+.5", true, 0.5f},   {"5.", true, 5.0f},
    {"1e3x", true, 1000.0f}, {"1e", true, 1.0f},  {"2E-1", true, 0.2f},  {"1.0e+01", true, 10.0f},
    {".", false, 0},         {"inf", false, 0},   {"nan", false, 0},     {"-infinity", false, 0},
    {"0x1p3", true, 0.0f},   {"e5", false, 0},    {"1e-60", true, 0.0f},
};

TEST(NumberRules, Floats) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(c.token);
        // Starting from -1 shows that a successful conversion to 0 really stored its result.
        float v = -1.0f;
        EXPECT_EQ(IFS_String::convertFloat(c.token, v), c.converts);
        if (c.converts) {
            EXPECT_EQ(v, c.value);
        }
    }
    float v = 0.0f;
    // 1e39 is beyond the largest float, about 3.4e38, and -1e400 is beyond double as well; both
    // succeed and give an infinity with the right sign.
    EXPECT_TRUE(IFS_String::convertFloat("1e39", v));
    EXPECT_TRUE(std::isinf(v) && v > 0);
    EXPECT_TRUE(IFS_String::convertFloat("-1e400", v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
}

} // namespace
