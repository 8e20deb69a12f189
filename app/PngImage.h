// PngImage: an image of 8-bit RGB or 16-bit grey samples with text entries, saved as a
// PNG file through libpng. The bytes depend only on the samples and the text: no time
// stamp, fixed compression settings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PngImage {
public:
    enum Kind { RGB8, GRAY16 };

    // An image of `width` x `height` samples, all 0 (black). The caller has checked the
    // size; width and height are at least 1.
    PngImage(Kind kind, int width, int height);

    Kind getKind() const { return kind; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // Row 0 is the top of the picture. x and y are not checked.
    void setRgb(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char* p = &data[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    const unsigned char* getRgb(int x, int y) const {
        return &data[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    void setGray(int x, int y, std::uint16_t value) {
        unsigned char* p = &data[(static_cast<std::size_t>(y) * width + x) * 2];
        p[0] = static_cast<unsigned char>(value >> 8); // PNG samples are big-endian
        p[1] = static_cast<unsigned char>(value & 0xff);
    }
    // Every pixel of an RGB8 image becomes (r, g, b).
    void fill(unsigned char r, unsigned char g, unsigned char b);

    // A tEXt entry, written in the order added. The key is 1 to 79 printable Latin-1
    // characters without leading, trailing or double spaces; the value has no NUL.
    void addText(const std::string& key, const std::string& value);

    // Writes the file through a temporary file beside it that replaces the target only
    // when every byte was written (as every output of the tool). False on any failure,
    // with the old file left as it was; prints nothing.
    [[nodiscard]] bool save(const char* fileName) const;
    // The bytes save would write, into `bytes` (replaced). False on any failure.
    [[nodiscard]] bool encodeBytes(std::string& bytes) const;

private:
    // Encodes through libpng into an IFS_OutputFile (`toString` false) or a std::string.
    bool encodeTo(void* sink, bool toString) const;

    Kind kind;
    int width;
    int height;
    std::vector<unsigned char> data; // rows top first, samples as stored in the file
    std::vector<std::pair<std::string, std::string>> text;
};
