// Whole-process runs on a file above the size where threads start: the tool reads and
// writes it on four threads, and the output, the traces and the exit status are those of
// one thread.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/GridMesh.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using testfiles::ScratchDir;

namespace {

using testfiles::makeGrid;

TEST(ThreadsLargeRun, ConvertOnFourThreadsAsOnOne) {
    ScratchDir dir;
    IFS_Ifs grid;
    makeGrid(grid, 225);
    const std::string in = dir.file("grid.wrl");
    ASSERT_TRUE(grid.save(in.c_str()));
    ASSERT_GT(testfiles::readFile(in).size(), IFS_Threads::minimumBytes());
    for (const char* output : {"out.iv", "out.ply"}) {
        // Each run in a folder of its own under the same output name, so that the traces
        // may be compared whole.
        std::vector<std::string> bytes;
        std::vector<testfiles::RunResult> results;
        for (const char* threads : {"1", "4"}) {
            ScratchDir cwd;
            results.push_back(testfiles::run(
                POLYMEND_BINARY, {"-threads", threads, "-d", "-convert", in, output}, cwd.path()));
            bytes.push_back(testfiles::readFile(cwd.file(output)));
        }
        EXPECT_EQ(0, results[0].status) << output << results[0].errorOutput;
        EXPECT_FALSE(bytes[0].empty()) << output;
        EXPECT_EQ(results[0].status, results[1].status) << output;
        EXPECT_EQ(results[0].errorOutput, results[1].errorOutput) << output;
        EXPECT_EQ(results[0].output, results[1].output) << output;
        EXPECT_TRUE(bytes[0] == bytes[1]) << output; // large: no dump of the bytes
    }
}

} // namespace
