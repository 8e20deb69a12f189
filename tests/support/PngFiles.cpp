// Test helper: decoding a PNG file with libpng.
#include "tests/support/PngFiles.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace testfiles {

namespace {

// Reads a PNG into memory for the tests. readPng opens the file, lets decode collect the header,
// raw rows and text entries, then turns the row bytes into samples. A libpng error calls
// quietError, which jumps back into decode without printing.
[[noreturn]] void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

// Reads the header, the rows into `bytes` and the text entries; false on any error.
bool decode(std::FILE* file, DecodedPng& out, std::vector<unsigned char>& bytes) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Errors raised by the calls below land here. The row buffer belongs to readPng, so the jump
    // skips no destructor of it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff); // any size the tool writes
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.channels = png_get_channels(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    bytes.resize(stride * out.height);
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, bytes.data() + y * stride, nullptr);
    // Reads the chunks behind the image data, so text stored there is found too. The entries
    // belong to `info` and must be copied before it is destroyed.
    png_read_end(png, info);
    png_textp text = nullptr;
    const int n = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < n; ++i)
        out.text[text[i].key] = text[i].text ? text[i].text : "";
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

DecodedPng readPng(const std::string& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    std::vector<unsigned char> bytes;
    out.ok = decode(file, out, bytes);
    std::fclose(file);
    // Width and height may already be set after a failure, but `samples` stays empty.
    if (!out.ok)
        return out;
    const std::size_t n = static_cast<std::size_t>(out.width) * out.height * out.channels;
    out.samples.resize(n);
    // PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234.
    for (std::size_t i = 0; i < n; ++i)
        out.samples[i] = out.bitDepth == 16 ? (bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    return out;
}

} // namespace testfiles
