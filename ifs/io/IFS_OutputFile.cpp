// IFS_OutputFile: safe replacement of a file and printf-exact number formatting.
#include "ifs/io/IFS_OutputFile.h"

#include "ifs/io/IFS_StandardStream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// 256 KiB: as fast as 1 MiB for writing a large file in order, with less memory beside
// the record.
constexpr std::size_t kBufferSize = 1 << 18;
// A small file never touches more fresh memory than this.
constexpr std::size_t kFirstBufferSize = 1 << 16;

// Follows symbolic links the way open() would, so that the file they name is the one
// replaced. A dangling link names the file it would create.
std::string resolveLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            return path;
        link.resize(static_cast<std::size_t>(n));
        if (link[0] == '/') {
            path = link;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The name through which an open file descriptor can be linked into a folder.
std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in `folder`, which vanishes with its descriptor unless it is linked:
// a run killed while it writes leaves nothing behind. -1 where the file system or the
// kernel has no such files, or where /proc is missing to link them.
int openUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::access(descriptorPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// The hidden temporary name beside `target`, with its random suffix still to fill in.
// The base is shortened so that the name fits a folder entry (255 bytes) whenever the
// target's name does; the suffix keeps it unique.
std::string temporaryPattern(const std::string& target) {
    return folderOf(target) + "/." + baseOf(target).substr(0, 200) + ".XXXXXX";
}

// Links the unnamed file `fd` under a fresh hidden name beside `target`; that name, or
// "" when no link could be made.
std::string linkUnderTemporaryName(int fd, const std::string& target) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = temporaryPattern(target);
    const std::size_t suffix = name.size() - 6;
    unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&name));
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u;
            name[suffix + i] = kLetters[(seed >> 16) % (sizeof kLetters - 1)];
        }
        if (::linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return "";
}

// The name that IFS_OutputFile::Gzipped marks on this thread.
thread_local const char* gzippedName = nullptr;

} // namespace

struct IFS_OutputFile::Deflate {
    z_stream stream{};
    bool ready = false; // deflateInit2 succeeded
    std::vector<unsigned char> out = std::vector<unsigned char>(1 << 16);
    ~Deflate() {
        if (ready)
            deflateEnd(&stream);
    }
};

IFS_OutputFile::Gzipped::Gzipped(const char* fileName) : previous(gzippedName) {
    gzippedName = fileName;
}

IFS_OutputFile::Gzipped::~Gzipped() {
    gzippedName = previous;
}

IFS_OutputFile::IFS_OutputFile(const char* fileName) {
    if (!fileName || !*fileName)
        return;
    if (fileName == gzippedName) {
        deflate = std::make_unique<Deflate>();
        // A gzip header (windowBits above 15) without a name or time, so that the same
        // record always gives the same bytes.
        deflate->ready = deflateInit2(&deflate->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16,
                                      8, Z_DEFAULT_STRATEGY) == Z_OK;
        failed = !deflate->ready;
    }
    if (fileName == IFS_standardStream) {
        fd = 1;
        direct = true;
        ownsFd = false;
        buffer.resize(kFirstBufferSize);
        return;
    }
    target = resolveLinks(fileName);
    struct stat info;
    mode_t mode = defaultMode();
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return;
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe: renaming over it would replace the node itself.
            direct = true;
            fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd >= 0)
                buffer.resize(kFirstBufferSize);
            return;
        }
        mode = info.st_mode & 07777;
    }
    fd = openUnnamed(folderOf(target));
    unnamed = fd >= 0;
    if (!unnamed) {
        temporary = temporaryPattern(target);
        fd = ::mkstemp(temporary.data());
        if (fd < 0) {
            temporary.clear();
            return;
        }
    }
    if (::fchmod(fd, mode) != 0)
        failed = true;
    // Writes into the page cache of one file from several threads measured slower than
    // from one thread on tmpfs, and faster on disk file systems. A compressed stream is
    // written in order.
    struct statfs system;
    placing = !deflate && (::fstatfs(fd, &system) != 0 || system.f_type != TMPFS_MAGIC);
    reserving = placing;
    buffer.resize(kFirstBufferSize);
}

IFS_OutputFile::IFS_OutputFile() : piece(true) {
    buffer.resize(kFirstBufferSize);
}

void IFS_OutputFile::append(const IFS_OutputFile& other) {
    // A large piece goes to the file as it is, without passing through the buffer.
    if (!piece && other.used >= kFirstBufferSize) {
        flush();
        if (!deflate)
            reserveTo(at + static_cast<long long>(other.used));
        writeOut(other.buffer.data(), other.used);
        return;
    }
    write(other.buffer.data(), other.used);
}

long long IFS_OutputFile::startPlacing() {
    if (piece || direct || fd < 0 || failed || !placing || deflate)
        return -1;
    flush();
    if (failed)
        return -1;
    return at;
}

bool IFS_OutputFile::place(const IFS_OutputFile& from, long long at) const {
    const char* data = from.buffer.data();
    std::size_t left = from.used;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, data, left, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void IFS_OutputFile::endPlacing(long long end, bool placed) {
    if (!placed || ::lseek(fd, static_cast<off_t>(end), SEEK_SET) < 0)
        failed = true;
    at = end;
}

void IFS_OutputFile::reserveTo(long long end, bool exact) {
    // Files of up to a megabyte are written in a few calls: nothing to gain there.
    constexpr long long kFrom = 1 << 20;
    if (!reserving || end <= reserved || end <= kFrom || fd < 0 || failed)
        return;
    // Room ahead in steps that grow with the file, so that a large file takes a few
    // calls and a small one is not given much it gives back.
    constexpr long long kLeastStep = 8ll << 20, kMostStep = 64ll << 20;
    const long long to = exact ? end : end + std::clamp(end, kLeastStep, kMostStep);
    int r;
    do
        r = ::fallocate(fd, 0, static_cast<off_t>(reserved), static_cast<off_t>(to - reserved));
    while (r != 0 && errno == EINTR);
    if (r == 0)
        reserved = to;
    else
        reserving = false;
}

std::string IFS_OutputFile::replacedPath(const char* fileName) {
    return resolveLinks(fileName ? fileName : "");
}

IFS_OutputFile::~IFS_OutputFile() {
    discard();
}

void IFS_OutputFile::discard() {
    if (fd >= 0 && ownsFd)
        ::close(fd);
    fd = -1;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
}

void IFS_OutputFile::makeRoom() {
    // A buffer left empty (a file that did not open) grows like a fresh one.
    const std::size_t doubled = std::max(2 * buffer.size(), kFirstBufferSize);
    if (piece)
        buffer.resize(doubled);
    else if (buffer.size() < kBufferSize)
        buffer.resize(std::min(doubled, kBufferSize));
    else
        flush();
}

void IFS_OutputFile::flush(bool last) {
    const std::size_t n = used;
    used = 0;
    if (!deflate)
        reserveTo(at + static_cast<long long>(n), last);
    writeOut(buffer.data(), n);
}

void IFS_OutputFile::writeOut(const char* data, std::size_t left) {
    if (!deflate) {
        writeRaw(data, left);
        return;
    }
    z_stream& z = deflate->stream;
    while (left > 0 && fd >= 0 && !failed) {
        const std::size_t chunk = std::min<std::size_t>(left, 1u << 30); // avail_in is a uInt
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(chunk);
        do {
            z.next_out = deflate->out.data();
            z.avail_out = static_cast<uInt>(deflate->out.size());
            if (::deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) {
                failed = true;
                return;
            }
            writeRaw(reinterpret_cast<const char*>(deflate->out.data()),
                     deflate->out.size() - z.avail_out);
        } while (z.avail_in > 0 && !failed);
        data += chunk;
        left -= chunk;
    }
}

// Ends the compressed stream: what zlib still holds, then the gzip trailer.
bool IFS_OutputFile::finishDeflate() {
    z_stream& z = deflate->stream;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        z.next_out = deflate->out.data();
        z.avail_out = static_cast<uInt>(deflate->out.size());
        const int r = ::deflate(&z, Z_FINISH);
        if (r == Z_STREAM_ERROR)
            return false;
        writeRaw(reinterpret_cast<const char*>(deflate->out.data()),
                 deflate->out.size() - z.avail_out);
        if (r == Z_STREAM_END || failed)
            return !failed;
    }
}

void IFS_OutputFile::writeRaw(const char* data, std::size_t left) {
    if (fd < 0 || failed)
        return;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = true;
            return;
        }
        data += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

void IFS_OutputFile::write(const char* text, std::size_t n) {
    while (n > 0) {
        if (used == buffer.size())
            makeRoom();
        const std::size_t chunk = std::min(n, buffer.size() - used);
        std::memcpy(buffer.data() + used, text, chunk);
        used += chunk;
        text += chunk;
        n -= chunk;
    }
}

void IFS_OutputFile::write(const char* text) {
    write(text, std::strlen(text));
}

namespace {

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                          "25262728293031323334353637383940414243444546474849"
                          "50515253545556575859606162636465666768697071727374"
                          "75767778798081828384858687888990919293949596979899";

// Writes the `count` last digits of u backwards, ending at `end`; returns their start.
char* digitsBackwards(char* end, std::uint32_t u, int count) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (count == 1)
        *--end = static_cast<char>('0' + u % 10);
    return end;
}

// The digits a number below 10^19 takes (at least 1).
int digitCount(unsigned long long u) {
    int n = 1;
    for (unsigned long long bound = 10; n < 19 && u >= bound; bound *= 10)
        ++n;
    return n;
}

// Writes v like printf("%*.*f", width, precision, v) at `out`, which has room for 64
// bytes, and returns the end; or nullptr, having written nothing that counts, when the
// fast exact path does not apply or the text would be longer than 48 bytes. A float
// times 10^p (p <= 9) is exact in a double (24 bits of mantissa times 5^9, which needs
// 21, fit in 53), and rounding it to an integer in the default mode breaks ties to
// even, just as printf rounds the exact binary value; so the digits match printf's byte
// for byte. They are written straight to their places, from the last.
char* formatFloatFixed(double v, int width, int precision, char* out) {
    static const double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (precision < 0 || precision > 9 || width > 24 ||
        static_cast<double>(static_cast<float>(v)) != v || !(std::fabs(v) < 1e9))
        return nullptr;
    // |v| scaled and rounded to an integer, ties to even. Below 2^52, adding and taking
    // away 2^52 rounds so in double arithmetic, without nearbyint's call.
    const double scaled = std::fabs(v) * kScale[precision];
    double rounded;
#if FLT_EVAL_METHOD == 0
    constexpr double kTwo52 = 4503599627370496.0;
    rounded = scaled < kTwo52 ? (scaled + kTwo52) - kTwo52 : std::nearbyint(scaled);
#else
    rounded = std::nearbyint(scaled);
#endif
    const unsigned long long units = static_cast<unsigned long long>(rounded);
    // The integer part and the decimals (units below 10^18: the integer part below 10^9).
    static constexpr unsigned long long kPowers[] = {1,         10,         100,       1000,
                                                     10000,     100000,     1000000,   10000000,
                                                     100000000, 1000000000};
    const unsigned long long power = kPowers[precision];
    const std::uint32_t whole = static_cast<std::uint32_t>(units / power);
    const std::uint32_t decimals = static_cast<std::uint32_t>(units % power);
    const bool negative = std::signbit(v); // printf keeps the sign of a value that rounds to zero
    const int wholeDigits = digitCount(whole);
    const int length = negative + wholeDigits + (precision > 0 ? 1 + precision : 0);
    const int pad = width > length ? width - length : 0;
    std::memset(out, ' ', 24);
    char* const end = out + pad + length;
    char* p = end;
    if (precision > 0) {
        p = digitsBackwards(p, decimals, precision);
        *--p = '.';
    }
    p = digitsBackwards(p, whole, wholeDigits);
    if (negative)
        *--p = '-';
    return end;
}

} // namespace

void IFS_OutputFile::fixed(double value, int width, int precision) {
    if (buffer.size() - used >= 64) {
        if (char* const end = formatFloatFixed(value, width, precision, buffer.data() + used)) {
            used = static_cast<std::size_t>(end - buffer.data());
            return;
        }
    }
    char room[64];
    char* end = formatFloatFixed(value, width, precision, room);
    if (end) {
        write(room, static_cast<std::size_t>(end - room));
        return;
    }
    // A float in fixed notation needs at most 39 integer digits; doubles may need more.
    char digits[400];
    end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision)
              .ptr;
    const int n = static_cast<int>(end - digits);
    for (int pad = width - n; pad > 0; --pad)
        put(' ');
    write(digits, static_cast<std::size_t>(n));
}

void IFS_OutputFile::paddedInteger(int value, int width) {
    char digits[16];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    const int n = static_cast<int>(r.ptr - digits);
    for (int pad = width - n; pad > 0; --pad)
        put(' ');
    // With room to spare, all 16 bytes are copied at once (a copy of known size, which
    // the compiler does in two moves) and only the digits counted; the rest is
    // overwritten next.
    if (buffer.size() - used >= sizeof digits) {
        std::memcpy(buffer.data() + used, digits, sizeof digits);
        used += static_cast<std::size_t>(n);
        return;
    }
    write(digits, static_cast<std::size_t>(n));
}

void IFS_OutputFile::shortestSlow(float value) {
    char digits[64];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    write(digits, static_cast<std::size_t>(r.ptr - digits));
}

bool IFS_OutputFile::commit() {
    if (fd < 0)
        return false;
    flush(true);
    if (deflate && !failed && !finishDeflate())
        failed = true;
    // The room reserved past the last byte is given back.
    if (reserved > at && !failed && ::ftruncate(fd, static_cast<off_t>(at)) != 0)
        failed = true;
    if (unnamed)
        return commitUnnamed();
    const bool closed = !ownsFd || ::close(fd) == 0; // a full disk often shows only here
    fd = -1;
    if (failed || !closed) {
        discard();
        return false;
    }
    if (direct)
        return true;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

bool IFS_OutputFile::commitUnnamed() {
    if (failed) {
        discard();
        return false;
    }
    // A new name is given at once. An existing file cannot be linked over, so the file
    // gets a hidden name first and is renamed over the target, as the named way does.
    const bool linked = ::linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, target.c_str(),
                                 AT_SYMLINK_FOLLOW) == 0;
    std::string& created = linked ? target : temporary;
    if (!linked) {
        temporary = linkUnderTemporaryName(fd, target);
        if (temporary.empty()) {
            discard();
            return false;
        }
    }
    const bool closed = ::close(fd) == 0; // a full disk often shows only here
    fd = -1;
    if (!closed || (!linked && ::rename(temporary.c_str(), target.c_str()) != 0)) {
        ::unlink(created.c_str()); // the target only when this commit created it
        temporary.clear();
        return false;
    }
    temporary.clear();
    return true;
}
