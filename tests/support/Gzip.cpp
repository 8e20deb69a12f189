// zlib's deflate and inflate with gzip headers.
#include "tests/support/Gzip.h"

#include <vector>
#include <zlib.h>

namespace testfiles {

std::string gzip(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most room the compressed bytes can take, so the single Z_FINISH call
    // can end the stream; the string is then cut to total_out.
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::optional<std::string> gunzip(const std::string& compressed) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::vector<char> block(1 << 16);
    int r = Z_OK;
    // Each member ends with Z_STREAM_END. Input left after it starts another member, and
    // inflateReset keeps the place in that input. Truncated or empty input gives Z_BUF_ERROR,
    // which ends the loop, and the caller gets nothing.
    while (r == Z_OK || (r == Z_STREAM_END && z.avail_in > 0)) {
        if (r == Z_STREAM_END)
            inflateReset(&z); // the next member
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        r = inflate(&z, Z_NO_FLUSH);
        out.append(block.data(), block.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace testfiles
