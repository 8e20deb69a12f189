// Readers and writers on several threads against one: the same bytes, the same record,
// the same traces and the same verdict, with pieces small enough that a small file is
// cut in many places (inside numbers, comments and keywords).
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace {

// Sets this thread's thread count and the piece size for one scope.
class ThreadSetting {
public:
    ThreadSetting(int threads, std::size_t chunkBytes) : before(IFS_Threads::count()) {
        IFS_Threads::setCount(threads);
        IFS_Threads::setChunkBytes(chunkBytes);
    }
    ~ThreadSetting() {
        IFS_Threads::setCount(before);
        IFS_Threads::setChunkBytes(0);
    }

private:
    int before;
};

// A grid of quads cut into triangles, with values of both signs and many digits.
void makeGrid(IFS_Ifs& ifs, int side) {
    ifs.clear();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            ifs.getCoord().insert(ifs.getCoord().end(),
                                  {x * 0.37f - 3.1f, y * -1.013f, std::sin(x * 0.7f + y) * 9.5f});
            ifs.getTexCoord().insert(ifs.getTexCoord().end(), {x / float(side), y / float(side)});
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            ifs.getCoordIndex().insert(ifs.getCoordIndex().end(),
                                       {a, a + 1, a + side, -1, a + 1, a + side + 1, a + side, -1});
        }
    }
}

struct Written {
    bool ok = false;
    std::string bytes;
};

Written saveWith(IFS_Ifs& ifs, const char* extension, int threads, std::size_t chunk,
                 const IFS_WriteOptions& options = {}) {
    testfiles::ScratchDir dir;
    const std::string path = dir.file(std::string("out.") + extension);
    ThreadSetting setting(threads, chunk);
    Written w;
    w.ok = ifs.save(path.c_str(), options);
    w.bytes = testfiles::readFile(path);
    return w;
}

struct Loaded {
    bool ok = false;
    std::string record; // the dump
    std::string traces;
};

Loaded loadWith(const std::string& path, int threads, std::size_t chunk, int debug = 1) {
    ThreadSetting setting(threads, chunk);
    const int before = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = debug;
    Loaded l;
    IFS_Ifs ifs;
    l.traces = testfiles::captureStandardError([&] { l.ok = ifs.load(path.c_str()); });
    IFS_Ifs::debugLevel = before;
    l.record = testfiles::dumpText(ifs);
    return l;
}

void expectSameLoad(const std::string& path, const std::string& what) {
    const Loaded one = loadWith(path, 1, 0);
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
        const Loaded many = loadWith(path, 4, chunk);
        EXPECT_EQ(one.ok, many.ok) << what << " chunk " << chunk;
        EXPECT_EQ(one.record, many.record) << what << " chunk " << chunk;
        EXPECT_EQ(one.traces, many.traces) << what << " chunk " << chunk;
    }
}

TEST(ThreadsWriters, SameBytesAsOneThread) {
    IFS_Ifs ifs;
    makeGrid(ifs, 24);
    IFS_WriteOptions shortest;
    shortest.precision = -1;
    IFS_WriteOptions ascii;
    ascii.ascii = true;
    const struct {
        const char* extension;
        IFS_WriteOptions options;
    } cases[] = {{"wrl", {}}, {"wrl", shortest}, {"iv", {}}, {"iv", shortest}, {"stl", ascii},
                 {"obj", {}}, {"off", {}},       {"ply", ascii}};
    for (const auto& c : cases) {
        const Written one = saveWith(ifs, c.extension, 1, 0, c.options);
        ASSERT_TRUE(one.ok) << c.extension;
        for (const std::size_t chunk : {std::size_t{16}, std::size_t{700}}) {
            const Written many = saveWith(ifs, c.extension, 5, chunk, c.options);
            EXPECT_TRUE(many.ok) << c.extension;
            EXPECT_EQ(one.bytes, many.bytes) << c.extension << " chunk " << chunk;
        }
    }
}

TEST(ThreadsWriters, NonFiniteValueFailsAsWithOneThread) {
    IFS_Ifs ifs;
    makeGrid(ifs, 30);
    ifs.getCoord()[1500] = std::nanf("");
    for (const char* extension : {"wrl", "iv"}) {
        const Written one = saveWith(ifs, extension, 1, 0);
        const Written many = saveWith(ifs, extension, 4, 32);
        EXPECT_FALSE(one.ok);
        EXPECT_FALSE(many.ok);
        EXPECT_EQ(one.bytes, many.bytes) << extension; // no file either way
    }
}

TEST(ThreadsSetting, BelongsToTheCallingThread) {
    IFS_Threads::setCount(3);
    int seen = 0;
    std::thread([&] { seen = IFS_Threads::count(); }).join();
    EXPECT_EQ(1, seen);
    EXPECT_EQ(3, IFS_Threads::count());
    IFS_Threads::setCount(0);
    EXPECT_EQ(1, IFS_Threads::count());
    EXPECT_GE(IFS_Threads::available(), 1);
}

} // namespace
