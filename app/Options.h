// Options: the tool's option table. One row per option names it, lists the values that
// follow it, and points at the one function that carries it out; the parser, the usage
// text, the full help and the fuzzer all read these rows.
#pragma once

#include <limits>
#include <span>
#include <string>
#include <vector>

class Run;
struct Invocation;

// What an option is:
// - an operation chooses what the run does with its files (the last one given decides);
// - a step changes the first record after the operation's own change, in command-line
//   order, before the result is written;
// - a report writes what the first record is like at its place among the steps;
// - a setting changes how the run reports, before anything is read.
enum class OptionKind { Operation, Step, Report, Setting };

enum class ValueKind {
    Float,  // "%f" from the start of the argument
    Int,    // "%d" from the start of the argument
    Input,  // a mesh file name, loaded before the operation runs (any text)
    Output, // a file name the operation writes (any text)
    Choice, // one of the value's choices, spelled exactly
};

struct ValueRule {
    const char* name; // "tx": a missing or bad value ends the run with "tx argument"
    ValueKind kind;
    // The value and those after it (up to the next optional one) may be left out: they
    // are taken only when the next argument reads as this value's number.
    bool optional = false;
    // A number outside [least, most] is a bad value.
    double least = -std::numeric_limits<double>::infinity();
    double most = std::numeric_limits<double>::infinity();
    // An Int value may also be given as this word, which reads as -1 whatever the range.
    const char* word = nullptr;
    // For Choice values: the accepted words, ended by nullptr.
    const char* const* choices = nullptr;
};

// Carries out one option on a run; returns the phrase of an error exit, or nullptr.
using OptionFunction = const char* (*)(Run& run, const Invocation& args);

struct OptionRow {
    const char* name;             // "-translate"
    const char* alias;            // another name ("-m" for "-merge"), or nullptr
    OptionKind kind;
    std::vector<ValueRule> values; // in command-line order; numbers before files
    OptionFunction function;
    // The usage text's line for the option after its name ("x y z fileIn.wrl
    // fileOut.wrl"), or nullptr for options the usage text does not show.
    const char* usage;
    const char* help;    // --help: what the option does, one or more sentences
    const char* example; // --help: one command line using it
};

// Every option of the tool except "-h", "-help", "-d", "-debug", "-d<D>", "--help" and
// "--version", which the parser knows by itself. Rows are in usage and help order.
std::span<const OptionRow> optionTable();
// The row named `arg` (by name or alias), or nullptr.
const OptionRow* findOption(const char* arg);

// One option as the command line gave it: its row and its values, one per value of the
// row that was given (optional values left out are missing from the end of a group).
struct Invocation {
    const OptionRow* row = nullptr;
    struct Value {
        double number = 0; // Float and Int values (an int or a float, exactly); the
                           // position of a Choice among its choices
        std::string text;  // Input, Output and Choice values
        bool given = false;
    };
    std::vector<Value> values; // parallel to row->values

    bool given(std::size_t k) const { return k < values.size() && values[k].given; }
    float floatAt(std::size_t k) const { return static_cast<float>(values[k].number); }
    int intAt(std::size_t k) const { return static_cast<int>(values[k].number); }
    const std::string& textAt(std::size_t k) const { return values[k].text; }
    // A Choice value's position among its choices.
    int choiceAt(std::size_t k) const { return static_cast<int>(values[k].number); }
    // The option's name without its leading '-' ("fill-holes"), for step phrases.
    std::string stepName() const { return row->name + 1; }
};

// The usage text of "-h" and of a missing operation, one line at a time, on standard
// error.
void printUsage();
// The full help of "--help", on standard output.
void printHelp();
