// IFS_OutputFile: a mesh file written through one large buffer, with numbers formatted
// like printf's "%W.Pf" and "%Wd" but without a library call per value. The target is
// replaced only by commit(), and only when every write and the close succeeded.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class IFS_OutputFile {
public:
    // Prepares to replace `fileName`. A regular file (or a name not yet taken) is
    // written to a temporary file beside it and renamed over it by commit(): an unnamed
    // one where the file system has them, so that a killed process leaves nothing
    // behind, else a hidden ".name.XXXXXX" that the destructor removes; symbolic
    // links are followed, so the file they point to is replaced and the link stays; the
    // new file takes the old one's permission bits. Anything else that exists (a device,
    // a pipe) is written directly. isOpen() is false when nothing could be opened.
    // IFS_standardStream (ifs/io/IFS_StandardStream.h) writes standard output
    // directly, and leaves it open.
    explicit IFS_OutputFile(const char* fileName);
    // Without a successful commit() the temporary file is removed and the target stays
    // as it was.
    ~IFS_OutputFile();
    // A piece of a file: a buffer that grows as needed and is written nowhere. Worker
    // threads format ranges of a large array into pieces, which append() adds to the
    // file in order (see IFS_writeRanges below). isOpen() is false for it.
    IFS_OutputFile();
    // Forgets what a piece holds and keeps its memory for the next range, with room for
    // at least `bytes`: one allocation up front instead of a chain of doublings.
    void clearPiece(std::size_t bytes = 0) {
        used = 0;
        if (buffer.size() < bytes)
            buffer.resize(bytes);
    }
    // Adds what `piece` holds, as if it had been written here.
    void append(const IFS_OutputFile& piece);
    // Pieces may also be placed at their offsets by the threads that formatted them, each
    // while the others format on (IFS_writeRanges): when this writes a regular file,
    // startPlacing() writes out what is buffered and returns the offset where the next
    // byte goes, or -1 when pieces must be appended in order (a pipe, a device, standard
    // output, a file system where one writer measured faster, a failed file). place()
    // writes a piece at an offset, on any thread; endPlacing() moves on to `end` and
    // counts the write failed unless every place() succeeded.
    long long startPlacing();
    [[nodiscard]] bool place(const IFS_OutputFile& piece, long long at) const;
    void endPlacing(long long end, bool placed);
    // Where this writes a regular file on a disk file system, makes room for the file up
    // to `end` bytes ahead of the bytes that fill it (fallocate), with some more beyond
    // unless `exact`: writes into room already reserved cost less than writes that
    // grow the file, and a file whose blocks are all allocated is not written out when it
    // is renamed over an old one. commit() gives back what was not filled. Where room
    // cannot be had (a full disk, a file system without fallocate) nothing is reserved
    // any more and the writes themselves decide, as they would have without it.
    void reserveTo(long long end, bool exact = false);
    std::size_t size() const { return used; } // the bytes a piece holds
    IFS_OutputFile(const IFS_OutputFile&) = delete;
    IFS_OutputFile& operator=(const IFS_OutputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // The path of the file that writing `fileName` replaces or creates: symbolic links
    // followed as the constructor follows them.
    static std::string replacedPath(const char* fileName);

    void put(char c) {
        if (used == buffer.size())
            makeRoom();
        buffer[used++] = c;
    }
    void write(const char* text, std::size_t n);
    void write(const char* text); // NUL-terminated
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Like printf("%*.*f", width, precision, value): right-aligned, never truncated.
    void fixed(double value, int width, int precision);
    // Like printf("%*d", width, value).
    void integer(int value, int width = 0) {
        // An int takes at most 11 characters: with that much room the digits go straight
        // into the buffer, after their padding when it is short.
        if (width == 0 && buffer.size() - used >= 11) {
            char* const at = buffer.data() + used;
            used += static_cast<std::size_t>(std::to_chars(at, at + 11, value).ptr - at);
            return;
        }
        if (width > 0 && width <= 16 && buffer.size() - used >= 16) {
            used += paddedAt(buffer.data() + used, value, width);
            return;
        }
        paddedInteger(value, width);
    }
    // The shortest text that reads back to exactly `value` (std::to_chars), unpadded:
    // fixed or exponent notation, whichever is shorter.
    void shortest(float value) {
        // The longest such text of a float ("-1.17549435e-38") takes 15 characters.
        constexpr std::size_t kLongest = 15;
        if (buffer.size() - used >= kLongest) {
            char* const at = buffer.data() + used;
            used += static_cast<std::size_t>(std::to_chars(at, at + kLongest, value).ptr - at);
            return;
        }
        shortestSlow(value);
    }
    // A mesh value in the writers' number layout: with a precision of 0 to 9, fixed
    // notation right-aligned in precision + 4 characters (the "%8.4f" of 4 decimals
    // grown or shrunk by the decimals: three places for the sign and the integer part,
    // one for the point); with kShortest, shortest().
    static constexpr int kShortest = -1;
    void decimal(float value, int precision) {
        if (precision == kShortest)
            shortest(value);
        else
            fixed(value, precision + 4, precision);
    }

    // Writes what is buffered, closes and renames over the target. True only when every
    // byte reached the file; on false the target is left as it was.
    [[nodiscard]] bool commit();

    // While one lives, the IFS_OutputFile that this thread opens under this very pointer
    // (not merely the same text: the format dispatch passes it) writes the file
    // compressed with gzip, so that every writer writes compressed files unchanged.
    class Gzipped {
    public:
        explicit Gzipped(const char* fileName);
        ~Gzipped();
        Gzipped(const Gzipped&) = delete;
        Gzipped& operator=(const Gzipped&) = delete;

    private:
        const char* previous;
    };

private:
    // printf("%*d", width, value) at `at` for a width of 1 to 16, with room for 16 bytes:
    // the digits from the last, two at a time, right-aligned in the spaces. Returns how
    // many bytes it wrote.
    static std::size_t paddedAt(char* at, int value, int width) {
        static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                         "25262728293031323334353637383940414243444546474849"
                                         "50515253545556575859606162636465666768697071727374"
                                         "75767778798081828384858687888990919293949596979899";
        unsigned u = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        int n = 1 + (value < 0);
        for (unsigned bound = 10; n < 11 && u >= bound; bound *= 10) {
            ++n;
            if (bound > 0xffffffffu / 10)
                break;
        }
        const int total = n > width ? n : width;
        std::memset(at, ' ', 16);
        char* p = at + total;
        while (u >= 100) {
            const unsigned two = u % 100;
            u /= 100;
            p -= 2;
            std::memcpy(p, kPairs + 2 * two, 2);
        }
        if (u >= 10) {
            p -= 2;
            std::memcpy(p, kPairs + 2 * u, 2);
        } else {
            *--p = static_cast<char>('0' + u);
        }
        if (value < 0)
            *--p = '-';
        return static_cast<std::size_t>(total);
    }
    void paddedInteger(int value, int width);
    void shortestSlow(float value);
    struct Deflate;  // zlib's stream, while a compressed file is written
    void makeRoom(); // grows a full buffer up to 256 KiB, then writes it out
    void flush(bool last = false); // `last`: the bytes that end the file
    void writeOut(const char* data, std::size_t n); // through the compression, if any
    void writeRaw(const char* data, std::size_t n);
    bool finishDeflate();
    void discard();
    bool commitUnnamed(); // commit() for a file written unnamed

    int fd = -1;
    bool failed = false;
    bool direct = false;      // writing the target itself (not a regular file)
    bool ownsFd = true;       // false for standard output
    bool piece = false;       // a piece: grows instead of writing
    bool placing = false;     // threads may place pieces (startPlacing())
    bool unnamed = false;     // written to an unnamed file (O_TMPFILE) until commit()
    bool reserving = false;   // reserveTo() allocates room (a disk file system)
    long long reserved = 0;   // the file's size so far as reserveTo() made it
    long long at = 0;         // where the next byte written in order goes
    std::string target;       // the file that is replaced (links resolved)
    std::string temporary;    // where the new contents go until commit()
    std::vector<char> buffer; // 64 KiB at first, up to 256 KiB
    std::size_t used = 0;
    std::unique_ptr<Deflate> deflate; // set by the constructor for a Gzipped name
};

// IFS_writeRanges where the threads place their pieces themselves. A thread takes the
// next range and a free piece, formats the range into it, and once the ranges before it
// are formatted too their ends give the piece its offset; whichever thread finds pieces
// with their offsets known writes them, which frees their pieces; the room they fill is
// reserved as the offsets become known. Twice as many pieces
// as threads circulate, so that a thread held up in one range (preempted on a busy
// machine) holds up the others only once the pieces after it are used up.
template <typename Format>
bool IFS_placeRanges(IFS_OutputFile& out, long long base, std::size_t n, std::size_t step,
                     std::size_t itemBytes, int threads, Format& format) {
    const std::size_t nRanges = (n + step - 1) / step;
    const std::size_t nPieces = 2 * static_cast<std::size_t>(threads);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::unique_ptr<IFS_OutputFile>> pieces;
    std::vector<std::size_t> free;
    for (std::size_t k = 0; k < nPieces; ++k) {
        pieces.push_back(std::make_unique<IFS_OutputFile>());
        free.push_back(k);
    }
    std::vector<char> verdicts(nRanges);
    std::vector<std::size_t> pieceOf(nRanges, kNone); // once the range is formatted
    std::vector<std::pair<std::size_t, long long>> toWrite; // piece, offset
    std::size_t taken = 0;  // ranges taken to be formatted
    std::size_t placed = 0; // ranges whose offset is known
    long long end = base;   // the end of range placed - 1
    bool written = true;
    bool abandoned = false; // a thread failed (out of memory): the others stop
    std::mutex lock;
    std::condition_variable changed;
    IFS_Threads::run(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (abandoned)
                return;
            if (!toWrite.empty()) {
                const auto [piece, at] = toWrite.back();
                toWrite.pop_back();
                const bool write = written;
                hold.unlock();
                const bool ok = !write || out.place(*pieces[piece], at);
                hold.lock();
                written = written && ok;
                free.push_back(piece);
                changed.notify_all();
                continue;
            }
            if (taken == nRanges)
                return; // whoever places the ranges still formatting writes them
            if (free.empty()) {
                changed.wait(hold);
                continue;
            }
            const std::size_t k = taken++;
            const std::size_t piece = free.back();
            free.pop_back();
            hold.unlock();
            const std::size_t begin = k * step;
            try {
                pieces[piece]->clearPiece(step * itemBytes + step * itemBytes / 4);
                verdicts[k] = format(*pieces[piece], begin, std::min(n, begin + step));
            } catch (...) {
                {
                    std::lock_guard<std::mutex> again(lock);
                    abandoned = true;
                }
                changed.notify_all();
                throw;
            }
            hold.lock();
            pieceOf[k] = piece;
            for (; placed < nRanges && pieceOf[placed] != kNone; ++placed) {
                toWrite.emplace_back(pieceOf[placed], end);
                end += static_cast<long long>(pieces[pieceOf[placed]]->size());
            }
            out.reserveTo(end);
        }
    });
    out.endPlacing(end, written);
    bool all = true;
    for (const char v : verdicts)
        all = all && v;
    return all;
}

// Writes items [0, n) of an array through format(IFS_OutputFile& to, begin, end), which
// formats items begin..end-1 into `to` and returns false when any of them could not be
// written truly (a writer's own verdict, such as a value that is not finite). With one
// thread, or when the text (about `itemBytes` per item) is too short to pay for threads,
// it is a single call on `out` itself. Otherwise ranges of about a piece size (a
// multiple of the `unit` items that make one line, so that each range starts a line as
// the whole would) are formatted by worker threads into pieces. Where the file lets
// them (startPlacing()), the threads write the pieces at their offsets themselves
// (IFS_placeRanges); else this thread appends the finished pieces in order, a piece per
// thread and two more circulating so that their memory is used again. The bytes are
// those of one call.
template <typename Format>
bool IFS_writeRanges(IFS_OutputFile& out, std::size_t n, std::size_t unit, std::size_t itemBytes,
                     Format&& format) {
    const int threads = IFS_Threads::forBytes(n * itemBytes);
    std::size_t step = IFS_Threads::chunkBytes() / itemBytes;
    step = std::max<std::size_t>(unit, step - step % unit);
    if (threads == 1 || n <= step)
        return format(out, std::size_t{0}, n);
    const std::size_t nRanges = (n + step - 1) / step;
    const long long base = out.startPlacing();
    if (base >= 0)
        return IFS_placeRanges(out, base, n, step, itemBytes, threads, format);
    // A slot or two beyond the threads keeps them busy while this thread writes; more
    // would only hold more of the output in memory.
    const std::size_t slots = static_cast<std::size_t>(threads) + 2;
    std::vector<std::unique_ptr<IFS_OutputFile>> pieces;
    for (std::size_t k = 0; k < slots; ++k)
        pieces.push_back(std::make_unique<IFS_OutputFile>());
    // Range k is formatted into slot k % slots once range k - slots has been appended.
    std::vector<char> verdicts(nRanges);
    std::vector<char> ready(nRanges, 0);
    std::size_t appended = 0; // ranges appended so far
    std::mutex lock;
    std::condition_variable changed;
    bool abandoned = false; // a thread failed (out of memory): the others stop
    const auto abandon = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            abandoned = true;
        }
        changed.notify_all();
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&](std::size_t) {
        for (std::size_t k; (k = next.fetch_add(1)) < nRanges;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return k < appended + slots || abandoned; });
                if (abandoned)
                    return;
            }
            IFS_OutputFile& piece = *pieces[k % slots];
            const std::size_t begin = k * step;
            // Whatever throws here (the piece's first growth included) must abandon the
            // write: the writer and the threads waiting for a slot wait for this range.
            try {
                piece.clearPiece(step * itemBytes + step * itemBytes / 4);
                verdicts[k] = format(piece, begin, std::min(n, begin + step));
            } catch (...) {
                abandon();
                throw;
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                ready[k] = 1;
            }
            changed.notify_all();
        }
    };
    std::exception_ptr failure;
    const auto write = [&] {
        try {
            for (std::size_t k = 0; k < nRanges; ++k) {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    changed.wait(hold, [&] { return ready[k] != 0 || abandoned; });
                    if (abandoned)
                        return;
                }
                out.append(*pieces[k % slots]);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    ++appended;
                }
                changed.notify_all();
            }
        } catch (...) {
            failure = std::current_exception();
            abandon();
        }
    };
    std::thread writer;
    try {
        writer = std::thread(write);
    } catch (const std::system_error&) {
        return format(out, std::size_t{0}, n); // no thread to be had: one does it all
    }
    try {
        IFS_Threads::run(static_cast<std::size_t>(threads), threads, work);
    } catch (...) {
        abandon();
        writer.join();
        throw;
    }
    writer.join();
    if (failure)
        std::rethrow_exception(failure);
    bool all = true;
    for (const char v : verdicts)
        all = all && v;
    return all;
}
