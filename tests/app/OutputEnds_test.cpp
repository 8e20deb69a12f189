// Whole runs of polymend whose output cannot end normally: memory running out while the
// output is written on threads, and a run killed while it writes. Neither may hang or
// leave anything beside the output.
#include "ifs/IFS_Ifs.h"
#include "tests/support/GridMesh.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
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

// Whether process `pid` holds a file open below `folder` (a file it writes there, named or
// not: an unnamed one shows as "folder/#inode (deleted)").
bool writesBelow(pid_t pid, const std::string& folder) {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::filesystem::path link = std::filesystem::read_symlink(entry.path(), error);
        if (!error && link.string().rfind(folder + "/", 0) == 0)
            return true;
    }
    return false;
}

// A run killed while it writes leaves the old output as it was and nothing beside it.
// Each attempt kills the run as soon as it holds a file open in the output's folder (the
// input lies elsewhere); a run that ends before it is seen writing is tried again.
TEST(OutputRun, KilledWhileWritingLeavesNothingBehind) {
    ScratchDir input;
    IFS_Ifs grid;
    testfiles::makeGrid(grid, 500);
    const std::string in = input.file("grid.wrl");
    ASSERT_TRUE(grid.save(in.c_str()));
    ScratchDir whole;
    ASSERT_EQ(
        testfiles::run(POLYMEND_BINARY, {"-threads", "1", "-convert", in, "out.wrl"}, whole.path())
            .status,
        0);
    const std::string written = testfiles::readFile(whole.file("out.wrl"));
    int killed = 0;
    for (int attempt = 0; attempt < 20 && killed < 3; ++attempt) {
        ScratchDir dir;
        const std::string path = std::filesystem::canonical(dir.path()).string();
        dir.write("out.wrl", "old output");
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir(path.c_str()) != 0)
                _exit(127);
            execl(POLYMEND_BINARY, POLYMEND_BINARY, "-threads", "1", "-convert", in.c_str(),
                  "out.wrl", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        while (!ended) {
            if (writesBelow(pid, path)) {
                kill(pid, SIGKILL);
                ++killed;
                break;
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended) {
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        EXPECT_EQ(entries(path), std::vector<std::string>{"out.wrl"});
        // The old file, or the new one whole when the kill came as the run ended.
        const std::string now = testfiles::readFile(dir.file("out.wrl"));
        EXPECT_TRUE(now == "old output" || (now == written && !written.empty()))
            << now.substr(0, 40);
    }
    EXPECT_GT(killed, 0) << "no run was seen writing";
}

} // namespace
