#pragma once
// Saving what the screen shows: the indexed PNG at the screen's natural size and the text
// as UTF-8, one line per row. Used by the headless shots and the window's Print Screen.

#include "display/machine.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace display {

// What the text services last wrote, `grid.rows` lines of code page 437 as UTF-8, blanks
// at the end of a line left out.
std::string TextGridAsUtf8(const TextGrid &grid);

// The characters of the 80 x 25 text cells at B800h, in the same form.
std::string TextCellsAsUtf8(const VideoAdapter &adapter);

// Writes the whole of `bytes` to a new or truncated file; false with the reason in `error`.
bool WriteWholeFile(const std::filesystem::path &path, std::string_view bytes, std::string &error);

// Writes `base`.png, the screen as it is shown now.
bool WriteScreenPng(const VideoAdapter &adapter, const std::filesystem::path &base,
                    std::string &error);

} // namespace display
