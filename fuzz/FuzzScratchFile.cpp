// FuzzScratchFile: writing the fuzzer's bytes where the readers can open them, reading back
// what a target wrote, and the set-up every target shares.
#include "fuzz/FuzzScratchFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scratchFolder() {
    struct stat info;
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

} // namespace

FuzzScratchFile::FuzzScratchFile(const char* extension, const char* tag)
    : path(scratchFolder() + "/polymend-fuzz-" + std::to_string(::getpid()) + "-" + tag + "." +
           extension) {}

FuzzScratchFile::~FuzzScratchFile() {
    remove();
}

bool FuzzScratchFile::write(const std::uint8_t* data, std::size_t size) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

void FuzzScratchFile::remove() const {
    ::unlink(path.c_str());
}

std::string fuzzFileContents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Before libFuzzer closes the standard streams (-close_fd_mask), the sanitizers are
// pointed at a copy of standard error, so that a report made while a target captures
// the traces of a read or a run still reaches the log. Every target links this file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int err = ::dup(2);
    if (err >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(err)));
    return 0;
}
