// polymend: reads a mesh (two for a merge), applies one operation and writes the result.
#include "app/CommandLine.h"
#include "app/RangeImage.h"
#include "app/Transform.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void errorExit(const char* phrase) {
    std::fprintf(stderr, "error : %s\n", phrase ? phrase : "");
    std::exit(-1);
}

[[noreturn]] void usageExit() {
    printUsage();
    std::exit(1);
}

// A process started with standard streams closed would hand their descriptors to the
// first files it opens, and the traces would land inside an output mesh.
void keepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd)
            std::exit(-1);
    }
}

// Loads one input with its traces. A failed load ends the run: going on would write
// an empty mesh and report success.
void loadInput(IFS_Ifs& ifs, const std::string& name, int debugLevel) {
    if (debugLevel > 0)
        std::fprintf(stderr, "reading input file \"%s\" {\n", name.c_str());
    const bool ok = ifs.load(name.c_str());
    if (debugLevel > 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    if (!ok)
        errorExit("reading input file");
    // Every later step indexes coord with these numbers.
    const int nV = ifs.getNumberOfVertices();
    for (const int v : ifs.getCoordIndex()) {
        if (v >= nV)
            errorExit("vertex index out of range");
    }
}

int runOperations(RunSettings& s) {
    IFS_Ifs first;
    IFS_Ifs second;
    bool status = false;
    loadInput(first, s.input1, s.debugLevel);
    status = true;
    if (s.operation == Operation::Merge)
        loadInput(second, s.input2, s.debugLevel);

    if (s.operation == Operation::Translate) {
        s.rotation[0] = s.rotation[1] = s.rotation[2] = 0.0f;
        s.operation = Operation::Transform;
    } else if (s.operation == Operation::Rotate) {
        s.translation[0] = s.translation[1] = s.translation[2] = 0.0f;
        s.operation = Operation::Transform;
    }

    RangeImage range(s.rangeWidth, s.rangeHeight, s.rangeDx, s.rangeDy);
    switch (s.operation) {
    case Operation::Transform:
        if (!rigidTransform(first, s.rotation, s.translation, s.debugLevel))
            errorExit("srx*srx+sry*sry+srz*srz>1");
        break;
    case Operation::Color:
        recolor(first, s.color);
        break;
    case Operation::Merge: {
        IFS_IfsEdit edit(first);
        if (s.debugLevel != 0)
            std::fprintf(stderr, "union {\n");
        status = edit.merge(second);
        if (s.debugLevel != 0)
            std::fprintf(stderr, "%s }\n", status ? "OK" : "ERROR");
        break;
    }
    case Operation::Range:
        if (const char* phrase = range.compute(first, second, s.debugLevel, status))
            errorExit(phrase);
        break;
    default:
        break;
    }

    if (s.debugLevel != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", s.output.c_str());
    if (s.operation == Operation::Range) {
        // A failed companion mesh fails the run, so the grid must not replace a file.
        if (const char* phrase = status ? range.write(s.output.c_str()) : nullptr)
            errorExit(phrase);
    } else {
        status = first.save(s.output.c_str());
    }
    if (s.debugLevel != 0)
        std::fprintf(stderr, "%s }\n", status ? "OK" : "ERROR");
    if (!status)
        errorExit("saving output file");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    keepStandardStreamsOpen();
    // A closed pipe or a file-size limit is a failed write, not a dead process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    RunSettings settings;
    const ParseResult parsed = parseCommandLine(argc, argv, settings);
    if (parsed.kind == ParseResult::Usage)
        usageExit();
    if (parsed.kind == ParseResult::Error)
        errorExit(parsed.phrase);
    return runOperations(settings);
}
