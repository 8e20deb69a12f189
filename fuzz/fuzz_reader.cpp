// Fuzz target for one mesh reader, chosen at build time by POLYMEND_FUZZ_EXTENSION
// ("wrl", "iv", "stl", "off" or "ply"): the input is the file's contents. Whatever the bytes, the
// load returns true or false; when it succeeds the record must be safe to inspect
// and to write back.
#include "fuzz/FuzzScratchFile.h"
#include "ifs/IFS_Ifs.h"

#ifndef POLYMEND_FUZZ_EXTENSION
#error "POLYMEND_FUZZ_EXTENSION names the reader under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratchFile input(POLYMEND_FUZZ_EXTENSION);
    static const FuzzScratchFile output("wrl", "out");
    if (!input.write(data, size))
        return 0;
    IFS_Ifs ifs;
    if (!ifs.load(input.name()))
        return 0;
    // Counting faces and the bindings walk every array the reader filled.
    volatile int faces = ifs.getNumberOfFaces();
    volatile int bindings =
        ifs.getNormalBinding() + ifs.getColorBinding() + ifs.getTexCoordBinding();
    (void)faces;
    (void)bindings;
    if (ifs.save(output.name()))
        output.remove();
    return 0;
}
