#pragma once
// The colours a screen shows its raw pixel values in, loaded before a picture is drawn: the
// catalogue's grey palette, or a palette file of the user's. A picture's own palette block,
// when the show call loads it, comes on top of these, as it does on the catalogue's screen.

#include "display/result.h"
#include "display/video_adapter.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tools {

struct ScreenPalette {
    // Raw value v shows colours[v], for v below `count`; the values above keep the colours
    // the mode set gave them.
    std::array<display::Rgb6, 256> colours{};
    int count = 0;
};

// The catalogue's grey palette (viewer/fixed_parts.h): raw values 0 to 15 at its 16 levels.
ScreenPalette GreyScreenPalette();

// A palette file's colours, from its bytes. Either a PNG with a palette (its entries, in
// order), or text: one colour a line, "R G B" as three whole numbers from 0 to 255 (each
// taken to the nearest of the adapter's 64 levels), anything after the third number (a
// colour's name) ignored; blank lines and lines starting with # are skipped, and so are a
// GIMP palette's header lines (GIMP Palette, Name:, Columns:). 1 to 256 colours, the first
// for raw value 0. Fails, naming `shownName` (and the line), when the bytes are neither.
display::Result<ScreenPalette> ParsePalette(std::span<const uint8_t> bytes,
                                            const std::string &shownName);
// The same, read from the file `path` ("-": standard input).
display::Result<ScreenPalette> ReadPaletteFile(const std::string &path);

// Makes raw value v of the adapter's current mode show palette.colours[v], for every v
// below both palette.count and the number of values the mode has: through the attribute
// palette register that stands for v in the 16-colour and CGA modes, directly in mode 13.
void LoadScreenPalette(display::VideoAdapter &adapter, const ScreenPalette &palette);

} // namespace tools
