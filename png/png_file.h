#pragma once
// PNG in and out, in memory: callers read and write the bytes themselves, so that a file,
// standard input or standard output all work the same way.

#include "host/result.h"
#include "pc/frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace png {

// An indexed PNG: one sample a pixel (bit depth 8, or fewer when the palette is small)
// with the frame's palette, every entry written.
std::vector<uint8_t> EncodeIndexedPng(const pc::IndexedFrame &frame);
// The screen as EncodeIndexedPng(CaptureIndexedFrame(adapter)) gives it, byte for byte,
// with each row packed as it is scanned rather than a whole frame held in between.
std::vector<uint8_t> EncodeScreenPng(const pc::VideoAdapter &adapter);
// A part of the screen: `width` x `height` pixels from (left, top).
struct ScreenPart {
    int left = 0, top = 0, width = 0, height = 0;
};
// That part of the screen as EncodeIndexedPng gives the same part of
// CaptureIndexedFrame(adapter), byte for byte, packed row by row as EncodeScreenPng packs
// the whole; nothing when the part does not lie on the screen.
std::vector<uint8_t> EncodeScreenPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part);
// A true-colour PNG from 3 bytes a pixel.
std::vector<uint8_t> EncodeRgbPng(int width, int height, std::span<const uint8_t> rgb);
// The screen in true colour as EncodeRgbPng of RenderRgb(adapter) gives it, byte for byte,
// with each row's colours looked up as it is scanned rather than a whole frame held.
std::vector<uint8_t> EncodeScreenRgbPng(const pc::VideoAdapter &adapter);

// `png` (as the encoders above write it) with a pHYs chunk after its header, saying the
// shape of its pixels: `acrossPerUnit` pixels per unit of length across and `downPerUnit`
// down, with no unit (the ratio alone), for viewers that show a 320 x 200 screen's tall
// pixels without the image being stretched. `png` as it was when it has no header chunk.
std::vector<uint8_t> WithPixelAspect(std::vector<uint8_t> png, uint32_t acrossPerUnit,
                                     uint32_t downPerUnit);

struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;                        // palette image: pixels are indices
    std::vector<uint8_t> pixels;                 // indices, or RGB 3 bytes a pixel
    std::vector<std::array<uint8_t, 3>> palette; // for an indexed image
};

// Any PNG (grey, RGB, alpha, palette, 1-16 bits, interlaced or not); alpha is dropped onto
// black. A failure says why the bytes are not a PNG it can read. Reading stops at the
// image's last row: what follows (compressed data beyond the image, which could inflate to
// gigabytes, the chunks after the image, the end chunk) is never read, so it can neither
// hold the decoding up nor fail it.
host::Result<PngImage> DecodePng(std::span<const uint8_t> bytes);

} // namespace png
