// The glyph table comes from the console-data font, turned into code page 437 order at
// build time (pc/font/embed_font.cpp).
#include "pc/font.h"

#include <array>

namespace pc {

extern const std::array<uint8_t, 256 * 16> kFontGlyphs;

std::span<const uint8_t, 16> Glyph(uint8_t code) {
    return std::span<const uint8_t, 16>(kFontGlyphs.data() + size_t{code} * 16, 16);
}

} // namespace pc
