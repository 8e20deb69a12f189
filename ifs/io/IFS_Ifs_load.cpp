// IFS_Ifs: choosing a reader or writer by the file name's extension.
#include "ifs/IFS_Ifs.h"

#include <cstring>
#include <string>

namespace {

// The text after the last '.' of the whole name (directory part included); "" when
// the name has no '.'.
const char* extensionOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

} // namespace

bool IFS_Ifs::load(const char* fileName) {
    clear(); // first, so that even a rejected name leaves the record cleared
    if (!fileName)
        return false;
    const char* ext = extensionOf(fileName);
    if (std::strcmp(ext, "wrl") == 0)
        return readWRL(fileName);
    if (std::strcmp(ext, "stl") == 0)
        return readSTL(fileName);
    if (std::strcmp(ext, "iv") == 0)
        return readIV(fileName);
    return false;
}

bool IFS_Ifs::save(const char* fileName) {
    if (!fileName)
        return false;
    const char* ext = extensionOf(fileName);
    if (std::strcmp(ext, "wrl") == 0)
        return writeWRL(fileName);
    if (std::strcmp(ext, "iv") == 0)
        return writeIV(fileName);
    return false;
}

bool IFS_Ifs::loadFrom(const char* dir, const char* name, const char* ext, int debug) {
    std::string path;
    if (dir && std::strcmp(dir, ".") != 0) {
        path = dir;
        path += '/';
    }
    path += name ? name : "";
    path += '.';
    path += ext ? ext : "";
    if (debug > 0)
        std::fprintf(stderr, "reading input file \"%s\" {\n", path.c_str());
    const bool ok = load(path.c_str());
    if (debug > 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    return ok;
}

bool IFS_Ifs::loadWrl(const char* dir, const char* name, int debug) {
    return loadFrom(dir, name, "wrl", debug);
}
