#pragma once
// The 8 x 16 character set in the code page 437 layout, embedded at build time; no font
// file is read at run time. Each glyph is 16 rows of one byte, bit 7 the leftmost pixel.
// Code 0 is an empty glyph.

#include <cstdint>
#include <span>

namespace pc {

std::span<const uint8_t, 16> Glyph(uint8_t code);

} // namespace pc
