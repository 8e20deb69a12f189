// Every shell example of the README that calls the tool runs as written, from a copy of
// the repository's examples, with `polymend` on the PATH as the README's set-up leaves it.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testfiles::ScratchDir;

std::vector<std::string> shellBlocks(const std::string& markdown) {
    std::vector<std::string> blocks;
    std::istringstream lines(markdown);
    std::string line, block;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (!inside && line == "```sh") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            inside = false;
            blocks.push_back(block);
        } else if (inside) {
            block += line + "\n";
        }
    }
    return blocks;
}

// Blocks of set-up, installs, packages of other programs and the Python module are tried
// by their own tests; the rest are the tool's examples.
bool isToolExample(const std::string& block) {
    for (const char* other : {"install-deps", "cmake ", "ctest", "fuzz/", "apt-get", "man -l",
                              "/opt/", "chromium", "python3"}) {
        if (block.find(other) != std::string::npos)
            return false;
    }
    return block.find("polymend ") != std::string::npos;
}

TEST(ReadmeExamples, RunAsWritten) {
    const std::string readme = testfiles::readFile(POLYMEND_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    ScratchDir dir;
    std::filesystem::copy(POLYMEND_SOURCE_DIR "/examples", dir.file("examples"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(dir.file("docs"));
    std::filesystem::create_directory(dir.file("bin"));
    std::filesystem::create_symlink(POLYMEND_BINARY, dir.file("bin/polymend"));
    const std::string path = dir.file("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    int ran = 0;
    for (const std::string& block : shellBlocks(readme)) {
        if (!isToolExample(block))
            continue;
        // Examples on the sample files of another package run where it is installed.
        if (block.find("/usr/share/assimp/") != std::string::npos &&
            !std::filesystem::exists("/usr/share/assimp/models/STL/sphereWithHole.stl"))
            continue;
        const testfiles::RunResult r = testfiles::run(
            "/usr/bin/env", {"PATH=" + path, "/bin/sh", "-e", "-c", block}, dir.path());
        EXPECT_EQ(r.status, 0) << block << r.errorOutput;
        ++ran;
    }
    EXPECT_GE(ran, 8); // the README's examples were found
    EXPECT_TRUE(testfiles::exists(dir.file("reports.jsonl")));
    EXPECT_TRUE(testfiles::exists(dir.file("docs/torus-repaired.png")));
}

} // namespace
