// IFS_Threads: the per-thread setting and the core count.
#include "ifs/io/IFS_Threads.h"

#include <atomic>
#include <sched.h>

namespace {

thread_local int threadCount = 1;
std::atomic<std::size_t> chunkSetting{0};

// Large enough that a piece's start-up cost (a thread, a scan for a safe cut) is small
// against its parsing, small enough that eight threads share a few megabytes evenly.
constexpr std::size_t kDefaultChunkBytes = 1 << 20;
constexpr std::size_t kMinimumBytes = 4 << 20;

} // namespace

namespace IFS_Threads {

int count() {
    return threadCount;
}

void setCount(int n) {
    threadCount = n < 1 ? 1 : n;
}

int available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n;
}

std::size_t minimumBytes() {
    // A test that shrinks the pieces wants threads on its small files too.
    return chunkSetting.load() != 0 ? 0 : kMinimumBytes;
}

void setChunkBytes(std::size_t bytes) {
    chunkSetting.store(bytes);
}

std::size_t chunkBytes() {
    const std::size_t set = chunkSetting.load();
    return set != 0 ? set : kDefaultChunkBytes;
}

int forBytes(std::size_t bytes) {
    return bytes < minimumBytes() ? 1 : count();
}

} // namespace IFS_Threads
