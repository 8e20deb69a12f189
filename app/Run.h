// Run: one run of the tool after its command line was accepted: the settings, the loads,
// the operation with the steps and its output. It returns its error phrase instead of
// ending the process, so the tool, the tests and the fuzzer share one sequence.
#pragma once

#include "app/CommandLine.h"
#include "app/Render.h"
#include "app/Report.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_SceneShapes.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IFS_IfsEdit;

class Run {
public:
    explicit Run(const RunSettings& settings);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Applies the settings, loads every input of the operation (the first into `first`,
    // a second into `second`), checks their vertex numbers and runs the operation, whose
    // function runs the steps and writes the output. Returns the phrase of the error
    // exit, or nullptr when the run completed. Running out of memory anywhere ends the
    // run with "out of memory"; temporary files go and no existing file changes.
    const char* execute();

    // For the functions of the option table.
    int debugLevel() const { return settings.debugLevel; }
    // Runs the steps and reports, in command-line order, on the first record.
    const char* applySteps();
    // The edit context of the first record, bound on first use; its label operations
    // are quiet. How steps may change the record around it: ifs/topology/IFS_IfsEdit.h.
    IFS_IfsEdit& edit();
    // Adds a count to the report line of the step that is running (nothing outside a
    // step): one value, or a before and after pair.
    void count(std::string name, std::vector<int> values);
    // A count of the JSON entry that the text line shows only when it is not 0, so that
    // a line keeps its old words while there is nothing new to say.
    void countWhenAny(std::string name, int value);
    // The same for a before and after pair, left out of the text while both are 0.
    void countWhenAny(std::string name, std::vector<int> values);
    // Adds a line of text to the JSON entry's list `name` of the step that is running.
    void note(std::string name, std::string text);
    // Adds counts by size to the JSON entry of the step that is running.
    void countSizes(std::string name, std::map<int, int> bySize);
    // Keeps `phrase` for the rest of the run and returns it.
    const char* fail(std::string phrase);
    // Writes the statistics report of the first record, with the changes since the last.
    void report(const char* title);
    // The statistics report of the first record as one JSON object, with every step
    // since the run began; nothing is written and the changes since the last report stay.
    std::string reportJson(const char* title);
    // The changes of the steps since the last report, which the next report lists and
    // clears. A caller that keeps a record between runs (the Python module) carries them
    // from run to run.
    std::vector<StepChange>& stepChanges() { return changes; }
    // A copy of the first input as read, kept when the command line asks for a page
    // (-html) that shows it beside the result; null otherwise.
    const IFS_Ifs* asRead() const { return firstAsRead.get(); }
    // Why the run failed, for a person: "scan.stl: binary STL: 30000 bytes, but ..."; empty
    // when nothing more than the error phrase is known. Shown after the error line when
    // showCauses() (the tool's main does that).
    const std::string& cause() const { return failureCause; }
    // Whether the command line asks for cause lines: it uses an option or operation of
    // the tool's own beyond the original few (-translate, -rotate, -transform, -color,
    // -merge, -range and -d), or -verbose.
    bool showCauses() const;
    // Keeps `text` as the run's cause, naming `file` in front of it when not empty.
    void setCause(const std::string& file, const std::string& text);
    // The file name of the operation's first input, or "" when it has none.
    std::string inputName() const;
    // Saves the first record as `name` between the writing traces; "saving output file"
    // when the save fails.
    const char* saveFirst(const std::string& name);

    const RunSettings& settings;
    IFS_Ifs first;  // receives the first input and is the record the run saves
    IFS_Ifs second; // the second input of a merge; the range image's companion mesh
    // Reports (-stats, -info) go here: standard output, unless the mesh itself is
    // written there, when they must go to standard error.
    std::FILE* reports = stdout;
    // How -render draws; set by the settings -view and -show-boundary, which run before
    // the operation.
    RenderOptions render;
    bool json = false; // reports as JSON objects, one per line
    bool allComponents = false; // reports list every component, not only the largest
    bool verbose = false;       // -verbose: every failure says its cause
    IFS_WriteOptions writeOptions; // how saveFirst writes the output
    bool allShapes = false;        // VRML and Inventor inputs: every shape, merged
    int threads = 0;               // for large files; 0: IFS_Threads::byDefault()
    bool flatFill = false;         // holes keep their least-area triangulation (-flat-fill)

    // A progress line on standard error while something long runs, when standard error
    // is a terminal and nothing traces; erased when done.
    void showProgress(const std::string& what);
    void endProgress();

private:
    const char* load(IFS_Ifs& ifs, const std::string& name);
    void countShapes(IFS_Ifs& ifs, const std::string& name);
    const char* executeSetting();
    const char* executeStep(const Invocation& step);

    std::unique_ptr<IFS_IfsEdit> editContext;
    std::unique_ptr<IFS_Ifs> firstAsRead;
    std::vector<StepChange> history;   // of every step that ran
    std::vector<StepChange> changes;   // of the steps since the last report
    StepChange* runningStep = nullptr; // the entry of `changes` whose step runs now
    std::string failure;             // the phrase fail() keeps
    std::optional<IFS_SceneShapes> firstShapes; // of the first input, when a scene file
    std::string failureCause;
    bool progressShown = false;
    bool progressAllowed = false;
    int libraryDebugLevel; // as it was before the run
    int libraryThreads;    // this thread's reader and writer setting before the run
};
