/*
 * Builds a grey palette and writes palettes into the adapter's colour registers. Loading follows
 * the mode and palette registers as they stand at the call, so it belongs after the mode is set.
 */
#include "qpx/screen_palette.h"

#include "qpx/qpx_format.h"
#include "viewer/fixed_parts.h"

#include <algorithm>

namespace qpx {

namespace {

constexpr int kAttributes = 16;         // the palette registers of the 16-colour modes
constexpr uint8_t kDacIndexBits = 0x3F; // a palette register names one of 64 colour registers

} // namespace

ScreenPalette GreyScreenPalette() {
    ScreenPalette palette;
    palette.count = kAttributes;
    for (int a = 0; a < kAttributes; ++a) {
        const auto level = static_cast<uint8_t>(viewer::GreyLevel(a));
        palette.colours[static_cast<size_t>(a)] = {level, level, level};
    }
    return palette;
}

void LoadScreenPalette(pc::VideoAdapter &adapter, const ScreenPalette &palette) {
    const auto g = ScreenGeometryOfMode(static_cast<int>(adapter.Mode()));
    // A 16-entry palette in a 4-colour mode loads just values 0 to 3.
    const int values = std::min(palette.count, g ? g->colours : kAttributes);
    const bool direct = adapter.Mode() == pc::ScreenMode::Vga256;
    for (int v = 0; v < values; ++v) {
        // If palette register 6 holds 20, the colour for value 6 must go to colour register 20,
        // since that is where the screen looks it up.
        const auto index =
            direct ? static_cast<uint8_t>(v)
                   : static_cast<uint8_t>(adapter.PaletteRegisters()[static_cast<size_t>(v)] &
                                          kDacIndexBits);
        adapter.SetDac(index, palette.colours[static_cast<size_t>(v)]);
    }
}

} // namespace qpx
