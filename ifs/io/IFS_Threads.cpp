// IFS_Threads: the per-thread setting and the core count.
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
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

// The process's worker threads and the loops offered to them. Workers are added when an
// offer wants more helpers than are idle, up to a bound no sane setting reaches; they wait
// for offers and never end (the pool outlives every caller: it is never destroyed, so
// nothing at exit has to stop them).
class Pool {
public:
    struct Offer {
        void (*loop)(void*, std::size_t);
        void* context;
        std::size_t wanted; // slots 1..wanted
        std::size_t taken = 0;
        std::size_t running = 0;
    };

    void runOn(Offer& offer) {
        {
            std::lock_guard<std::mutex> hold(lock);
            offers.push_back(&offer);
            std::size_t waitingFor = 0;
            for (const Offer* o : offers)
                waitingFor += o->wanted - o->taken;
            while (idle + starting < waitingFor && workers < kMostWorkers) {
                try {
                    std::thread(&Pool::work, this).detach();
                } catch (...) {
                    break; // no thread to be had: the caller does the work
                }
                ++workers;
                ++starting;
            }
        }
        offered.notify_all();
        offer.loop(offer.context, 0);
        std::unique_lock<std::mutex> hold(lock);
        withdraw(offer);
        finished.wait(hold, [&] { return offer.running == 0; });
    }

private:
    static constexpr std::size_t kMostWorkers = 1024;

    void withdraw(Offer& offer) {
        for (auto it = offers.begin(); it != offers.end(); ++it) {
            if (*it == &offer) {
                offers.erase(it);
                return;
            }
        }
    }

    void work() {
        std::unique_lock<std::mutex> hold(lock);
        --starting;
        for (;;) {
            ++idle;
            offered.wait(hold, [&] { return !offers.empty(); });
            --idle;
            Offer& offer = *offers.front();
            const std::size_t slot = ++offer.taken;
            if (offer.taken == offer.wanted)
                offers.pop_front();
            ++offer.running;
            hold.unlock();
            offer.loop(offer.context, slot);
            hold.lock();
            if (--offer.running == 0)
                finished.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable offered;
    std::condition_variable finished;
    std::deque<Offer*> offers;
    std::size_t workers = 0;
    std::size_t idle = 0;
    std::size_t starting = 0; // started, not yet waiting
};

Pool* pool = nullptr;
std::once_flag poolMade;

// A child of fork() has none of its parent's workers (and maybe a lock some other thread
// held): it starts a pool of its own.
void forgetPoolInChild() {
    pool = new Pool;
}

Pool& thePool() {
    std::call_once(poolMade, [] {
        pool = new Pool;
        ::pthread_atfork(nullptr, nullptr, forgetPoolInChild);
    });
    return *pool;
}

} // namespace

namespace IFS_Threads {

namespace detail {
void runOnPool(void (*loop)(void*, std::size_t), void* context, std::size_t helpers) {
    Pool::Offer offer{loop, context, helpers};
    thePool().runOn(offer);
}
} // namespace detail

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

int byDefault() {
    return std::min(available(), kMostByDefault);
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
    if (bytes < minimumBytes())
        return 1;
    // More threads than cores only take turns on them; tests that shrink the pieces want
    // their threads whatever the machine.
    return chunkSetting.load() != 0 ? count() : std::min(count(), available());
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
