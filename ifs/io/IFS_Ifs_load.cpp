// IFS_Ifs: choosing a reader or writer by the file name's extension, through the
// format table.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"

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
    const IFS_Format* format = IFS_findFormat(extensionOf(fileName));
    return format && format->read(*this, fileName);
}

bool IFS_Ifs::save(const char* fileName) {
    return save(fileName, IFS_WriteOptions());
}

bool IFS_Ifs::save(const char* fileName, const IFS_WriteOptions& options) {
    if (!fileName)
        return false;
    const IFS_Format* format = IFS_findFormat(extensionOf(fileName));
    return format && format->write && format->write(*this, fileName, options);
}

bool IFS_Ifs::readWRL(const char* fileName) {
    return IFS_readWrl(*this, fileName);
}

bool IFS_Ifs::writeWRL(const char* fileName) const {
    return IFS_writeWrl(*this, fileName, IFS_WriteOptions());
}

bool IFS_Ifs::readIV(const char* fileName) {
    return IFS_readIv(*this, fileName);
}

bool IFS_Ifs::writeIV(const char* fileName) {
    return IFS_writeIv(*this, fileName, IFS_WriteOptions());
}

bool IFS_Ifs::readSTL(const char* fileName) {
    return IFS_readStl(*this, fileName);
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
