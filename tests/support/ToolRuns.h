// Test helper for the whole-process tests: runs of the built tool and of a shell command
// in a scratch folder. Only for test programs that define POLYMEND_BINARY.
#pragma once

#include "tests/support/TestFiles.h"

#include <string>
#include <vector>

namespace testfiles {

// The tool with `args`, run in `dir`.
inline RunResult polymendIn(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run(POLYMEND_BINARY, args, dir.path());
}

// `command` through /bin/sh, run in `dir`.
inline RunResult shellIn(const ScratchDir& dir, const std::string& command) {
    return run("/bin/sh", {"-c", command}, dir.path());
}

} // namespace testfiles
