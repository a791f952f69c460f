/*
 * Round-trips pictures through the PNG encoders and the decoder, and checks that the decoder
 * refuses damaged input. Indexed frames must come back with the same pixels and palette, RGB
 * pictures with the same bytes. The direct screen encoder is compared byte for byte with the route
 * through a captured frame, so the two must stay in step when either changes.
 */
#include "display/host/png_file.h"

#include <gtest/gtest.h>

namespace display {
namespace {

TEST(PngFile, IndexedFramesRoundTripWithTheirExactPalette) {
    for (const ScreenMode mode :
         {ScreenMode::Cga640, ScreenMode::Cga320, ScreenMode::Vga640x480, ScreenMode::Vga256}) {
        VideoAdapter a;
        a.SetMode(mode);
        IndexedFrame frame = CaptureIndexedFrame(a);
        // The modulus keeps each index inside the palette, and i / 13 shifts the pattern as it
        // goes. With 16 colours, pixel 13 would get (91 + 1) % 16 = 12.
        for (size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) % frame.paletteSize);
        frame.palette[1] = Rgb6{1, 32, 63};
        const std::vector<uint8_t> png = EncodeIndexedPng(frame);
        const auto image = DecodePng(png);
        ASSERT_TRUE(image) << image.Error();
        EXPECT_TRUE(image->indexed);
        EXPECT_EQ(image->width, frame.width);
        EXPECT_EQ(image->height, frame.height);
        EXPECT_EQ(image->pixels, frame.pixels) << int(mode);
        ASSERT_EQ(image->palette.size(), size_t(frame.paletteSize));
        // Six-bit components widen to eight bits as (v << 2) | (v >> 4): 1 gives 4, 32 gives 128 +
        // 2 = 130, and 63 gives 252 + 3 = 255, so full intensity stays full.
        EXPECT_EQ(image->palette[1], (std::array<uint8_t, 3>{4, 130, 255}));
    }
}

// The screen encoded row by row as it is scanned gives the bytes of the whole frame
// encoded: every mode, memory and palette of bytes that do not repeat.
TEST(PngFile, ScreenPngIsTheIndexedFramePng) {
    // Declared outside the loop, so the sequence runs on from mode to mode and each gets different
    // bytes, while a fixed start makes a failure repeatable.
    uint32_t seed = 3;
    for (const ScreenMode mode :
         {ScreenMode::Text, ScreenMode::Cga320, ScreenMode::Cga640, ScreenMode::Hercules,
          ScreenMode::Ega320, ScreenMode::Ega640x200, ScreenMode::Ega640x350,
          ScreenMode::Vga640x480, ScreenMode::Vga256}) {
        VideoAdapter a;
        a.SetMode(mode);
        auto fill = [&seed](std::span<uint8_t> bytes) {
            for (uint8_t &b : bytes) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of such a generator, modulo 2^32,
                // repeat after very short periods.
                b = static_cast<uint8_t>(seed >> 24);
            }
        };
        // All the memories are filled whatever the mode, so the test need not know which of them a
        // mode displays.
        for (int k = 0; k < 4; ++k)
            fill(a.Plane(k));
        fill(a.Linear());
        fill(a.MonoWindow());
        a.SetDac(5, Rgb6{1, 2, 3});
        const std::vector<uint8_t> png = EncodeScreenPng(a);
        // Without this check two encoders that both returned nothing would compare equal.
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(png, EncodeIndexedPng(CaptureIndexedFrame(a))) << int(mode);
    }
}

TEST(PngFile, RgbRoundTrips) {
    // Five by three pixels of three bytes each, 45 in all. The values wrap past 255: byte 15 is
    // 255 and byte 16 is 272 - 256 = 16.
    std::vector<uint8_t> rgb(5 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 17);
    const auto image = DecodePng(EncodeRgbPng(5, 3, rgb));
    ASSERT_TRUE(image) << image.Error();
    EXPECT_FALSE(image->indexed);
    EXPECT_EQ(image->pixels, rgb);
}

TEST(PngFile, RefusesWhatIsNotAWholePng) {
    std::vector<uint8_t> rgb(4 * 4 * 3, 0x80);
    const std::vector<uint8_t> good = EncodeRgbPng(4, 4, rgb);
    // In order: no bytes, another format's signature, the 8-byte PNG signature with no chunk after
    // it, and a picture cut short by 20 bytes, which removes the 12-byte IEND chunk and the last 8
    // bytes of the chunk before it.
    const std::vector<std::vector<uint8_t>> kBad = {
        {},
        {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0},
        std::vector<uint8_t>(good.begin(), good.begin() + 8),
        std::vector<uint8_t>(good.begin(), good.end() - 20),
    };
    for (const auto &bytes : kBad) {
        const auto image = DecodePng(bytes);
        EXPECT_FALSE(image) << bytes.size();
        EXPECT_NE(image.Error(), "");
    }
}

} // namespace
} // namespace display
