// A small picture for each of the eight screen modes, shown by the picture library over a
// dotted screen and taken from the adapter as an indexed and as an RGB PNG, compared byte
// for byte with the PNGs kept beside this file. The dots show what a picture's masks keep;
// each picture starts off a byte boundary and, in the CGA modes, on an odd row, so that
// masks, banks and row offsets all reach the pictures.
//
// On a mismatch the PNG drawn is written to NAME.actual.png in the test's build folder and
// the failure names it. To take new drawings on purpose, after looking at both:
//   ORLAVE_UPDATE_GOLDEN=1 ctest -R GoldenScreen
#include "pc/frame.h"
#include "pc/video_adapter.h"
#include "png/png_file.h"
#include "qpx/qpx_encoder.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace picture {
namespace {

using namespace picture::testing;
namespace fs = std::filesystem;

constexpr int kPictureWidth = 48;
constexpr int kPictureHeight = 24;

// Diagonal stripes of every colour in the left half (rows that code as literal bytes), and
// bands of one colour in the right half (rows that code as runs).
qpx::IndexedPicture PatternPicture(int colours) {
    qpx::IndexedPicture p;
    p.width = kPictureWidth;
    p.height = kPictureHeight;
    const int step = colours > 16 ? colours / 16 : 1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int value = x < p.width / 2 ? (x + y) / 2 * step : (y / 6 + 1) * step;
            p.pixels.push_back(static_cast<uint8_t>(value % colours));
        }
    return p;
}

// Palette registers in reverse order, a border of colour 5, and colours of the DAC unlike
// the mode's own, for the picture that carries a palette block: a planar pixel's colour is
// the DAC entry its palette register names.
PaletteBlock ReversedPalette() {
    PaletteBlock block;
    for (int i = 0; i < 16; ++i)
        block.paletteRegisters[i] = static_cast<uint8_t>(15 - i);
    block.paletteRegisters[16] = 5;
    for (int k = 0; k < 256; ++k) {
        block.colourTable[3 * k] = static_cast<uint8_t>((k * 4) & 63);
        block.colourTable[3 * k + 1] = static_cast<uint8_t>((k * 9) & 63);
        block.colourTable[3 * k + 2] = static_cast<uint8_t>((63 - k) & 63);
    }
    return block;
}

struct GoldenCase {
    const char *name; // of the expected PNGs: NAME-indexed.png, NAME-rgb.png
    pc::ScreenMode mode;
    int colours;
    int homeX, homeY;
    bool packedPixels;
    bool paletteBlock; // stored and loaded with the picture
};

constexpr GoldenCase kCases[] = {
    {"mode01", pc::ScreenMode::Cga320, 4, 13, 7, false, false},
    {"mode02", pc::ScreenMode::Cga640, 2, 21, 5, false, false},
    // The library draws nothing in Hercules graphics: the screen keeps its dots.
    {"mode03", pc::ScreenMode::Hercules, 2, 16, 9, false, false},
    {"mode07-packed", pc::ScreenMode::Ega320, 16, 5, 3, true, false},
    {"mode08", pc::ScreenMode::Ega640x200, 16, 37, 11, false, false},
    {"mode09-palette", pc::ScreenMode::Ega640x350, 16, 3, 20, false, true},
    {"mode12", pc::ScreenMode::Vga640x480, 16, 589, 453, false, false},
    {"mode13", pc::ScreenMode::Vga256, 256, 270, 170, false, false},
};

// Names the case in the test's name and messages.
void PrintTo(const GoldenCase &c, std::ostream *os) {
    *os << c.name;
}

// The encoder has no writer for Hercules graphics; this picture of whole bytes is what one
// would hold: 48 pixels, six bytes a row, its first row in the bank of its row number.
constexpr uint16_t kHerculesBankBytes = 0x2000;
constexpr uint16_t kHerculesBytesPerRow = 90;
Bytes HerculesPicture(const GoldenCase &c) {
    std::vector<Bytes> rows;
    for (int y = 0; y < kPictureHeight; ++y)
        rows.push_back(LiteralRow({0xFF, 0x81, 0xA5, 0x5A, 0x81, 0xFF}));
    Parcel parcel;
    for (const Bytes &row : rows) {
        parcel.bytes.insert(parcel.bytes.end(), row.begin(), row.end());
        ++parcel.rowCount;
    }
    const auto left = static_cast<int16_t>(c.homeX);
    const auto top = static_cast<int16_t>(c.homeY);
    const auto startOffset = static_cast<uint16_t>((top % 4) * kHerculesBankBytes +
                                                   (top / 4) * kHerculesBytesPerRow + left / 8);
    return MakePicture(ByteHeader(left, top, static_cast<int16_t>(left + kPictureWidth - 1),
                                  static_cast<int16_t>(top + kPictureHeight - 1), 6, 0xFF, 0xFF,
                                  startOffset),
                       {parcel});
}

Bytes PictureFor(const GoldenCase &c) {
    if (c.mode == pc::ScreenMode::Hercules)
        return HerculesPicture(c);
    qpx::EncodeOptions options;
    options.mode = static_cast<int>(c.mode);
    options.packedPixels = c.packedPixels;
    options.homeX = c.homeX;
    options.homeY = c.homeY;
    if (c.paletteBlock)
        options.paletteBlock = ReversedPalette();
    auto bytes = qpx::EncodePicture(PatternPicture(c.colours), options);
    EXPECT_TRUE(bytes) << bytes.Error();
    return bytes ? *bytes : Bytes{};
}

// Dots of 88h in every byte of the planes (pixel value 1 in every fourth column) and of the
// B000h-BFFFh window (CGA colour 2 in every other column of mode 1, a dot in every fourth
// of modes 2 and 3), and value 1 in every fourth byte of mode 13's window.
void DotTheScreen(pc::VideoAdapter &adapter) {
    for (uint32_t i = 0; i < pc::VideoAdapter::kPlaneBytes; ++i) {
        adapter.Plane(0)[i] = 0x88;
        adapter.MonoWindow()[i] = 0x88;
        adapter.Linear()[i] = i % 4 == 0 ? 1 : 0;
    }
}

struct Screens {
    std::vector<uint8_t> indexed;
    std::vector<uint8_t> rgb;
};

Screens DrawCase(const GoldenCase &c) {
    LibraryBench bench;
    bench.SetUp(c.mode);
    DotTheScreen(bench.adapter);
    bench.OpenLibrary({{"golden", PictureFor(c)}});
    const int16_t paletteOption = c.paletteBlock ? 1 : 0;
    EXPECT_EQ(bench.library.ShowLibraryPicture(-1, 0, paletteOption, 0, Name("golden")), -1);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::NoError);

    Screens screens;
    screens.indexed = png::EncodePng(pc::CaptureIndexedFrame(bench.adapter));
    screens.rgb = png::EncodePng(pc::CaptureRgbFrame(bench.adapter));
    return screens;
}

std::optional<std::vector<uint8_t>> ReadFile(const fs::path &path) {
    if (!fs::is_regular_file(path))
        return std::nullopt;
    const std::string text = test_support::ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteFile(const fs::path &path, std::span<const uint8_t> bytes) {
    test_support::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

bool UpdatingGoldens() {
    const char *value = std::getenv("ORLAVE_UPDATE_GOLDEN");
    return value && std::string_view(value) == "1";
}

// Where two PNGs part, said as a reviewer needs it: the first pixel that differs, or that
// the pixels agree and only the encoding changed.
std::string Difference(std::span<const uint8_t> expected, std::span<const uint8_t> actual) {
    const auto want = png::DecodePng(expected);
    const auto got = png::DecodePng(actual);
    if (!want)
        return "the expected PNG cannot be decoded: " + want.Error();
    if (!got)
        return "the PNG drawn cannot be decoded: " + got.Error();
    if (want->width != got->width || want->height != got->height)
        return "the expected picture is " + std::to_string(want->width) + " x " +
               std::to_string(want->height) + ", the drawn one " + std::to_string(got->width) +
               " x " + std::to_string(got->height);
    const size_t channels = want->indexed ? 1 : 3;
    for (int y = 0; y < want->height; ++y)
        for (int x = 0; x < want->width; ++x) {
            const size_t at = (size_t(y) * want->width + x) * channels;
            for (size_t k = 0; k < channels; ++k)
                if (want->pixels[at + k] != got->pixels[at + k])
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " differs first";
        }
    if (want->palette != got->palette)
        return "the pixels agree, the palette differs";
    return "the pixels agree: only the PNG's encoding differs";
}

// Compares `actual` with the expected NAME.png; a mismatch (or a missing file) writes
// NAME.actual.png in the build folder and fails, saying where it is. With
// ORLAVE_UPDATE_GOLDEN=1 the drawing becomes the expected PNG instead.
void ExpectGolden(const std::string &name, const std::vector<uint8_t> &actual) {
    const fs::path expectedPath = fs::path(ORLAVE_GOLDEN_DIR) / (name + ".png");
    const fs::path actualPath = fs::path(ORLAVE_GOLDEN_ACTUAL_DIR) / (name + ".actual.png");
    const std::optional<std::vector<uint8_t>> expected = ReadFile(expectedPath);
    if (expected == actual) {
        fs::remove(actualPath); // left by an earlier failure
        return;
    }
    if (UpdatingGoldens()) {
        WriteFile(expectedPath, actual);
        fs::remove(actualPath);
        std::cout << "wrote " << expectedPath.string() << "\n";
        return;
    }
    WriteFile(actualPath, actual);
    ADD_FAILURE() << (expected ? expectedPath.string() + " differs from the screen drawn (" +
                                     Difference(*expected, actual) + ")"
                               : "no expected picture " + expectedPath.string())
                  << ".\nThe screen drawn is in " << actualPath.string()
                  << "\nLook at both; to take the drawing as expected: ORLAVE_UPDATE_GOLDEN=1 "
                     "ctest -R GoldenScreen";
}

class GoldenScreen : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreen, IndexedAndRgbPngsMatchTheExpectedOnes) {
    const GoldenCase &c = GetParam();
    const Screens screens = DrawCase(c);
    ExpectGolden(std::string(c.name) + "-indexed", screens.indexed);
    ExpectGolden(std::string(c.name) + "-rgb", screens.rgb);
}

INSTANTIATE_TEST_SUITE_P(Modes, GoldenScreen, ::testing::ValuesIn(kCases),
                         [](const auto &instance) {
                             std::string name = instance.param.name;
                             for (char &ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace picture
