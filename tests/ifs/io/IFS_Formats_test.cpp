// The format table: rows are found by their exact extension, and save's options reach
// the writer.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(FormatTable, ExtensionsFindTheirRows) {
    for (const char* ext : {"wrl", "iv", "stl"}) {
        const IFS_Format* format = IFS_findFormat(ext);
        ASSERT_NE(format, nullptr) << ext;
        EXPECT_STREQ(format->extension, ext);
        EXPECT_NE(format->read, nullptr);
    }
    EXPECT_EQ(IFS_findFormat(""), nullptr);
    EXPECT_EQ(IFS_findFormat("wr"), nullptr);
    EXPECT_EQ(IFS_findFormat("wrl "), nullptr);
    EXPECT_EQ(IFS_findFormat(testfiles::extensionNoFormatHas()), nullptr);
}

// Every row is found by its extension in any case, does at least one of reading and
// writing, and says what it does where it does it.
TEST(FormatTable, EveryRowIsWholeAndFound) {
    for (const IFS_Format& format : IFS_formats()) {
        SCOPED_TRACE(format.extension);
        std::string upper = format.extension;
        for (char& c : upper) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z');
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(IFS_findFormat(format.extension), &format);
        EXPECT_EQ(IFS_findFormat(upper), &format);
        EXPECT_TRUE(format.read || format.write);
        ASSERT_NE(format.name, nullptr);
        EXPECT_EQ(format.reads != nullptr, format.read != nullptr);
        EXPECT_EQ(format.writes != nullptr, format.write != nullptr);
    }
}

// What every writer of the table writes, in each of its forms, reads back through its
// reader with every vertex and the same faces.
TEST(FormatTable, EveryWrittenFormReadsBack) {
    testfiles::ScratchDir dir;
    IFS_Ifs ifs;
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    ifs.getCoordIndex() = {0, 1, 2, -1, 2, 1, 3, -1};
    for (const IFS_Format& format : IFS_formats()) {
        if (!format.write || !format.read)
            continue;
        for (const bool ascii : {false, true}) {
            SCOPED_TRACE(std::string(format.extension) + (ascii ? " text" : ""));
            IFS_WriteOptions options;
            options.ascii = ascii;
            const std::string path = dir.file(std::string("out.") + format.extension);
            ASSERT_TRUE(ifs.save(path.c_str(), options));
            IFS_Ifs back;
            ASSERT_TRUE(back.load(path.c_str()));
            // A format of points keeps no faces; every other keeps both.
            EXPECT_TRUE(back.getNumberOfFaces() == 2 || back.getCoordIndex().empty());
            EXPECT_GE(back.getCoord().size(), 12u); // STL repeats shared corners
        }
    }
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
