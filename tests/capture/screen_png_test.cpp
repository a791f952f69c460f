#include "capture/screen_png.h"

#include "pc/frame.h"
#include "png/png_file.h"
#include "tests/support/random_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace capture {
namespace {

constexpr pc::ScreenMode kEveryMode[] = {
    pc::ScreenMode::Text,       pc::ScreenMode::Cga320,     pc::ScreenMode::Cga640,
    pc::ScreenMode::Hercules,   pc::ScreenMode::Ega320,     pc::ScreenMode::Ega640x200,
    pc::ScreenMode::Ega640x350, pc::ScreenMode::Vga640x480, pc::ScreenMode::Vga256};

// Every byte of the adapter's memory (planes, linear memory, the monochrome window) from a
// generator, so that no row repeats another.
void FillWithNoise(pc::VideoAdapter &a, uint32_t &seed) {
    auto fill = [&seed](std::span<uint8_t> bytes) {
        for (uint8_t &b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    };
    for (int k = 0; k < 4; ++k)
        fill(a.Plane(k));
    fill(a.Linear());
    fill(a.MonoWindow());
}

// The screen encoded row by row as it is scanned gives the bytes of the whole frame
// encoded: every mode, memory and palette of bytes that do not repeat.
TEST(ScreenPng, IsTheIndexedFramesPng) {
    uint32_t seed = 3;
    for (const pc::ScreenMode mode : kEveryMode) {
        pc::VideoAdapter a;
        a.SetMode(mode);
        FillWithNoise(a, seed);
        a.SetDac(5, pc::Rgb6{1, 2, 3});
        const std::vector<uint8_t> png = EncodeScreenPng(a);
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(png, png::EncodePng(pc::CaptureIndexedFrame(a))) << int(mode);
    }
}

// `part` of the image, cut from it.
png::Image Cut(const png::Image &image, const ScreenPart &part) {
    png::Image cut = image;
    cut.width = part.width;
    cut.height = part.height;
    cut.pixels.clear();
    const size_t bpp = image.BytesPerPixel();
    for (int y = part.top; y < part.top + part.height; ++y) {
        const auto from = image.pixels.begin() + y * image.RowBytes() + part.left * bpp;
        cut.pixels.insert(cut.pixels.end(), from, from + part.width * bpp);
    }
    return cut;
}

// A part of the screen, packed straight from its rows, gives the bytes of that part of the
// frame encoded, indexed and in true colour: every mode, parts that start and end on either
// half of a planar byte, one pixel, the whole screen; parts that leave the screen give
// nothing.
TEST(ScreenPng, PartsAreThePartsOfTheFramesPngs) {
    uint32_t seed = 7;
    for (const pc::ScreenMode mode : kEveryMode) {
        pc::VideoAdapter a;
        a.SetMode(mode);
        FillWithNoise(a, seed);
        a.SetDac(7, pc::Rgb6{1, 2, 3});
        const png::Image indexed = pc::CaptureIndexedFrame(a);
        const png::Image rgb = pc::CaptureRgbFrame(a);
        const int w = indexed.width, h = indexed.height;
        const ScreenPart parts[] = {
            {0, 0, w, h},   {1, 0, w - 1, 2},     {3, 5, 37, 11},       {4, 5, 37, 11},
            {3, 5, 38, 11}, {9, 2, 1, 3},         {8, 2, 2, 1},         {2, 0, 1, 1},
            {8, 2, 1, 2},   {w - 1, h - 1, 1, 1}, {w - 3, h - 2, 3, 2},
        };
        for (const ScreenPart &p : parts) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ": " << p.left << ","
                                            << p.top << " " << p.width << "x" << p.height);
            EXPECT_EQ(EncodeScreenPartPng(a, p), png::EncodePng(Cut(indexed, p)));
            EXPECT_EQ(EncodeScreenRgbPartPng(a, p), png::EncodePng(Cut(rgb, p)));
        }
        for (const ScreenPart &off : {ScreenPart{0, 0, 0, 1}, ScreenPart{1, 0, w, 1},
                                      ScreenPart{0, h - 1, 1, 2}, ScreenPart{-1, 0, 2, 1}}) {
            EXPECT_TRUE(EncodeScreenPartPng(a, off).empty()) << int(mode) << ": " << off.left;
            EXPECT_TRUE(EncodeScreenRgbPartPng(a, off).empty()) << int(mode) << ": " << off.left;
        }
    }
}

// The true-colour screen, its colours looked up row by row as it is scanned, gives the
// bytes of the whole RGB frame encoded, and decodes to that frame: every mode, with the
// refresh on and off, memory of flat stretches, repeated rows and noise, and palette
// registers and DAC of colours whose three bytes differ.
TEST(ScreenPng, RgbIsTheRgbFramesPng) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    // Stretches of 0 to 255 bytes, each flat, a copy of the bytes a row of 80 before, or
    // noise.
    auto fill = [&](std::span<uint8_t> bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const size_t length = std::min<size_t>(next(), bytes.size() - at);
            const uint8_t kind = next() % 3;
            const uint8_t value = next();
            for (size_t i = at; i < at + length; ++i)
                bytes[i] = kind == 0 ? value : kind == 1 && i >= 80 ? bytes[i - 80] : next();
            at += std::max<size_t>(length, 1);
        }
    };
    for (const pc::ScreenMode mode : kEveryMode) {
        pc::VideoAdapter a;
        a.SetMode(mode);
        for (int k = 0; k < 4; ++k)
            fill(a.Plane(k));
        fill(a.Linear());
        fill(a.MonoWindow());
        test_support::SetRandomColours(a, next);
        for (const bool refresh : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", refresh " << refresh);
            a.SetRefresh(refresh);
            const png::Image frame = pc::CaptureRgbFrame(a);
            const std::vector<uint8_t> png = EncodeScreenRgbPng(a);
            EXPECT_EQ(png, png::EncodePng(frame));
            const auto image = png::DecodePng(png);
            ASSERT_TRUE(image) << image.Error();
            EXPECT_FALSE(image->indexed);
            EXPECT_EQ(image->width, frame.width);
            EXPECT_EQ(image->height, frame.height);
            EXPECT_TRUE(image->pixels == frame.pixels);
        }
    }
}

} // namespace
} // namespace capture
