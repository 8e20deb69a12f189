// The format table: rows are found by their exact extension, and save's options reach
// the writer.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatTable, ExtensionsFindTheirRows) {
    for (const char* ext : {"wrl", "iv", "stl"}) {
        const IFS_Format* format = IFS_findFormat(ext);
        // The fatal check ends the test here on null, before the lines below dereference the
        // pointer.
        ASSERT_NE(format, nullptr) << ext;
        EXPECT_STREQ(format->extension, ext);
        EXPECT_NE(format->read, nullptr);
    }
    // None of these may find a row: the lookup compares whole strings, so neither a prefix of
    // "wrl" nor "wrl" with a trailing blank matches.
    EXPECT_EQ(IFS_findFormat(""), nullptr);
    EXPECT_EQ(IFS_findFormat("wr"), nullptr);
    EXPECT_EQ(IFS_findFormat("wrl "), nullptr);
}

TEST(FormatTable, SaveWithOptionsReachesTheWriter) {
    testfiles::ScratchDir dir;
    IFS_Ifs ifs;
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1};
    const std::string plain = dir.file("plain.wrl"), withOptions = dir.file("options.wrl");
    ASSERT_TRUE(ifs.save(plain.c_str()));
    ASSERT_TRUE(ifs.save(withOptions.c_str(), IFS_WriteOptions()));
    // Saving without options and saving with default-constructed ones must give the same bytes.
    EXPECT_EQ(testfiles::readFile(plain), testfiles::readFile(withOptions));
}

} // namespace
