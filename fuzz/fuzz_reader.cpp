// Fuzz target for one mesh reader, chosen at build time by POLYMEND_FUZZ_EXTENSION
// ("wrl", "iv", "stl", "obj", "off" or "ply"), or with POLYMEND_FUZZ_SCENE the reader of
// every IndexedFaceSet of a VRML scene: the input is the file's contents. Whatever the
// bytes, the load returns true or false; when it succeeds the record must be safe to
// inspect and to write back. STL and OBJ records are also written in their own format, which
// must read back (STL in both its forms). Every input is also read on several threads in
// pieces of a few bytes, which must give the same verdict, record and traces as one
// thread; STL and PLY records are also written in their binary form on several threads,
// which must give the bytes of one thread, and those bytes read back on several threads as
// on one.
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Threads.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#ifndef POLYMEND_FUZZ_EXTENSION
#error "POLYMEND_FUZZ_EXTENSION names the reader under test"
#endif

namespace {

template <typename T> bool sameValues(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every flag and every value bit for bit.
[[maybe_unused]] bool sameRecord(const IFS_Ifs& a, const IFS_Ifs& b) {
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
           sameValues(a.getColor(), b.getColor()) &&
           sameValues(a.getTexCoord(), b.getTexCoord()) &&
           sameValues(a.getCoordIndex(), b.getCoordIndex()) &&
           sameValues(a.getNormalIndex(), b.getNormalIndex()) &&
           sameValues(a.getColorIndex(), b.getColorIndex()) &&
           sameValues(a.getTexCoordIndex(), b.getTexCoordIndex()) &&
           std::strcmp(a.getTexFname(), b.getTexFname()) == 0;
}

// What a load writes to standard error at debug level 1, through a file in memory.
[[maybe_unused]] bool loadTraced(IFS_Ifs& ifs, const char* name, std::string& traces) {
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
    const bool loaded = ifs.load(name);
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

[[maybe_unused]] std::string contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `action` on three threads in pieces of 13 bytes.
template <typename Action> auto onThreads(Action action) {
    IFS_Threads::setChunkBytes(13);
    IFS_Threads::setCount(3);
    const auto result = action();
    IFS_Threads::setCount(1);
    IFS_Threads::setChunkBytes(0);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratchFile input(POLYMEND_FUZZ_EXTENSION);
    static const FuzzScratchFile output("wrl", "out");
    if (!input.write(data, size))
        return 0;
    IFS_Ifs ifs;
#ifdef POLYMEND_FUZZ_SCENE
    if (!IFS_readWrlScene(ifs, input.name()))
        return 0;
#else
    std::string traces, threadedTraces;
    const bool loaded = loadTraced(ifs, input.name(), traces);
    // The same bytes read on several threads, cut into pieces of a few bytes, give the
    // same verdict, the same record and the same traces.
    IFS_Ifs threaded;
    const bool threadedLoaded =
        onThreads([&] { return loadTraced(threaded, input.name(), threadedTraces); });
    if (loaded != threadedLoaded || !sameRecord(ifs, threaded) || traces != threadedTraces)
        std::abort();
    if (!loaded)
        return 0;
    if (std::strcmp(POLYMEND_FUZZ_EXTENSION, "stl") == 0 ||
        std::strcmp(POLYMEND_FUZZ_EXTENSION, "ply") == 0) {
        static const FuzzScratchFile one(POLYMEND_FUZZ_EXTENSION, "one");
        static const FuzzScratchFile many(POLYMEND_FUZZ_EXTENSION, "many");
        const bool savedOne = ifs.save(one.name());
        const bool savedMany = onThreads([&] { return ifs.save(many.name()); });
        if (savedOne != savedMany || (savedOne && contents(one.name()) != contents(many.name())))
            std::abort();
        if (savedOne) {
            IFS_Ifs back, threadedBack;
            const bool backLoaded = back.load(one.name());
            if (!backLoaded || !onThreads([&] { return threadedBack.load(one.name()); }) ||
                !sameRecord(back, threadedBack))
                std::abort(); // a file this library wrote must read back, alike on threads
        }
        one.remove();
        many.remove();
    }
#endif
    // Counting faces and the bindings walk every array the reader filled.
    volatile int faces = ifs.getNumberOfFaces();
    volatile int bindings =
        ifs.getNormalBinding() + ifs.getColorBinding() + ifs.getTexCoordBinding();
    (void)faces;
    (void)bindings;
    if (ifs.save(output.name()))
        output.remove();
    if (std::strcmp(POLYMEND_FUZZ_EXTENSION, "stl") == 0 ||
        std::strcmp(POLYMEND_FUZZ_EXTENSION, "obj") == 0) {
        static const FuzzScratchFile same(POLYMEND_FUZZ_EXTENSION, "same");
        const bool twoForms = std::strcmp(POLYMEND_FUZZ_EXTENSION, "stl") == 0;
        for (const bool ascii : {false, true}) {
            if (ascii && !twoForms)
                break;
            IFS_WriteOptions options;
            options.ascii = ascii;
            if (!ifs.save(same.name(), options))
                continue;
            IFS_Ifs back;
            if (!back.load(same.name()))
                std::abort(); // a file this library wrote must read back
            same.remove();
        }
    }
    return 0;
}
