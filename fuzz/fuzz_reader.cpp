// Fuzz target for one mesh reader, chosen at build time by POLYMEND_FUZZ_EXTENSION (the
// extension of a row of the format table), or with POLYMEND_FUZZ_SCENE the reader of
// every IndexedFaceSet of a VRML scene, or with POLYMEND_FUZZ_IV_SCENE the Inventor reader
// that falls back on the scene reader, or with POLYMEND_FUZZ_OFF_FORMS the OFF reader of
// the later command lines with its further forms: the input is the file's contents. Whatever the
// bytes, the load returns true or false; when it succeeds the record must be safe to
// inspect and to write back. A record is also written in its own format when the table
// has a writer for it, which must read back, alike on several threads (in each of its
// forms).
// Every input is also read on several threads in pieces of a few bytes, which must give the
// same verdict, record and traces as one thread; every record read is written the same way
// in the forms of its format and in one more, which must give the same verdict and bytes
// as one thread.
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifndef POLYMEND_FUZZ_EXTENSION
#error "POLYMEND_FUZZ_EXTENSION names the reader under test"
#endif

namespace {

template <typename T> bool sameValues(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every flag and every value bit for bit.
bool sameRecord(const IFS_Ifs& a, const IFS_Ifs& b) {
    const auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    return a.getCcw() == b.getCcw() && a.getConvex() == b.getConvex() &&
           a.getSolid() == b.getSolid() && bits(a.getCreaseAngle()) == bits(b.getCreaseAngle()) &&
           a.getNormalPerVertex() == b.getNormalPerVertex() &&
           a.getColorPerVertex() == b.getColorPerVertex() &&
           sameValues(a.getCoord(), b.getCoord()) && sameValues(a.getNormal(), b.getNormal()) &&
           sameValues(a.getColor(), b.getColor()) && sameValues(a.getTexCoord(), b.getTexCoord()) &&
           sameValues(a.getCoordIndex(), b.getCoordIndex()) &&
           sameValues(a.getNormalIndex(), b.getNormalIndex()) &&
           sameValues(a.getColorIndex(), b.getColorIndex()) &&
           sameValues(a.getTexCoordIndex(), b.getTexCoordIndex()) &&
           std::strcmp(a.getTexFname(), b.getTexFname()) == 0;
}

// The size of the pieces for the input's threaded read and write: from 1 to 40 bytes,
// chosen by the input's bytes, so that the cuts fall everywhere, inside numbers and
// keywords, and pieces may be shorter than a token.
std::size_t pieceBytes = 13;

// Runs `work` as a reader or writer on several threads in pieces of pieceBytes, so that
// even a small file crosses many piece boundaries, and restores the one-thread setting.
template <typename Work> auto onSeveralThreads(Work&& work) {
    IFS_Threads::setChunkBytes(pieceBytes);
    IFS_Threads::setCount(3);
    const auto result = work();
    IFS_Threads::setCount(1);
    IFS_Threads::setChunkBytes(0);
    return result;
}

bool read(IFS_Ifs& ifs, const char* name) {
#if defined(POLYMEND_FUZZ_SCENE)
    return IFS_readWrlScene(ifs, name);
#elif defined(POLYMEND_FUZZ_IV_SCENE)
    ifs.clear();
    return IFS_readInventor(ifs, name);
#elif defined(POLYMEND_FUZZ_OFF_FORMS)
    ifs.clear();
    return IFS_readOffLenient(ifs, name);
#else
    return ifs.load(name);
#endif
}

// Reads with what the read writes to standard error at debug level 1 going to `traces`,
// through a file in memory.
bool readTraced(IFS_Ifs& ifs, const char* name, std::string& traces) {
    static const int sink = ::memfd_create("fuzz-traces", 0);
    const int before = IFS_Ifs::debugLevel;
    std::fflush(stderr);
    const int saved = sink >= 0 ? ::dup(2) : -1;
    if (saved >= 0) {
        ::ftruncate(sink, 0);
        ::lseek(sink, 0, SEEK_SET);
        ::dup2(sink, 2);
    }
    IFS_Ifs::debugLevel = 1;
    const bool loaded = read(ifs, name);
    IFS_Ifs::debugLevel = before;
    std::fflush(stderr);
    traces.clear();
    if (saved >= 0) {
        ::dup2(saved, 2);
        ::close(saved);
        const off_t size = ::lseek(sink, 0, SEEK_END);
        traces.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        if (size > 0 && ::pread(sink, traces.data(), traces.size(), 0) != size)
            traces = "(unreadable)";
    }
    return loaded;
}

// Writes a copy of `ifs` (a writer may close an unterminated last face) as `file`; the
// file's bytes, or nothing when the writer refused.
std::optional<std::string> written(const IFS_Ifs& ifs, const FuzzScratchFile& file,
                                   const IFS_WriteOptions& options) {
    IFS_Ifs copy;
    copy = ifs;
    if (!copy.save(file.name(), options))
        return std::nullopt;
    std::string bytes = fuzzFileContents(file.name());
    file.remove();
    return bytes;
}

// One written form of a format: its scratch file and the options that choose it.
struct Form {
    const char* extension;
    std::unique_ptr<FuzzScratchFile> file;
    IFS_WriteOptions options;
};

// Every form of every writer of the format table, in the table's order: the default one,
// the shortest numbers where the writer honours a precision, the text form where it has
// one.
const std::vector<Form>& everyForm() {
    static const std::vector<Form> forms = [] {
        std::vector<Form> all;
        for (const IFS_Format& format : IFS_formats()) {
            if (!format.write)
                continue;
            const auto add = [&](bool ascii, int precision) {
                IFS_WriteOptions options;
                options.ascii = ascii;
                options.precision = precision;
                all.push_back({format.extension,
                               std::make_unique<FuzzScratchFile>(format.extension, "form"),
                               options});
            };
            add(false, 4);
            if (format.forms & IFS_kPrecision)
                add(false, IFS_OutputFile::kShortest);
            if (format.forms & IFS_kTextForm)
                add(true, 4);
        }
        return all;
    }();
    return forms;
}

// A writer in one of its forms writes the record as it does on one thread: each form of
// the format read, and one other form that `hash` (of the input's bytes) chooses (writing
// on threads costs much more than reading a small input, so every form on every input
// would slow the search tenfold).
void writeOnSeveralThreads(const IFS_Ifs& ifs, std::size_t hash) {
    const std::vector<Form>& forms = everyForm();
    const Form& chosen = forms[hash % forms.size()];
    for (const Form& form : forms) {
        if (&form != &chosen && std::strcmp(form.extension, POLYMEND_FUZZ_EXTENSION) != 0)
            continue;
        const IFS_WriteOptions& options = form.options;
        const std::optional<std::string> one = written(ifs, *form.file, options);
        const std::optional<std::string> several =
            onSeveralThreads([&] { return written(ifs, *form.file, options); });
        if (one != several)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratchFile input(POLYMEND_FUZZ_EXTENSION);
    static const FuzzScratchFile output("wrl", "out");
    if (!input.write(data, size))
        return 0;
    std::size_t hash = size;
    for (std::size_t i = 0; i < size; ++i)
        hash = hash * 31 + data[i];
    pieceBytes = 1 + hash / 16 % 40;
    IFS_Ifs ifs;
    std::string traces, threadedTraces;
    const bool loaded = readTraced(ifs, input.name(), traces);
    // The same bytes read on several threads, cut into pieces of a few bytes, give the
    // same verdict, the same record and the same traces.
    IFS_Ifs threaded;
    if (onSeveralThreads([&] { return readTraced(threaded, input.name(), threadedTraces); }) !=
            loaded ||
        !sameRecord(ifs, threaded) || traces != threadedTraces)
        std::abort();
    if (!loaded)
        return 0;
    writeOnSeveralThreads(ifs, hash);
    // Counting faces and the bindings walk every array the reader filled.
    volatile int faces = ifs.getNumberOfFaces();
    volatile int bindings =
        ifs.getNormalBinding() + ifs.getColorBinding() + ifs.getTexCoordBinding();
    (void)faces;
    (void)bindings;
    if (ifs.save(output.name()))
        output.remove();
    // A file this library wrote in the format read reads back, alike on several threads
    // (in each of its forms).
    static const IFS_Format* const format = IFS_findFormat(POLYMEND_FUZZ_EXTENSION);
    if (format && format->write) {
        static const FuzzScratchFile same(POLYMEND_FUZZ_EXTENSION, "same");
        for (const bool ascii : {false, true}) {
            if (ascii && !(format->forms & IFS_kTextForm))
                break;
            IFS_WriteOptions options;
            options.ascii = ascii;
            if (!ifs.save(same.name(), options))
                continue;
            IFS_Ifs back, threadedBack;
            if (!back.load(same.name()) ||
                !onSeveralThreads([&] { return threadedBack.load(same.name()); }) ||
                !sameRecord(back, threadedBack))
                std::abort();
            same.remove();
        }
    }
    return 0;
}
