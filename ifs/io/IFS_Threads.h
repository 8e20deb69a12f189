// IFS_Threads: how many threads the readers and writers of large files may use, and the
// few lines that run work on them. The setting belongs to the calling thread, so that
// callers on several threads never share it; it is 1 unless the caller sets it, which
// keeps the library single-threaded for every caller that does not ask. Whatever the
// setting, a reader or writer gives the same record, traces and bytes as with one.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <vector>

namespace IFS_Threads {

// This thread's setting (at least 1).
int count();
// Sets this thread's setting; values below 1 count as 1.
void setCount(int n);
// The number of cores the process may run on (its CPU affinity mask), at least 1.
int available();
// The count a run uses unless told: available(), at most kMostByDefault. Past eight threads
// the readers and writers gain nothing on a loaded machine (they wait on memory and on
// each other), while every extra thread competes with the other processes.
constexpr int kMostByDefault = 8;
int byDefault();

// Below this many bytes of a file (or of text to write), one thread does the work:
// starting threads costs more than they save.
std::size_t minimumBytes();
// The size of the pieces large arrays are cut into; tests make it small so that a small
// file crosses many piece boundaries. 0 restores the default. Class-wide, for tests only.
void setChunkBytes(std::size_t bytes);
std::size_t chunkBytes();

// The threads to use for `bytes` of work: 1 below minimumBytes(), otherwise count(), at
// most available(): threads beyond the cores the process may run on wait for them, and a
// phase waits for its slowest thread.
int forBytes(std::size_t bytes);

// Makes the pages of [data, data + bytes), fresh memory about to be overwritten whole,
// present on `threads` threads, by writing a zero byte into each: the first touch of a
// page is costly, and several threads pay it several times faster than one (it also
// measured faster here than asking the system to populate them). Huge pages are asked
// for where the range holds whole ones.
void touchFresh(void* data, std::size_t bytes, int threads);

// Grows `values` to `n` items, the new ones zero, like resize(n); with more than one
// thread the fresh memory is first made present on all of them (touchFresh on the room
// reserve() made, which holds no item yet and which resize() then writes whole). Throws
// std::bad_alloc like resize.
template <typename T> void resizeFresh(std::vector<T>& values, std::size_t n, int threads) {
    if (n > values.size() && threads > 1) {
        values.reserve(n);
        touchFresh(values.data() + values.size(), (n - values.size()) * sizeof(T), threads);
    }
    values.resize(n);
}

// Lowers this thread's setting to at most `most` for the scope: for work that stops
// paying beyond a few threads (such as making binary output, which the threads make
// faster than one thread can write it).
class AtMost {
public:
    explicit AtMost(int most) : before(count()) { setCount(std::min(before, most)); }
    ~AtMost() { setCount(before); }
    AtMost(const AtMost&) = delete;
    AtMost& operator=(const AtMost&) = delete;

private:
    int before;
};

namespace detail {
// Runs loop(context, slot) for slot 1..helpers on those of the process's worker threads
// that are free to take it, while the caller runs slot 0 itself; returns once the caller
// has run it and every worker that took a slot has finished. The workers are started on
// first use and kept for the rest of the process, so a run of many parallel phases starts
// its threads once. A slot no worker took is never run: the loops share their work
// through a counter, so the caller's loop has done it.
void runOnPool(void (*loop)(void*, std::size_t), void* context, std::size_t helpers);
} // namespace detail

// Calls work(k) for k in [0, n) on up to `threads` threads (the caller's among them),
// each thread taking the next k in turn. Returns when all are done; the first exception
// a call throws is thrown again here once the others have finished. The other threads
// are the process's workers; a call made from inside work() is run the same way, the
// caller doing whatever no free worker takes.
template <typename Work> void run(std::size_t n, int threads, Work&& work) {
    const std::size_t helpers =
        threads > 1 && n > 1 ? std::min<std::size_t>(static_cast<std::size_t>(threads), n) - 1 : 0;
    if (helpers == 0) {
        for (std::size_t k = 0; k < n; ++k)
            work(k);
        return;
    }
    struct Shared {
        Work& work;
        std::size_t n;
        std::atomic<std::size_t> next{0};
        std::vector<std::exception_ptr> failures;
    } shared{work, n, {}, std::vector<std::exception_ptr>(helpers + 1)};
    const auto loop = [](void* context, std::size_t slot) {
        Shared& s = *static_cast<Shared*>(context);
        try {
            for (std::size_t k; (k = s.next.fetch_add(1)) < s.n;)
                s.work(k);
        } catch (...) {
            s.failures[slot] = std::current_exception();
            s.next.store(s.n); // the others stop at their next piece
        }
    };
    detail::runOnPool(loop, &shared, helpers);
    for (const std::exception_ptr& e : shared.failures) {
        if (e)
            std::rethrow_exception(e);
    }
}

} // namespace IFS_Threads
