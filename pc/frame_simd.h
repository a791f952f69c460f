#pragma once
// The RGB frame's vector paths. RenderRgb converts the planar and text modes with the
// processor's vector instructions where it has them (AVX2 on x86-64, asked of the processor
// once, the first time a frame is converted) and with the portable code everywhere else;
// both give the same bytes. So does PackPlanarRow, the planar rows of a screen's PNG. Private to
// the emulated PC and its tests.

#include "pc/video_adapter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORLAVE_FRAME_AVX2 1
#endif

namespace pc {

// Which code converts: the fastest this processor runs, or the portable code alone.
enum class RgbConversion { Fastest, Portable };

// RenderRgb through the chosen code.
void RenderRgbUsing(RgbConversion conversion, const VideoAdapter &adapter,
                    std::vector<uint8_t> &rgb, int &width, int &height, bool blinkVisible);

// PackPlanarRow (pc/frame.h) through the chosen code.
void PackPlanarRowUsing(RgbConversion conversion, const VideoAdapter &adapter, int y, uint8_t *out);

// Whether Fastest uses vector code on this machine (else it is the portable code too).
bool HaveVectorRgbConversion();

// A colour as the RGB frame stores it: red, green and blue in the first three bytes.
using PackedColours16 = std::array<uint32_t, 16>;

#ifdef ORLAVE_FRAME_AVX2
// Planar memory to RGB: `bytes` video bytes of each plane (a multiple of 4), planes[k]
// plane k's first, to bytes * 8 pixels, exactly bytes * 24 bytes at `rgb`. Every pixel's
// four bits index `colours`. Call only when HaveVectorRgbConversion().
void PlanarRgbAvx2(const std::array<const uint8_t *, 4> &planes, size_t bytes,
                   const PackedColours16 &colours, uint8_t *rgb);

// Planar memory to a PNG row of 4-bit pixels: `bytes` video bytes of each plane (a
// multiple of 4) to exactly bytes * 4 bytes at `out`, the left pixel of each pair in the
// high four bits. Call only when HaveVectorRgbConversion().
void PlanarPngRowAvx2(const std::array<const uint8_t *, 4> &planes, size_t bytes, uint8_t *out);

// One character row of the 80-column text screen to its 16 pixel rows, each 640 * 3 bytes
// from `rgb` on: cell c shows the glyph rows at glyphs[c] in ink[c] on paper[c].
void TextRowRgbAvx2(const std::array<uint32_t, 80> &ink, const std::array<uint32_t, 80> &paper,
                    const std::array<const uint8_t *, 80> &glyphs, uint8_t *rgb);
#endif

} // namespace pc
