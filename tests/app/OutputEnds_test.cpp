// Whole runs of polymend whose output cannot end normally: memory running out while the
// output is written on threads, and a run killed while it writes. Neither may hang or
// leave anything beside the output.
#include "ifs/IFS_Ifs.h"
#include "tests/support/GridMesh.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using testfiles::RunResult;
using testfiles::ScratchDir;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // the sanitizers reserve terabytes of address space
#else
constexpr bool kSanitized = false;
#endif

// The names in `folder`, sorted.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An 11 MB grid written on 15 threads under address-space limits around what the run
// needs: whichever allocation fails, on whichever thread, the run ends (the timeout
// kills a hung one) with the output written or with the error line and nothing left.
TEST(OutputRun, ThreadedWriteOutOfMemoryEndsWithTheErrorLine) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers cannot run in a small address space";
    if (!testfiles::exists("/usr/bin/prlimit") || !testfiles::exists("/usr/bin/timeout"))
        GTEST_SKIP() << "no prlimit or timeout";
    ScratchDir input;
    IFS_Ifs grid;
    testfiles::makeGrid(grid, 350);
    const std::string in = input.file("grid.wrl");
    ASSERT_TRUE(grid.save(in.c_str()));
    for (int megabytes = 128; megabytes <= 256; megabytes += 16) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        ScratchDir dir;
        const RunResult r =
            testfiles::run("/usr/bin/timeout",
                           {"-s", "KILL", "20", "/usr/bin/prlimit",
                            "--as=" + std::to_string(static_cast<long long>(megabytes) << 20),
                            POLYMEND_BINARY, "-threads", "15", "-convert", in, "out.wrl"},
                           dir.path());
        if (r.status == 0) {
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.wrl"});
            continue;
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, "error : out of memory\n");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    }
}

} // namespace
