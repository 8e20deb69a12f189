// Run: the run sequence shared by the tool, its tests and its fuzzer.
#include "app/Run.h"

#include "app/Operations.h"

#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Gzip.h"
#include "ifs/io/IFS_SceneShapes.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Mesh.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files above this size show a progress line while they are read or written.
constexpr long long kLargeFile = 64LL << 20;

} // namespace

Run::Run(const RunSettings& settings)
    : settings(settings), libraryDebugLevel(IFS_Ifs::debugLevel),
      libraryThreads(IFS_Threads::count()) {}

// "-verbose" changes the library's class-wide switch for this run only. A run that left
// it alone does not write it, so runs on several threads (the Python module's steps) do
// not race on it.
Run::~Run() {
    if (IFS_Ifs::debugLevel != libraryDebugLevel)
        IFS_Ifs::debugLevel = libraryDebugLevel;
    IFS_Threads::setCount(libraryThreads); // the setting is this thread's own
}

const char* Run::execute() {
    try {
        for (const Invocation& setting : settings.steps) {
            if (setting.row->kind != OptionKind::Setting)
                continue;
            if (const char* phrase = setting.row->function(*this, setting))
                return phrase;
        }
        IFS_Threads::setCount(threads > 0 ? threads : IFS_Threads::byDefault());
        // Progress lines would mix with the traces and with a file written to the terminal.
        progressAllowed = ::isatty(2) && settings.debugLevel == 0 && IFS_Ifs::debugLevel == 0;
        const Invocation& op = settings.operation;
        for (std::size_t k = 0; k < op.row->values.size(); ++k) {
            if (op.row->values[k].kind == ValueKind::Output &&
                IFS_namesStandardStream(op.textAt(k).c_str()))
                reports = stderr; // standard output carries the mesh
        }
        IFS_Ifs* records[] = {&first, &second};
        int loaded = 0;
        for (std::size_t k = 0; k < op.row->values.size(); ++k) {
            if (op.row->values[k].kind != ValueKind::Input)
                continue;
            if (loaded == 2)
                return "too many input files"; // no row asks for a third record
            if (const char* phrase = load(*records[loaded++], op.textAt(k)))
                return phrase;
        }
#ifdef M_MMAP_THRESHOLD
        // The inputs are read (their growing arrays had mappings of their own, see main):
        // the steps allocate and free arrays of the same sizes stage after stage, which the
        // heap then keeps for the next one instead of taking fresh pages from the system
        // each time (-repair of 2M triangles: 1.95 s to 1.6 s, peak 315 to 340 MB).
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
        if (loaded > 0 && std::any_of(settings.steps.begin(), settings.steps.end(),
                                      [](const Invocation& s) { return s.row->function == reportHtml; }))
        {
            firstAsRead = std::make_unique<IFS_Ifs>();
            *firstAsRead = first;
        }
        const char* phrase = op.row->function(*this, op);
        endProgress();
        return phrase;
    } catch (const std::bad_alloc&) {
        // Every file is written to a temporary name that its writer's destructor removes
        // unless it was committed, so unwinding to here leaves the old files as they were.
        endProgress();
        return "out of memory";
    } catch (const std::length_error&) {
        endProgress(); // an array asked to grow past what its type can count
        return "out of memory";
    }
}

// Loads one input with its traces. A failed load ends the run: going on would write an
// empty mesh and report success.
namespace {

// Whether the name ends in `suffix` ("wrl" lower case), in any case.
bool endsWith(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() < n)
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = name[name.size() - n + k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[k])
            return false;
    }
    return true;
}

// The extension "wrl", in any case, also compressed (".wrl.gz", ".wrz"): the names
// whose every set -all-shapes reads.
bool isVrmlName(const std::string& name) {
    return endsWith(name, ".wrl") || endsWith(name, ".wrl.gz") || endsWith(name, ".wrz");
}

// ".iv", in any case, also compressed (".iv.gz").
bool isInventorName(const std::string& name) {
    return endsWith(name, ".iv") || endsWith(name, ".iv.gz");
}

// ".off", in any case, also compressed (".off.gz").
bool isOffName(const std::string& name) {
    return endsWith(name, ".off") || endsWith(name, ".off.gz");
}

// The names whose every shape -all-shapes reads.
bool isSceneName(const std::string& name) {
    return isVrmlName(name) || isInventorName(name);
}

bool loadScene(IFS_Ifs& ifs, const std::string& name) {
    ifs.clear();
    if (isInventorName(name)) {
        return endsWith(name, ".iv") ? IFS_readIvScene(ifs, name.c_str())
                                     : IFS_readGzip(ifs, name.c_str(), IFS_readIvScene);
    }
    if (!endsWith(name, ".wrl"))
        return IFS_readGzip(ifs, name.c_str(), IFS_readWrlScene);
    return IFS_readWrlScene(ifs, name.c_str());
}

// A command line of the original operations alone keeps every byte it ever wrote: only
// the later operations, steps, reports and settings say more. -verbose only says more:
// it never changes what is read or written.
bool isOriginalCommandLine(const RunSettings& settings) {
    for (const Invocation& step : settings.steps) {
        if (std::string_view(step.row->name) != "-verbose")
            return false;
    }
    return settings.operation.row && isOriginalOperation(settings.operation.row);
}

} // namespace

namespace {

// Whether the name's extension (".gz" after one included), or a format name in front of
// it, chooses a format.
bool hasFormat(const std::string& name) {
    return IFS_formatOf(name.c_str()) != nullptr;
}

// Why `name` cannot be read or written as a mesh when its reader or writer gave no
// reason of its own: what the file system says of it, or of its extension.
std::string fileCause(const std::string& name, bool writing) {
    if (IFS_namesStandardStream(name.c_str()))
        return writing ? "standard output cannot be written" : "standard input holds no mesh of that format";
    struct stat info;
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "is a folder, not a mesh file";
    if (!hasFormat(name))
        return writing ? "no format writes files of this name's extension"
                       : "no format reads files of this name's extension";
    if (writing) {
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
        if (::stat(folder.c_str(), &info) != 0)
            return "the folder " + folder + " does not exist";
        if (::access(folder.c_str(), W_OK) != 0)
            return "the folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
        return "the file could not be written completely";
    }
    if (::access(name.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return "not a mesh file of its format";
}

} // namespace

bool Run::showCauses() const {
    return verbose || IFS_Ifs::debugLevel > 0 || !isOriginalOperation(settings.operation.row) ||
           !settings.steps.empty();
}

void Run::setCause(const std::string& file, const std::string& text) {
    failureCause = file.empty() ? text : file + ": " + text;
}

// Counts the shapes of a scene file just read; a file read in part says so in one line.
void Run::countShapes(IFS_Ifs& ifs, const std::string& name) {
    if (!isSceneName(name) || isOriginalCommandLine(settings) || IFS_namesStandardStream(name.c_str()))
        return;
    // A scene of one shape says nothing: its reports and notices are those of a count of
    // one, and a large file of one shape is not read again.
    if (!IFS_sceneMayHoldSeveralShapes(name.c_str()))
        return;
    IFS_SceneShapes shapes;
    if (!IFS_countSceneShapes(name.c_str(), allShapes, shapes))
        return;
    if (&ifs == &first)
        firstShapes = shapes;
    if (shapes.read < shapes.found)
        std::fprintf(stderr, "polymend: %s: read %d of %d shapes; -all-shapes reads them all\n",
                     name.c_str(), shapes.read, shapes.found);
}

const char* Run::load(IFS_Ifs& ifs, const std::string& name) {
    IFS_clearFailure();
    const int debug = debugLevel();
    if (debug > 0)
        std::fprintf(stderr, "reading input file \"%s\" {\n", name.c_str());
    struct stat info;
    if (progressAllowed && ::stat(name.c_str(), &info) == 0 && info.st_size > kLargeFile)
        showProgress("reading " + name);
    bool ok = false;
    std::optional<IFS_SceneShapes> counted; // when the read itself counted the shapes
    if (allShapes && endsWith(name, ".wrl")) {
        ifs.clear();
        int walked = 0;
        ok = IFS_readWrlSceneCounting(ifs, name.c_str(), walked);
        counted = IFS_SceneShapes{walked, walked};
    } else if (allShapes && isSceneName(name)) {
        ok = loadScene(ifs, name);
    } else if (isInventorName(name) && !isOriginalCommandLine(settings)) {
        ifs.clear(); // as load() does
        ok = endsWith(name, ".iv") ? IFS_readInventor(ifs, name.c_str())
                                   : IFS_readGzip(ifs, name.c_str(), IFS_readInventor);
    } else if ((isOffName(name) || endsWith(name, ".obj")) && !isOriginalCommandLine(settings) &&
               IFS_startsUtf16(name.c_str())) {
        // Text saved as UTF-16, as some editors save it.
        ifs.clear();
        ok = IFS_readUtf16(ifs, name.c_str(), isOffName(name) ? IFS_readOffLenient : IFS_readObj);
    } else if (isOffName(name) && !isOriginalCommandLine(settings)) {
        // The later command lines also read the OFF forms other writers give the files.
        ifs.clear();
        ok = endsWith(name, ".off") ? IFS_readOffLenient(ifs, name.c_str())
                                    : IFS_readGzip(ifs, name.c_str(), IFS_readOffLenient);
    } else {
        ok = ifs.load(name.c_str());
    }
    endProgress();
    if (debug > 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    if (!ok) {
        setCause(name, IFS_lastFailure().empty() ? fileCause(name, false) : IFS_lastFailure());
        return "reading input file";
    }
    if (!counted)
        countShapes(ifs, name);
    else if (&ifs == &first && !isOriginalCommandLine(settings))
        firstShapes = counted;
    // Every later step indexes coord with these numbers. Checked in ranges on the
    // threads: a large record is read on them too.
    const int nV = ifs.getNumberOfVertices();
    const std::vector<int>& index = ifs.getCoordIndex();
    constexpr std::size_t kRange = std::size_t{1} << 18;
    std::atomic<bool> inRange{true};
    IFS_Threads::run((index.size() + kRange - 1) / kRange,
                     IFS_Threads::forBytes(index.size() * sizeof(int)), [&](std::size_t k) {
                         const std::size_t end = std::min(index.size(), (k + 1) * kRange);
                         int largest = INT_MIN;
                         for (std::size_t i = k * kRange; i < end; ++i)
                             largest = std::max(largest, index[i]);
                         if (largest >= nV)
                             inRange.store(false, std::memory_order_relaxed);
                     });
    return inRange.load() ? nullptr : "vertex index out of range";
}

const char* Run::executeStep(const Invocation& step) {
    if (step.row->kind == OptionKind::Report)
        return step.row->function(*this, step);
    StepChange change;
    change.step = step.stepName();
    change.verticesBefore = first.getNumberOfVertices();
    change.facesBefore = first.getNumberOfFaces();
    showProgress(change.step);
    changes.push_back(std::move(change));
    runningStep = &changes.back();
    const char* phrase = step.row->function(*this, step);
    runningStep = nullptr;
    endProgress();
    changes.back().verticesAfter = first.getNumberOfVertices();
    changes.back().facesAfter = first.getNumberOfFaces();
    if (firstAsRead)
        history.push_back(changes.back());
    return phrase;
}

void Run::count(std::string name, std::vector<int> values) {
    if (runningStep)
        runningStep->counts.push_back({std::move(name), std::move(values)});
}

void Run::countWhenAny(std::string name, int value) {
    if (runningStep)
        runningStep->counts.push_back({std::move(name), {value}, false});
}

void Run::countWhenAny(std::string name, std::vector<int> values) {
    if (runningStep)
        runningStep->counts.push_back({std::move(name), std::move(values), false});
}

void Run::note(std::string name, std::string text) {
    if (!runningStep)
        return;
    for (StepChange::Notes& notes : runningStep->notes)
        if (notes.name == name) {
            notes.lines.push_back(std::move(text));
            return;
        }
    runningStep->notes.push_back({std::move(name), {std::move(text)}});
}

void Run::countSizes(std::string name, std::map<int, int> bySize) {
    if (runningStep)
        runningStep->sizes.push_back({std::move(name), std::move(bySize)});
}

const char* Run::applySteps() {
    for (const Invocation& step : settings.steps) {
        if (step.row->kind == OptionKind::Setting)
            continue;
        if (const char* phrase = executeStep(step))
            return phrase;
    }
    return nullptr;
}

IFS_IfsEdit& Run::edit() {
    if (!editContext) {
        editContext = std::make_unique<IFS_IfsEdit>(first);
        editContext->setQuietLabels(true);
    }
    return *editContext;
}

const char* Run::fail(std::string phrase) {
    failure = std::move(phrase);
    return failure.c_str();
}

void Run::report(const char* title) {
    // A topology of its own, built for the record as it stands: the edit context's may
    // keep counts from before a step emptied the mesh.
    IFS_Mesh mesh(first.getCoordIndex(), first.getNumberOfVertices());
    writeStatistics(reports, json, title, first, mesh, changes,
                    allComponents || verbose || IFS_Ifs::debugLevel > 0,
                    firstShapes ? &*firstShapes : nullptr);
    std::fflush(reports);
    changes.clear();
}

std::string Run::inputName() const {
    const Invocation& op = settings.operation;
    for (std::size_t k = 0; k < op.row->values.size(); ++k) {
        if (op.row->values[k].kind == ValueKind::Input)
            return op.textAt(k);
    }
    return "";
}

std::string Run::reportJson(const char* title) {
    IFS_Mesh mesh(first.getCoordIndex(), first.getNumberOfVertices());
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (!out)
        throw std::bad_alloc();
    writeStatistics(out, true, title, first, mesh, history);
    std::fclose(out);
    std::string json(text, size);
    std::free(text);
    while (!json.empty() && json.back() == '\n')
        json.pop_back();
    return json;
}

void Run::showProgress(const std::string& what) {
    if (!progressAllowed)
        return;
    std::fprintf(stderr, "polymend: %s ...", what.c_str());
    std::fflush(stderr);
    progressShown = true;
}

void Run::endProgress() {
    if (!progressShown)
        return;
    std::fprintf(stderr, "\r\033[K"); // back to the line's start and erase it
    std::fflush(stderr);
    progressShown = false;
}

const char* Run::saveFirst(const std::string& name) {
    if (debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", name.c_str());
    const long long estimate = 10LL * static_cast<long long>(first.getCoord().size()) +
                               5LL * static_cast<long long>(first.getCoordIndex().size());
    if (progressAllowed && estimate > kLargeFile)
        showProgress("writing " + name);
    IFS_clearFailure();
    bool ok = false;
    if (isInventorName(name) && !isOriginalCommandLine(settings)) {
        ok = endsWith(name, ".iv") ? IFS_writeInventor(first, name.c_str(), writeOptions)
                                   : IFS_writeGzip(first, name.c_str(), writeOptions, IFS_writeInventor);
    } else {
        ok = first.save(name.c_str(), writeOptions);
    }
    endProgress();
    if (debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    if (!ok)
        setCause(name, IFS_lastFailure().empty() ? fileCause(name, true) : IFS_lastFailure());
    return ok ? nullptr : "saving output file";
}
