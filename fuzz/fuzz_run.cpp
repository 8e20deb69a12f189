// Fuzz target for a whole run of the tool, in process: the command line is parsed from
// arguments that the input chooses, then the run's own calls follow (load, the vertex
// number check, the operation, save or the ".rng" file) on scratch files, and the
// promises of a run are checked: a failed save leaves the old output as it was, nothing
// non-finite is saved, and a VRML file the tool wrote reads back.
//
// Input layout: twelve header bytes, then the mesh text. Byte 0 picks the operation,
// 1 and 2 the formats of the inputs, 3 the format of the output, 4 where the text is
// split between the two inputs of a merge, 5 to 10 the numeric arguments (from
// kNumbers) and 11 the tool's debug level.
#include "app/CommandLine.h"
#include "app/RangeImage.h"
#include "app/Transform.h"
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 12;
const char* const kOperations[] = {"-translate", "-rotate", "-transform",
                                   "-color",     "-merge",  "-range"};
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

std::string contentsOf(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void require(bool condition) {
    if (!condition)
        std::abort(); // a broken promise is a finding like a crash
}

bool verticesInRange(const IFS_Ifs& ifs) {
    const int nV = ifs.getNumberOfVertices();
    for (const int v : ifs.getCoordIndex()) {
        if (v >= nV)
            return false;
    }
    return true;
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

// The run after parsing; mirrors the tool's sequence. Returns when the tool would end,
// successfully or with an error line.
void runOperations(RunSettings& s) {
    IFS_Ifs first;
    IFS_Ifs second;
    if (!first.load(s.input1.c_str()) || !verticesInRange(first))
        return;
    if (s.operation == Operation::Merge &&
        (!second.load(s.input2.c_str()) || !verticesInRange(second)))
        return;
    if (s.operation == Operation::Translate) {
        s.rotation[0] = s.rotation[1] = s.rotation[2] = 0.0f;
        s.operation = Operation::Transform;
    } else if (s.operation == Operation::Rotate) {
        s.translation[0] = s.translation[1] = s.translation[2] = 0.0f;
        s.operation = Operation::Transform;
    }
    bool status = true;
    if (s.operation == Operation::Range) {
        // Large grids only take time to fill and write, through the same code as small
        // ones; only their rejection is worth the time here, so a grid past 2^12 cells
        // is made too large to be accepted.
        const std::int64_t cells = std::int64_t(s.rangeWidth) * s.rangeHeight;
        if (s.rangeWidth > 0 && s.rangeHeight > 0 && cells > (1 << 12))
            s.rangeWidth = s.rangeHeight = 65536;
        RangeImage range(s.rangeWidth, s.rangeHeight, s.rangeDx, s.rangeDy);
        if (range.compute(first, second, s.debugLevel, status))
            return;
        const bool written = range.write(s.output.c_str()) == nullptr;
        const std::string text = contentsOf(s.output.c_str());
        require(written
                    ? text.find("inf") == std::string::npos && text.find("nan") == std::string::npos
                    : text == kOldOutput);
        return;
    }
    if (s.operation == Operation::Transform &&
        !rigidTransform(first, s.rotation, s.translation, s.debugLevel))
        return;
    if (s.operation == Operation::Color)
        recolor(first, s.color);
    if (s.operation == Operation::Merge) {
        IFS_IfsEdit edit(first);
        status = edit.merge(second);
    }
    const bool saved = first.save(s.output.c_str());
    require(saved || contentsOf(s.output.c_str()) == kOldOutput);
    // A VRML file holds only finite values (it writes them all), and it reads back.
    if (saved && s.output.size() > 4 && s.output.compare(s.output.size() - 4, 4, ".wrl") == 0) {
        require(allFinite(first));
        IFS_Ifs back;
        require(back.load(s.output.c_str()));
        require(back.getCoord().size() == first.getCoord().size());
        require(back.getCoordIndex().size() >= first.getCoordIndex().size());
    }
    (void)status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize)
        return 0;
    enterScratchFolder();
    static const FuzzScratchFile inputs[] = {FuzzScratchFile("wrl"), FuzzScratchFile("iv"),
                                             FuzzScratchFile("stl")};
    static const FuzzScratchFile secondInputs[] = {
        FuzzScratchFile("wrl", "in2"), FuzzScratchFile("iv", "in2"), FuzzScratchFile("stl", "in2")};
    static const FuzzScratchFile outputs[] = {
        FuzzScratchFile("wrl", "out"), FuzzScratchFile("iv", "out"), FuzzScratchFile("stl", "out"),
        FuzzScratchFile("rng", "out")};
    const std::uint8_t* h = data;
    const std::uint8_t* text = data + kHeaderSize;
    const std::size_t textSize = size - kHeaderSize;
    const std::size_t split = textSize * h[4] / 256; // 128: two equal halves

    const FuzzScratchFile& in1 = inputs[h[1] % 3];
    const FuzzScratchFile& in2 = secondInputs[h[2] % 3];
    const FuzzScratchFile& out = outputs[h[3] % 4];
    const char* op = pick(kOperations, h[0]);
    const bool merge = h[0] % 6 == 4;
    if (!in1.write(text, merge ? split : textSize) ||
        (merge && !in2.write(text + split, textSize - split)) ||
        !out.write(reinterpret_cast<const std::uint8_t*>(kOldOutput.data()), kOldOutput.size()))
        return 0;

    std::vector<const char*> argv = {"polymend"};
    const std::string debug = "-d" + std::to_string(pick(kDebugLevels, h[11]));
    argv.push_back(debug.c_str());
    argv.push_back(op);
    const int numbers = merge ? 0 : h[0] % 6 == 2 ? 6 : h[0] % 6 == 5 ? 4 : 3;
    for (int k = 0; k < numbers; ++k)
        argv.push_back(pick(kNumbers, h[5 + k]));
    argv.push_back(in1.name());
    if (merge)
        argv.push_back(in2.name());
    argv.push_back(out.name());

    RunSettings settings;
    const ParseResult parsed =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
    if (parsed.kind == ParseResult::Run)
        runOperations(settings);
    for (const FuzzScratchFile& o : outputs)
        o.remove();
    ::unlink("rng.wrl");
    return 0;
}
