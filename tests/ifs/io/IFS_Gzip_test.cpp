// Files compressed with gzip: every written form of every format through ".gz" holds
// exactly the bytes of the plain file and reads back as it, independently made streams
// read, and broken streams fail without a crash.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/GridMesh.h"
#include "tests/support/Gzip.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using testfiles::readFile;

const std::string kTriangle = "#VRML V2.0 utf8\n"
                              "Shape { geometry IndexedFaceSet {\n"
                              "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                              "  coordIndex [ 0 1 2 -1 ] } }\n";

std::string loaded(const std::string& path) {
    IFS_Ifs ifs;
    return ifs.load(path.c_str()) ? testfiles::dumpText(ifs) : "(refused)";
}

// Every written form of every row, one thread and four in small pieces: the compressed
// file inflates to the plain file's bytes and loads as it does, in any case of ".GZ".
TEST(Gzip, EveryWrittenFormHoldsThePlainBytes) {
    testfiles::ScratchDir dir;
    IFS_Ifs ifs;
    testfiles::makeGrid(ifs, 30);
    for (const IFS_Format& format : IFS_formats()) {
        if (!format.write || (format.forms & IFS_kGzip))
            continue;
        for (const bool ascii : {false, true}) {
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(std::string(format.extension) + (ascii ? " text" : "") + " threads " +
                             std::to_string(threads));
                IFS_Threads::setCount(threads);
                IFS_Threads::setChunkBytes(threads > 1 ? 500 : 0);
                IFS_WriteOptions options;
                options.ascii = ascii;
                const std::string plain = dir.file(std::string("m.") + format.extension);
                const std::string packed = plain + (threads > 1 ? ".GZ" : ".gz");
                const bool saved = ifs.save(plain.c_str(), options);
                const bool savedPacked = ifs.save(packed.c_str(), options);
                IFS_Threads::setCount(1);
                IFS_Threads::setChunkBytes(0);
                ASSERT_TRUE(saved);
                ASSERT_TRUE(savedPacked);
                const std::string bytes = readFile(plain);
                EXPECT_EQ(testfiles::gunzip(readFile(packed)), bytes);
                if (format.read) {
                    EXPECT_EQ(loaded(packed), loaded(plain));
                }
            }
        }
    }
}

// Streams made by zlib itself, not by the library's writer, read as the plain files:
// one member, two members that split the file, the .wrz form of VRML.
TEST(Gzip, StreamsOfOtherMakersRead) {
    testfiles::ScratchDir dir;
    const std::string plain = dir.write("plain.wrl", kTriangle);
    const std::string want = loaded(plain);
    ASSERT_NE(want, "(refused)");
    const std::string half = kTriangle.substr(0, 40), rest = kTriangle.substr(40);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one.wrl.gz", testfiles::gzip(kTriangle)},
        {"two.wrl.gz", testfiles::gzip(half) + testfiles::gzip(rest)},
        {"one.wrz", testfiles::gzip(kTriangle)},
        {"ONE.WRZ", testfiles::gzip(kTriangle)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded(dir.write(c.name, c.bytes)), want);
    }
    // A .wrz is written as the VRML file compressed.
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(plain.c_str()));
    const std::string wrz = dir.file("out.wrz"), wrl = dir.file("out.wrl");
    ASSERT_TRUE(ifs.save(wrz.c_str()));
    ASSERT_TRUE(ifs.save(wrl.c_str()));
    EXPECT_EQ(testfiles::gunzip(readFile(wrz)), readFile(wrl));
}

// Whatever is wrong with the stream, the load fails and the record is left cleared.
TEST(Gzip, BrokenStreamsFail) {
    testfiles::ScratchDir dir;
    const std::string good = testfiles::gzip(kTriangle);
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x20);
    std::string badCrc = good;
    badCrc[good.size() - 6] = static_cast<char>(badCrc[good.size() - 6] ^ 1);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"not compressed", kTriangle},
        {"a flipped byte in the data", flipped},
        {"a wrong checksum", badCrc},
        {"garbage after the stream", good + "x"},
        {"zeros after the stream", good + std::string(8, '\0')},
        {"a compressed stream that is not VRML", testfiles::gzip("solid a\nendsolid a\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded(dir.write("in.wrl.gz", c.bytes)), "(refused)");
    }
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        EXPECT_EQ(loaded(dir.write("cut.wrl.gz", good.substr(0, n))), "(refused)");
    }
    ::mkdir(dir.file("folder.wrl.gz").c_str(), 0755);
    EXPECT_EQ(loaded(dir.file("folder.wrl.gz")), "(refused)");
    EXPECT_EQ(loaded(dir.file("missing.wrl.gz")), "(refused)");
}

// A compressed save that fails leaves the old file and no temporary one; a name whose
// extension before ".gz" is no format's is no compressed file.
TEST(Gzip, FailedSaveLeavesTheOldFile) {
    testfiles::ScratchDir dir;
    IFS_Ifs ifs;
    testfiles::makeGrid(ifs, 4);
    ifs.getCoord()[5] = std::nanf("");
    const std::string out = dir.write("out.wrl.gz", "old");
    EXPECT_FALSE(ifs.save(out.c_str()));
    const std::string noFormat = dir.file("out." + testfiles::extensionNoFormatHas() + ".gz");
    ifs.getCoord()[5] = 0;
    EXPECT_FALSE(ifs.save(noFormat.c_str()));
    EXPECT_FALSE(ifs.save(dir.file("out.gz").c_str()));
    EXPECT_EQ(readFile(out), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

} // namespace
