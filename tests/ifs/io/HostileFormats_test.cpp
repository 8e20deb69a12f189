// The binary STL and OBJ readers on hostile files: every prefix of a fixture, counts
// and indices far beyond the file, and huge lines. Each case ends in true with a
// consistent record, or in false, never in a crash, a hang or a huge allocation.
#include "ifs/IFS_Ifs.h"
#include "tests/support/ReaderRefusals.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostileFormats, EveryPrefixReadsConsistentlyOrFails) {
    const struct {
        const char* fixture;
        const char* extension;
        int faces; // of the whole file
    } cases[] = {
        {"stl/binary-solid-header.stl", "stl", 3},
        {"obj/exported-parts.obj", "obj", 2},
        {"obj/per-vertex-normals.obj", "obj", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string good = testfiles::readFile(testfiles::dataFile(c.fixture));
        ASSERT_FALSE(good.empty());
        testfiles::ScratchDir dir;
        const std::string name = std::string("prefix.") + c.extension;
        for (std::size_t n = 0; n <= good.size(); ++n) {
            const std::string path = dir.write(name, good.substr(0, n));
            IFS_Ifs ifs;
            const bool ok = ifs.load(path.c_str());
            if (ok) {
                EXPECT_TRUE(testfiles::isConsistent(ifs)) << n;
            }
            // A cut binary file never passes for a shorter mesh; its header's start
            // may read as a text file with a name and no facets.
            if (ok && n < good.size() && std::string(c.extension) == "stl") {
                EXPECT_EQ(ifs.getNumberOfFaces(), 0) << n;
            }
            if (n == good.size()) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(ifs.getNumberOfFaces(), c.faces);
            }
        }
    }
}

TEST(HostileFormats, CountsAndIndicesBeyondTheFile) {
    for (const testfiles::ReaderRefusal& c : testfiles::beyondTheFileRefusals()) {
        SCOPED_TRACE(c.name);
        testfiles::ScratchDir dir;
        IFS_Ifs ifs;
        EXPECT_FALSE(ifs.load(dir.write(std::string("m.") + c.extension, c.text).c_str()));
    }
}

TEST(HostileFormats, LongObjLinesAndContinuations) {
    // One face of 300000 corners on one line, then one continued over 100000 lines.
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 300000; ++i)
        text += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
    text += "\nf";
    for (int i = 0; i < 100000; ++i)
        text += " -1 \\\n";
    text += "\n";
    testfiles::ScratchDir dir;
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(dir.write("long.obj", text).c_str()));
    EXPECT_EQ(ifs.getNumberOfFaces(), 2);
    EXPECT_EQ(ifs.getCoordIndex().size(), 400002u);
}

} // namespace
