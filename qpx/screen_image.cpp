/*
 * Takes the pixels of an emulated screen as an image and reshapes them by copying whole pixels or
 * averaging them. Cropping, stretching and shrinking each build a new pixel buffer and then
 * replace the image's pixels, width and height together. Both stretching functions take their row
 * and column mapping from StretchOf, so the image and the PNG come out with the same pixels. That
 * mapping depends on the size of the full screen, not of the image, so a cropped part keeps the
 * screen's proportions. A crop given in screen coordinates therefore has to come before the
 * stretch.
 */
#include "qpx/screen_image.h"

#include "pc/frame.h"
#include "png/png_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qpx {

png::Image CaptureScreen(const pc::VideoAdapter &adapter, bool rgb) {
    return rgb ? pc::CaptureRgbFrame(adapter) : pc::CaptureIndexedFrame(adapter);
}

// The edges are clipped first, and the image is touched only once something is known to remain.
// With left -5 and right 9 on a 320-pixel-wide image, columns 0 to 9 are kept, 10 in all, because
// both edges are included.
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

// The test multiplies out to avoid fractions: 640 x 480 gives 1920 on both sides and stays. For
// 320 x 200, 960 differs from 800, so the width doubles to 640 and the height becomes 640 * 3 / 4
// = 480.
ImageSize FourThreeSize(int width, int height) {
    if (width * 3 == height * 4)
        return {width, height};
    const int wide = width < 640 ? 2 * width : width;
    return {wide, wide * 3 / 4};
}

namespace {

// How an image taken from a screen stretches to 4:3: its new size, and which source column
// each new column and which source row each new row repeats, worked out once for all rows.
struct Stretch {
    int width = 0, height = 0;
    std::vector<int> column;

    // Rounds down, so enlarging 200 rows to 480 takes new rows 0 to 2 from source row 0, rows 3
    // and 4 from row 1, and row 5 from row 2. The result never decreases as y grows, so repeats of
    // a source row are adjacent, which both callers rely on.
    int SourceRow(const png::Image &image, int y) const {
        return std::min(image.height - 1, y * image.height / height);
    }
    // Source row `source`, stretched, into `out` (width pixels).
    void Row(const png::Image &image, int source, uint8_t *out) const {
        const size_t bpp = image.BytesPerPixel();
        const uint8_t *from = image.pixels.data() + static_cast<size_t>(source) * image.RowBytes();
        for (int x = 0; x < width; ++x)
            std::memcpy(out + x * bpp, from + column[x] * bpp, bpp);
    }
};

// Nothing when the screen is 4:3 already.
std::optional<Stretch> StretchOf(const png::Image &image, int screenWidth, int screenHeight) {
    const ImageSize screen = FourThreeSize(screenWidth, screenHeight);
    if (screen.width == screenWidth && screen.height == screenHeight)
        return std::nullopt;
    Stretch s;
    // The factors are the screen's: a 100 x 50 part of a 320 x 200 screen becomes 200 x 120. The
    // lower bound of 1 keeps a thin part from vanishing when a side is reduced.
    s.width = std::max(1, image.width * screen.width / screenWidth);
    s.height = std::max(1, image.height * screen.height / screenHeight);
    s.column.resize(size_t(s.width));
    for (int x = 0; x < s.width; ++x)
        s.column[x] = std::min(image.width - 1, x * image.width / s.width);
    return s;
}

} // namespace

void StretchToFourThree(png::Image &image, int screenWidth, int screenHeight) {
    const std::optional<Stretch> s = StretchOf(image, screenWidth, screenHeight);
    if (!s)
        return;
    const size_t rowBytes = static_cast<size_t>(s->width) * image.BytesPerPixel();
    std::vector<uint8_t> out(rowBytes * s->height);
    // No source row has the number -1, so the first row of an image with rows is built, never
    // copied from a row above it.
    int lastSource = -1;
    for (int y = 0; y < s->height; ++y) {
        const int source = s->SourceRow(image, y);
        uint8_t *row = out.data() + y * rowBytes;
        if (source == lastSource) {
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        s->Row(image, source, row);
        lastSource = source;
    }
    image.pixels = std::move(out);
    image.width = s->width;
    image.height = s->height;
}

std::vector<uint8_t> FourThreePng(const png::Image &image, int screenWidth, int screenHeight,
                                  png::Compression compression) {
    const std::optional<Stretch> s = StretchOf(image, screenWidth, screenHeight);
    if (!s)
        return png::EncodePng(image, compression);
    // Row reads directly from the pixel buffer, so a buffer shorter than its stated size would be
    // read past its end. Such an image, or one without area, gives an empty result.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < image.RowBytes() * size_t(image.height))
        return {};
    png::PngWriter writer =
        image.indexed ? png::PngWriter::Palette(s->width, s->height, image.palette, compression)
                      : png::PngWriter::Rgb(s->width, s->height, compression);
    // One stretched row, made again only when the source row changes.
    std::vector<uint8_t> row(static_cast<size_t>(s->width) * image.BytesPerPixel());
    int lastSource = -1;
    for (int y = 0; y < s->height; ++y) {
        if (const int source = s->SourceRow(image, y); source != lastSource) {
            s->Row(image, source, row.data());
            lastSource = source;
        }
        // Indexed samples hold one byte per pixel here and are packed to the writer's bit depth;
        // RGB rows go in unchanged. A repeated source row skips the stretching but is still
        // written out for each new row.
        if (image.indexed)
            png::PackSamples(row.data(), s->width, writer.BitDepth(), writer.NextRow());
        else
            std::memcpy(writer.NextRow(), row.data(), row.size());
        writer.AddRow();
    }
    return std::move(writer).Finish();
}

// Averaging makes sense for colours but not for palette numbers, so indexed images are left alone,
// and the code below can count on 3 bytes per pixel.
void ShrinkToFit(png::Image &image, int size) {
    if (size < 1 || (image.width <= size && image.height <= size) || image.indexed)
        return;
    const double scale = static_cast<double>(size) / std::max(image.width, image.height);
    // Rounds to the nearest pixel. For size 100, 640 x 480 scales by 0.15625 to 100 x 75, while
    // 1000 x 2 would round to a height of 0 and is held at 1.
    const int width = std::clamp(static_cast<int>(image.width * scale + 0.5), 1, size);
    const int height = std::clamp(static_cast<int>(image.height * scale + 0.5), 1, size);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Each block ends where the next begins, so no source row is skipped or counted twice:
        // going from 480 rows to 75, the first blocks are rows 0 to 5, 6 to 11 and 12 to 18.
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
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3, and a sum of 9 gives 2.
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    image.pixels = std::move(out);
    image.width = width;
    image.height = height;
}

} // namespace qpx
