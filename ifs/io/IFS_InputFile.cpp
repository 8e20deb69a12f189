// IFS_InputFile: opening a mesh file and refilling its read buffer.
#include "ifs/io/IFS_InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kMinBufferSize = 4096;

} // namespace

IFS_InputFile::IFS_InputFile(const char* fileName) {
    if (!fileName)
        return;
    do {
        fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        fd = -1;
        return;
    }
    // A small file gets a buffer of its own size (plus the byte that shows the end), so
    // that reading many small files does not touch a fresh megabyte each time.
    std::size_t size = kBufferSize;
    if (S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<unsigned long long>(info.st_size) < kBufferSize)
        size = std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, kMinBufferSize);
    buffer.resize(size);
    pos = end = buffer.data();
}

IFS_InputFile::~IFS_InputFile() {
    if (fd >= 0)
        ::close(fd);
}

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
    lineCopy.assign(pos, end);
    pos = end;
    while (refill()) {
        nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        lineCopy.append(pos, nl ? nl : end);
        pos = nl ? nl + 1 : end;
        if (nl)
            break;
    }
    if (!lineCopy.empty() && lineCopy.back() == '\r')
        lineCopy.pop_back();
    line = lineCopy;
    return true;
}
