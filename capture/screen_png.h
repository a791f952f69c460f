#pragma once
// The emulated screen as PNG files: each screen row packed straight into the PNG's row as it
// is scanned (the planar modes' planes to 4-bit pixels in one step), with no image held in
// between. Byte for byte the PNG that png::EncodePng writes of the screen's image, at the
// same compression.

#include "pc/video_adapter.h"
#include "png/png_file.h"

#include <cstdint>
#include <vector>

namespace capture {

// The screen as png::EncodePng(pc::CaptureIndexedFrame(adapter)) gives it.
std::vector<uint8_t> EncodeScreenPng(const pc::VideoAdapter &adapter,
                                     png::Compression compression = png::Compression::Fast);

// A part of the screen: `width` x `height` pixels from (left, top).
struct ScreenPart {
    int left = 0, top = 0, width = 0, height = 0;
};
// That part of the screen as png::EncodePng gives the same part of
// CaptureIndexedFrame(adapter); nothing when the part does not lie on the screen.
std::vector<uint8_t> EncodeScreenPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part,
                                         png::Compression compression = png::Compression::Fast);

// The screen in true colour as png::EncodePng(pc::CaptureRgbFrame(adapter)) gives it, each
// row's colours looked up as it is scanned.
std::vector<uint8_t> EncodeScreenRgbPng(const pc::VideoAdapter &adapter,
                                        png::Compression compression = png::Compression::Fast);
// That part of the screen in true colour as png::EncodePng gives the same part of
// CaptureRgbFrame(adapter); nothing when the part does not lie on the screen.
std::vector<uint8_t> EncodeScreenRgbPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part,
                                            png::Compression compression = png::Compression::Fast);

} // namespace capture
