#pragma once
// Turning the adapter's state into pictures: the raw pixel values of the visible screen of
// the current mode, and the RGB frame a monitor would show.

#include "pc/video_adapter.h"
#include "png/image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

// 6-bit DAC intensity to 8 bits.
constexpr uint8_t ScaleIntensity(uint8_t v6) {
    return static_cast<uint8_t>((uint32_t{v6 & 0x3Fu} * 255u + 31u) / 63u);
}

// The colour a DAC entry shows, its 6 bits of each scaled to 8.
constexpr png::Colour ScaleColour(Rgb6 c) {
    return {ScaleIntensity(c.red), ScaleIntensity(c.green), ScaleIntensity(c.blue)};
}

// The visible screen at its natural size (640 x 480 in mode 12, 720 x 348 in mode 3,
// 640 x 400 in text mode, ...) as a palette image. Each pixel is the raw value the adapter
// holds for it: a planar attribute 0-15, a CGA colour 0-3 or 0-1, a mode 13 byte, or in
// text mode the attribute colour of the glyph or background at that pixel. The palette has
// as many entries as the mode has values (2, 4, 16 or 256), each the colour the adapter
// shows for that value, its DAC's 6 bits scaled to 8. While the refresh is off the screen is
// black: the pixels keep their values, every palette entry is black.
png::Image CaptureIndexedFrame(const VideoAdapter &adapter, bool blinkVisible = true);

// The screen in true colour as a monitor shows it: RenderRgb's pixels as an image.
png::Image CaptureRgbFrame(const VideoAdapter &adapter, bool blinkVisible = true);

// The size and palette of CaptureIndexedFrame's image, with no pixels.
png::Image IndexedFrameShape(const VideoAdapter &adapter);
// The same pixel values without an image to hold them: `row(y, values)` for every screen
// row, top to bottom, with the row's width of values, lent for the call.
void ScanIndexedRows(const VideoAdapter &adapter,
                     const std::function<void(int y, const uint8_t *values)> &row,
                     bool blinkVisible = true);

// Whether the mode keeps its pixels in the four planes: the 16-colour EGA and VGA modes.
bool IsPlanarMode(ScreenMode mode);
// In a planar mode, row `y`'s pixel values two to a byte, the left one in the high four
// bits, as a 16-colour palette PNG holds them: width / 2 bytes into `out`, the screen's
// planes packed straight into a PNG row with no row of values in between.
void PackPlanarRow(const VideoAdapter &adapter, int y, uint8_t *out);

// Text blinks at 2 Hz: on in the first quarter second of each half second.
constexpr uint64_t kBlinkPhaseMs = 250;

// Whether any cell of the text screen has the blink bit (never outside text mode): only
// then does the blink phase call for new frames.
bool AnyTextCellBlinks(const VideoAdapter &adapter);

// Width and height of the visible screen of the adapter's current mode.
void ScreenSize(const VideoAdapter &adapter, int &width, int &height);

// RGB, 3 bytes a pixel, rows top to bottom, resized to width * height * 3. A refresh that
// is off shows black. `blinkVisible` is the text mode's blink phase (about 2 Hz).
void RenderRgb(const VideoAdapter &adapter, std::vector<uint8_t> &rgb, int &width, int &height,
               bool blinkVisible = true);

} // namespace pc
