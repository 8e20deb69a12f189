// Helpers shared by the tests: scratch folders, file contents and child processes.
#include "tests/support/TestFiles.h"

#include "ifs/io/IFS_Formats.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the folder's real name.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "polymend-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    dir = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string extensionNoFormatHas() {
    std::string extension = "xyz";
    while (IFS_findFormat(extension))
        extension += 'z';
    return extension;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::string dataFile(const std::string& relative) {
    return std::string(POLYMEND_TEST_DATA) + "/" + relative;
}

namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // 0 is the end of the file and -1 an error; both return what was read so far.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

} // namespace

std::string captureStandardError(const std::function<void()>& action) {
    std::FILE* capture = std::tmpfile();
    // Text buffered earlier must go to the old target, and the flush after the action must come
    // before descriptor 2 is restored, or the action's last text would miss the capture.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(capture), 2);
    action();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // The duplicated descriptor shares its file offset with the capture, which now stands at the
    // end of the written text.
    lseek(fileno(capture), 0, SEEK_SET);
    std::string text = drain(fileno(capture));
    std::fclose(capture);
    return text;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd) {
    RunResult result;
    // Files instead of pipes: the child can write any amount without blocking while the parent
    // sits in waitpid and reads nothing.
    std::FILE* errFile = std::tmpfile();
    std::FILE* outFile = std::tmpfile();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(errFile), 2);
        dup2(fileno(outFile), 1);
        // _exit leaves out the exit handlers and stdio buffers that the child copied from the test
        // process. Status 127 also marks a program that execv could not start.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal keeps the default status -1.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    lseek(fileno(errFile), 0, SEEK_SET);
    lseek(fileno(outFile), 0, SEEK_SET);
    result.errorOutput = drain(fileno(errFile));
    result.output = drain(fileno(outFile));
    std::fclose(errFile);
    std::fclose(outFile);
    return result;
}

std::string errorLine(const std::string& errorOutput) {
    const std::size_t eol = errorOutput.find('\n');
    // Without a new line the whole text is the error line, so causeOf finds an empty rest.
    return eol == std::string::npos ? errorOutput : errorOutput.substr(0, eol + 1);
}

std::string causeOf(const std::string& errorOutput) {
    const std::string rest = errorOutput.substr(errorLine(errorOutput).size());
    static const std::string kPrefix = "polymend: ";
    // An empty rest already differs from the prefix, so back() is not reached on an empty string.
    // "polymend: no space\n" gives "no space".
    if (rest.compare(0, kPrefix.size(), kPrefix) != 0 || rest.back() != '\n')
        return "";
    return rest.substr(kPrefix.size(), rest.size() - kPrefix.size() - 1);
}

} // namespace testfiles
