// IFS_Gzip: inflating a compressed input into memory for its reader, and marking a
// compressed output for its writer.
#include "ifs/io/IFS_Gzip.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_StandardStream.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// An unnamed file that lives in memory (or, where the system has no such files, an
// unlinked one in the temporary folder), reachable by name through /proc/self/fd while
// the object lives.
class MemoryFile {
public:
    // Does not throw when no file can be made: `fd` then stays negative and `path` empty, so users
    // must ask isOpen() before they append or read.
    MemoryFile() {
        fd = ::memfd_create("polymend-gzip", MFD_CLOEXEC);
        // The fallback for systems without memfd_create: a real file in TMPDIR, or in /tmp when
        // that variable is unset or empty.
        if (fd < 0) {
            const char* folder = std::getenv("TMPDIR");
            std::string pattern =
                std::string(folder && *folder ? folder : "/tmp") + "/polymend-gzip-XXXXXX";
            // mkostemp writes the name it chose over the X's, so it needs the string's own mutable
            // buffer, and unlink below then sees the real name.
            fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            // The open descriptor keeps the unlinked file alive, and the system frees it once that
            // is closed, even if the process dies early.
            if (fd >= 0)
                ::unlink(pattern.c_str());
        }
        if (fd >= 0)
            path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemoryFile() {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time in its destructor.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    const char* name() const { return path.c_str(); }
    // False when the bytes could not all be written (memory or space ran out).
    bool append(const unsigned char* data, std::size_t n) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated; a result of 0 counts as failure, since repeating it might
        // never end.
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

private:
    int fd = -1;
    std::string path;
};

// Inflates the bytes that next(data, size) hands out, block after block until it returns
// false, into `out`: one or more whole gzip members, nothing after the last.
// Traces why it failed when `traced`.
template <typename Next> bool inflateAll(Next next, MemoryFile& out, bool traced) {
    // Zeroed so that zlib finds null allocator hooks and uses its own, and sees no input yet.
    z_stream z{};
    // 15 is zlib's largest window, so a stream made with any window size is accepted; adding 16
    // selects the gzip wrapper.
    if (inflateInit2(&z, 15 + 16) != Z_OK) // gzip only, not zlib's own header
        return false;
    // Output goes through one reused block of 262144 bytes, so memory here does not grow with the
    // size of the inflated data.
    std::vector<unsigned char> block(1 << 18);
    bool inputDone = false;
    bool memberEnded = false;
    bool afterMember = false; // a member ended before the one being read
    bool ok = true;
    for (;;) {
        // A new block is fetched only when zlib has used up the last one, so `next` may reuse its
        // buffer between calls.
        if (z.avail_in == 0 && !inputDone) {
            const unsigned char* data = nullptr;
            std::size_t size = 0;
            if (next(data, size)) {
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = static_cast<uInt>(size);
            } else {
                inputDone = true;
            }
        }
        // Success is decided only here: a member has ended and no input is left. An empty block
        // from `next` just leads to another request.
        if (memberEnded) {
            if (z.avail_in == 0 && inputDone)
                break;
            if (z.avail_in == 0)
                continue;
            inflateReset(&z); // another member follows, or bytes that must be one
            memberEnded = false;
            afterMember = true;
        }
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        // Runs even when the input is done and nothing is left to feed, because zlib may still
        // hold output. If it holds none, it returns Z_BUF_ERROR, which is how a truncated or empty
        // input is noticed.
        const int r = inflate(&z, Z_NO_FLUSH);
        // Stored before `r` is examined, since the call that returns Z_STREAM_END can also deliver
        // the member's last bytes.
        if (!out.append(block.data(), block.size() - z.avail_out)) {
            if (traced)
                IFS_failureTrace("gzip: no memory for the inflated bytes");
            ok = false;
            break;
        }
        if (r == Z_STREAM_END) {
            memberEnded = true;
            continue;
        }
        // Z_BUF_ERROR only means that no progress was possible; it is harmless while more input
        // can still be fetched.
        if (r == Z_OK || (r == Z_BUF_ERROR && z.avail_in == 0 && !inputDone))
            continue;
        // The order of the cases matters: a stray byte after a whole member can also end in
        // Z_BUF_ERROR, and `afterMember` is tested first so that it is not reported as a truncated
        // stream.
        if (traced)
            IFS_failureTrace("gzip: %s",
                             r == Z_MEM_ERROR   ? "out of memory"
                             : afterMember      ? "bytes after the end of the compressed stream"
                             : r == Z_BUF_ERROR ? "the compressed stream ends too soon"
                                                : "a corrupt compressed stream, or no gzip file");
        ok = false;
        break;
    }
    inflateEnd(&z);
    return ok && memberEnded;
}

// Reads the inflated bytes through `read`; a reason it gives names the compressed file
// rather than the memory file's own name.
bool readNamed(IFS_Ifs& ifs, const MemoryFile& plain, const char* fileName, IFS_Reader read) {
    // Cleared first so that the reason picked up after a refusal comes from this `read` and not
    // from an earlier attempt.
    IFS_clearFailure();
    if (read(ifs, plain.name()))
        return true;
    std::string reason = IFS_lastFailure();
    const std::string memoryName = plain.name();
    for (std::size_t at; (at = reason.find(memoryName)) != std::string::npos;)
        reason.replace(at, memoryName.size(), fileName ? fileName : "");
    IFS_noteFailure(std::move(reason));
    return false;
}

// The blocks of an open input file, no larger than zlib's counts take.
bool nextBlock(IFS_InputFile& file, const unsigned char*& data, std::size_t& size) {
    if (file.atEnd())
        return false;
    const std::size_t held = static_cast<std::size_t>(file.limit() - file.cursor());
    // zlib counts input in a uInt, so a larger buffer is handed out in pieces of at most 1 GiB:
    // 2.5 GiB held becomes 1, 1 and 0.5.
    size = std::min<std::size_t>(held, 1u << 30);
    data = reinterpret_cast<const unsigned char*>(file.cursor());
    // Moves past the block before zlib has read it. The pointer is needed only until the next
    // call, which inflateAll makes once the block is used up.
    file.advance(file.cursor() + size);
    return true;
}

} // namespace

bool IFS_readGzip(IFS_Ifs& ifs, const char* fileName, IFS_Reader read) {
    // Declared outside the inner scope because it must outlive `read`, which opens it by name; the
    // compressed input is released before that.
    MemoryFile plain;
    {
        IFS_InputFile file(fileName);
        if (!file.isOpen() || !plain.isOpen())
            return false;
        // hasError is asked after inflating, because a read error could pass for the end of the
        // input just where a member ends.
        if (!inflateAll([&](const unsigned char*& data,
                            std::size_t& size) { return nextBlock(file, data, size); },
                        plain, true) ||
            file.hasError())
            return false;
    }
    return readNamed(ifs, plain, fileName, read);
}

bool IFS_writeGzip(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options,
                   IFS_Writer write) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this line, before
    // `write` opens its output.
    const IFS_OutputFile::Gzipped compressed(fileName);
    return write(ifs, fileName, options);
}

bool IFS_readStandardInput(IFS_Ifs& ifs, IFS_Reader read) {
    std::string given; // what was read to look at it, given back to `read` when no gzip
    {
        IFS_InputFile file(IFS_standardStream);
        if (!file.isOpen())
            return false;
        // With fewer than two bytes peek fails and `magic` is false, so short input goes to `read`
        // unchanged.
        const bool magic = file.peek(2) && static_cast<unsigned char>(file.cursor()[0]) == 0x1f &&
                           static_cast<unsigned char>(file.cursor()[1]) == 0x8b;
        // Input with the magic bytes is read whole first, so that all of it can still be given
        // back if it does not inflate.
        if (file.hasError() || (magic && !file.readAll()))
            return false;
        if (magic) {
            MemoryFile plain;
            const unsigned char* rest = reinterpret_cast<const unsigned char*>(file.cursor());
            std::size_t left = static_cast<std::size_t>(file.limit() - file.cursor());
            // Walks the buffer with `rest` and `left` and leaves the file's cursor alone, so after
            // a failure `given` still starts at the first byte. Tracing is off because a failure
            // here is not final.
            const bool inflated =
                plain.isOpen() && inflateAll(
                                      [&](const unsigned char*& data, std::size_t& size) {
                                          if (left == 0)
                                              return false;
                                          size = std::min<std::size_t>(left, 1u << 30);
                                          data = rest;
                                          rest += size;
                                          left -= size;
                                          return true;
                                      },
                                      plain, false);
            // Once everything has inflated, the verdict of `read` is final; the raw bytes are not
            // tried after a refusal.
            if (inflated)
                return readNamed(ifs, plain, IFS_standardStream, read);
        }
        // Copied while the buffer still exists. Without the magic bytes this is only what has been
        // buffered so far, and the rest is still to come from standard input.
        given.assign(file.cursor(), file.limit());
    }
    IFS_InputFile::unreadStandardInput(std::move(given));
    return read(ifs, IFS_standardStream);
}

bool IFS_startsUtf16(const char* fileName) {
    IFS_InputFile file(fileName);
    // A file that cannot be opened or is shorter than two bytes counts as having no mark.
    if (!file.isOpen() || !file.peek(2))
        return false;
    const auto b0 = static_cast<unsigned char>(file.cursor()[0]);
    const auto b1 = static_cast<unsigned char>(file.cursor()[1]);
    return (b0 == 0xfe && b1 == 0xff) || (b0 == 0xff && b1 == 0xfe);
}

bool IFS_readUtf16(IFS_Ifs& ifs, const char* fileName, IFS_Reader read) {
    MemoryFile plain;
    {
        IFS_InputFile file(fileName);
        if (!file.isOpen() || !plain.isOpen() || !file.readAll())
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(file.cursor());
        const std::size_t size = static_cast<std::size_t>(file.limit() - file.cursor());
        if (size < 2 || !((p[0] == 0xfe && p[1] == 0xff) || (p[0] == 0xff && p[1] == 0xfe))) {
            IFS_noteFailure("no UTF-16 text: no byte-order mark");
            return false;
        }
        // The check above leaves only the two marks, so the first byte alone tells the byte order.
        const bool big = p[0] == 0xfe;
        std::vector<unsigned char> out;
        // Exact enough for ASCII, where each two-byte unit becomes one byte; other text may make
        // the vector grow.
        out.reserve(size / 2);
        // Starts after the mark and takes only whole units: with a size of 7 it reads those at 2
        // and 4.
        for (std::size_t i = 2; i + 1 < size; i += 2) {
            std::uint32_t c = big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
            if (c >= 0xd800 && c < 0xdc00 && i + 3 < size) { // a surrogate pair
                const std::uint32_t low = big ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
                if (low >= 0xdc00 && low < 0xe000) {
                    // Joins ten bits from each half: d83d and de00 give 10000 + f400 + 200 = 1f600
                    // in hexadecimal. The extra step of 2 skips the low half.
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            if (c < 0x80) {
                out.push_back(static_cast<unsigned char>(c));
            } else if (c < 0x800) {
                // Shifts bind tighter than |, so the lead byte takes the top bits: e9 becomes c3
                // a9 in hexadecimal.
                out.push_back(static_cast<unsigned char>(0xc0 | c >> 6));
                out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3f)));
            } else if (c < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits: 20ac becomes e2 82 ac in hexadecimal.
                out.push_back(static_cast<unsigned char>(0xe0 | c >> 12));
                out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f)));
                out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3f)));
            } else {
                // Reached only by joined pairs, as a single unit stays below 10000 hexadecimal:
                // 1f600 becomes f0 9f 98 80.
                out.push_back(static_cast<unsigned char>(0xf0 | c >> 18));
                out.push_back(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3f)));
                out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f)));
                out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3f)));
            }
        }
        if (!plain.append(out.data(), out.size()))
            return false;
    }
    return readNamed(ifs, plain, fileName, read);
}
