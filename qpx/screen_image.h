#pragma once
// Images taken from an emulated screen for qpx's outputs: the raw pixel values with the
// colours the adapter shows for them (indexed), or the colours themselves (RGB); cut to a
// picture's rectangle, stretched to 4:3 as a monitor showed the mode, and shrunk to fit a
// thumbnail's size.

#include "pc/video_adapter.h"
#include "png/png_file.h"

#include <cstdint>
#include <vector>

namespace qpx {

// The screen as qpx takes it: the raw values with their palette, or in true colour.
png::Image CaptureScreen(const pc::VideoAdapter &adapter, bool rgb);

// Keeps the inclusive rectangle, clipped to the image; false (and the image left as it
// was) when nothing of it lies on the image.
bool CropToRectangle(png::Image &image, int left, int top, int right, int bottom);

// The size at which a screen of `width` x `height` pixels shows at 4:3 with square pixels:
// 320 and 640 wide screens are 640 x 480 (the 320-pixel ones with every column doubled),
// Hercules' 720 x 348 is 720 x 540, and a 4:3 screen stays as it is.
struct ImageSize {
    int width = 0;
    int height = 0;
};
ImageSize FourThreeSize(int width, int height);

// Stretches an image taken from a screen of `screenWidth` x `screenHeight` (all of it, or a
// part) by the factors that take that screen to FourThreeSize, repeating the nearest rows
// and columns.
void StretchToFourThree(png::Image &image, int screenWidth, int screenHeight);
// The PNG of the image so stretched, byte for byte png::EncodePng of StretchToFourThree's
// image at the same compression, with each stretched row packed straight into the PNG's.
std::vector<uint8_t> FourThreePng(const png::Image &image, int screenWidth, int screenHeight,
                                  png::Compression compression = png::Compression::Fast);

// An RGB image shrunk, each pixel the average of the ones it covers, so that neither side
// exceeds `size`; an image that fits already is left alone.
void ShrinkToFit(png::Image &image, int size);

} // namespace qpx
