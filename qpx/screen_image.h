#pragma once
// Images taken from an emulated screen for qpx's PNG outputs: the raw pixel values with
// the colours the adapter shows for them (indexed), or the colours themselves (RGB); cut to
// a picture's rectangle, stretched to 4:3 as a monitor showed the mode, and shrunk to fit
// a thumbnail's size.

#include "pc/frame.h"
#include "pc/video_adapter.h"

#include <cstdint>
#include <vector>

namespace qpx {

struct ScreenImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 1; // 1: a raw pixel value, shown as `palette` says; 3: red, green, blue
    std::vector<uint8_t> pixels;
    std::array<pc::Rgb6, 256> palette{};
    int paletteSize = 16;
};

ScreenImage CaptureScreen(const pc::VideoAdapter &adapter, bool rgb);

// Keeps the inclusive rectangle, clipped to the image; false (and the image left as it
// was) when nothing of it lies on the image.
bool CropToRectangle(ScreenImage &image, int left, int top, int right, int bottom);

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
void StretchToFourThree(ScreenImage &image, int screenWidth, int screenHeight);

// An RGB image shrunk, each pixel the average of the ones it covers, so that neither side
// exceeds `size`; an image that fits already is left alone.
void ShrinkToFit(ScreenImage &image, int size);

std::vector<uint8_t> EncodePng(const ScreenImage &image);

} // namespace qpx
