// Helpers for tests that check a record through its dump.
#pragma once

#include "ifs/IFS_Ifs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testfiles {

// Everything `dump` prints for `ifs`.
inline std::string dumpText(const IFS_Ifs& ifs) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    ifs.dump(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// True when the consistency check finds nothing to report.
inline bool isConsistent(const IFS_Ifs& ifs) {
    std::vector<std::string> problems;
    return ifs.check(problems);
}

} // namespace testfiles
