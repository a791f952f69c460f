#include "qpx/screen_image.h"

#include "pc/frame.h"

#include <algorithm>
#include <cstring>

namespace qpx {

png::Image CaptureScreen(const pc::VideoAdapter &adapter, bool rgb) {
    return rgb ? pc::CaptureRgbFrame(adapter) : pc::CaptureIndexedFrame(adapter);
}

bool CropToRectangle(png::Image &image, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width - 1);
    bottom = std::min(bottom, image.height - 1);
    if (left > right || top > bottom)
        return false;
    const int width = right - left + 1, height = bottom - top + 1;
    const size_t rowBytes = static_cast<size_t>(width) * image.BytesPerPixel();
    const size_t fromRowBytes = image.RowBytes();
    std::vector<uint8_t> cut(rowBytes * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(cut.data() + y * rowBytes,
                    image.pixels.data() + (top + y) * fromRowBytes +
                        static_cast<size_t>(left) * image.BytesPerPixel(),
                    rowBytes);
    image.pixels = std::move(cut);
    image.width = width;
    image.height = height;
    return true;
}

ImageSize FourThreeSize(int width, int height) {
    if (width * 3 == height * 4)
        return {width, height};
    const int wide = width < 640 ? 2 * width : width;
    return {wide, wide * 3 / 4};
}

void StretchToFourThree(png::Image &image, int screenWidth, int screenHeight) {
    const ImageSize screen = FourThreeSize(screenWidth, screenHeight);
    if (screen.width == screenWidth && screen.height == screenHeight)
        return;
    const int width = std::max(1, image.width * screen.width / screenWidth);
    const int height = std::max(1, image.height * screen.height / screenHeight);
    const size_t bpp = image.BytesPerPixel();
    // Which source column each output column repeats, worked out once for all rows.
    std::vector<int> column(width);
    for (int x = 0; x < width; ++x)
        column[x] = std::min(image.width - 1, x * image.width / width);
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    std::vector<uint8_t> out(rowBytes * height);
    int lastSource = -1;
    for (int y = 0; y < height; ++y) {
        const int source = std::min(image.height - 1, y * image.height / height);
        uint8_t *row = out.data() + y * rowBytes;
        if (source == lastSource) {
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        const uint8_t *from = image.pixels.data() + static_cast<size_t>(source) * image.width * bpp;
        for (int x = 0; x < width; ++x)
            std::memcpy(row + x * bpp, from + column[x] * bpp, bpp);
        lastSource = source;
    }
    image.pixels = std::move(out);
    image.width = width;
    image.height = height;
}

void ShrinkToFit(png::Image &image, int size) {
    if (size < 1 || (image.width <= size && image.height <= size) || image.indexed)
        return;
    const double scale = static_cast<double>(size) / std::max(image.width, image.height);
    const int width = std::clamp(static_cast<int>(image.width * scale + 0.5), 1, size);
    const int height = std::clamp(static_cast<int>(image.height * scale + 0.5), 1, size);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int y0 = y * image.height / height;
        const int y1 = std::max(y0 + 1, (y + 1) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * image.width / width;
            const int x1 = std::max(x0 + 1, (x + 1) * image.width / width);
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t *p =
                    image.pixels.data() + (static_cast<size_t>(sy) * image.width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, p += 3)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
            }
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t *o = out.data() + (static_cast<size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    image.pixels = std::move(out);
    image.width = width;
    image.height = height;
}

} // namespace qpx
