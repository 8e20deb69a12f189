// IFS_Formats: the format table and its lookup.
#include "ifs/io/IFS_Formats.h"

#include <iterator>

namespace {

// Searched in this order; extensions are unique.
constexpr IFS_Format kFormats[] = {
    {"wrl", IFS_readWrl, IFS_asWriter<IFS_writeWrl>},
    {"stl", IFS_readStl, nullptr},
    {"iv", IFS_readIv, IFS_writeIv},
    {"off", IFS_readOff, IFS_asWriter<IFS_writeOff>},
    {"ply", IFS_readPly, IFS_asWriter<IFS_writePly>},
};

} // namespace

const IFS_Format* IFS_findFormat(std::string_view extension) {
    for (const IFS_Format& format : kFormats) {
        if (extension == format.extension)
            return &format;
    }
    return nullptr;
}
