// CommandLine: parsing the argument vector into run settings.
#include "app/CommandLine.h"

#include "ifs/io/IFS_String.h"

#include <cstring>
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

// Takes the values of `row` from the arguments after position `i`, leaving `i` on the
// last one taken. Returns the name of the first value missing or bad, or nullptr.
const char* readValues(const OptionRow& row, int argc, const char* const* argv, int& i,
                       Invocation& invocation) {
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
        if (ok && !word && !(value.number >= rule.least && value.number <= rule.most))
            return rule.name; // given but out of range: a bad value, optional or not
        if (ok) {
            ++i;
        } else if (rule.optional) {
            skipping = true;
        } else {
            return rule.name;
        }
    }
    return nullptr;
}

} // namespace

ParseResult parseCommandLine(int argc, const char* const* argv, RunSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int level = 0;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0)
            return {ParseResult::Usage, ""};
        if (std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-debug") == 0) {
            s.debugLevel = 1;
        } else if (std::strncmp(arg, "-d", 2) == 0 &&
                   IFS_String::convertInt(numberText(arg + 2), level)) {
            s.debugLevel = level;
        } else if (const OptionRow* row = findOption(arg)) {
            Invocation invocation;
            if (const char* name = readValues(*row, argc, argv, i, invocation))
                return {ParseResult::Error, std::string(name) + " argument"};
            if (row->kind == OptionKind::Operation)
                s.operation = std::move(invocation);
            else
                s.steps.push_back(std::move(invocation));
        } else if (std::strcmp(arg, "--help") == 0) {
            return {ParseResult::Help, ""};
        } else if (std::strcmp(arg, "--version") == 0) {
            return {ParseResult::Version, ""};
        } else {
            return {ParseResult::Error, arg[0] == '-' ? "unknown option" : "too many input files"};
        }
    }
    if (!s.operation.row)
        return {ParseResult::Usage, ""};
    return {ParseResult::Run, ""};
}
