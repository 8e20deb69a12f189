// IFS_readIvScene and IFS_readInventor: an Inventor file read through its scene tree,
// and the .iv reader that falls back on it where the triangle reader refuses a file.
#include "ifs/io/IFS_IvScene.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_SceneShapes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool fail(const std::string& why) {
    if (IFS_Ifs::debugLevel > 0 && !IFS_sceneTracesMuted())
        std::fprintf(stderr, "Inventor scene reader: %s\n", why.c_str());
    return false;
}

} // namespace

bool IFS_parseIvFile(const char* fileName, IFS_IvScene& scene) {
    IFS_InputFile file(fileName ? fileName : "");
    if (!file.isOpen())
        return fail("cannot open the file");
    if (!file.readAll() || file.hasError())
        return fail("cannot read the file");
    const char* begin = file.cursor();
    const char* end = file.limit();
    // "#Inventor V2.1 ascii" or "#Inventor V2.1 binary", the rest of the line free.
    const char* eol = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const std::string header(begin, eol ? eol : end);
    if (header.rfind("#Inventor V", 0) != 0)
        return fail("no Inventor header");
    const bool binary = header.find(" binary") != std::string::npos;
    if (!binary && header.find(" ascii") == std::string::npos)
        return fail("the header names neither ascii nor binary");
    const bool parsed = binary ? IFS_parseIvBinary(begin, end, scene)
                               : IFS_parseIvText(eol ? eol + 1 : end, end, scene);
    if (!parsed)
        return fail(scene.failure);
    return true;
}

bool IFS_readIvScene(IFS_Ifs& ifs, const char* fileName) {
    IFS_IvScene scene;
    if (!IFS_parseIvFile(fileName, scene))
        return false;
    IFS_Ifs built;
    int found = 0, read = 0;
    if (!IFS_buildIvScene(scene, built, found, read))
        return fail(found == 0 ? "no shape in the file" : "no shape with faces in the file");
    if (IFS_Ifs::debugLevel > 0 && !IFS_sceneTracesMuted())
        std::fprintf(stderr, "Inventor scene reader: %d of %d shapes read\n", read, found);
    ifs.swap(built);
    return true;
}

bool IFS_readInventor(IFS_Ifs& ifs, const char* fileName) {
    std::string messages;
    const bool ok = IFS_readIvKeepingMessages(ifs, fileName, messages);
    // Only a regular file can be read a second time.
    if (!ok && fileName && IFS_InputFile::isRegularFile(fileName)) {
        IFS_Ifs scene;
        if (IFS_readIvScene(scene, fileName)) {
            ifs.swap(scene);
            return true;
        }
    }
    std::fputs(messages.c_str(), stderr);
    std::fflush(stderr);
    return ok;
}
