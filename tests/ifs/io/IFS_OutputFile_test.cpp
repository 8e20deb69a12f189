// The buffered writer: number formatting identical to printf, and safe replacement.
#include "ifs/io/IFS_OutputFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

// Writes every value through `fixed` with a space after it and returns the committed file's bytes.
// `expected` is an output: it is cleared first and then filled with what printf gives for the same
// values, so the caller compares two whole texts. The commit is checked with EXPECT because
// gtest's ASSERT macros work only in functions returning void.
std::string formatted(const std::vector<float>& values, int width, int precision,
                      std::string& expected) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file("numbers.txt");
    IFS_OutputFile out(path.c_str());
    expected.clear();
    for (const float v : values) {
        out.fixed(v, width, precision);
        out.put(' ');
        // The longest text here is -3.0e38f at four decimals: a sign, 39 digits, the point and 4
        // digits make 45 characters, so 128 bytes leave room.
        char text[128];
        std::snprintf(text, sizeof text, "%*.*f ", width, precision, v);
        expected += text;
    }
    EXPECT_TRUE(out.commit());
    return testfiles::readFile(path);
}

TEST(OutputFile, FixedMatchesPrintf) {
    // Signs, carries and ties: -1e-30f must keep its sign as "-0.0000", 9.99995f lies just above
    // its decimal form and rounds up to "10.0000", and 0.03125f is an exact tie at four decimals
    // that goes to the even digit, "0.0312".
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.03125f,
                                 -0.03125f,
                                 0.00005f,
                                 -0.00005f,
                                 0.99995f,
                                 9.99995f,
                                 1e-30f,
                                 -1e-30f,
                                 123456.7f,
                                 3.0e38f,
                                 -3.0e38f,
                                 1e9f,
                                 999999.9f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::nanf(""),
                                 -std::nanf("")};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-2000.0f, 2000.0f);
    for (int i = 0; i < 20000; ++i)
        values.push_back(spread(random));
    // Steps of 1/32 are held exactly by a float: i = 1 gives -29.96875, a tie at four decimals,
    // and i = 4 gives -29.875, a tie at two.
    for (int i = 0; i < 2000; ++i) // exact halves at the fourth and second decimal
        values.push_back(static_cast<float>(i) / 32.0f - 30.0f);
    for (const int precision : {4, 2}) {
        std::string expected;
        const std::string got = formatted(values, 8, precision, expected);
        EXPECT_EQ(got, expected);
    }
}

// Every precision of the writers' number layout is printf's "%W.Nf" with W = N + 4.
TEST(OutputFile, DecimalMatchesPrintfAtEveryPrecision) {
    // At precision 0 the ties go to the even digit: 0.5 gives "0", while 1.5 and 2.5 both give
    // "2". 999.99994f gains a digit at precision 3, where it becomes "1000.000".
    std::vector<float> values = {0.0f,       -0.0f, 0.5f,   -0.5f,        1.5f, 2.5f, 999.99994f,
                                 -99.99995f, 1e-9f, 5e-10f, 123456789.0f, 1e9f, 4e9f, -3.0e38f};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-1200.0f, 1200.0f);
    std::uniform_real_distribution<float> small(-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i) {
        values.push_back(spread(random));
        // Values below a thousandth have zeros right after the point, and at low precisions they
        // round to zero while a negative one keeps its sign.
        values.push_back(small(random) * 1e-3f);
    }
    // An odd count of 1/1024 has ten decimals ending in 5, so it ties at precision 9: 0.0009765625
    // becomes "0.000976562". Coarser fractions such as 1/2 and 1/4 tie at precisions 0 and 1.
    for (int i = 0; i < 4096; ++i) // exact binary halves at every decimal place
        values.push_back(static_cast<float>(i - 2048) / 1024.0f);
    for (int precision = 0; precision <= 9; ++precision) {
        SCOPED_TRACE(precision);
        testfiles::ScratchDir dir;
        const std::string path = dir.file("numbers.txt");
        IFS_OutputFile out(path.c_str());
        std::string expected;
        for (const float v : values) {
            out.decimal(v, precision);
            out.put(' ');
            char text[128];
            std::snprintf(text, sizeof text, "%*.*f ", precision + 4, precision, v);
            expected += text;
        }
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(testfiles::readFile(path), expected);
    }
}

TEST(OutputFile, ShortestReadsBackExactly) {
    // Besides both zeros, the limits of the type: 1e-45f becomes the smallest subnormal,
    // 3.4028235e38f is the largest finite value and 1.17549435e-38f the smallest normal one.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.1f, 1e-45f, 3.4028235e38f, 1.17549435e-38f};
    std::mt19937 random(5);
    std::uniform_int_distribution<unsigned> bits;
    while (values.size() < 20000) {
        // Random bit patterns reach every exponent about equally often, whereas a uniform range of
        // reals would hardly produce tiny values.
        const unsigned b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        // Infinities and NaNs are dropped, and the loop goes on until 20000 finite values, the
        // listed ones included, are there.
        if (std::isfinite(v))
            values.push_back(v);
    }
    testfiles::ScratchDir dir;
    const std::string path = dir.file("numbers.txt");
    IFS_OutputFile out(path.c_str());
    for (const float v : values) {
        out.decimal(v, IFS_OutputFile::kShortest);
        out.put('\n');
    }
    ASSERT_TRUE(out.commit());
    const std::string text = testfiles::readFile(path);
    std::size_t at = 0;
    for (const float v : values) {
        const std::size_t nl = text.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        const std::string word = text.substr(at, nl - at);
        const float back = std::strtof(word.c_str(), nullptr);
        // Comparing the bits tells -0.0f from 0.0f, which == would call equal.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << word;
        at = nl + 1;
    }
}

TEST(OutputFile, IntegersMatchPrintf) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file("ints.txt");
    IFS_OutputFile out(path.c_str());
    std::string expected;
    // The smallest int is written as a difference because 2147483648 by itself does not fit an
    // int.
    std::vector<int> values = {0, -1, 7, 123456, -2147483647 - 1, 2147483647};
    // `p` is a long long because the loop ends only when it reaches 10000000000, beyond any 32-bit
    // int. For p = 10 the values are 9, 10, 11 and their negatives.
    for (long long p = 1; p <= 1000000000; p *= 10) { // every digit count, either side of it
        for (const long long v : {p - 1, p, p + 1})
            values.insert(values.end(), {static_cast<int>(v), static_cast<int>(-v)});
    }
    std::mt19937 random(3);
    // The generator gives 32 unsigned bits, so the cast makes about half of the values negative.
    for (int k = 0; k < 2000; ++k)
        values.push_back(static_cast<int>(random()));
    for (const int v : values) {
        // The longest number, -2147483648, has 11 characters: widths 10, 11 and 12 lie just below,
        // at and just above it. A width smaller than the number must not cut it.
        for (const int width : {0, 1, 2, 6, 10, 11, 12, 16, 17, 30}) {
            out.integer(v, width);
            char text[64];
            std::snprintf(text, sizeof text, "%*d|", width, v);
            // The bar closes each field, so padding is credited to the number it precedes.
            out.put('|');
            expected += text;
        }
    }
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(testfiles::readFile(path), expected);
}

TEST(OutputFile, UncommittedFileLeavesTheOldOne) {
    testfiles::ScratchDir dir;
    const std::string path = dir.write("keep.txt", "old");
    {
        // The inner scope destroys the writer without a commit before the file is read, so the
        // check covers what the destructor leaves behind. The second writer then commits to the
        // same path and must replace "old".
        IFS_OutputFile out(path.c_str());
        out.write("new");
    }
    EXPECT_EQ(testfiles::readFile(path), "old");
    IFS_OutputFile big(path.c_str());
    const std::string block(3 << 20, 'x'); // more than one buffer
    big.write(block);
    ASSERT_TRUE(big.commit());
    EXPECT_EQ(testfiles::readFile(path), block);
}

// A file that did not open takes writes of any size without hanging, and its commit fails.
TEST(OutputFile, WritesToAFileThatDidNotOpenEndAndFail) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file("no-such-folder/out.txt");
    IFS_OutputFile out(path.c_str());
    ASSERT_FALSE(out.isOpen());
    out.write("a");
    out.write(std::string(3 << 20, 'x'));
    EXPECT_FALSE(out.commit());
}

// The buffer grows while it fills; bytes written one by one and in blocks that straddle
// every size it passes through arrive in order.
TEST(OutputFile, BytesAndBlocksAcrossBufferGrowth) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file("mixed.txt");
    IFS_OutputFile out(path.c_str());
    std::string expected;
    // The first two blocks end exactly at 65536 bytes and the next two bytes step over that size;
    // the later blocks bring the total to 2149653.
    for (const std::size_t block : {1u, 65535u, 2u, 65536u, 70000u, 900000u, 1u << 20, 3u}) {
        // The letter follows from the block's start offset. With these sizes neighbouring blocks
        // get different letters, so a misplaced boundary shows.
        const std::string text(block, static_cast<char>('a' + expected.size() % 26));
        if (block < 4) {
            for (const char c : text)
                out.put(c);
        } else {
            out.write(text);
        }
        expected += text;
    }
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(testfiles::readFile(path), expected);
}

// Large files are written into room reserved ahead of them: whether in order or placed
// by threads, the file ends at its last byte, and a reservation refused (here by a limit
// on the file's size that the file itself stays under) never fails a write that fits.
TEST(OutputFile, ReservedRoomIsGivenBack) {
    testfiles::ScratchDir dir;
    const std::size_t n = 600000; // 6 bytes each: 3.6 MB
    std::string expected;
    for (std::size_t k = 0; k < n; ++k)
        expected += std::to_string(100000 + k % 900000).substr(0, 5) + "\n";
    // Formats the items from `begin` up to but not including `end`. Each line depends on `k`
    // alone, so ranges can be formatted separately: k = 123456 gives 223456, cut to "22345" and a
    // newline.
    const auto format = [](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            to.write(std::to_string(100000 + k % 900000).substr(0, 5));
            to.put('\n');
        }
        return true;
    };
    // By default SIGXFSZ ends the process when a write passes the file-size limit; ignored, it
    // lets the write return an error instead.
    const auto before = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const int threads : {1, 4}) {
        for (const bool limited : {false, true}) {
            IFS_Threads::setCount(threads);
            IFS_Threads::setChunkBytes(threads > 1 ? 64 << 10 : 0);
            rlimit small = limit;
            // The limit is 3601000 bytes, 1000 more than the finished file. Only the soft limit is
            // lowered, so it can be raised again after the commit.
            small.rlim_cur = expected.size() + 1000;
            if (limited) {
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            const std::string path = dir.write("out.txt", "old");
            IFS_OutputFile out(path.c_str());
            const bool formatted = IFS_writeRanges(out, n, 1, 6, format);
            const bool committed = out.commit();
            // The limit and the thread settings go back before the results are checked, so they
            // cannot affect reading the file or the next round.
            setrlimit(RLIMIT_FSIZE, &limit);
            IFS_Threads::setChunkBytes(0);
            IFS_Threads::setCount(1);
            EXPECT_TRUE(formatted && committed) << threads << " " << limited;
            EXPECT_TRUE(testfiles::readFile(path) == expected) << threads << " " << limited;
        }
    }
    std::signal(SIGXFSZ, before);
}

} // namespace
