// IFS_InputFile: line reading across buffer refills, line ends, and the end of the file.
#include "ifs/io/IFS_InputFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    testfiles::ScratchDir dir;
    IFS_InputFile file(dir.write("lines.txt", text).c_str());
    EXPECT_TRUE(file.isOpen());
    std::vector<std::string> lines;
    std::string_view line;
    while (file.readLine(line))
        lines.emplace_back(line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(file.atEnd());
    return lines;
}

TEST(InputFileLines, LineEndsAndLastLine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf(""), Lines{});
    EXPECT_EQ(linesOf("\n"), Lines{""});
    EXPECT_EQ(linesOf("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(linesOf("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(linesOf("a\rb\n"), Lines{"a\rb"}); // only a carriage return before a newline goes
    EXPECT_EQ(linesOf(std::string("a\0b\n", 4)), Lines{std::string("a\0b", 3)});
}

TEST(InputFileLines, LinesLongerThanTheBufferAndAcrossRefills) {
    // The buffer holds 1 MiB; lines of 3 MiB and lines that straddle a block end.
    const std::string longLine(3 << 20, 'x');
    std::string text = "ply\r\n" + longLine + "\r\n";
    std::vector<std::string> expected{"ply", longLine};
    for (int i = 0; i < 200000; ++i) {
        expected.push_back(std::to_string(i) + " 1.5 -2");
        text += expected.back() + "\n";
    }
    expected.push_back("tail");
    text += "tail";
    EXPECT_EQ(linesOf(text), expected);
}

TEST(InputFileLines, TokensAndLinesShareTheFile) {
    testfiles::ScratchDir dir;
    IFS_InputFile file(dir.write("mixed.txt", "ab\ncd").c_str());
    EXPECT_EQ(file.get(), 'a');
    std::string_view line;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(file.atEnd());
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(line, "cd");
    EXPECT_TRUE(file.atEnd());
    EXPECT_FALSE(file.readLine(line));
    EXPECT_EQ(file.get(), -1);
}

// peek keeps the unread bytes when it refills, and readAll hands over exactly the
// unread rest, over a file bigger than the buffer.
TEST(InputFileBlocks, PeekAndReadAllKeepTheirPlace) {
    std::string text(3 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7 % 251);
    testfiles::ScratchDir dir;
    const std::string path = dir.write("blocks.bin", text);
    {
        IFS_InputFile file(path.c_str());
        ASSERT_EQ(file.size(), static_cast<long long>(text.size()));
        ASSERT_TRUE(file.peek(84));
        const std::size_t first = static_cast<std::size_t>(file.limit() - file.cursor());
        file.advance(file.limit() - 10); // 10 bytes left in the buffer
        ASSERT_TRUE(file.peek(50));
        ASSERT_GE(file.limit() - file.cursor(), 50);
        EXPECT_EQ(std::string(file.cursor(), 50), text.substr(first - 10, 50));
        file.advance(file.cursor() + 25);
        ASSERT_TRUE(file.readAll());
        EXPECT_EQ(file.size(), static_cast<long long>(text.size() - (first + 15)));
        EXPECT_TRUE(std::string_view(file.cursor(), file.limit() - file.cursor()) ==
                    std::string_view(text).substr(first + 15));
        file.advance(file.limit());
        EXPECT_TRUE(file.atEnd());
        EXPECT_FALSE(file.peek(1));
    }
    {
        IFS_InputFile file(path.c_str());
        EXPECT_EQ(file.get(), static_cast<unsigned char>(text[0]));
        ASSERT_TRUE(file.readAll());
        EXPECT_EQ(file.size(), static_cast<long long>(text.size() - 1)); // what was left
        EXPECT_TRUE(std::string_view(file.cursor(), file.limit() - file.cursor()) ==
                    std::string_view(text).substr(1));
    }
    {
        // A limit holds at least that many bytes, and reading goes on after them.
        IFS_InputFile file(path.c_str());
        ASSERT_TRUE(file.readAll(100));
        EXPECT_GE(file.limit() - file.cursor(), 100);
        EXPECT_EQ(std::string(file.cursor(), 100), text.substr(0, 100));
        std::string rest;
        for (int c; (c = file.get()) >= 0;)
            rest.push_back(static_cast<char>(c));
        EXPECT_EQ(rest, text);
    }
    IFS_InputFile empty(dir.write("empty.bin", "").c_str());
    EXPECT_FALSE(empty.peek(1));
}

} // namespace
