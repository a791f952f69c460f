// The vector conversion of the planar and text screens against the portable one: the same
// adapter state through both must give the same RGB frame, byte for byte.
#include "pc/frame.h"
#include "pc/frame_simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace pc {
namespace {

enum class Memory {
    RandomBytes,           // every byte of the planes and the text window random
    ValueRamp,             // planar: pixel values 0-15 in turn, shifted from byte to byte
    AllFifteen,            // planar: every pixel the last of the 16 values
    EveryCodeAndAttribute, // text: all 256 codes with all 256 attributes, blinking or not
};

enum class Colours {
    Default,        // the mode's own palette registers and DAC
    Random,         // palette registers and DAC random
    RegisterBlock0, // registers 0-15 select DAC entries 0-15, ...
    RegisterBlock1, // ... 16-31,
    RegisterBlock2, // ... 32-47,
    RegisterBlock3, // ... 48-63, over a DAC where each entry differs in every channel
};

struct PathCase {
    const char *name;
    ScreenMode mode;
    Memory memory;
    Colours colours;
    bool blinkVisible;
    bool refreshOn;
};

constexpr PathCase kCases[] = {
    {"mode12_random", ScreenMode::Vga640x480, Memory::RandomBytes, Colours::Random, true, true},
    {"mode12_ramp_registers_0_15", ScreenMode::Vga640x480, Memory::ValueRamp,
     Colours::RegisterBlock0, true, true},
    {"mode12_ramp_registers_16_31", ScreenMode::Vga640x480, Memory::ValueRamp,
     Colours::RegisterBlock1, true, true},
    {"mode12_ramp_registers_32_47", ScreenMode::Vga640x480, Memory::ValueRamp,
     Colours::RegisterBlock2, true, true},
    {"mode12_ramp_registers_48_63", ScreenMode::Vga640x480, Memory::ValueRamp,
     Colours::RegisterBlock3, true, true},
    {"mode12_all_fifteen", ScreenMode::Vga640x480, Memory::AllFifteen, Colours::Random, true, true},
    {"mode12_refresh_off", ScreenMode::Vga640x480, Memory::RandomBytes, Colours::Random, true,
     false},
    {"ega640x350_random", ScreenMode::Ega640x350, Memory::RandomBytes, Colours::Random, true, true},
    {"ega640x350_ramp", ScreenMode::Ega640x350, Memory::ValueRamp, Colours::Default, true, true},
    {"ega640x200_random", ScreenMode::Ega640x200, Memory::RandomBytes, Colours::RegisterBlock2,
     true, true},
    {"ega320_random", ScreenMode::Ega320, Memory::RandomBytes, Colours::Random, true, true},
    {"ega320_ramp", ScreenMode::Ega320, Memory::ValueRamp, Colours::RegisterBlock1, true, true},
    {"text_every_cell_lit_phase", ScreenMode::Text, Memory::EveryCodeAndAttribute, Colours::Default,
     true, true},
    {"text_every_cell_dark_phase", ScreenMode::Text, Memory::EveryCodeAndAttribute,
     Colours::Default, false, true},
    {"text_every_cell_random_colours_lit", ScreenMode::Text, Memory::EveryCodeAndAttribute,
     Colours::Random, true, true},
    {"text_every_cell_random_colours_dark", ScreenMode::Text, Memory::EveryCodeAndAttribute,
     Colours::Random, false, true},
    {"text_random_registers_48_63", ScreenMode::Text, Memory::RandomBytes, Colours::RegisterBlock3,
     true, true},
    {"text_refresh_off", ScreenMode::Text, Memory::RandomBytes, Colours::Random, true, false},
};

void PrintTo(const PathCase &c, std::ostream *os) {
    *os << c.name;
}

class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint8_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

void FillMemory(VideoAdapter &a, Memory memory, Lcg &random) {
    switch (memory) {
    case Memory::RandomBytes:
        for (int k = 0; k < 4; ++k)
            for (uint8_t &b : a.Plane(k))
                b = random.Next();
        for (uint8_t &b : a.MonoWindow())
            b = random.Next();
        return;
    case Memory::ValueRamp:
        // Pixel n of the planes' memory shows (n + n / 40) % 16: every value at every bit of
        // a byte and every position of a 32-pixel stretch.
        for (int k = 0; k < 4; ++k)
            for (size_t byte = 0; byte < a.Plane(k).size(); ++byte) {
                uint8_t bits = 0;
                for (size_t bit = 0; bit < 8; ++bit) {
                    const size_t n = byte * 8 + bit;
                    bits |= static_cast<uint8_t>((((n + n / 40) % 16) >> k & 1) << (7 - bit));
                }
                a.Plane(k)[byte] = bits;
            }
        return;
    case Memory::AllFifteen:
        for (int k = 0; k < 4; ++k)
            std::fill(a.Plane(k).begin(), a.Plane(k).end(), 0xFF);
        return;
    case Memory::EveryCodeAndAttribute:
        // Cell i: code i % 256 with attribute (i * 7 + i / 256) % 256, so that across the
        // screen's 2000 cells every attribute meets several codes and every column.
        for (int i = 0; i < 80 * 25; ++i) {
            a.MonoWindow()[VideoAdapter::kColourTextOffset + 2 * i] = static_cast<uint8_t>(i);
            a.MonoWindow()[VideoAdapter::kColourTextOffset + 2 * i + 1] =
                static_cast<uint8_t>(i * 7 + i / 256);
        }
        return;
    }
}

void SetColours(VideoAdapter &a, Colours colours, Lcg &random) {
    if (colours == Colours::Default)
        return;
    std::array<uint8_t, 17> registers{};
    std::vector<uint8_t> dac(256 * 3);
    if (colours == Colours::Random) {
        for (uint8_t &r : registers)
            r = random.Next() & 0x3F;
        for (uint8_t &v : dac)
            v = random.Next() & 0x3F;
    } else {
        const int block = static_cast<int>(colours) - static_cast<int>(Colours::RegisterBlock0);
        for (int i = 0; i < 16; ++i)
            registers[i] = static_cast<uint8_t>(16 * block + i);
        // Entry e: red e, green 63 - e, blue 5e: all 64 intensities in every channel.
        for (int e = 0; e < 256; ++e) {
            dac[3 * e] = static_cast<uint8_t>(e & 0x3F);
            dac[3 * e + 1] = static_cast<uint8_t>(63 - (e & 0x3F));
            dac[3 * e + 2] = static_cast<uint8_t>((e * 5) & 0x3F);
        }
    }
    a.SetAllPaletteRegisters(registers);
    a.SetDacBlock(0, 256, dac);
}

class RgbConversionPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RgbConversionPaths, VectorFrameEqualsPortableFrame) {
    if (!HaveVectorRgbConversion()) {
        GTEST_SKIP() << "this processor has no vector conversion";
    }
    const PathCase &c = GetParam();
    VideoAdapter a;
    a.SetMode(c.mode);
    Lcg random(0x5EED);
    FillMemory(a, c.memory, random);
    SetColours(a, c.colours, random);
    a.SetRefresh(c.refreshOn);

    // Fresh buffers each: sized to the frame exactly, so that a store past the end is caught
    // by the sanitizer build.
    std::vector<uint8_t> vector, portable;
    int vectorWidth = 0, vectorHeight = 0, width = 0, height = 0;
    RenderRgbUsing(RgbConversion::Fastest, a, vector, vectorWidth, vectorHeight, c.blinkVisible);
    RenderRgbUsing(RgbConversion::Portable, a, portable, width, height, c.blinkVisible);
    ASSERT_EQ(vectorWidth, width);
    ASSERT_EQ(vectorHeight, height);
    ASSERT_EQ(vector.size(), size_t(width) * height * 3);
    ASSERT_EQ(portable.size(), vector.size());
    const auto [v, p] = std::mismatch(vector.begin(), vector.end(), portable.begin());
    if (v != vector.end()) {
        const size_t at = static_cast<size_t>(v - vector.begin());
        FAIL() << "first difference at pixel " << at / 3 % width << "," << at / 3 / width
               << " channel " << at % 3 << ": " << int(*v) << " against " << int(*p);
    }
    // A black frame would hide a broken lookup: every case with the refresh on shows colour.
    if (c.refreshOn) {
        EXPECT_TRUE(std::any_of(portable.begin(), portable.end(), [](uint8_t b) { return b; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RgbConversionPaths, ::testing::ValuesIn(kCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

// The planar screens' PNG rows (4-bit pixels) the same way.
class PngRowPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(PngRowPaths, VectorRowsEqualPortableRows) {
    const PathCase &c = GetParam();
    if (!HaveVectorRgbConversion()) {
        GTEST_SKIP() << "this processor has no vector conversion";
    }
    VideoAdapter a;
    a.SetMode(c.mode);
    Lcg random(0x5EED);
    FillMemory(a, c.memory, random);
    std::vector<uint8_t> unused;
    int width = 0, height = 0;
    RenderRgbUsing(RgbConversion::Portable, a, unused, width, height, c.blinkVisible);
    const size_t rowBytes = size_t(width) / 2;
    bool anyInk = false;
    for (int y = 0; y < height; ++y) {
        // Sized to the row exactly, for the sanitizer build.
        std::vector<uint8_t> vector(rowBytes), portable(rowBytes);
        PackPlanarRowUsing(RgbConversion::Fastest, a, y, vector.data());
        PackPlanarRowUsing(RgbConversion::Portable, a, y, portable.data());
        ASSERT_EQ(vector, portable) << "row " << y;
        anyInk =
            anyInk || std::any_of(portable.begin(), portable.end(), [](uint8_t b) { return b; });
    }
    EXPECT_TRUE(anyInk);
}

std::vector<PathCase> PlanarCases() {
    std::vector<PathCase> planar;
    std::copy_if(std::begin(kCases), std::end(kCases), std::back_inserter(planar),
                 [](const PathCase &c) { return IsPlanarMode(c.mode); });
    return planar;
}

INSTANTIATE_TEST_SUITE_P(Planar, PngRowPaths, ::testing::ValuesIn(PlanarCases()),
                         [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
} // namespace pc
