#pragma once
// An image as the PNG code writes and reads it, and as the emulated screen is taken: a
// palette image (one index a pixel, with its palette's colours) or a true-colour one (red,
// green and blue, three bytes a pixel), rows top to bottom with no gap between them. It
// needs nothing but the standard library, so that the emulated PC can take its screens
// into it without the codec knowing the PC.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace png {

// Red, green and blue, 0-255 each.
using Colour = std::array<uint8_t, 3>;

struct Image {
    int width = 0;
    int height = 0;
    bool indexed = false;        // palette image: pixels are indices into `palette`
    std::vector<uint8_t> pixels; // indices, or RGB 3 bytes a pixel
    // A palette image's colours, every entry it has (a screen's: 2, 4, 16 or 256 as its
    // mode has); empty for a true-colour image.
    std::vector<Colour> palette;

    size_t BytesPerPixel() const { return indexed ? 1 : 3; }
    size_t RowBytes() const { return size_t(width) * BytesPerPixel(); }
};

} // namespace png
