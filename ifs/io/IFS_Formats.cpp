// IFS_Formats: the format table and its lookup.
#include "ifs/io/IFS_Formats.h"

#include <iterator>

namespace {

// Searched in this order; extensions are unique.
constexpr IFS_Format kFormats[] = {
    {"wrl", IFS_readWrl, IFS_asWriter<IFS_writeWrl>},
    {"stl", IFS_readStl, IFS_asWriter<IFS_writeStl>},
    {"iv", IFS_readIv, IFS_writeIv},
    {"obj", IFS_readObj, IFS_asWriter<IFS_writeObj>},
    {"off", IFS_readOff, IFS_asWriter<IFS_writeOff>},
    {"ply", IFS_readPly, IFS_asWriter<IFS_writePly>},
};

} // namespace

namespace {

// Only the letters A to Z of text are folded, whatever the locale; lower must already be in lower
// case, so "STL" matches "stl" but not the reverse.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

} // namespace

// The result points into the static table, so it stays valid and the caller must not free it. An
// empty extension gives null, as its length matches no row.
const IFS_Format* IFS_findFormat(std::string_view extension) {
    for (const IFS_Format& format : kFormats) {
        if (equalsIgnoringCase(extension, format.extension))
            return &format;
    }
    return nullptr;
}
