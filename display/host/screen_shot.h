#pragma once
// Saving what the screen shows: the indexed PNG at the screen's natural size and the text
// as UTF-8, one line per row. Used by the headless shots and the window's Print Screen.

#include "display/machine.h"
#include "display/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace display {

// What the text services last wrote, `grid.rows` lines of code page 437 as UTF-8, blanks
// at the end of a line left out.
std::string TextGridAsUtf8(const TextGrid &grid);

// The grid with every cell blanked whose text is no longer what the screen shows there: in
// the 640 x 480 mode a cell whose pixels are not its glyph in one colour on attribute 0
// (a picture or a box was drawn over it), in text mode a cell whose character at B800h is
// another. A text shot made from it holds only text that can be seen.
TextGrid VisibleText(const TextGrid &grid, const VideoAdapter &adapter);

// The characters of the 80 x 25 text cells at B800h, in the same form.
std::string TextCellsAsUtf8(const VideoAdapter &adapter);

// Writes `base`.png, the screen as it is shown now.
Result<void> WriteScreenPng(const VideoAdapter &adapter, const std::filesystem::path &base);

} // namespace display
