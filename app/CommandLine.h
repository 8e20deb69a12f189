// CommandLine: the run settings of the tool and the parser that fills them from the
// argument vector, by the rows of the option table. Parsing touches no file.
#pragma once

#include "app/Options.h"

#include <string>
#include <vector>

struct RunSettings {
    int debugLevel = 0;            // the tool's traces ("-d"); never reaches the library
    Invocation operation;          // the last operation given; row nullptr when none was
    std::vector<Invocation> steps; // steps and settings, in command-line order
};

// What the parser decided.
struct ParseResult {
    enum Kind { Run, Usage, Help, Version, Error } kind = Run;
    std::string phrase; // the error phrase for Error
    std::string cause;  // for Error: which argument and why, for a person
};

// Whether an option of the tool's own beyond the original few (-translate, -rotate,
// -transform, -color, -merge, -range and -d) or -verbose stands anywhere among the
// arguments: then failures get a line saying their cause.
bool wantsCauses(int argc, const char* const* argv);
// Whether `row` is one of the original operations.
bool isOriginalOperation(const OptionRow* row);

// Examines every argument after the program name in turn; stops at the first bad one.
ParseResult parseCommandLine(int argc, const char* const* argv, RunSettings& settings);
