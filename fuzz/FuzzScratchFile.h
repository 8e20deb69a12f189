// FuzzScratchFile: one file in a memory-backed folder that a fuzz target rewrites with
// each input, so that the library's readers, which take file names, can be fed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzScratchFile {
public:
    // A name unique to this process and `tag`, ending in "." and `extension`. The file
    // is made in /dev/shm when that folder exists (no disk traffic per input), else in
    // /tmp.
    explicit FuzzScratchFile(const char* extension, const char* tag = "in");
    ~FuzzScratchFile();
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    const char* name() const { return path.c_str(); }
    // Replaces the file's contents; false when the file could not be written whole.
    bool write(const std::uint8_t* data, std::size_t size) const;
    void remove() const;

private:
    std::string path;
};

// The bytes of the file at `path`; empty when it cannot be read.
std::string fuzzFileContents(const char* path);
