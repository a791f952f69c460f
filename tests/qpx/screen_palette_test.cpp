// The colours loaded into a screen before a picture is drawn: palette files read as their
// users write them, and loaded so that each raw value shows its colour in every mode.
#include "pc/frame.h"
#include "png/png_file.h"
#include "qpx/palette_file.h"
#include "viewer/fixed_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace qpx {
namespace {

host::Result<ScreenPalette> ParseText(const std::string &text) {
    return ParsePalette(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
                        "p.txt");
}

TEST(ScreenPalette, TextTakesEightBitColoursToTheNearestOfTheAdaptersLevels) {
    // Every 6-bit level, written as a PNG's 8 bits, comes back as itself.
    std::string text;
    for (int level = 0; level < 64; ++level) {
        const int eight = pc::ScaleIntensity(static_cast<uint8_t>(level));
        text += std::to_string(eight) + " " + std::to_string(255 - eight) + " 0\n";
    }
    const auto palette = ParseText(text);
    ASSERT_TRUE(palette) << palette.Error();
    ASSERT_EQ(palette->count, 64);
    for (int level = 0; level < 64; ++level) {
        EXPECT_EQ(palette->colours[level].red, level);
        EXPECT_EQ(palette->colours[level].green, 63 - level);
    }
    // Levels between two of the adapter's go to the nearer one.
    const auto between = ParseText("2 3 129\n");
    ASSERT_TRUE(between);
    EXPECT_EQ(between->colours[0], (pc::Rgb6{0, 1, 32}));
}

TEST(ScreenPalette, TextSkipsCommentsBlankLinesAGimpHeaderAndColourNames) {
    const auto palette = ParseText("GIMP Palette\r\nName: catalogue\nColumns: 4\n#\n\n"
                                   "  255 0 0\tRed\n0 255 0 Green grass\n\t0 0 255\n");
    ASSERT_TRUE(palette) << palette.Error();
    EXPECT_EQ(palette->count, 3);
    EXPECT_EQ(palette->colours[0], (pc::Rgb6{63, 0, 0}));
    EXPECT_EQ(palette->colours[2], (pc::Rgb6{0, 0, 63}));
    // A header line after the first colour is no colour.
    const auto late = ParseText("1 2 3\nName: late\n");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.Error(), "p.txt: line 2: a colour is R G B, three whole numbers from 0 to 255");
}

TEST(ScreenPalette, APalettePngGivesItsEntriesInOrder) {
    const png::Image frame{
        2, 1, true, {0, 1}, {pc::ScaleColour({1, 2, 3}), {}, {}, pc::ScaleColour({63, 32, 0})}};
    const auto png = png::EncodePng(frame);
    const auto palette = ParsePalette(png, "p.png");
    ASSERT_TRUE(palette) << palette.Error();
    EXPECT_EQ(palette->count, 4);
    EXPECT_EQ(palette->colours[0], (pc::Rgb6{1, 2, 3}));
    EXPECT_EQ(palette->colours[3], (pc::Rgb6{63, 32, 0}));
}

TEST(ScreenPalette, LoadedEachRawValueShowsItsColourInEveryMode) {
    ScreenPalette palette;
    palette.count = 256;
    for (int v = 0; v < 256; ++v)
        palette.colours[v] = {static_cast<uint8_t>(v % 64), static_cast<uint8_t>(63 - v % 64),
                              static_cast<uint8_t>(v / 64)};
    const struct {
        pc::ScreenMode mode;
        int values; // the raw values the mode has
    } modes[] = {{pc::ScreenMode::Cga320, 4},      {pc::ScreenMode::Cga640, 2},
                 {pc::ScreenMode::Hercules, 2},    {pc::ScreenMode::Ega320, 16},
                 {pc::ScreenMode::Ega640x350, 16}, {pc::ScreenMode::Vga640x480, 16},
                 {pc::ScreenMode::Vga256, 256}};
    for (const auto &m : modes) {
        pc::VideoAdapter adapter;
        adapter.SetMode(m.mode);
        const auto before = adapter.Dac();
        LoadScreenPalette(adapter, palette);
        for (int v = 0; v < m.values; ++v)
            EXPECT_EQ(adapter.ColourOfPixelValue(static_cast<uint8_t>(v)), palette.colours[v])
                << "mode " << static_cast<int>(m.mode) << ", value " << v;
        // Only the colour registers that the mode's values show are changed.
        int changed = 0;
        for (size_t k = 0; k < before.size(); ++k)
            changed += before[k] != adapter.Dac()[k];
        EXPECT_LE(changed, m.values) << "mode " << static_cast<int>(m.mode);
    }
}

TEST(ScreenPalette, GreyIsTheCataloguesOwnPalette) {
    // As the catalogue's viewer loads it: attribute a at GreyLevel(a), through the palette
    // register of mode 12 that stands for it (attribute 6 shows colour register 20).
    pc::VideoAdapter adapter;
    adapter.SetMode(pc::ScreenMode::Vga640x480);
    LoadScreenPalette(adapter, GreyScreenPalette());
    for (int a = 0; a < 16; ++a) {
        const auto level = static_cast<uint8_t>(viewer::GreyLevel(a));
        EXPECT_EQ(adapter.ColourOfPixelValue(static_cast<uint8_t>(a)),
                  (pc::Rgb6{level, level, level}));
    }
    EXPECT_EQ(adapter.Dac()[20], (pc::Rgb6{28, 28, 28}));
}

} // namespace
} // namespace qpx
