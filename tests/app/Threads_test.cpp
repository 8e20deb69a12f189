// Whole-process runs with -threads: a setting that may stand anywhere, takes a count of
// at least 1, and leaves the output, the traces and the exit status as one thread has
// them (the files here are small, so the count only has to be accepted); and the steps
// that run on the threads, against one thread.
#include "app/Transform.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using testfiles::readFile;
using testfiles::ScratchDir;

namespace {

TEST(ThreadsRun, CountAnywhereSameOutputAndTraces) {
    ScratchDir dir;
    const std::string in = testfiles::dataFile("hostile/good.stl");
    const std::vector<std::vector<std::string>> lines = {
        {"-d", "-convert", in, dir.file("plain.wrl")},
        {"-threads", "3", "-d", "-convert", in, dir.file("three.wrl")},
        {"-d", "-convert", in, dir.file("last.wrl"), "-threads", "64"},
    };
    std::vector<testfiles::RunResult> results;
    for (const auto& args : lines)
        results.push_back(testfiles::run(POLYMEND_BINARY, args, dir.path()));
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(0, results[k].status) << results[k].errorOutput;
    const std::string plain = readFile(dir.file("plain.wrl"));
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(plain, readFile(dir.file("three.wrl")));
    EXPECT_EQ(plain, readFile(dir.file("last.wrl")));
    // The traces name the output file, and nothing else differs.
    const auto unnamed = [](std::string text, const std::string& name) {
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.erase(at, name.size());
        return text;
    };
    EXPECT_EQ(unnamed(results[0].errorOutput, "plain.wrl"),
              unnamed(results[1].errorOutput, "three.wrl"));
    EXPECT_EQ(unnamed(results[0].errorOutput, "plain.wrl"),
              unnamed(results[2].errorOutput, "last.wrl"));
}

TEST(ThreadsRun, CountBelowOneOrMissingIsABadValue) {
    ScratchDir dir;
    const std::string in = testfiles::dataFile("hostile/good.stl");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-threads", "0", "-convert", in, dir.file("a.wrl")},
          std::vector<std::string>{"-threads", "-2", "-convert", in, dir.file("a.wrl")},
          std::vector<std::string>{"-threads", "many", "-convert", in, dir.file("a.wrl")},
          std::vector<std::string>{"-convert", in, dir.file("a.wrl"), "-threads"}}) {
        const testfiles::RunResult r = testfiles::run(POLYMEND_BINARY, args, dir.path());
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("error : N argument\n", testfiles::errorLine(r.errorOutput));
        EXPECT_NE(testfiles::causeOf(r.errorOutput), "") << r.errorOutput;
        EXPECT_FALSE(testfiles::exists(dir.file("a.wrl")));
    }
}

// The rigid transform of a record large enough for several ranges: on four threads, the
// coordinates and normals are bit for bit those of one.
TEST(ThreadsRun, TransformOnThreadsAsOnOne) {
    IFS_Ifs one;
    for (int i = 0; i < 200000; ++i) {
        const float a = i * 0.001f;
        one.getCoord().insert(one.getCoord().end(), {std::sin(a) * 3, std::cos(a) * 7, a});
        one.getNormal().insert(one.getNormal().end(), {std::cos(a), 0.0f, std::sin(a)});
    }
    IFS_Ifs many;
    many.getCoord() = one.getCoord();
    many.getNormal() = one.getNormal();
    const float rotation[3] = {0.3f, -0.6f, 0.5f}, translation[3] = {1.5f, -2.25f, 1e3f};
    ASSERT_TRUE(rigidTransform(one, rotation, translation, 0));
    const int before = IFS_Threads::count();
    IFS_Threads::setCount(4);
    IFS_Threads::setChunkBytes(64); // no size below which one thread does it
    const bool ok = rigidTransform(many, rotation, translation, 0);
    IFS_Threads::setChunkBytes(0);
    IFS_Threads::setCount(before);
    ASSERT_TRUE(ok);
    EXPECT_EQ(one.getCoord(), many.getCoord());
    EXPECT_EQ(one.getNormal(), many.getNormal());
}

} // namespace
