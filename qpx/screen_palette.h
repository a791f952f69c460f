#pragma once
// The colours a screen shows its raw pixel values in, loaded before a picture is drawn: the
// catalogue's grey palette, or a palette file of the user's (palette_file.h). A picture's
// own palette block, when the show call loads it, comes on top of these, as it does on the
// catalogue's screen. Nothing here reads a file, so the browser's picture page has it too.

#include "pc/video_adapter.h"

#include <array>

namespace qpx {

struct ScreenPalette {
    // Raw value v shows colours[v], for v below `count`; the values above keep the colours
    // the mode set gave them.
    std::array<pc::Rgb6, 256> colours{};
    int count = 0;
};

// The catalogue's grey palette (viewer/fixed_parts.h): raw values 0 to 15 at its 16 levels.
ScreenPalette GreyScreenPalette();

// Makes raw value v of the adapter's current mode show palette.colours[v], for every v
// below both palette.count and the number of values the mode has: through the attribute
// palette register that stands for v in the 16-colour and CGA modes, directly in mode 13.
void LoadScreenPalette(pc::VideoAdapter &adapter, const ScreenPalette &palette);

} // namespace qpx
