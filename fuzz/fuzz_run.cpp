// Fuzz target for a whole run of the tool, in process: the command line is built from
// the option table by the input's choices and parsed, the tool's own run function runs
// it on scratch files, and the promises of a run are checked: a failed run leaves the old
// output as it was, nothing non-finite is saved, and a VRML file the tool wrote reads
// back. Every run is made again with "-threads 3" and pieces of a few bytes, which must
// give the same status, traces and files as the first (whose small files one thread
// reads and writes).
//
// Input layout: sixteen header bytes, then the mesh text. Byte 0 picks the operation (in
// table order), 1 and 2 the formats of the inputs, 3 the format of the output, 4 where
// the text is split between the two inputs of a merge, 5 to 10 the numeric arguments
// (from kNumbers) and 11 the tool's debug level. Bytes 12 and 14 each pick a step,
// report or setting (0: none; in table order from 1), 13 and 15 the first of its
// numbers (the next ones follow in kNumbers).
#include "app/CommandLine.h"
#include "app/Run.h"
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 16;
const char* const kNumbers[] = {
    "0",           "1",           "-1",    "0.5",   "0.6",  "0.8",   "0.28",
    "0.96",        "2",           "1e-30", "3e38",  "1e39", "-1e39", "nan",
    "inf",         "x",           "",      "7",     "16",   "65536", "2147483647",
    "-2147483648", "99999999999", "1e9",   "0.001", " 3",   "3x",    "+4",
    "-0",          "256",         "4"};
const int kDebugLevels[] = {0, 1, -1, 2};
const std::string kOldOutput = "old output\n";

template <typename T, std::size_t N> const T& pick(const T (&table)[N], std::uint8_t byte) {
    return table[byte % N];
}

void require(bool condition) {
    if (!condition)
        std::abort(); // a broken promise is a finding like a crash
}

bool allFinite(const std::vector<float>& values) {
    for (const float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

bool allFinite(const IFS_Ifs& ifs) {
    return std::isfinite(ifs.getCreaseAngle()) && allFinite(ifs.getCoord()) &&
           allFinite(ifs.getNormal()) && allFinite(ifs.getColor()) && allFinite(ifs.getTexCoord());
}

// A scratch folder of its own for the process, since the range operation writes
// "rng.wrl" in the current folder at a debug level above 0.
void enterScratchFolder() {
    static const bool entered = [] {
        struct stat info;
        const std::string base =
            ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
        const std::string dir = base + "/polymend-fuzz-run-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0755);
        return ::chdir(dir.c_str()) == 0;
    }();
    (void)entered;
}

// The rows of the table that are operations (or that are not), in table order.
std::vector<const OptionRow*> rowsOf(bool operations) {
    std::vector<const OptionRow*> rows;
    for (const OptionRow& row : optionTable()) {
        if ((row.kind == OptionKind::Operation) == operations)
            rows.push_back(&row);
    }
    return rows;
}

// Appends the step that `choice` picks (none for 0) with numbers from kNumbers starting
// at `first`.
void addStep(std::vector<const char*>& argv, std::uint8_t choice, std::uint8_t first) {
    static const std::vector<const OptionRow*> steps = rowsOf(false);
    if (choice == 0)
        return;
    const OptionRow& row = *steps[(choice - 1) % steps.size()];
    argv.push_back(row.name);
    for (std::size_t k = 0; k < row.values.size(); ++k)
        argv.push_back(pick(kNumbers, static_cast<std::uint8_t>(first + k)));
}

// Counts that only buy time (smoothing iterations, say) through the same code as small
// ones are kept small.
void limitStepCounts(RunSettings& s) {
    for (Invocation& step : s.steps) {
        for (std::size_t k = 0; k < step.values.size(); ++k) {
            if (step.row->values[k].kind == ValueKind::Int && step.values[k].number > 16)
                step.values[k].number = 16;
        }
    }
}

// Large grids and pictures only take time to fill and write, through the same code as
// small ones; only their rejection is worth the time here, so a grid or picture past
// 2^12 cells is made too large to be accepted.
void limitRangeGrid(Invocation& op) {
    const std::string name = op.row->name;
    if (name != "-range" && name != "-range-png" && name != "-render")
        return;
    const double width = op.values[0].number, height = op.values[1].number;
    if (width > 0 && height > 0 && width * height > (1 << 12))
        op.values[0].number = op.values[1].number = 65536;
}

// What a run did: its error phrase, what it wrote on standard output and standard error,
// and the files it left.
struct Outcome {
    std::string phrase;
    std::string out, err;
    std::string output, range;
    bool operator==(const Outcome&) const = default;
};

// Standard output and standard error go to scratch files while it lives. The sanitizers
// report to the standard error the process began with (see LLVMFuzzerInitialize in
// FuzzScratchFile.cpp).
class Capture {
public:
    Capture(const FuzzScratchFile& out, const FuzzScratchFile& err) : outFile(out), errFile(err) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = ::dup(1);
        savedErr = ::dup(2);
        redirect(1, out);
        redirect(2, err);
    }
    ~Capture() { restore(); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Puts the streams back and moves what was written into `outcome`.
    void finish(Outcome& outcome) {
        restore();
        outcome.out = fuzzFileContents(outFile.name());
        outcome.err = fuzzFileContents(errFile.name());
    }

private:
    static void redirect(int fd, const FuzzScratchFile& file) {
        const int to = ::open(file.name(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (to >= 0) {
            ::dup2(to, fd);
            ::close(to);
        }
    }
    void restore() {
        if (savedOut < 0 && savedErr < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        for (int* saved : {&savedOut, &savedErr}) {
            if (*saved >= 0) {
                ::dup2(*saved, saved == &savedOut ? 1 : 2);
                ::close(*saved);
                *saved = -1;
            }
        }
    }

    const FuzzScratchFile& outFile;
    const FuzzScratchFile& errFile;
    int savedOut = -1, savedErr = -1;
};

// Runs the parsed command line and checks what it left in `output`.
Outcome runAndCheck(RunSettings& s, const std::string& output) {
    static const FuzzScratchFile outTrace("txt", "stdout"), errTrace("txt", "stderr");
    limitRangeGrid(s.operation);
    limitStepCounts(s);
    Outcome outcome;
    Run run(s);
    bool ok;
    {
        Capture capture(outTrace, errTrace);
        const char* phrase = run.execute();
        ok = phrase == nullptr;
        outcome.phrase = ok ? "" : phrase;
        capture.finish(outcome);
    }
    outcome.output = fuzzFileContents(output.c_str());
    outcome.range = fuzzFileContents("rng.wrl");
    const std::string& text = outcome.output;
    if (!ok) {
        require(text == kOldOutput);
        return outcome;
    }
    const auto endsWith = [&](const char* ext) {
        const std::size_t n = std::char_traits<char>::length(ext);
        return output.size() > n && output.compare(output.size() - n, n, ext) == 0;
    };
    if (endsWith(".rng"))
        require(text.find("inf") == std::string::npos && text.find("nan") == std::string::npos);
    // A VRML file holds only finite values (it writes them all), and it reads back. (The
    // range operation writes its grid under any name.)
    if (endsWith(".wrl") && text.compare(0, 5, "#VRML") == 0) {
        require(allFinite(run.first));
        IFS_Ifs back;
        require(back.load(output.c_str()));
        require(back.getCoord().size() == run.first.getCoord().size());
        require(back.getCoordIndex().size() >= run.first.getCoordIndex().size());
    }
    return outcome;
}

using ScratchFiles = std::vector<std::unique_ptr<FuzzScratchFile>>;

// A scratch file tagged `tag` for every row of the format table that has `function`, in
// the table's order, with one for `fourth` (when given) inserted fourth.
template <typename Function>
ScratchFiles scratchFiles(Function IFS_Format::*function, const char* tag, const char* fourth) {
    ScratchFiles files;
    for (const IFS_Format& format : IFS_formats()) {
        if (format.*function) {
            if (fourth && files.size() == 3)
                files.push_back(std::make_unique<FuzzScratchFile>(fourth, tag));
            files.push_back(std::make_unique<FuzzScratchFile>(format.extension, tag));
        }
    }
    if (fourth && files.size() < 4)
        files.push_back(std::make_unique<FuzzScratchFile>(fourth, tag));
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize)
        return 0;
    enterScratchFolder();
    // Every readable format of the table as either input, every written one as the
    // output; the range grid's ".rng" stays fourth among the outputs so that older
    // corpora keep their meaning.
    static const ScratchFiles inputs = scratchFiles(&IFS_Format::read, "in", nullptr);
    static const ScratchFiles secondInputs = scratchFiles(&IFS_Format::read, "in2", nullptr);
    static const ScratchFiles outputs = scratchFiles(&IFS_Format::write, "out", "rng");
    const std::uint8_t* h = data;
    const std::uint8_t* text = data + kHeaderSize;
    const std::size_t textSize = size - kHeaderSize;
    const std::size_t split = textSize * h[4] / 256; // 128: two equal halves

    const FuzzScratchFile& in1 = *inputs[h[1] % inputs.size()];
    const FuzzScratchFile& in2 = *secondInputs[h[2] % secondInputs.size()];
    const FuzzScratchFile& out = *outputs[h[3] % outputs.size()];
    static const std::vector<const OptionRow*> ops = rowsOf(true);
    const OptionRow& op = *ops[h[0] % ops.size()];
    int inputCount = 0;
    for (const ValueRule& v : op.values)
        inputCount += v.kind == ValueKind::Input;
    const bool merge = inputCount == 2;
    if (!in1.write(text, merge ? split : textSize) ||
        (merge && !in2.write(text + split, textSize - split)) ||
        !out.write(reinterpret_cast<const std::uint8_t*>(kOldOutput.data()), kOldOutput.size()))
        return 0;

    std::vector<const char*> argv = {"polymend"};
    const std::string debug = "-d" + std::to_string(pick(kDebugLevels, h[11]));
    argv.push_back(debug.c_str());
    addStep(argv, h[12], h[13]);
    argv.push_back(op.name);
    int number = 0, input = 0;
    for (const ValueRule& v : op.values) {
        if (v.kind == ValueKind::Input)
            argv.push_back(input++ == 0 ? in1.name() : in2.name());
        else if (v.kind == ValueKind::Output)
            argv.push_back(out.name());
        else if (number < 6)
            argv.push_back(pick(kNumbers, h[5 + number++]));
    }
    addStep(argv, h[14], h[15]);

    RunSettings settings;
    const ParseResult parsed =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
    if (parsed.kind == ParseResult::Run) {
        const Outcome one = runAndCheck(settings, out.name());
        // The same run on three threads in pieces of a few bytes; a later -threads wins.
        std::vector<const char*> threadedArgv = argv;
        threadedArgv.push_back("-threads");
        threadedArgv.push_back("3");
        RunSettings threadedSettings;
        const ParseResult threadedParsed = parseCommandLine(static_cast<int>(threadedArgv.size()),
                                                            threadedArgv.data(), threadedSettings);
        if (threadedParsed.kind == ParseResult::Run &&
            out.write(reinterpret_cast<const std::uint8_t*>(kOldOutput.data()),
                      kOldOutput.size())) {
            ::unlink("rng.wrl");
            IFS_Threads::setChunkBytes(13);
            const Outcome several = runAndCheck(threadedSettings, out.name());
            IFS_Threads::setChunkBytes(0);
            require(one == several);
        }
    }
    for (const std::unique_ptr<FuzzScratchFile>& o : outputs)
        o->remove();
    ::unlink("rng.wrl");
    return 0;
}
