// IFS_Failure: the reason of this thread's last failed read or write.
#include "ifs/io/IFS_Failure.h"

#include "ifs/IFS_Ifs.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Keeps one failure text per thread, so that concurrent reads and writes do not mix their reasons;
// each new one replaces the last, also in the string IFS_lastFailure refers to.
thread_local std::string lastFailure;

} // namespace

void IFS_noteFailure(std::string reason) {
    lastFailure = std::move(reason);
}

void IFS_failureTraceV(const std::string& prefix, const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    // Measures the text first, on a copy, because formatting uses up the argument list.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text = prefix;
    if (n > 0) {
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(n));
        // The extra byte is the string's own terminator, overwritten with the same zero.
        std::vsnprintf(text.data() + at, static_cast<std::size_t>(n) + 1, format, args);
    }
    if (IFS_Ifs::debugLevel > 0)
        std::fprintf(stderr, "%s\n", text.c_str());
    lastFailure = std::move(text);
}

void IFS_failureTrace(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    IFS_failureTraceV("", format, args);
    va_end(args);
}

const std::string& IFS_lastFailure() {
    return lastFailure;
}

void IFS_clearFailure() {
    lastFailure.clear();
}
