// CommandLine: the run settings of the tool and the parser that fills them from the
// argument vector. Parsing touches no file.
#pragma once

#include <string>

enum class Operation { None = -1, Translate, Rotate, Transform, Color, Merge, Range };

struct RunSettings {
    int debugLevel = 0;
    Operation operation = Operation::None;
    std::string input1;
    std::string input2;
    std::string output;
    float rotation[3] = {0.0f, 0.0f, 0.0f};    // srx, sry, srz
    float translation[3] = {0.0f, 0.0f, 0.0f}; // tx, ty, tz
    float color[3] = {0.0f, 0.0f, 0.0f};       // r, g, b
    int rangeWidth = 0;
    int rangeHeight = 0;
    float rangeDx = 0.0f;
    float rangeDy = 0.0f;
};

// What the parser decided.
struct ParseResult {
    enum Kind { Run, Usage, Error } kind = Run;
    const char* phrase = nullptr; // the error phrase for Error
};

// Examines every argument after the program name in turn; stops at the first bad one.
ParseResult parseCommandLine(int argc, const char* const* argv, RunSettings& settings);

// The usage text, one line at a time, on standard error.
void printUsage();
