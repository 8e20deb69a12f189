// The OFF reader of the tool's later command lines: the forms other writers give OFF
// files (4OFF, no header word, an appearance block in front), which `load` keeps
// refusing, what it still refuses, and its pieces on threads against one thread.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
    bool ok = false;
    std::vector<float> coord, color;
    std::vector<int> coordIndex;
    std::string failure;
};

Read readLenient(const std::string& path) {
    Read r;
    IFS_Ifs ifs;
    IFS_clearFailure();
    r.ok = IFS_readOffLenient(ifs, path.c_str());
    r.coord = ifs.getCoord();
    r.color = ifs.getColor();
    r.coordIndex = ifs.getCoordIndex();
    r.failure = IFS_lastFailure();
    return r;
}

TEST(OffLenientReader, ReadsTheFormsOtherWritersGive) {
    const std::vector<float> xyz = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    const struct {
        const char* name;
        std::string text;
        std::vector<float> coord;
        std::vector<float> color; // per vertex
    } cases[] = {
        // w divides the point, also when negative.
        {"4OFF", "4OFF\n3 1 0\n2 0 0 2\n0 4 0 2\n0 0 -3 -1\n3 0 1 2\n", xyz, {}},
        // The colour after w lands in its place.
        {"C4OFF", "C4OFF\n3 1 0\n2 0 0 2 1 0 0\n0 1 0 0.5 0 1 0\n0 0 6 2 0 0 1\n3 0 1 2\n", xyz,
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // No header word: the counts first, after a comment; a colour map index after a
        // face is passed over.
        {"no header", "# one integer of colour\n3 1 3\n1 0 0\n0 2 0\n0 0 3\n3 0 1 2  6\n", xyz, {}},
        {"appearance block",
         "appearance {\n  +texturing\n  texture {\n\t#file a.ppm\n\tfile grid.pgm.gz\n  }\n}\n"
         "OFF\n3 1 0\n1 0 0\n0 2 0\n0 0 3\n3 0 1 2\n",
         xyz, {}},
        {"appearance before the counts", "appearance { +face }\n3 1 0\n1 0 0\n0 2 0\n0 0 3\n3 0 1 2\n",
         xyz, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::ScratchDir dir;
        const std::string path = dir.write("mesh.off", c.text);
        const Read r = readLenient(path);
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.coord, c.coord);
        EXPECT_EQ(r.color, c.color);
        EXPECT_EQ(r.coordIndex, (std::vector<int>{0, 1, 2, -1}));
        // The format table's reader keeps to the forms it always read.
        IFS_Ifs plain;
        EXPECT_FALSE(plain.load(path.c_str()));
    }
}

TEST(OffLenientReader, RefusesWhatNoFormHolds) {
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"w of 0", "4OFF\n3 1 0\n1 0 0 1\n0 1 0 0\n0 0 1 1\n3 0 1 2\n",
         "line 4: vertex 1 lies at infinity"},
        {"4OFF vertex without w", "4OFF\n3 1 0\n1 0 0\n0 1 0 1\n0 0 1 1\n3 0 1 2\n",
         "vertex 0 has 3 values, 4 expected"},
        {"coloured 4OFF vertex short of a colour", "C4OFF\n1 0 0\n1 0 0 1 1 0\n",
         "vertex 0 has 6 values, 7 or 8 expected"},
        {"n dimensions", "nOFF\n3\n3 1 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n", "three-dimensional"},
        {"an unclosed appearance", "appearance {\n +texturing\nOFF\n", "ends inside its appearance"},
        {"appearance without a block", "appearance OFF\n", "followed by no block"},
        {"another object after the appearance", "appearance { }\nUMESH\n2 2\n",
         "line 2: \"UMESH\" is no OFF header"},
        {"no counts either", "hello\n", "\"hello\" is no OFF header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::ScratchDir dir;
        const Read r = readLenient(dir.write("mesh.off", c.text));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.failure.find(c.reason), std::string::npos) << r.failure;
    }
}

// 4OFF vertex lines read in pieces on threads give what one thread gives, where the
// pieces read them and where a bad line leaves the rest to the reader's own loop.
TEST(OffLenientReader, PiecesAsOneThread) {
    std::string text = "C4OFF\n200 199 0\n";
    for (int v = 0; v < 200; ++v)
        text += std::to_string(v) + " " + std::to_string(v % 7) + " 1.5 " +
                std::to_string(1 + v % 3) + " 0.25 0.5 1\n";
    for (int f = 0; f < 199; ++f)
        text += "3 " + std::to_string(f) + " " + std::to_string(f + 1) + " " +
                std::to_string((f + 2) % 200) + "\n";
    std::string broken = text;
    broken.replace(broken.find("\n150 "), 5, "\n150 x ");
    for (const std::string* file : {&text, &broken}) {
        testfiles::ScratchDir dir;
        const std::string path = dir.write("mesh.off", *file);
        const int before = IFS_Threads::count();
        IFS_Threads::setCount(1);
        const Read one = readLenient(path);
        EXPECT_EQ(one.ok, file == &text) << one.failure;
        for (const std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
            IFS_Threads::setCount(4);
            IFS_Threads::setChunkBytes(chunk);
            const Read many = readLenient(path);
            EXPECT_EQ(one.ok, many.ok) << chunk;
            EXPECT_EQ(one.coord, many.coord) << chunk;
            EXPECT_EQ(one.color, many.color) << chunk;
            EXPECT_EQ(one.coordIndex, many.coordIndex) << chunk;
            EXPECT_EQ(one.failure, many.failure) << chunk;
        }
        IFS_Threads::setCount(before);
        IFS_Threads::setChunkBytes(0);
    }
}

} // namespace
