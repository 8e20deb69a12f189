// Fuzz target for one mesh reader, chosen at build time by POLYMEND_FUZZ_EXTENSION
// ("wrl", "iv", "stl", "obj", "off" or "ply"), or with POLYMEND_FUZZ_SCENE the reader of
// every IndexedFaceSet of a VRML scene: the input is the file's contents. Whatever the
// bytes, the load returns true or false; when it succeeds the record must be safe to
// inspect and to write back. STL and OBJ records are also written in their own format, which
// must read back (STL in both its forms).
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"

#include <cstdlib>
#include <cstring>

#ifndef POLYMEND_FUZZ_EXTENSION
#error "POLYMEND_FUZZ_EXTENSION names the reader under test"
#endif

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
    if (!ifs.load(input.name()))
        return 0;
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
