// IFS_Threads: the per-thread setting and the core count.
#include "ifs/io/IFS_Threads.h"

#include <atomic>
#include <cstdint>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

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

void adviseHugePages(const void* begin, const void* end) {
    constexpr std::uintptr_t kHuge = 2u << 20;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void touchPages(void* begin, void* end, int threads) {
    if (end <= begin)
        return;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Pieces on 4 MiB boundaries, a few per thread, so that no two threads fault the
    // same huge page and a slow thread does not hold up the rest.
    constexpr std::uintptr_t kPiece = 4u << 20;
    const std::uintptr_t base = from & ~(kPiece - 1);
    const std::size_t n = static_cast<std::size_t>((to - base + kPiece - 1) / kPiece);
    run(n, threads, [&](std::size_t k) {
        std::uintptr_t p = std::max(from, base + k * kPiece);
        const std::uintptr_t stop = std::min(to, base + (k + 1) * kPiece);
        for (p = p & ~(page - 1); p < stop; p += page)
            *reinterpret_cast<volatile char*>(std::max(p, from)) = 0;
    });
}

} // namespace IFS_Threads
