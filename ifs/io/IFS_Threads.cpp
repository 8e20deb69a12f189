// IFS_Threads: the per-thread setting and the core count.
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

thread_local int threadCount = 1;
std::atomic<std::size_t> chunkSetting{0};

// Large enough that a piece's start-up cost (a scan for a safe cut, a turn of the shared
// counter) is small against its parsing, small enough that the pieces in hand on eight
// threads (the file's bytes being parsed, the text being written) stay a few megabytes.
constexpr std::size_t kDefaultChunkBytes = 1 << 18;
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

void touchFresh(void* data, std::size_t bytes, int threads) {
    if (threads < 2)
        return;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t last = first + bytes;
#ifdef MADV_HUGEPAGE
    const std::uintptr_t hugeFirst = (first + kHuge - 1) / kHuge * kHuge;
    const std::uintptr_t hugeLast = last / kHuge * kHuge;
    if (hugeFirst < hugeLast)
        ::madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
#endif
    // Pieces of 4 MiB: few turns of the shared counter, enough pieces to share.
    constexpr std::size_t kPiece = 4u << 20;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    volatile char* const bytesAt = static_cast<char*>(data);
    run((bytes + kPiece - 1) / kPiece, threads, [&](std::size_t k) {
        const std::size_t to = std::min(bytes, (k + 1) * kPiece);
        for (std::size_t p = k * kPiece; p < to; p += page)
            bytesAt[p] = 0;
    });
}

} // namespace IFS_Threads
