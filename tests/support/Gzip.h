// zlib's own gzip, for tests that make compressed inputs and open compressed outputs
// without the library's code.
#pragma once

#include <optional>
#include <string>

namespace testfiles {

// One gzip member holding `bytes`.
std::string gzip(const std::string& bytes);
// The bytes of every member of a gzip stream; nothing when it is not one whole stream.
std::optional<std::string> gunzip(const std::string& compressed);

} // namespace testfiles
