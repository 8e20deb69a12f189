// IFS_Ifs: choosing a reader or writer by the file name's extension (or a format name
// in front of it), through the format table.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Gzip.h"
#include "ifs/io/IFS_StandardStream.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The text after the last '.' of the whole name (directory part included); "" when
// the name has no '.'.
const char* extensionOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

struct Choice {
    const IFS_Format* format = nullptr; // none: no reader or writer for the name
    const char* fileName = nullptr;     // the file itself, IFS_standardStream for "-"
    bool gzip = false;                  // the file is the format's, compressed with gzip
};

bool isGzipExtension(const char* extension) {
    return (extension[0] == 'g' || extension[0] == 'G') &&
           (extension[1] == 'z' || extension[1] == 'Z') && extension[2] == '\0';
}

// The format a name chooses by its extension, or by the extension before a last ".gz"
// (a compressed file); where neither chooses one, a format name in front ("stl:-",
// "ply:scan.dat"), which is taken off. A name that chooses by its extension never looks
// at its front, so "stl:out.wrl" stays a VRML file of that name.
Choice choose(const char* fileName) {
    const char* extension = extensionOf(fileName);
    if (const IFS_Format* format = IFS_findFormat(extension))
        return {format, fileName};
    if (isGzipExtension(extension)) {
        const std::string_view inner(fileName, static_cast<std::size_t>(extension - 1 - fileName));
        const std::size_t dot = inner.rfind('.');
        if (dot != std::string_view::npos) {
            if (const IFS_Format* format = IFS_findFormat(inner.substr(dot + 1)))
                return {format, fileName, true};
        }
    }
    const char* colon = std::strchr(fileName, ':');
    if (!colon)
        return {};
    const IFS_Format* format =
        IFS_findFormat(std::string_view(fileName, static_cast<std::size_t>(colon - fileName)));
    if (!format)
        return {};
    const char* rest = colon + 1;
    return {format, std::strcmp(rest, "-") == 0 ? IFS_standardStream : rest};
}

} // namespace

const IFS_Format* IFS_formatOf(const char* fileName) {
    return fileName ? choose(fileName).format : nullptr;
}

bool IFS_namesStandardStream(const char* fileName) {
    return fileName && choose(fileName).fileName == IFS_standardStream;
}

bool IFS_Ifs::load(const char* fileName) {
    clear(); // first, so that even a rejected name leaves the record cleared
    if (!fileName)
        return false;
    const Choice choice = choose(fileName);
    if (!choice.format || !choice.format->read)
        return false;
    if (choice.gzip)
        return IFS_readGzip(*this, choice.fileName, choice.format->read);
    // Standard input may come compressed, unless the format's files always are.
    if (choice.fileName == IFS_standardStream && !(choice.format->forms & IFS_kGzip))
        return IFS_readStandardInput(*this, choice.format->read);
    return choice.format->read(*this, choice.fileName);
}

bool IFS_Ifs::save(const char* fileName) {
    return save(fileName, IFS_WriteOptions());
}

bool IFS_Ifs::save(const char* fileName, const IFS_WriteOptions& options) {
    if (!fileName)
        return false;
    const Choice choice = choose(fileName);
    if (!choice.format || !choice.format->write)
        return false;
    if (choice.gzip)
        return IFS_writeGzip(*this, choice.fileName, options, choice.format->write);
    return choice.format->write(*this, choice.fileName, options);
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
