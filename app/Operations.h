// Operations: the functions that the option table's rows point at. Each carries out one
// option on a run and returns the phrase of an error exit, or nullptr.
#pragma once

class Run;
struct Invocation;

// Operations: each changes the first record, runs the steps and writes its output.
const char* runTranslate(Run& run, const Invocation& args);
const char* runRotate(Run& run, const Invocation& args);
const char* runTransform(Run& run, const Invocation& args);
const char* runColor(Run& run, const Invocation& args);
const char* runMerge(Run& run, const Invocation& args);
const char* runRange(Run& run, const Invocation& args);
const char* runRangePng(Run& run, const Invocation& args);
const char* runRender(Run& run, const Invocation& args);

// Settings of -render's picture.
const char* setView(Run& run, const Invocation& args);
const char* setShowBoundary(Run& run, const Invocation& args);
