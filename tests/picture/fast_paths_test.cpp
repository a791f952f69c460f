// The writers' fast paths (rows stored straight into one plane or window, registers set in
// one step, stretch fills and copies) against the general path of byte-by-byte reads and
// writes and single port writes: the same picture, drawn both ways over the same screen,
// leaves the same adapter behind, memory, latches and registers alike.
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace picture {
namespace {

using namespace picture::testing;
using pc::ScreenMode;

// Bytes that do not repeat, so that every merged byte and latch load shows.
void FillWithPattern(std::span<uint8_t> bytes, uint32_t seed) {
    for (auto &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
}

Bytes Pattern(std::size_t length, uint32_t seed) {
    Bytes bytes(length);
    FillWithPattern(bytes, seed);
    return bytes;
}

struct Drawn {
    std::unique_ptr<LibraryBench> bench;
    int16_t result = 0;
};

struct FastPathCase {
    const char *name;
    ScreenMode mode;
    int16_t page;
    int16_t x, y;
    std::function<Bytes()> picture;
    // Port writes made before the show, as an earlier caller could leave the registers.
    std::vector<pc::PortWrite> before = {};
};

void PrintTo(const FastPathCase &c, std::ostream *os) {
    *os << c.name;
}

Drawn Draw(const FastPathCase &c, bool fastPaths) {
    Drawn drawn{std::make_unique<LibraryBench>()};
    LibraryBench &bench = *drawn.bench;
    bench.SetUp(c.mode);
    for (int k = 0; k < 4; ++k)
        FillWithPattern(bench.adapter.Plane(k), 10 + k);
    FillWithPattern(bench.adapter.Linear(), 20);
    FillWithPattern(bench.adapter.MonoWindow(), 30);
    for (const pc::PortWrite &write : c.before)
        bench.adapter.Out(write.port, write.value);
    bench.adapter.SetFastPaths(fastPaths);
    EXPECT_EQ(bench.library.SelectVideoPage(c.page), -1);
    bench.OpenLibrary({{"pic", c.picture()}});
    drawn.result = bench.library.ShowLibraryPicture(c.x, c.y, 0, 0, Name("pic"));
    return drawn;
}

void ExpectSameAdapter(const pc::VideoAdapter &fast, const pc::VideoAdapter &slow) {
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(std::ranges::equal(fast.Plane(k), slow.Plane(k))) << "plane " << k;
    EXPECT_TRUE(std::ranges::equal(fast.Linear(), slow.Linear()));
    EXPECT_TRUE(std::ranges::equal(fast.MonoWindow(), slow.MonoWindow()));
    EXPECT_EQ(fast.Latches(), slow.Latches());
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(fast.SequencerRegister(i), slow.SequencerRegister(i)) << "sequencer " << int{i};
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(fast.GraphicsRegister(i), slow.GraphicsRegister(i)) << "graphics " << int{i};
    EXPECT_EQ(fast.SequencerIndex(), slow.SequencerIndex());
    EXPECT_EQ(fast.GraphicsIndex(), slow.GraphicsIndex());
    EXPECT_EQ(fast.PaletteRegisters(), slow.PaletteRegisters());
    EXPECT_EQ(fast.Dac(), slow.Dac());
}

// Coded rows of `rowBytes` bytes for `codedRows` rows: literal and run rows in turn, runs
// of every length from 1 up (count 0 standing for 256 among them), so that short runs,
// long runs and surplus pairs all occur.
std::vector<Bytes> MixedRows(int codedRows, uint32_t rowBytes, uint32_t seed) {
    std::vector<Bytes> rows;
    for (int r = 0; r < codedRows; ++r) {
        if (r % 2 == 0) {
            rows.push_back(LiteralRow(Pattern(rowBytes, seed + r)));
            continue;
        }
        Bytes row{0, 0};
        uint32_t done = 0;
        for (uint32_t run = 1 + r % 5; done < rowBytes; run = run * 3 % 41 + 1) {
            const bool whole = r % 7 == 3 && done == 0;
            row.push_back(whole ? uint8_t{0} : static_cast<uint8_t>(run));
            row.push_back(static_cast<uint8_t>(seed + r * 31 + done));
            done += whole ? 256 : run;
        }
        rows.push_back(row);
    }
    return rows;
}

// The rows cut into parcels of `rowsPerParcel` coded rows (a picture has at most ten).
std::vector<Parcel> Parcels(const std::vector<Bytes> &rows, std::size_t rowsPerParcel) {
    std::vector<Parcel> parcels;
    for (std::size_t i = 0; i < rows.size(); i += rowsPerParcel) {
        Parcel p;
        for (std::size_t j = i; j < std::min(rows.size(), i + rowsPerParcel); ++j) {
            p.bytes.insert(p.bytes.end(), rows[j].begin(), rows[j].end());
            ++p.rowCount;
        }
        parcels.push_back(p);
    }
    return parcels;
}

Bytes Masked(int16_t right, int16_t bottom, uint16_t rowLength, int codedRows,
             std::size_t rowsPerParcel, uint8_t firstMask, uint8_t lastMask,
             uint16_t startOffset = 0) {
    return MakePicture(ByteHeader(0, 0, right, bottom, rowLength, firstMask, lastMask, startOffset),
                       Parcels(MixedRows(codedRows, rowLength, rowLength), rowsPerParcel));
}

// A picture whose last parcel claims more bytes than the file holds.
Bytes CutShort(Bytes picture) {
    picture.erase(picture.end() - 10, picture.end());
    return picture;
}

// Whole-byte rows, one of them in the middle of a parcel refused (a literal count of 1):
// the drawing stops there with the latches as the row before left them.
Bytes WithRefusedRow(int refused) {
    std::vector<Bytes> rows = MixedRows(4 * 20, 40, 40);
    rows[refused] = Bytes{1, 0x80, 0xAA};
    return MakePicture(ByteHeader(0, 0, 319, 19, 40, 0xFF, 0xFF), Parcels(rows, 30));
}

// Registers an earlier caller left set, which the plane-by-plane writer does not reset:
// every write then goes through the latches.
const std::vector<pc::PortWrite> kRotateAndXor = {{pc::port::GraphicsIndex, pc::gc::DataRotate},
                                                  {pc::port::GraphicsData, 0x19}};
const std::vector<pc::PortWrite> kSetResetOn = {{pc::port::GraphicsIndex, pc::gc::SetReset},
                                                {pc::port::GraphicsData, 0x05},
                                                {pc::port::GraphicsIndex, pc::gc::EnableSetReset},
                                                {pc::port::GraphicsData, 0x06}};

Bytes Packed(int16_t left, int16_t right, int rows) {
    std::vector<Bytes> coded;
    const auto width = static_cast<uint32_t>(right - left + 1);
    for (int r = 0; r < rows; ++r)
        coded.push_back(r % 2 ? RunRow({{3, 0x5A}, {0, 0x1E}})
                              : PackedLiteralRow(Pattern((width + 1) / 2, r)));
    return MakePicture(PackedHeader(left, 0, right, rows - 1), Parcels(coded, 5));
}

const FastPathCase kCases[] = {
    // Plane by plane: the four passes of a screen row split between parcels, masks that
    // keep part of the first and last bytes, placed off the byte grid.
    {"PlanarMasked", ScreenMode::Vga640x480, 0, 37, 11,
     [] { return Masked(159, 29, 20, 4 * 30, 13, 0x0F, 0xF0); }},
    {"PlanarWholeScreen", ScreenMode::Vga640x480, 0, 0, 0,
     [] { return Masked(639, 479, 80, 4 * 480, 193, 0xFF, 0xFF); }},
    {"PlanarNarrowest", ScreenMode::Ega640x200, 0, 600, 190,
     [] { return Masked(15, 9, 2, 4 * 10, 7, 0x3C, 0xC3); }},
    {"PlanarFailedParcel", ScreenMode::Vga640x480, 0, 0, 0,
     [] { return CutShort(Masked(319, 39, 40, 4 * 40, 50, 0x0F, 0xF0)); }},
    // Mode 9's second page at A800h: rows from 7FD0h on run out of the planar window into
    // the B000h window, which only the general walk may reach.
    {"PlanarAcrossTheWindowEnd", ScreenMode::Ega640x350, 1, -1, 0,
     [] { return Masked(639, 3, 80, 4 * 4, 16, 0xF0, 0x0F, 0x7FD0); }},
    {"PlanarPageSeven", ScreenMode::Ega320, 7, 8, 8,
     [] { return Masked(119, 19, 15, 4 * 20, 11, 0x7F, 0xFE); }},
    // Whole first and last bytes: a row's last byte waits for the next row, which may be one
    // that only Read and Write can draw, or one that is refused.
    {"PlanarWholeBytesAcrossTheWindowEnd", ScreenMode::Ega640x350, 1, -1, 0,
     [] { return Masked(639, 3, 80, 4 * 4, 16, 0xFF, 0xFF, 0x7FD0); }},
    {"PlanarFailedAtARefusedRow", ScreenMode::Vga640x480, 0, 0, 0,
     [] { return WithRefusedRow(37); }},
    {"PlanarRotateLeftOn", ScreenMode::Vga640x480, 0, 24, 3,
     [] { return Masked(319, 19, 40, 4 * 20, 30, 0xFF, 0xFF); }, kRotateAndXor},
    {"PlanarSetResetLeftOn", ScreenMode::Ega640x200, 0, 37, 11,
     [] { return Masked(159, 29, 20, 4 * 30, 13, 0x0F, 0xF0); }, kSetResetOn},
    // Pixel-addressed pictures: a pixel write each.
    {"Packed", ScreenMode::Vga640x480, 0, 3, 5, [] { return Packed(3, 77, 12); }},
    // Byte per pixel, rows wrapping at the end of the segment from the home position.
    {"BytePerPixel", ScreenMode::Vga256, 0, 13, 7,
     [] { return Masked(299, 49, 300, 50, 9, 0xFF, 0xFF); }},
    {"BytePerPixelWrapping", ScreenMode::Vga256, 0, -1, 0,
     [] { return Masked(99, 3, 100, 4, 4, 0xFF, 0xFF, 0xFFC0); }},
    {"BytePerPixelFailedParcel", ScreenMode::Vga256, 0, 0, 0,
     [] { return CutShort(Masked(319, 99, 320, 100, 30, 0xFF, 0xFF)); }},
    // Two banks at B800h, both parities of the top row.
    {"TwoBankEvenTop", ScreenMode::Cga640, 0, 100, 20,
     [] { return Masked(319, 39, 40, 40, 13, 0x1F, 0xF8); }},
    {"TwoBankOddTop", ScreenMode::Cga320, 0, 20, 33,
     [] { return Masked(99, 39, 25, 40, 13, 0x3F, 0xFC); }},
};

class FastPaths : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(FastPaths, DrawTheSameAdapterStateAsTheGeneralPath) {
    const Drawn fast = Draw(GetParam(), true);
    const Drawn slow = Draw(GetParam(), false);
    EXPECT_EQ(fast.result, slow.result);
    EXPECT_EQ(fast.bench->library.State().errorCode, slow.bench->library.State().errorCode);
    ExpectSameAdapter(fast.bench->adapter, slow.bench->adapter);
}

INSTANTIATE_TEST_SUITE_P(Writers, FastPaths, ::testing::ValuesIn(kCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

// The cases above must draw: a refused picture would compare two untouched screens.
TEST(FastPaths, CasesThatShouldDrawDraw) {
    for (const FastPathCase &c : kCases) {
        const bool failing = std::string_view(c.name).find("Failed") != std::string_view::npos;
        EXPECT_EQ(Draw(c, true).result, failing ? 0 : -1) << c.name;
    }
}

} // namespace
} // namespace picture
