// Names: Python names from the option table.
#include "python/Names.h"

#include <cctype>
#include <cstring>

namespace {

// Reserved words only. Soft keywords such as "match" are legal parameter names and need no suffix.
const char* const kPythonKeywords[] = {
    "False", "None",   "True",    "and",      "as",   "assert", "async",  "await",
    "break", "class",  "continue", "def",     "del",  "elif",   "else",   "except",
    "finally", "for",  "from",    "global",   "if",   "import", "in",     "is",
    "lambda", "nonlocal", "not",  "or",       "pass", "raise",  "return", "try",
    "while", "with",   "yield"};

} // namespace

std::string methodName(const OptionRow& row) {
    // Skips the leading dash, so row.name must hold at least one character.
    std::string name = row.name + 1;
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    return name;
}

std::string parameterName(const ValueRule& value) {
    std::string name;
    bool afterLetter = false;
    for (const char* p = value.name; *p && *p != '.'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c) && afterLetter)
            name += '_';
        name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
        // Capitals count as letters too: "maxURL" becomes "max_u_r_l".
        afterLetter = std::isalpha(c) != 0;
    }
    // An identifier cannot be empty or start with a digit: "3d" becomes "_3d".
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        name = "_" + name;
    for (const char* keyword : kPythonKeywords) {
        // The suffixed name equals no later keyword, so at most one '_' is added.
        if (name == keyword)
            name += '_';
    }
    return name;
}
