// PngImage: encoding the samples with libpng into a safely replaced file.
#include "app/PngImage.h"

#include "ifs/io/IFS_OutputFile.h"

#include <csetjmp>
#include <exception>
#include <png.h>

namespace {

void writeBytes(png_structp png, png_bytep bytes, png_size_t n) {
    // A failed write is remembered by the file and reported by its commit.
    static_cast<IFS_OutputFile*>(png_get_io_ptr(png))
        ->write(reinterpret_cast<const char*>(bytes), n);
}

// Running out of memory is reported to libpng as an error, outside the handler: an
// exception must not unwind through its C frames.
void appendBytes(png_structp png, png_bytep bytes, png_size_t n) {
    bool failed = false;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))
            ->append(reinterpret_cast<const char*>(bytes), n);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// libpng reports errors by calling this and expects it not to return.
[[noreturn]] void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

// The encoder proper. libpng leaves it by longjmp on an error, so nothing here may need
// a destructor: the caller owns every C++ object, this function only plain pointers.
bool encode(png_structp png, png_infop info, const unsigned char* data, int width, int height,
            int channels, int bitDepth, const png_text* text, int nText) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Every size the caller accepts is a valid PNG; libpng's default limit is a million.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (nText > 0)
        png_set_text(png, info, text, nText);
    // Fixed settings, so that the bytes do not depend on the library's defaults.
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * channels * (bitDepth / 8);
    for (int y = 0; y < height; ++y)
        png_write_row(png, data + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    return true;
}

} // namespace

PngImage::PngImage(Kind kind, int width, int height)
    : kind(kind), width(width), height(height),
      data(static_cast<std::size_t>(width) * height * (kind == RGB8 ? 3 : 2), 0) {}

void PngImage::fill(unsigned char r, unsigned char g, unsigned char b) {
    const std::size_t n = data.size();
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
    }
}

void PngImage::addText(const std::string& key, const std::string& value) {
    text.emplace_back(key, value);
}

bool PngImage::save(const char* fileName) const {
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    return encodeTo(&out, false) && out.commit();
}

bool PngImage::encodeBytes(std::string& bytes) const {
    bytes.clear();
    return encodeTo(&bytes, true);
}

bool PngImage::encodeTo(void* sink, bool toString) const {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, sink, toString ? appendBytes : writeBytes, flushNothing);
    std::vector<png_text> entries(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        entries[i].compression = PNG_TEXT_COMPRESSION_NONE;
        entries[i].key = const_cast<char*>(text[i].first.c_str());
        entries[i].text = const_cast<char*>(text[i].second.c_str());
        entries[i].text_length = text[i].second.size();
    }
    const bool encoded =
        encode(png, info, data.data(), width, height, kind == RGB8 ? 3 : 1, kind == RGB8 ? 8 : 16,
               entries.data(), static_cast<int>(entries.size()));
    png_destroy_write_struct(&png, &info);
    return encoded;
}
