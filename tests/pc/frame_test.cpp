/*
 * Checks that what lies in the adapter's video memory becomes the right picture, both as an
 * indexed frame (CaptureIndexedFrame) and as RGB bytes (RenderRgb). A test typically sets a mode,
 * writes through the adapter, renders, and compares pixels with values worked out by hand. The
 * scaling of colour intensities and the font glyphs have tests of their own, since the later
 * expectations build on both. One test fills memory with pseudo-random bytes and compares the two
 * renderers with each other, so it finds differences between them but not a mistake they share.
 */
#include "pc/font.h"
#include "pc/frame.h"
#include "tests/support/random_colours.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// The expected values are v6 * 255 / 63 rounded to nearest: 31 gives 125.48 and so 125, 32 gives
// 129.52 and so 130. Cutting off the fraction would give 129 for 32 and 250 for 62.
TEST(ScaleIntensity, MapsSixBitsOntoEightWithRounding) {
    constexpr std::pair<uint8_t, uint8_t> kCases[] = {{0, 0},    {1, 4},    {21, 85},  {31, 125},
                                                      {32, 130}, {42, 170}, {62, 251}, {63, 255}};
    for (const auto &[v6, v8] : kCases)
        EXPECT_EQ(ScaleIntensity(v6), v8) << int(v6);
}

TEST(Font, GlyphsFollowCodePage437) {
    for (uint8_t b : Glyph(0))
        EXPECT_EQ(b, 0) << "code 0 is empty";
    for (uint8_t b : Glyph(0xDB))
        EXPECT_EQ(b, 0xFF) << "full block";
    // The lit part starts at row 7 of 16, so rows 6 and 7 pin the edge between dark and lit.
    const auto lowerHalf = Glyph(0xDC);
    EXPECT_EQ(lowerHalf[6], 0x00);
    EXPECT_EQ(lowerHalf[7], 0xFF);
    EXPECT_EQ(lowerHalf[15], 0xFF);
    // One byte per row from the top, bit 7 leftmost: 0x10 is the one-dot tip of the letter and
    // 0xFE its crossbar. The last four rows stay empty below it.
    const std::array<uint8_t, 16> letterA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                             0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(letterA.begin(), letterA.end(), Glyph('A').begin()));
    EXPECT_EQ(Glyph(1)[2], 0x7E) << "code 1 is the smiling face, not a control code";
}

// Each case puts one byte into the memory of a mode and looks at the pixels it lights.
struct ModeCase {
    const char *name;
    ScreenMode mode;
    int width, height, paletteSize;
    uint16_t seg, offset;
    // The modes without planes have 0 here. The test sends it to the map mask all the same, so
    // those cases also show that the mask does not hold back their writes.
    uint8_t mapMask; // planar modes: the planes written
    uint8_t value;
    int x, y;                      // first pixel the byte lands on
    // All lit pixels of the byte must be among these four, because the test also counts the lit
    // pixels of the whole frame. In the Hercules case the byte covers x 712 to 719 and 0x0F lights
    // the last four, so x is 716 there.
    std::array<uint8_t, 4> pixels; // pixels x .. x+3 of row y
};

constexpr ModeCase kModes[] = {
    {"mode12_last_row",
     ScreenMode::Vga640x480,
     640,
     480,
     16,
     0xA000,
     80 * 479 + 79,
     0x05,
     0xA0,
     632,
     479,
     {5, 0, 5, 0}},
    {"mode9_last_row",
     ScreenMode::Ega640x350,
     640,
     350,
     16,
     0xA000,
     80 * 349,
     0x0F,
     0x30,
     0,
     349,
     {0, 0, 15, 15}},
    {"mode8",
     ScreenMode::Ega640x200,
     640,
     200,
     16,
     0xA000,
     80 * 2 + 1,
     0x08,
     0xC0,
     8,
     2,
     {8, 8, 0, 0}},
    {"mode7_40_bytes_a_row",
     ScreenMode::Ega320,
     320,
     200,
     16,
     0xA000,
     40 * 1 + 2,
     0x02,
     0x90,
     16,
     1,
     {2, 0, 0, 2}},
    {"mode13_linear",
     ScreenMode::Vga256,
     320,
     200,
     256,
     0xA000,
     320 * 199 + 316,
     0,
     0xC8,
     316,
     199,
     {0xC8, 0, 0, 0}},
    {"mode1_odd_row_in_second_bank",
     ScreenMode::Cga320,
     320,
     200,
     4,
     0xB800,
     0x2000 + 80,
     0,
     0x1B,
     0,
     3,
     {0, 1, 2, 3}},
    {"mode2_even_row",
     ScreenMode::Cga640,
     640,
     200,
     2,
     0xB800,
     80 * 5 + 2,
     0,
     0xA0,
     16,
     10,
     {1, 0, 1, 0}},
    {"mode3_third_bank",
     ScreenMode::Hercules,
     720,
     348,
     2,
     0xB000,
     0x4000 + 90 + 89,
     0,
     0x0F,
     716,
     6,
     {1, 1, 1, 1}},
};

class ModeFrames : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeFrames, ShowTheBytesWhereTheModePutsThem) {
    const ModeCase &c = GetParam();
    VideoAdapter a;
    // The mode set comes before the write because setting a mode can clear the window.
    a.SetMode(c.mode);
    a.Out(port::SequencerIndex, seq::MapMask);
    a.Out(port::SequencerData, c.mapMask);
    a.Write(c.seg, c.offset, c.value);

    const png::Image f = CaptureIndexedFrame(a);
    // The size must be right before going on, since the pixel index below is computed from it and
    // could run past the end of the frame.
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, c.height);
    EXPECT_TRUE(f.indexed);
    EXPECT_EQ(f.palette.size(), size_t(c.paletteSize));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.pixels[size_t(c.y) * f.width + c.x + i], c.pixels[i]) << "x+" << i;
    // The four pixels above already match, so an equal total means that the byte lit nothing
    // anywhere else.
    int lit = 0;
    for (uint8_t p : f.pixels)
        lit += p != 0;
    int expectedLit = 0;
    for (uint8_t p : c.pixels)
        expectedLit += p != 0;
    EXPECT_EQ(lit, expectedLit) << "no pixel lit elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Table, ModeFrames, ::testing::ValuesIn(kModes),
                         [](const auto &instance) { return std::string(instance.param.name); });

TEST(RenderRgb, PlanarColoursGoThroughPaletteRegisterAndDac) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    a.Out(port::SequencerIndex, seq::MapMask);
    // Mask 6 lets the write reach planes 1 and 2 only, so the leftmost pixel (bit 7 of 0x80) has
    // the value 2 + 4 = 6.
    a.Out(port::SequencerData, 0x06); // attribute 6
    a.Write(0xA000, 0, 0x80);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    RenderRgb(a, rgb, w, h);
    ASSERT_EQ(rgb.size(), size_t(640 * 480 * 3));
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}),
              (std::array<uint8_t, 3>{170, 85, 0}))
        << "standard brown";

    // Pointing register 6 at another DAC entry changes the colour without touching memory: pixel
    // value 6 now goes to entry 0x30, and 63, 1, 32 scale to 255, 4, 130.
    a.SetPaletteRegister(6, 0x30);
    a.SetDac(0x30, Rgb6{63, 1, 32});
    RenderRgb(a, rgb, w, h);
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}),
              (std::array<uint8_t, 3>{255, 4, 130}));
    EXPECT_EQ(CaptureIndexedFrame(a).palette[6], (png::Colour{255, 4, 130}));
}

TEST(RenderRgb, Mode13ColoursComeStraightFromTheDac) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga256);
    const uint8_t triple[] = {10, 20, 63};
    a.SetDacBlock(200, 1, triple);
    // Offset 321 is row 1, column 1, and the byte is itself the DAC index. The intensities 10, 20,
    // 63 scale to 40, 81, 255.
    a.Write(0xA000, 321, 200);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    RenderRgb(a, rgb, w, h);
    const size_t at = (320 + 1) * 3;
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]}),
              (std::array<uint8_t, 3>{40, 81, 255}));
}

TEST(RenderRgb, RefreshOffShowsBlack) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Vga640x480);
    // 80 * 480 bytes cover the whole screen. With no map mask set here, the fill reaches all four
    // planes, which is why the pixel reads 15 below.
    a.Fill(0xA000, 0, 0xFF, 80 * 480);
    a.SetRefresh(false);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    RenderRgb(a, rgb, w, h);
    EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 0; }));
    // The indexed frame shows the blanking in its palette alone: pixel values stay as memory has
    // them, while entry 15 turns black.
    const png::Image f = CaptureIndexedFrame(a);
    EXPECT_EQ(f.pixels[0], 15) << "memory is kept";
    EXPECT_EQ(f.palette.size(), 16u);
    EXPECT_EQ(f.palette[15], png::Colour{});
}

// The RGB frame against the indexed frame mapped through its own palette, pixel by pixel:
// every mode, with memory, palette registers and DAC filled with bytes that do not repeat,
// in both blink phases. The RGB conversion has paths of its own for the planar and text
// modes; the indexed frame is the plain scan of each row.
TEST(RenderRgb, EveryModeMatchesTheIndexedFrameThroughItsPalette) {
    constexpr ScreenMode kEveryMode[] = {
        ScreenMode::Text,       ScreenMode::Cga320,     ScreenMode::Cga640,
        ScreenMode::Hercules,   ScreenMode::Ega320,     ScreenMode::Ega640x200,
        ScreenMode::Ega640x350, ScreenMode::Vga640x480, ScreenMode::Vga256};
    // The seed is fixed, so a failure repeats on the next run. It runs on from mode to mode, so
    // taking a mode out of the list changes the bytes of those after it.
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        return static_cast<uint8_t>(seed >> 24);
    };
    for (const ScreenMode mode : kEveryMode) {
        VideoAdapter a;
        a.SetMode(mode);
        // All memory is filled, not just the window the mode shows, so that a renderer reading
        // from the wrong place gives a visible difference.
        for (int k = 0; k < 4; ++k)
            for (uint8_t &b : a.Plane(k))
                b = next();
        for (uint8_t &b : a.Linear())
            b = next();
        for (uint8_t &b : a.MonoWindow())
            b = next();
        test_support::SetRandomColours(a, next);
        for (const bool blinkVisible : {true, false}) {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            RenderRgb(a, rgb, w, h, blinkVisible);
            const png::Image f = CaptureIndexedFrame(a, blinkVisible);
            ASSERT_EQ(w, f.width);
            ASSERT_EQ(h, f.height);
            ASSERT_EQ(rgb.size(), f.pixels.size() * 3);
            int wrong = 0;
            // Stops at five wrong pixels per mode and phase; a broken conversion could otherwise
            // report each of 640 * 480 pixels.
            for (size_t i = 0; i < f.pixels.size() && wrong < 5; ++i) {
                // at() throws on a pixel value beyond the palette instead of reading past its end.
                const png::Colour want = f.palette.at(f.pixels[i]);
                const std::array<uint8_t, 3> got{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
                if (got != want) {
                    ++wrong;
                    ADD_FAILURE() << "mode " << int(mode) << ", blink " << blinkVisible
                                  << ", pixel " << i % f.width << "," << i / f.width;
                }
            }
        }
    }
}

void PutCell(VideoAdapter &a, int row, int column, uint8_t code, uint8_t attribute) {
    // A cell is two bytes, character then attribute, 80 cells to a row: row 24, column 79 is (1920
    // + 79) * 2 = 3998, with its attribute at 3999.
    const uint16_t at = static_cast<uint16_t>((row * 80 + column) * 2);
    a.Write(segment::Colour, at, code);
    a.Write(segment::Colour, at + 1, attribute);
}

TEST(TextFrame, DrawsGlyphsInForegroundOnBackground) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Text);
    PutCell(a, 24, 79, 'A', 0x1E); // yellow on blue, bottom right cell
    const png::Image f = CaptureIndexedFrame(a);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    const auto glyph = Glyph('A');
    for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            // Bit 7 of a glyph row is the leftmost pixel. Attribute 0x1E has foreground 14 in its
            // low four bits and background 1 above them.
            const uint8_t want = ((glyph[gy] >> (7 - gx)) & 1) ? 14 : 1;
            // The cell's top left pixel is at x = 79 * 8 = 632, y = 24 * 16 = 384.
            ASSERT_EQ(f.pixels[size_t(384 + gy) * 640 + 632 + gx], want) << gx << "," << gy;
        }
    EXPECT_EQ(f.pixels[0], 0) << "blank cells are black on black";
    EXPECT_EQ(f.palette[14], (png::Colour{255, 255, 85}));
}

TEST(TextFrame, BlinkingCellsLoseTheirForegroundInTheDarkPhase) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Text);
    // 0xA9 is blink bit 0x80, background 2 and foreground 9. The full block makes the whole cell
    // foreground, so pixel 0 tells the phases apart; reading the blink bit as part of the
    // background would give 10 instead of 2.
    PutCell(a, 0, 0, 0xDB, 0xA9); // blinking light blue on green
    PutCell(a, 0, 1, 0xDB, 0x29); // the same, steady
    const png::Image lit = CaptureIndexedFrame(a, true);
    const png::Image dark = CaptureIndexedFrame(a, false);
    EXPECT_EQ(lit.pixels[0], 9);
    EXPECT_EQ(dark.pixels[0], 2);
    // Pixel 8 is the first of the second cell, whose attribute lacks the blink bit and so keeps
    // its foreground.
    EXPECT_EQ(dark.pixels[8], 9);
}

TEST(TextFrame, BlinksOnlyInTextModeAndOnlyWithABlinkingCell) {
    VideoAdapter a;
    a.SetMode(ScreenMode::Text);
    PutCell(a, 24, 79, 'x', 0x29);
    EXPECT_FALSE(AnyTextCellBlinks(a));
    PutCell(a, 24, 79, 'x', 0xA9); // the last cell of the screen
    EXPECT_TRUE(AnyTextCellBlinks(a));
    a.SetMode(ScreenMode::Vga640x480);
    EXPECT_FALSE(AnyTextCellBlinks(a)) << "no text cells outside text mode";
}

} // namespace
} // namespace pc
