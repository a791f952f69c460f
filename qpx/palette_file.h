#pragma once
// Palette files, as --palette FILE names them: a palette PNG, or a text file of colours.

#include "host/result.h"
#include "qpx/screen_palette.h"

#include <cstdint>
#include <span>
#include <string>

namespace qpx {

// A palette file's colours, from its bytes. Either a PNG with a palette (its entries, in
// order), or text: one colour a line, "R G B" as three whole numbers from 0 to 255 (each
// taken to the nearest of the adapter's 64 levels), anything after the third number (a
// colour's name) ignored; blank lines and lines starting with # are skipped, and so are a
// GIMP palette's header lines (GIMP Palette, Name:, Columns:). 1 to 256 colours, the first
// for raw value 0. Fails, naming `shownName` (and the line), when the bytes are neither.
host::Result<ScreenPalette> ParsePalette(std::span<const uint8_t> bytes,
                                         const std::string &shownName);
// The same, read from the file `path` ("-": standard input).
host::Result<ScreenPalette> ReadPaletteFile(const std::string &path);

} // namespace qpx
