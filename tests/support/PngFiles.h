// Test helper: a PNG file decoded with libpng, its samples and its text entries.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testfiles {

struct DecodedPng {
    bool ok = false; // false when the file is missing or not a PNG libpng can read
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 RGB
    int bitDepth = 0;
    std::vector<unsigned> samples; // rows top first, `channels` samples per pixel
    std::map<std::string, std::string> text;

    unsigned sample(int x, int y, int channel = 0) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }
    // The RGB triple of pixel (x, y) packed as 0xRRGGBB.
    unsigned rgb(int x, int y) const {
        return sample(x, y, 0) << 16 | sample(x, y, 1) << 8 | sample(x, y, 2);
    }
};

DecodedPng readPng(const std::string& path);

} // namespace testfiles
