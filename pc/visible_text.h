#pragma once
// The text a reader of the screen can see: what the text services wrote, less the cells that
// were drawn over since. The one rule for the headless text shots, the window's Print Screen
// text and the web page's live region alike.

#include "pc/machine.h"

#include <string>

namespace pc {

// What the text services last wrote, `grid.rows` lines of code page 437 as UTF-8, blanks
// at the end of a line left out.
std::string TextGridAsUtf8(const TextGrid &grid);

// The grid with every cell blanked whose text is no longer what the screen shows there, that
// is, once anything has been drawn over it: in the 640 x 480 mode a cell whose pixels are not
// its glyph in the colour it was written in, on attribute 0 (a picture or a box was drawn
// over it, in whatever colour, 0 included; a character written in colour 0 is never seen),
// in text mode a cell whose character or attribute at B800h is another. A text shot made
// from it holds only text that can be seen.
TextGrid VisibleText(const TextGrid &grid, const VideoAdapter &adapter);

} // namespace pc
