// polymend: reads a mesh (two for a merge), applies one operation and its steps, and
// writes the result.
#include "app/CommandLine.h"
#include "app/Run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

[[noreturn]] void errorExit(const char* phrase) {
    std::fprintf(stderr, "error : %s\n", phrase ? phrase : "");
    std::exit(-1);
}

// A process started with standard streams closed would hand their descriptors to the
// first files it opens, and the traces would land inside an output mesh.
void keepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd)
            std::exit(-1);
    }
}

// Large inputs are parsed on threads through a mapping of the file. Should another
// process truncate the file meanwhile, touching the lost pages raises SIGBUS: that is a
// failed read, reported as one. Reading happens before any output file is opened, so
// there is no temporary file to take back.
extern "C" void inputFileVanished(int) {
    static const char kLine[] = "error : reading input file\n";
    [[maybe_unused]] const ssize_t written = ::write(2, kLine, sizeof kLine - 1);
    ::_exit(255);
}

} // namespace

int main(int argc, char** argv) {
    keepStandardStreamsOpen();
#ifdef M_MMAP_THRESHOLD
    // Large arrays live in mappings of their own, so that an array given up while
    // another grows (a reader's growing arrays, a step's copies) goes back to the system
    // instead of staying resident in the heap: glibc otherwise raises the threshold to
    // the largest mapping freed, up to 32 MB.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
    // A closed pipe or a file-size limit is a failed write, not a dead process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGBUS, inputFileVanished);
    RunSettings settings;
    const ParseResult parsed = parseCommandLine(argc, argv, settings);
    switch (parsed.kind) {
    case ParseResult::Usage:
        printUsage();
        return 1;
    case ParseResult::Help:
        printHelp();
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1;
    case ParseResult::Version:
        std::printf("polymend %s\n", POLYMEND_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1;
    case ParseResult::Error:
        if (!parsed.cause.empty() && wantsCauses(argc, argv)) {
            std::fprintf(stderr, "error : %s\n", parsed.phrase.c_str());
            std::fprintf(stderr, "polymend: %s\n", parsed.cause.c_str());
            std::exit(-1);
        }
        errorExit(parsed.phrase.c_str());
    case ParseResult::Run:
        break;
    }
    Run run(settings);
    if (const char* phrase = run.execute()) {
        std::fprintf(stderr, "error : %s\n", phrase);
        if (!run.cause().empty() && run.showCauses())
            std::fprintf(stderr, "polymend: %s\n", run.cause().c_str());
        std::exit(-1);
    }
    return 0;
}
