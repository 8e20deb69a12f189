// IFS_InputFile: opening a mesh file and refilling its read buffer.
#include "ifs/io/IFS_InputFile.h"

#include "ifs/io/IFS_StandardStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 256 KiB: as fast as 1 MiB for reading a large file in order, and the memory it saves
// keeps a one-thread conversion's peak within 1.2 times the record's arrays.
constexpr std::size_t kBufferSize = 1 << 18;
constexpr std::size_t kMinBufferSize = 4096;

// What unreadStandardInput gave back, until standard input is opened next.
std::string& unreadInput() {
    static std::string bytes;
    return bytes;
}

} // namespace

void IFS_InputFile::unreadStandardInput(std::string bytes) {
    unreadInput() = std::move(bytes);
}

bool IFS_InputFile::isRegularFile(const char* fileName) {
    struct stat info;
    return fileName && fileName != IFS_standardStream && ::stat(fileName, &info) == 0 &&
           S_ISREG(info.st_mode);
}

IFS_InputFile::IFS_InputFile(const char* fileName) {
    if (!fileName)
        return;
    if (fileName == IFS_standardStream) {
        fd = 0;
        ownsFd = false;
    } else {
        do {
            fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (ownsFd)
            ::close(fd);
        fd = -1;
        return;
    }
    if (S_ISREG(info.st_mode) && ownsFd)
        knownSize = static_cast<long long>(info.st_size);
    // A small file gets a buffer of its own size (plus the byte that shows the end), so
    // that reading many small files does not touch a fresh buffer each time.
    std::size_t size = kBufferSize;
    if (S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<unsigned long long>(info.st_size) < kBufferSize)
        size = std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, kMinBufferSize);
    std::string given;
    if (!ownsFd)
        given.swap(unreadInput());
    buffer.resize(std::max(size, given.size()));
    std::memcpy(buffer.data(), given.data(), given.size());
    pos = buffer.data();
    end = pos + given.size();
}

// The unread rest of a regular file as one view of a private mapping, taken as read:
// afterwards the file is at its end. Empty when the file cannot be mapped; then nothing
// was consumed.
std::string_view IFS_InputFile::mapRest() {
    // Standard input is never mapped: its size and offset are not those of a file opened here.
    if (fd < 0 || !ownsFd || error || knownSize <= 0 || mapped)
        return {};
    // The descriptor stands where the buffer ends, not at the cursor: at offset 1,048,576 with
    // 48,576 bytes unread, the rest begins at 1,000,000.
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const long long unread = end - pos;
    if (offset < 0 || offset - unread < 0 || offset > knownSize)
        return {};
    // The mapping starts at byte 0 because mmap wants a page-aligned offset; the view returned
    // then skips the consumed part.
    const std::size_t size = static_cast<std::size_t>(knownSize);
    // Not populated at once: the threads that parse its parts touch them.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return {};
    mapped = map;
    mappedSize = size;
    ::lseek(fd, 0, SEEK_END);
    // The buffered bytes are part of the view, so they are dropped here; together with the seek to
    // the end, this keeps a later refill() from serving them twice.
    pos = end = buffer.data();
    const std::size_t from = static_cast<std::size_t>(offset - unread);
    return std::string_view(static_cast<const char*>(map) + from, size - from);
}

long long IFS_InputFile::unreadBytes() const {
    if (fd < 0 || knownSize < 0)
        return -1;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset > knownSize)
        return -1;
    // The descriptor is already past the buffered bytes, so they are added back: size 3,000,000,
    // offset 1,048,576 and 48,576 buffered give 2,000,000.
    return knownSize - static_cast<long long>(offset) + (end - pos);
}

void IFS_InputFile::releaseHeld(const char* from, const char* to) const {
    const char* base = static_cast<const char*>(mapped);
    if (!mapped || from < base || to > base + mappedSize)
        return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, so a page shared with a neighbouring piece
    // stays: with 4096-byte pages, offsets 5000 to 13,000 release only 8192 to 12,288, and 5000 to
    // 6000 release nothing.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

long long IFS_InputFile::copyAhead(std::size_t skip, char* to, std::size_t n) const {
    const std::size_t held = static_cast<std::size_t>(end - pos);
    std::size_t got = 0;
    if (skip < held) {
        got = std::min(n, held - skip);
        std::memcpy(to, pos + skip, got);
    }
    if (got == n)
        return static_cast<long long>(got);
    const off_t at = ::lseek(fd, 0, SEEK_CUR); // where the read buffer ends
    if (at < 0)
        return error ? -1 : static_cast<long long>(got); // a stream: only what it holds
    // With 100 bytes held, skip 40 copies 60 and reads on at `at`, while skip 150 starts at `at` +
    // 50. pread leaves the descriptor's offset alone, which lets several threads do this at once.
    off_t offset = at + static_cast<off_t>(skip + got - held);
    while (got < n) {
        const ssize_t r = ::pread(fd, to + got, n - got, offset);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
        offset += r;
    }
    return static_cast<long long>(got);
}

void IFS_InputFile::skipAhead(std::size_t n) {
    const std::size_t held = static_cast<std::size_t>(end - pos);
    if (n <= held) {
        pos += n;
        return;
    }
    ::lseek(fd, static_cast<off_t>(n - held), SEEK_CUR);
    // The descriptor was moved only by what the buffer lacked, 150 bytes for n = 250 with 100
    // held; emptying the buffer makes the next read start there.
    pos = end = buffer.data();
}

bool IFS_InputFile::holdRest() {
    const std::string_view rest = mapRest();
    if (rest.empty())
        return false;
    // The cursor now runs through the mapping instead of the buffer; at its end refill() finds the
    // descriptor at the end of the file and reads nothing.
    pos = rest.data();
    end = pos + rest.size();
    return true;
}

IFS_InputFile::~IFS_InputFile() {
    if (mapped)
        ::munmap(mapped, mappedSize);
    if (fd >= 0 && ownsFd)
        ::close(fd);
}

bool IFS_InputFile::readAll(std::size_t limit) {
    if (fd < 0 || error)
        return false;
    if (knownSize >= 0 &&
        static_cast<std::size_t>(end - pos) == static_cast<std::size_t>(knownSize))
        return true; // all of it is held already
    std::vector<char> all(pos, end);
    bool atEnd = false;
    try {
        // The limit is tested between reads, so more than `limit` bytes may end up held.
        while (all.size() < limit) {
            if (all.capacity() - all.size() < kBufferSize)
                all.reserve(2 * all.capacity() + kBufferSize);
            const std::size_t old = all.size();
            // The vector is stretched over its whole capacity for read() to fill, then cut back to
            // what arrived; an interrupted read adds nothing and is tried again.
            all.resize(all.capacity());
            const ssize_t n = ::read(fd, all.data() + old, all.size() - old);
            all.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
            if (n == 0) {
                atEnd = true;
                break;
            }
            if (n < 0 && errno != EINTR) {
                error = true;
                return false;
            }
        }
        const std::size_t held = all.size();
        if (held < kBufferSize)
            all.resize(kBufferSize); // room for the refills that follow a limit
        buffer.swap(all);
        pos = buffer.data();
        end = pos + held;
        if (atEnd)
            knownSize = static_cast<long long>(held);
    } catch (const std::bad_alloc&) {
        error = true;
        return false;
    }
    return true;
}

bool IFS_InputFile::peek(std::size_t n) {
    if (static_cast<std::size_t>(end - pos) >= n)
        return true;
    if (n > kMinBufferSize * 16 || fd < 0 || error)
        return false;
    const std::size_t have = static_cast<std::size_t>(end - pos);
    std::memmove(buffer.data(), pos, have); // the unread bytes to the front
    if (buffer.size() < n)
        buffer.resize(n);
    // resize() may move the storage, so both pointers are rebuilt from the count taken before.
    pos = buffer.data();
    end = pos + have;
    while (static_cast<std::size_t>(end - pos) < n) {
        const ssize_t got = ::read(fd, buffer.data() + (end - pos), buffer.size() - (end - pos));
        if (got > 0) {
            end += got;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = true;
        return false;
    }
    return true;
}

// Overwrites the buffer from its start, so call it only once the buffer is used up: anything
// between pos and end would be lost.
bool IFS_InputFile::refill() {
    if (fd < 0 || error)
        return false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            pos = buffer.data();
            end = pos + n;
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = true;
        pos = end = buffer.data();
        return false;
    }
}

bool IFS_InputFile::readLine(std::string_view& line) {
    line = {};
    if (atEnd())
        return false;
    const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
    if (nl) { // the usual case: the whole line lies in the buffer
        const char* stop = nl > pos && nl[-1] == '\r' ? nl - 1 : nl;
        line = std::string_view(pos, static_cast<std::size_t>(stop - pos));
        pos = nl + 1;
        return true;
    }
    // refill() overwrites the buffer, so the start of the line is saved first.
    lineCopy.assign(pos, end);
    pos = end;
    while (refill()) {
        nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        lineCopy.append(pos, nl ? nl : end);
        pos = nl ? nl + 1 : end;
        if (nl)
            break;
    }
    // Tested only once the line is joined, because the carriage return may end one block and the
    // newline begin the next.
    if (!lineCopy.empty() && lineCopy.back() == '\r')
        lineCopy.pop_back();
    line = lineCopy;
    return true;
}
