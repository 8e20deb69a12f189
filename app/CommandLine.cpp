// CommandLine: parsing the argument vector into run settings.
#include "app/CommandLine.h"

#include "ifs/io/IFS_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <string_view>

namespace {

// Leading blanks are passed over as a scanf conversion would; the number itself must
// be decimal and at the start of what remains.
std::string_view numberText(const char* arg) {
    while (*arg == ' ' || (*arg >= '\t' && *arg <= '\r'))
        ++arg;
    return arg;
}

// Reads argument `arg` as a value of `rule` into `value`; false when it is not one.
bool readValue(const char* arg, const ValueRule& rule, Invocation::Value& value) {
    if (rule.word && std::strcmp(arg, rule.word) == 0) {
        value.number = -1;
        value.given = true;
        return true;
    }
    switch (rule.kind) {
    case ValueKind::Float: {
        float f = 0;
        if (!IFS_String::convertFloat(numberText(arg), f))
            return false;
        value.number = f;
        break;
    }
    case ValueKind::Int: {
        int n = 0;
        if (!IFS_String::convertInt(numberText(arg), n))
            return false;
        value.number = n;
        break;
    }
    case ValueKind::Input:
    case ValueKind::Output:
        value.text = arg; // a file name may be anything, a leading '-' included
        break;
    case ValueKind::Choice: {
        int k = 0;
        while (rule.choices[k] && std::strcmp(arg, rule.choices[k]) != 0)
            ++k;
        if (!rule.choices[k])
            return false;
        value.number = k;
        value.text = arg;
        break;
    }
    }
    value.given = true;
    return true;
}

std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// What a value of `rule` may be, for the cause of a bad one.
std::string allowed(const ValueRule& rule) {
    std::string what;
    switch (rule.kind) {
    case ValueKind::Float: what = "a number"; break;
    case ValueKind::Int: what = "a whole number"; break;
    case ValueKind::Input:
    case ValueKind::Output: return "a file name";
    case ValueKind::Choice:
        what = "one of";
        for (int k = 0; rule.choices[k]; ++k)
            what += std::string(k == 0 ? " " : ", ") + rule.choices[k];
        return what;
    }
    const bool low = std::isfinite(rule.least), high = std::isfinite(rule.most);
    if (low && high)
        what += " from " + shortest(rule.least) + " to " + shortest(rule.most);
    else if (low)
        what += " of at least " + shortest(rule.least);
    else if (high)
        what += " of at most " + shortest(rule.most);
    if (rule.word)
        what += std::string(" or ") + rule.word;
    return what;
}

// The option names nearest to a mistyped one (at most two edits away), for its cause.
std::string nearestOption(std::string_view typed) {
    auto distance = [](std::string_view a, std::string_view b) {
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j)
            row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                                   diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    std::string best;
    std::size_t bestDistance = 3;
    for (const OptionRow& row : optionTable()) {
        const std::size_t d = distance(typed, row.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = row.name;
        }
    }
    return best;
}

// Takes the values of `row` from the arguments after position `i`, leaving `i` on the
// last one taken. Returns the name of the first value missing or bad, or nullptr; `cause`
// then says what was wrong with it.
const char* readValues(const OptionRow& row, int argc, const char* const* argv, int& i,
                       Invocation& invocation, std::string& cause) {
    invocation.row = &row;
    invocation.values.assign(row.values.size(), {});
    bool skipping = false; // an optional group was left out
    for (std::size_t k = 0; k < row.values.size(); ++k) {
        const ValueRule& rule = row.values[k];
        if (rule.optional)
            skipping = false;
        if (skipping)
            continue;
        Invocation::Value& value = invocation.values[k];
        const bool ok = i + 1 < argc && readValue(argv[i + 1], rule, value);
        const bool word = ok && rule.word && std::strcmp(argv[i + 1], rule.word) == 0;
        if (ok && !word && !(value.number >= rule.least && value.number <= rule.most)) {
            cause = std::string(row.name) + " " + rule.name + ": " + argv[i + 1] + " is not " +
                    allowed(rule);
            return rule.name; // given but out of range: a bad value, optional or not
        }
        if (ok) {
            ++i;
        } else if (rule.optional) {
            skipping = true;
        } else {
            cause = std::string(row.name) + " " + rule.name + ": " +
                    (i + 1 < argc ? std::string(argv[i + 1]) + " is not " + allowed(rule)
                                  : "missing, " + allowed(rule) + " was expected");
            return rule.name;
        }
    }
    return nullptr;
}

} // namespace

bool isOriginalOperation(const OptionRow* row) {
    static const char* const kOriginal[] = {"-translate", "-rotate", "-transform",
                                            "-color",     "-merge",  "-range"};
    for (const char* name : kOriginal) {
        if (row && std::strcmp(row->name, name) == 0)
            return true;
    }
    return false;
}

bool wantsCauses(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = findOption(argv[i]);
        if (row && !isOriginalOperation(row))
            return true;
    }
    return false;
}

ParseResult parseCommandLine(int argc, const char* const* argv, RunSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int level = 0;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0)
            return {ParseResult::Usage, "", ""};
        if (std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-debug") == 0) {
            s.debugLevel = 1;
        } else if (std::strncmp(arg, "-d", 2) == 0 &&
                   IFS_String::convertInt(numberText(arg + 2), level)) {
            s.debugLevel = level;
        } else if (const OptionRow* row = findOption(arg)) {
            Invocation invocation;
            std::string cause;
            if (const char* name = readValues(*row, argc, argv, i, invocation, cause))
                return {ParseResult::Error, std::string(name) + " argument", cause};
            if (row->kind == OptionKind::Operation)
                s.operation = std::move(invocation);
            else
                s.steps.push_back(std::move(invocation));
        } else if (std::strcmp(arg, "--help") == 0) {
            return {ParseResult::Help, "", ""};
        } else if (std::strcmp(arg, "--version") == 0) {
            return {ParseResult::Version, "", ""};
        } else {
            if (arg[0] != '-')
                return {ParseResult::Error, "too many input files",
                        std::string(arg) + ": no option takes it as a value"};
            const std::string near = nearestOption(arg);
            return {ParseResult::Error, "unknown option",
                    std::string(arg) + ": no such option" +
                        (near.empty() ? "" : " (did you mean " + near + "?)") +
                        "; polymend --help lists them"};
        }
    }
    if (!s.operation.row)
        return {ParseResult::Usage, "", ""};
    return {ParseResult::Run, "", ""};
}
