// CommandLine: parsing the argument vector into run settings.
#include "app/CommandLine.h"

#include "ifs/io/IFS_String.h"

#include <cstdio>
#include <cstring>

namespace {

// Leading blanks are passed over as a scanf conversion would; the number itself must
// be decimal and at the start of what remains.
std::string_view numberText(const char* arg) {
    while (*arg == ' ' || (*arg >= '\t' && *arg <= '\r'))
        ++arg;
    return arg;
}

// Takes the values of one option from the arguments after position `i`.
class ValueReader {
public:
    ValueReader(int argc, const char* const* argv, int& i) : argc(argc), argv(argv), i(i) {}

    bool floatValue(float& value) {
        return i + 1 < argc && IFS_String::convertFloat(numberText(argv[i + 1]), value) && ++i;
    }
    bool intValue(int& value) {
        return i + 1 < argc && IFS_String::convertInt(numberText(argv[i + 1]), value) && ++i;
    }
    bool fileName(std::string& name) {
        if (i + 1 >= argc)
            return false;
        name = argv[++i];
        return true;
    }

private:
    int argc;
    const char* const* argv;
    int& i;
};

struct FloatValue {
    float* target;
    const char* phrase;
};

// "-translate", "-rotate", "-transform" and "-color": floats, then input and output.
const char* readFloatsAndFiles(ValueReader& values, const FloatValue* floats, int n,
                               RunSettings& s) {
    for (int k = 0; k < n; ++k) {
        if (!values.floatValue(*floats[k].target))
            return floats[k].phrase;
    }
    if (!values.fileName(s.input1))
        return "fileIn.wrl argument";
    if (!values.fileName(s.output))
        return "fileOut.wrl argument";
    return nullptr;
}

const char* readOperation(const char* arg, ValueReader& values, RunSettings& s) {
    float* r = s.rotation;
    float* t = s.translation;
    float* c = s.color;
    if (std::strcmp(arg, "-translate") == 0) {
        const FloatValue f[] = {
            {&t[0], "tx argument"}, {&t[1], "ty argument"}, {&t[2], "tz argument"}};
        s.operation = Operation::Translate;
        return readFloatsAndFiles(values, f, 3, s);
    }
    if (std::strcmp(arg, "-rotate") == 0) {
        const FloatValue f[] = {
            {&r[0], "srx argument"}, {&r[1], "sry argument"}, {&r[2], "srz argument"}};
        s.operation = Operation::Rotate;
        return readFloatsAndFiles(values, f, 3, s);
    }
    if (std::strcmp(arg, "-transform") == 0) {
        const FloatValue f[] = {{&r[0], "srx argument"}, {&r[1], "sry argument"},
                                {&r[2], "srz argument"}, {&t[0], "tx argument"},
                                {&t[1], "ty argument"},  {&t[2], "tz argument"}};
        s.operation = Operation::Transform;
        return readFloatsAndFiles(values, f, 6, s);
    }
    if (std::strcmp(arg, "-color") == 0) {
        const FloatValue f[] = {
            {&c[0], "r argument"}, {&c[1], "g argument"}, {&c[2], "b argument"}};
        s.operation = Operation::Color;
        return readFloatsAndFiles(values, f, 3, s);
    }
    if (std::strcmp(arg, "-m") == 0 || std::strcmp(arg, "-merge") == 0) {
        s.operation = Operation::Merge;
        if (!values.fileName(s.input1))
            return "fileIn1.wrl argument";
        if (!values.fileName(s.input2))
            return "fileIn2.wrl argument";
        if (!values.fileName(s.output))
            return "fileOut.wrl argument";
        return nullptr;
    }
    // "-range"; the caller has matched the name.
    s.operation = Operation::Range;
    if (!values.intValue(s.rangeWidth))
        return "width argument";
    if (!values.intValue(s.rangeHeight))
        return "height argument";
    if (!values.floatValue(s.rangeDx))
        return "dx argument";
    if (!values.floatValue(s.rangeDy))
        return "dy argument";
    if (!values.fileName(s.input1))
        return "fileIn1.wrl argument";
    if (!values.fileName(s.output))
        return "fileOut.rng argument";
    return nullptr;
}

bool isOperation(const char* arg) {
    static const char* const kNames[] = {"-translate", "-rotate", "-transform", "-color",
                                         "-m",         "-merge",  "-range"};
    for (const char* name : kNames) {
        if (std::strcmp(arg, name) == 0)
            return true;
    }
    return false;
}

} // namespace

ParseResult parseCommandLine(int argc, const char* const* argv, RunSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int level = 0;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0)
            return {ParseResult::Usage};
        if (std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-debug") == 0) {
            s.debugLevel = 1;
        } else if (std::strncmp(arg, "-d", 2) == 0 &&
                   IFS_String::convertInt(numberText(arg + 2), level)) {
            s.debugLevel = level;
        } else if (isOperation(arg)) {
            ValueReader values(argc, argv, i);
            if (const char* phrase = readOperation(arg, values, s))
                return {ParseResult::Error, phrase};
        } else {
            return {ParseResult::Error, arg[0] == '-' ? "unknown option" : "too many input files"};
        }
    }
    if (s.operation == Operation::None)
        return {ParseResult::Usage};
    return {ParseResult::Run};
}

void printUsage() {
    static const char* const kLines[] = {
        " -----------------------------------------------------------------------",
        " ",
        "  USAGE polymend [options] [inputFiles] [outputFile]",
        " ",
        "    -h           help (this message)",
        "    -d           sets debug level to 1 (default= 0)",
        "    -d<D>        sets debug level to D",
        " ",
        "    -translate x y z fileIn.wrl fileOut.wrl",
        "    -rotate srx sry srz fileIn.wrl fileOut.wrl",
        "    -transform srx sry srz x y z fileIn.wrl fileOut.wrl",
        "    -color r g b fileIn.wrl fileOut.wrl",
        "    -merge fileIn1.wrl fileIn2.wrl fileOut.wrl",
        " ",
        " -----------------------------------------------------------------------",
    };
    for (const char* line : kLines)
        std::fprintf(stderr, "%s\n", line);
}
