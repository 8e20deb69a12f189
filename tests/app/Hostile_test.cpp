// Whole runs of polymend on hostile files and in hostile environments: sizes taken from
// a file, huge and non-finite coordinates, millions of empty faces, a closed or full
// standard error, read-only folders, and failed runs next to files they must not touch.
// Each run ends with status 0, or with status 255 and exactly one error line.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testfiles::RunResult;
using testfiles::ScratchDir;

namespace {

const std::string kHeader = "#VRML V2.0 utf8\n";

std::string wrlWith(const std::string& fields) {
    return kHeader + "Shape { geometry IndexedFaceSet {\n" + fields + "\n} }\n";
}

const std::string kTriangle =
    wrlWith("coordIndex [ 0 1 2 -1 ] coord Coordinate { point [ 0 0 1 1 0 1 0 1 1 ] }");

RunResult polymend(const ScratchDir& dir, const std::vector<std::string>& args) {
    return testfiles::run(POLYMEND_BINARY, args, dir.path());
}

// In a forked child: becomes the tool, run in `dir`; never returns.
[[noreturn]] void execToolIn(const ScratchDir& dir, const std::vector<std::string>& args) {
    if (chdir(dir.path().c_str()) != 0)
        _exit(127);
    std::vector<char*> argv = {const_cast<char*>(POLYMEND_BINARY)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(POLYMEND_BINARY, argv.data());
    _exit(127);
}

// How a child's standard error is set up, and the address space it may use.
struct Environment {
    // CLOSED closes standard error alone, so that the first file the run opens would get
    // its descriptor; ALL_CLOSED closes all three standard streams.
    enum Stderr { CLOSED, ALL_CLOSED, FULL } errorStream = CLOSED;
    long long memoryLimit = 0; // bytes; 0 for none
};

// Runs the tool in `dir` in that environment; returns the exit status (-1 when it did
// not exit normally).
int runIn(const ScratchDir& dir, const std::vector<std::string>& args, const Environment& env) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (env.errorStream == Environment::ALL_CLOSED) {
            close(0);
            close(1);
        }
        if (env.errorStream != Environment::FULL) {
            close(2);
        } else {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 2);
            close(full);
        }
        if (env.memoryLimit > 0) {
            const rlimit limit = {static_cast<rlim_t>(env.memoryLimit),
                                  static_cast<rlim_t>(env.memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execToolIn(dir, args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // ASan reserves terabytes of address space
#else
constexpr bool kSanitized = false;
#endif
constexpr long long kSmallMemory = 256ll << 20;

// Sizes read from a file or the command line are checked before anything is allocated:
// the runs end with their error line, even with 256 MiB of address space.
TEST(HostileRun, SizesFromTheFileAreCheckedBeforeAllocating) {
    ScratchDir dir;
    const std::string tiny = kHeader + "IndexedFaceSet { coordIndex [ 2147483647 ] }\n}\n";
    ASSERT_LT(tiny.size(), 64u);
    dir.write("tiny.wrl", tiny);
    dir.write("tri.wrl", kTriangle);
    struct Case {
        std::vector<std::string> args;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"-translate", "0", "0", "0", "tiny.wrl", "out.wrl"},
         "error : vertex index out of range\n"},
        {{"-merge", "tri.wrl", "tiny.wrl", "out.wrl"}, "error : vertex index out of range\n"},
        {{"-range", "4", "4", "1", "1", "tiny.wrl", "out.rng"},
         "error : vertex index out of range\n"},
        {{"-range", "65536", "65536", "1", "1", "tri.wrl", "out.rng"},
         "error : range image size\n"},
        {{"-range", "2147483647", "2147483647", "1", "1", "tri.wrl", "out.rng"},
         "error : range image size\n"},
        {{"-range", "99999999999", "2", "1", "1", "tri.wrl", "out.rng"},
         "error : range image size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const RunResult r = polymend(dir, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        EXPECT_FALSE(testfiles::exists(dir.file("out.wrl")));
        EXPECT_FALSE(testfiles::exists(dir.file("out.rng")));
        if (!kSanitized) {
            EXPECT_EQ(runIn(dir, c.args, {Environment::CLOSED, kSmallMemory}), 255);
        }
    }
}

// A pipe shows its length only at its end, so the counts of a piped header are held
// against the bytes that arrive: a header of a few bytes sizes no array, even with 256 MiB
// of address space, and a whole piped file reads as from a named one.
TEST(HostileRun, PipedCountsAreCheckedBeforeAllocating) {
    ScratchDir dir;
    const std::string vertices = "ply\nformat binary_little_endian 1.0\nelement vertex 600000000\n"
                                 "property float x\nproperty float y\nproperty float z\n";
    dir.write("vertices.dat", vertices + "end_header\n");
    dir.write("faces.dat", vertices + "element face 1\nproperty list uchar int vertex_indices\n"
                                      "end_header\n" + std::string(12, '\0'));
    dir.write("tri.dat", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                         "property float y\nproperty float z\nelement face 1\n"
                         "property list uchar int vertex_indices\nend_header\n"
                         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const std::string limit = kSanitized ? "" : "ulimit -v 262144; ";
    for (const char* in : {"vertices.dat", "faces.dat"}) {
        SCOPED_TRACE(in);
        const RunResult r = testfiles::run(
            "/bin/sh",
            {"-c", limit + "cat " + in + " | " + POLYMEND_BINARY + " -convert ply:- out.wrl"},
            dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), "error : reading input file\n");
        EXPECT_NE(testfiles::causeOf(r.errorOutput).find("PLY reader: the elements announced need"),
                  std::string::npos) << r.errorOutput;
        EXPECT_FALSE(testfiles::exists(dir.file("out.wrl")));
    }
    const RunResult r = testfiles::run(
        "/bin/sh", {"-c", "cat tri.dat | " + std::string(POLYMEND_BINARY) + " -info ply:-"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    EXPECT_NE(r.output.find("NumberOfFaces               = 1\n"), std::string::npos) << r.output;
}

// 1e39 reads as infinity; NaN arrives through arithmetic (inf - inf, inf / inf). The
// range image turns coordinates into cell numbers, which must stay defined for every
// value; and since no format has a word for infinity or NaN, an output that would hold
// one is not written.
TEST(HostileRun, HugeAndNonFiniteCoordinates) {
    ScratchDir dir;
    dir.write("huge.wrl", wrlWith("coordIndex [ 0 1 2 -1 0 2 3 -1 1 2 3 -1 ]\n"
                                  "coord Coordinate { point [ 1e39 0 1 -1e39 1e39 1 "
                                  "0 -1e39 1e39 3e38 3e38 1 ] }"));
    dir.write("deep.wrl", wrlWith("coordIndex [ 0 1 2 -1 ]\n"
                                  "coord Coordinate { point [ -1 -1 1e39 1 -1 1e39 0 1 1e39 ] }"));
    dir.write("wide.stl", "solid w\nfacet normal 0 0 0\nouter loop\nvertex -1e30 -1e30 1\n"
                          "vertex 1e30 -1e30 2\nvertex 0 1e30 3\nendloop\nendfacet\n"
                          "facet normal 1e39 1e39 0\nouter loop\nvertex 1e39 0 1\n"
                          "vertex 0 1e39 1\nvertex -1e39 -1e39 1e39\nendloop\nendfacet\n"
                          "endsolid w\n");
    dir.write("big.wrl", wrlWith("coordIndex [ 0 1 2 -1 ]\n"
                                 "coord Coordinate { point [ 3e38 0 0 0 3e38 0 0 0 3e38 ] }"));
    struct Case {
        std::vector<std::string> args;
        bool written;
    };
    const Case cases[] = {
        {{"-range", "16", "16", "4", "4", "huge.wrl", "a.rng"}, true},
        {{"-d", "-range", "16", "16", "4", "4", "wide.stl", "b.rng"}, true},
        {{"-range", "8", "8", "0", "0", "wide.stl", "c.rng"}, true},
        {{"-range", "8", "8", "1e39", "-1e39", "huge.wrl", "d.rng"}, false}, // inf extents
        {{"-range", "4", "4", "4", "4", "deep.wrl", "e.rng"}, false},        // infinite depth
        {{"-translate", "0", "0", "0", "huge.wrl", "f.wrl"}, false},
        {{"-translate", "3e38", "3e38", "0", "big.wrl", "g.wrl"}, false}, // overflows
        {{"-translate", "1e39", "0", "0", "big.wrl", "h.iv"}, false},
        {{"-rotate", "0", "0", "1", "wide.stl", "i.wrl"}, false}, // the normal is NaN
        {{"-merge", "big.wrl", "huge.wrl", "j.wrl"}, false},
        {{"-color", "0.5", "0.5", "0.5", "wide.stl", "k.iv"}, false},
        {{"-color", "0.5", "0.5", "0.5", "big.wrl", "l.wrl"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2] + " -> " + c.args.back());
        dir.write(c.args.back(), "old");
        const RunResult r = polymend(dir, c.args);
        if (c.written) {
            EXPECT_EQ(r.status, 0) << r.errorOutput;
            EXPECT_EQ(testfiles::readFile(dir.file(c.args.back())).find("inf"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.errorOutput, "error : saving output file\n");
            EXPECT_EQ(testfiles::readFile(dir.file(c.args.back())), "old");
        }
    }
}

// Ten million "-1" entries are ten million empty faces: every operation goes through
// them in linear time.
TEST(HostileRun, TenMillionEmptyFaces) {
    ScratchDir dir;
    std::string list;
    list.reserve(30000000);
    for (int i = 0; i < 10000000; ++i)
        list += "-1 ";
    dir.write("empty.wrl",
              wrlWith("coordIndex [ " + list + "] coord Coordinate { point [ 0 0 1 ] }"));
    dir.write("tri.wrl", kTriangle);
    const std::vector<std::vector<std::string>> runs = {
        {"-translate", "1", "0", "0", "empty.wrl", "a.wrl"},
        {"-color", "1", "0", "0", "empty.wrl", "b.wrl"},
        {"-merge", "empty.wrl", "tri.wrl", "c.wrl"},
        {"-merge", "tri.wrl", "empty.wrl", "d.wrl"},
        {"-range", "8", "8", "2", "2", "empty.wrl", "e.rng"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0] + " -> " + args.back());
        const RunResult r = polymend(dir, args);
        EXPECT_EQ(r.status, 0) << r.errorOutput;
        EXPECT_EQ(r.errorOutput, "");
    }
    // The triangle keeps its own numbers behind the one vertex of the empty faces.
    const std::string c = testfiles::readFile(dir.file("c.wrl"));
    EXPECT_NE(c.find("-1 \n1 2 3 -1 \n    ]"), std::string::npos);
    EXPECT_NE(testfiles::readFile(dir.file("d.wrl")).find("[\n0 1 2 -1 \n-1 \n-1 \n"),
              std::string::npos);
}

// Traces and the error line go to standard error whatever it is; a closed one is never
// reused for an output, and a full one changes no result.
TEST(HostileRun, ClosedOrFullStandardError) {
    ScratchDir dir;
    dir.write("in.wrl", kTriangle);
    const RunResult reference = polymend(dir, {"-translate", "1", "0", "0", "in.wrl", "ref.wrl"});
    ASSERT_EQ(reference.status, 0);
    const std::string expected = testfiles::readFile(dir.file("ref.wrl"));
    for (const Environment::Stderr stream :
         {Environment::CLOSED, Environment::ALL_CLOSED, Environment::FULL}) {
        SCOPED_TRACE(stream);
        const Environment env{stream, 0};
        EXPECT_EQ(runIn(dir, {"-d", "-translate", "1", "0", "0", "in.wrl", "out.wrl"}, env), 0);
        EXPECT_EQ(testfiles::readFile(dir.file("out.wrl")), expected);
        EXPECT_EQ(runIn(dir, {"-d", "-range", "2", "2", "4", "4", "in.wrl", "out.rng"}, env), 0);
        EXPECT_EQ(testfiles::readFile(dir.file("out.rng")).substr(0, 4), "2\n2\n");
        EXPECT_EQ(testfiles::readFile(dir.file("rng.wrl")).substr(0, 15), "#VRML V2.0 utf8");
        EXPECT_EQ(runIn(dir, {"-translate", "1", "0", "0", "missing.wrl", "out.wrl"}, env), 255);
        EXPECT_EQ(runIn(dir, {"-x"}, env), 255);
        EXPECT_EQ(runIn(dir, {}, env), 1);
    }
}

// A run that fails leaves every existing file as it was: its output, the companion
// mesh of the range operation, and its inputs.
TEST(HostileRun, FailedRunsLeaveExistingFiles) {
    ScratchDir dir;
    dir.write("in.wrl", kTriangle);
    dir.write("bad.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [");
    dir.write("wild.wrl", wrlWith("coordIndex [ 0 1 5 -1 ] coord Coordinate { point [ 0 0 0 ] }"));
    const std::string readOnly = "/proc"; // takes no new file, even from root
    const std::string noFormat = "out." + testfiles::extensionNoFormatHas();
    struct Case {
        std::vector<std::string> args;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"-translate", "1", "0", "0", "bad.wrl", "out.wrl"}, "error : reading input file\n"},
        {{"-merge", "in.wrl", "bad.wrl", "out.wrl"}, "error : reading input file\n"},
        {{"-merge", "in.wrl", "wild.wrl", "out.wrl"}, "error : vertex index out of range\n"},
        {{"-rotate", "1", "1", "0", "in.wrl", "out.wrl"}, "error : srx*srx+sry*sry+srz*srz>1\n"},
        {{"-rotate", "1", "1", "0", "in.wrl", "in.wrl"}, "error : srx*srx+sry*sry+srz*srz>1\n"},
        {{"-translate", "1e39", "0", "0", "in.wrl", "in.wrl"}, "error : saving output file\n"},
        {{"-translate", "1", "0", "0", "in.wrl", noFormat}, "error : saving output file\n"},
        {{"-range", "0", "4", "1", "1", "in.wrl", "out.wrl"}, "error : range image size\n"},
        {{"-d", "-range", "4", "4", "1", "1", "bad.wrl", "out.wrl"},
         "reading input file \"bad.wrl\" {\nERROR }\nerror : reading input file\n"},
        {{"-translate", "1", "0", "0", "in.wrl", readOnly + "/out.wrl"},
         "error : saving output file\n"},
        {{"-range", "4", "4", "1", "1", "in.wrl", readOnly + "/out.rng"},
         "error : opening output file\n"},
        {{"-range", "4", "4", "1", "1", "in.wrl", "/dev/full"}, "error : saving output file\n"},
        {{"-range", "4", "4", "1", "1", "in.wrl", "."}, "error : opening output file\n"},
        {{"-merge", "in.wrl", "in.wrl", "."}, "error : saving output file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2] + " " + c.args.back());
        dir.write("out.wrl", "old output");
        dir.write(noFormat, "old output");
        dir.write("rng.wrl", "old companion");
        const RunResult r = polymend(dir, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, c.errorOutput);
        EXPECT_EQ(testfiles::readFile(dir.file("out.wrl")), "old output");
        EXPECT_EQ(testfiles::readFile(dir.file(noFormat)), "old output");
        EXPECT_EQ(testfiles::readFile(dir.file("rng.wrl")), "old companion");
        EXPECT_EQ(testfiles::readFile(dir.file("in.wrl")), kTriangle);
    }
}

// The range operation writes two files at a debug level above 0: the companion mesh
// while computing and the grid afterwards. When either fails, the run fails and both
// existing files stay as they were.
TEST(HostileRun, FailedRangeRunKeepsOldCompanionAndGrid) {
    ScratchDir dir;
    dir.write("in.wrl", kTriangle);
    // The grid cannot be written after the companion was.
    dir.write("rng.wrl", "old companion");
    RunResult r = polymend(dir, {"-d", "-range", "4", "4", "4", "4", "in.wrl", "/dev/full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.errorOutput.find("writing output file \"rng.wrl\" {\nOK }\n"), std::string::npos);
    EXPECT_EQ(testfiles::readFile(dir.file("rng.wrl")), "old companion");
    ASSERT_EQ(unlink(dir.file("rng.wrl").c_str()), 0);
    r = polymend(dir, {"-d", "-range", "4", "4", "4", "4", "in.wrl", "/dev/full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(testfiles::exists(dir.file("rng.wrl")));
    // The companion cannot be written, so the grid is not replaced either.
    ASSERT_EQ(mkdir(dir.file("rng.wrl").c_str(), 0755), 0);
    dir.write("out.rng", "old grid");
    r = polymend(dir, {"-d", "-range", "4", "4", "4", "4", "in.wrl", "out.rng"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errorOutput.substr(r.errorOutput.find("writing output file \"out.rng\"")),
              "writing output file \"out.rng\" {\nERROR }\nerror : saving output file\n");
    EXPECT_EQ(testfiles::readFile(dir.file("out.rng")), "old grid");
    // Nothing is left behind beside them.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries += entry.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 3);
}

// Runs the tool in `dir` with a file-size limit of 0 bytes, so that every write to a
// file fails; standard error is a pipe, which the limit does not concern.
RunResult runWithoutFileSpace(const ScratchDir& dir, const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const rlimit limit = {0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        execToolIn(dir, args);
    }
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.errorOutput.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A bus error while an input is read (its mapped file truncated by another process) is a
// failed read. A named pipe holds the run in the first read of its input until the
// signal comes.
TEST(HostileRun, BusErrorWhileReadingIsAFailedRead) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("in.wrl").c_str(), 0600), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execToolIn(dir, {"-translate", "0", "0", "0", "in.wrl", "out.wrl"});
    }
    close(pipeFds[1]);
    // Opening the pipe's other end returns once the run has opened its input, so the
    // run is past its start-up and waits in its first read when the signal arrives.
    const int writer = open(dir.file("in.wrl").c_str(), O_WRONLY);
    kill(pid, SIGBUS);
    std::string errorOutput;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        errorOutput.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    close(writer);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(errorOutput, "error : reading input file\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wrl")));
}

// A file-size limit makes every write fail rather than end the process: the run reports
// the failed save, and no temporary file stays behind.
TEST(HostileRun, FileSizeLimitFailsTheSave) {
    ScratchDir dir;
    dir.write("in.wrl", kTriangle);
    struct Case {
        std::vector<std::string> args;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{"-translate", "0", "0", "0", "in.wrl", "out.wrl"}, "error : saving output file\n"},
        {{"-merge", "in.wrl", "in.wrl", "out.wrl"}, "error : saving output file\n"},
        {{"-range", "4", "4", "4", "4", "in.wrl", "out.rng"}, "error : saving output file\n"},
        {{"-d", "-range", "4", "4", "4", "4", "in.wrl", "out.rng"},
         "writing output file \"rng.wrl\" {\nERROR }\nwriting output file \"out.rng\" {\n"
         "ERROR }\nerror : saving output file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        dir.write("out.wrl", "old output");
        dir.write("out.rng", "old grid");
        const RunResult r = runWithoutFileSpace(dir, c.args);
        EXPECT_EQ(r.status, 255);
        const std::string& e = r.errorOutput;
        EXPECT_EQ(e.substr(e.size() < c.errorOutput.size() ? 0 : e.size() - c.errorOutput.size()),
                  c.errorOutput);
        EXPECT_EQ(testfiles::readFile(dir.file("out.wrl")), "old output");
        EXPECT_EQ(testfiles::readFile(dir.file("out.rng")), "old grid");
        EXPECT_FALSE(testfiles::exists(dir.file("rng.wrl")));
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            entries.push_back(entry.path().filename().string());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"in.wrl", "out.rng", "out.wrl"}));
    }
}

// What `path` is, without following a link: a link's text, a file's contents, or a
// mark for a folder or for nothing.
std::string entryAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "(none)";
    if (S_ISDIR(info.st_mode))
        return "(folder)";
    if (S_ISLNK(info.st_mode)) {
        char link[4096];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        return "-> " + std::string(link, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return testfiles::readFile(path);
}

// Whatever "rng.wrl" is, a failed range run leaves it and the file it leads to as they
// were; a successful run writes the companion through links, as every save does.
TEST(HostileRun, FailedRangeRunKeepsWhatTheCompanionNameLeadsTo) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
    };
    const auto link = [](const char* target) {
        return [target](const ScratchDir& dir) {
            ASSERT_EQ(symlink(target, dir.file("rng.wrl").c_str()), 0);
        };
    };
    const Case cases[] = {
        {"link to the input", link("in.wrl")},
        {"dangling link", link("gone.wrl")},
        {"dangling link into a folder", link("sub/gone.wrl")},
        {"link to a link into a folder", [](const ScratchDir& dir) {
             ASSERT_EQ(symlink("old.wrl", dir.file("sub/next.wrl").c_str()), 0);
             ASSERT_EQ(symlink("sub/next.wrl", dir.file("rng.wrl").c_str()), 0);
         }},
        {"link to itself", link("rng.wrl")},
        {"hard link to the input",
         [](const ScratchDir& dir) {
             ASSERT_EQ(::link(dir.file("in.wrl").c_str(), dir.file("rng.wrl").c_str()), 0);
         }},
        {"folder", [](const ScratchDir& dir) { ASSERT_EQ(mkdir(dir.file("rng.wrl").c_str(), 0755), 0); }},
    };
    const std::vector<std::string> names = {"rng.wrl", "in.wrl", "gone.wrl", "sub/gone.wrl",
                                            "sub/next.wrl", "sub/old.wrl"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("in.wrl", kTriangle);
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        dir.write("sub/old.wrl", "old companion");
        c.make(dir);
        std::vector<std::string> before;
        for (const std::string& name : names)
            before.push_back(entryAt(dir.file(name)));
        for (const char* output : {"missing/out.rng", "/dev/full"}) {
            SCOPED_TRACE(output);
            const RunResult r = polymend(dir, {"-d", "-range", "8", "8", "4", "4", "in.wrl", output});
            EXPECT_EQ(r.status, 255);
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(entryAt(dir.file(names[i])), before[i]) << names[i];
            int hidden = 0;
            for (const std::string& folder : {dir.path(), dir.file("sub")})
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    hidden += entry.path().filename().string()[0] == '.';
            EXPECT_EQ(hidden, 0);
        }
    }
    ScratchDir dir;
    dir.write("in.wrl", kTriangle);
    dir.write("other.wrl", "old companion");
    ASSERT_EQ(symlink("other.wrl", dir.file("rng.wrl").c_str()), 0);
    ASSERT_EQ(polymend(dir, {"-d", "-range", "8", "8", "4", "4", "in.wrl", "out.rng"}).status, 0);
    EXPECT_EQ(entryAt(dir.file("rng.wrl")), "-> other.wrl");
    EXPECT_EQ(testfiles::readFile(dir.file("other.wrl")).substr(0, 15), "#VRML V2.0 utf8");
}

// Input and output may be one file: the input is read whole before the output replaces
// it.
TEST(HostileRun, InputAndOutputTheSameFile) {
    ScratchDir dir;
    dir.write("a.wrl", kTriangle);
    ASSERT_EQ(polymend(dir, {"-merge", "a.wrl", "a.wrl", "a.wrl"}).status, 0);
    ASSERT_EQ(polymend(dir, {"-translate", "0", "0", "0", "a.wrl", "b.wrl"}).status, 0);
    const std::string merged = testfiles::readFile(dir.file("a.wrl"));
    EXPECT_NE(merged.find("0 1 2 -1 \n3 4 5 -1 \n"), std::string::npos) << merged;
    ASSERT_EQ(polymend(dir, {"-range", "2", "2", "2", "2", "b.wrl", "b.wrl"}).status, 0);
    EXPECT_EQ(testfiles::readFile(dir.file("b.wrl")).substr(0, 4), "2\n2\n");
}

} // namespace
