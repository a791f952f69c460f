#include "capture/screen_png.h"

#include "pc/frame.h"
#include "png/png_file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace capture {

namespace {

// Whether the part lies wholly on the screen of the shape's size.
bool OnScreen(const png::Image &shape, const ScreenPart &part) {
    return part.width > 0 && part.height > 0 && part.left >= 0 && part.top >= 0 &&
           part.left <= shape.width - part.width && part.top <= shape.height - part.height;
}

} // namespace

std::vector<uint8_t> EncodeScreenPng(const pc::VideoAdapter &adapter,
                                     png::Compression compression) {
    const png::Image shape = pc::IndexedFrameShape(adapter);
    png::PngWriter writer =
        png::PngWriter::Palette(shape.width, shape.height, shape.palette, compression);
    if (pc::IsPlanarMode(adapter.Mode())) {
        for (int y = 0; y < shape.height; ++y) {
            pc::PackPlanarRow(adapter, y, writer.NextRow());
            writer.AddRow();
        }
    } else {
        const int depth = writer.BitDepth();
        pc::ScanIndexedRows(adapter, [&](int, const uint8_t *values) {
            png::PackSamples(values, shape.width, depth, writer.NextRow());
            writer.AddRow();
        });
    }
    return std::move(writer).Finish();
}

std::vector<uint8_t> EncodeScreenPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part,
                                         png::Compression compression) {
    const png::Image shape = pc::IndexedFrameShape(adapter);
    if (!OnScreen(shape, part))
        return {};
    png::PngWriter writer =
        png::PngWriter::Palette(part.width, part.height, shape.palette, compression);
    const int bottom = part.top + part.height;
    if (pc::IsPlanarMode(adapter.Mode())) {
        // Each row from the planes to 4-bit pixels in one step, as EncodeScreenPng packs it,
        // then the part's pixels out of it.
        std::vector<uint8_t> packed(size_t(shape.width) / 2 + 1, 0);
        for (int y = part.top; y < bottom; ++y) {
            pc::PackPlanarRow(adapter, y, packed.data());
            png::CopyFourBitSamples(packed.data(), part.left, part.width, writer.NextRow());
            writer.AddRow();
        }
    } else {
        const int depth = writer.BitDepth();
        pc::ScanIndexedRows(adapter, [&](int y, const uint8_t *values) {
            if (y < part.top || y >= bottom)
                return;
            png::PackSamples(values + part.left, part.width, depth, writer.NextRow());
            writer.AddRow();
        });
    }
    return std::move(writer).Finish();
}

std::vector<uint8_t> EncodeScreenRgbPng(const pc::VideoAdapter &adapter,
                                        png::Compression compression) {
    int width = 0, height = 0;
    pc::ScreenSize(adapter, width, height);
    return EncodeScreenRgbPartPng(adapter, {0, 0, width, height}, compression);
}

std::vector<uint8_t> EncodeScreenRgbPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part,
                                            png::Compression compression) {
    const png::Image shape = pc::IndexedFrameShape(adapter); // every colour black while off
    if (!OnScreen(shape, part))
        return {};
    // Each value's colour as four bytes, red first; the fourth is overwritten by the next
    // pixel, or lands in the spare bytes past the row.
    std::array<std::array<uint8_t, 4>, 256> colours{};
    for (size_t v = 0; v < shape.palette.size() && v < colours.size(); ++v)
        colours[v] = {shape.palette[v][0], shape.palette[v][1], shape.palette[v][2], 0};
    png::PngWriter writer = png::PngWriter::Rgb(part.width, part.height, compression);
    const int bottom = part.top + part.height;
    if (pc::IsPlanarMode(adapter.Mode())) {
        // Two pixels a byte from the planes, as the palette PNG has them, then the colours
        // of both at once: six bytes stored as eight. A part that starts or ends inside a
        // byte has that pixel's colour alone.
        std::array<std::array<uint8_t, 8>, 256> pairs{};
        for (size_t p = 0; p < pairs.size(); ++p) {
            std::copy_n(colours[p >> 4].begin(), 3, pairs[p].begin());
            std::copy_n(colours[p & 15].begin(), 3, pairs[p].begin() + 3);
        }
        std::vector<uint8_t> packed(size_t(shape.width) / 2);
        const int right = part.left + part.width;
        const int firstPair = (part.left + 1) / 2, endPair = right / 2;
        for (int y = part.top; y < bottom; ++y) {
            pc::PackPlanarRow(adapter, y, packed.data());
            uint8_t *out = writer.NextRow();
            if (part.left % 2) {
                std::memcpy(out, colours[packed[part.left / 2] & 15].data(), 4);
                out += 3;
            }
            for (int b = firstPair; b < endPair; ++b, out += 6)
                std::memcpy(out, pairs[packed[size_t(b)]].data(), 8);
            if (right % 2)
                std::memcpy(out, colours[packed[right / 2] >> 4].data(), 4);
            writer.AddRow();
        }
    } else {
        pc::ScanIndexedRows(adapter, [&](int y, const uint8_t *values) {
            if (y < part.top || y >= bottom)
                return;
            uint8_t *out = writer.NextRow();
            for (int x = part.left; x < part.left + part.width; ++x, out += 3)
                std::memcpy(out, colours[values[x]].data(), 4);
            writer.AddRow();
        });
    }
    return std::move(writer).Finish();
}

} // namespace capture
