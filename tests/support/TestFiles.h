// Helpers shared by the tests: scratch files, whole-file reads and runs of the tool.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testfiles {

// A fresh scratch folder for the calling test, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return dir; }
    // Path of `name` inside the folder.
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Writes `text` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string dir;
};

// Whole contents of a file; "" when it cannot be read. `exists` tells the two apart.
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Path of a fixture below tests/data.
std::string dataFile(const std::string& relative);
// An extension that no row of the format table has ("xyz" unless a row takes it), for
// names that choose no format.
std::string extensionNoFormatHas();

// Everything `action` writes to standard error (file descriptor 2).
std::string captureStandardError(const std::function<void()>& action);

// What a run of a program left behind.
struct RunResult {
    int status = -1;         // exit status, 0..255; -1 when it did not exit normally
    std::string errorOutput; // everything written to standard error
    std::string output;      // everything written to standard output
};

// The first line of a run's standard error, new line included: the error line of a failed
// run, which a line saying its cause may follow (see causeOf).
std::string errorLine(const std::string& errorOutput);
// The cause line after the error line without its "polymend: " and new line; "" when
// there is none.
std::string causeOf(const std::string& errorOutput);

// Runs `program` with `args` (program name excluded) in folder `cwd` ("" = current).
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd = "");

} // namespace testfiles
