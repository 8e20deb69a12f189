// RangeImage: the depth grid as a 16-bit grey PNG whose text entries give the depths back.
#include "app/PngImage.h"
#include "app/RangeImage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kBrightest = 65535; // the smallest depth: the surface nearest the plane z = 0

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value); // enough digits to give the float back
    return text;
}

} // namespace

// The grid keeps the smallest positive depth of each cell, the surface nearest to the
// plane z = 0 that it is seen from, so the smallest depth is drawn brightest: filled
// cells run linearly from 65535 (smallest) down to 1 (largest), and 0 is an empty cell.
const char* RangeImage::writePngGrid(const char* fileName) const {
    const bool filled = depth.size() == static_cast<std::size_t>(width) * height;
    bool any = false;
    float smallest = 0, largest = 0;
    for (std::size_t i = 0; filled && i < depth.size(); ++i) {
        const float d = depth[i];
        if (!std::isfinite(d))
            return "saving output file"; // no scale could be written for it
        if (d < 0)
            continue;
        if (!any || d < smallest)
            smallest = d;
        if (!any || d > largest)
            largest = d;
        any = true;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return "saving output file";
    PngImage image(PngImage::GRAY16, width, height);
    const double span = double(largest) - smallest;
    for (int r = 0; filled && any && r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const float d = depth[static_cast<std::size_t>(r) * width + c];
            if (d < 0)
                continue;
            const double t = span > 0 ? (double(largest) - d) / span : 1.0;
            const int value = 1 + static_cast<int>(std::lround(t * (kBrightest - 1)));
            image.setGray(c, height - 1 - r, static_cast<std::uint16_t>(value));
        }
    }
    if (any) {
        image.addText("smallest depth", numberText(smallest));
        image.addText("largest depth", numberText(largest));
    }
    image.addText("dx", numberText(dx));
    image.addText("dy", numberText(dy));
    image.addText("Description",
                  "range image: 0 is an empty cell; a value v from 1 to 65535 is the depth "
                  "largest - (v - 1) * (largest - smallest) / 65534; row 0 of the grid "
                  "(smallest y) is the bottom row");
    return image.save(fileName) ? nullptr : "saving output file";
}
