// IFS_OutputFile: a mesh file written through one large buffer, with numbers formatted
// like printf's "%W.Pf" and "%Wd" but without a library call per value. The target is
// replaced only by commit(), and only when every write and the close succeeded.
#pragma once

#include "ifs/io/IFS_Threads.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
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
    void integer(int value, int width = 0);
    // The shortest text that reads back to exactly `value` (std::to_chars), unpadded:
    // fixed or exponent notation, whichever is shorter.
    void shortest(float value);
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
    struct Deflate;  // zlib's stream, while a compressed file is written
    void makeRoom(); // grows a full buffer up to 1 MiB, then writes it out
    void flush();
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
    bool unnamed = false;     // written to an unnamed file (O_TMPFILE) until commit()
    std::string target;       // the file that is replaced (links resolved)
    std::string temporary;    // where the new contents go until commit()
    std::vector<char> buffer; // 64 KiB at first, up to 1 MiB
    std::size_t used = 0;
    std::unique_ptr<Deflate> deflate; // set by the constructor for a Gzipped name
};

// Writes items [0, n) of an array through format(IFS_OutputFile& to, begin, end), which
// formats items begin..end-1 into `to` and returns false when any of them could not be
// written truly (a writer's own verdict, such as a value that is not finite). With one
// thread, or when the text (about `itemBytes` per item) is too short to pay for threads,
// it is a single call on `out` itself. Otherwise ranges of about a piece size (a
// multiple of the `unit` items that make one line, so that each range starts a line as
// the whole would) are formatted by worker threads into pieces, while this thread
// appends the finished pieces in order; a piece per thread and two more circulate, so that
// their memory is used again. The bytes are those of one call.
template <typename Format>
bool IFS_writeRanges(IFS_OutputFile& out, std::size_t n, std::size_t unit, std::size_t itemBytes,
                     Format&& format) {
    const int threads = IFS_Threads::forBytes(n * itemBytes);
    std::size_t step = IFS_Threads::chunkBytes() / itemBytes;
    step = std::max<std::size_t>(unit, step - step % unit);
    if (threads == 1 || n <= step)
        return format(out, std::size_t{0}, n);
    const std::size_t nRanges = (n + step - 1) / step;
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
