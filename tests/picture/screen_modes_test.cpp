// The mode table, video pages, adapter detection and the display-control steps.
#include "pc/frame.h"
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace picture {
namespace {

using namespace picture::testing;

// What the mode table must agree with, mode by mode, rather than a second copy of it: the
// adapter's screen, its colours and the memory window each mode draws into.
constexpr pc::ScreenMode kGraphicsModes[] = {
    pc::ScreenMode::Cga320,     pc::ScreenMode::Cga640,     pc::ScreenMode::Hercules,
    pc::ScreenMode::Ega320,     pc::ScreenMode::Ega640x200, pc::ScreenMode::Ega640x350,
    pc::ScreenMode::Vga640x480, pc::ScreenMode::Vga256,
};

// A mode without a row is recorded as a failure but does not end the test: the caller goes on with
// a default ModeGeometry, so divisors taken from the result need a check of their own.
ModeGeometry RowOf(pc::ScreenMode mode) {
    const std::optional<ModeGeometry> row = FindModeGeometry(static_cast<int16_t>(mode));
    EXPECT_TRUE(row) << "mode " << static_cast<int>(mode);
    return row.value_or(ModeGeometry{});
}

// Screen rows are interleaved over banks 2000h apart: even and odd rows on the CGA, four
// banks on the Hercules card.
constexpr uint32_t kBankBytes = 0x2000;
int BanksOf(DrawMethod method) {
    switch (method) {
    case DrawMethod::TwoBank:
        return 2;
    case DrawMethod::Hercules:
        return 4;
    default:
        return 1;
    }
}

// Offset of the first byte of screen row `y` from the start of its page.
uint32_t RowOffset(const ModeGeometry &row, int y) {
    // The remainder picks the bank and the quotient the row within it. With two banks and 80-byte
    // rows, row 5 lies at 1 * 2000h + 2 * 80 = 8352.
    const int banks = BanksOf(row.drawMethod);
    return uint32_t(y % banks) * kBankBytes + uint32_t(y / banks) * row.bytesPerRow;
}

// Bytes from a page's start to the end of its last screen row (per plane).
uint32_t PageExtent(const ModeGeometry &row) {
    uint32_t extent = 0;
    // The greatest end over every row is kept because the last row need not end highest: with two
    // banks and an even maxY it sits in bank 0, below the rows of bank 1.
    for (int y = 0; y <= row.maxY; ++y)
        extent = std::max(extent, RowOffset(row, y) + row.bytesPerRow);
    return extent;
}

TEST(ModeTable, HoldsEveryGraphicsModeOfTheAdapterUnderItsOwnNumber) {
    // The range runs below zero and beyond 255 so that a lookup which cut the number down to a
    // byte would show up: 265 would then answer for mode 9.
    for (int mode = -2; mode <= 300; ++mode) {
        const std::optional<ModeGeometry> row = FindModeGeometry(static_cast<int16_t>(mode));
        const bool graphics =
            pc::IsKnownScreenMode(mode) && mode != static_cast<int>(pc::ScreenMode::Text);
        EXPECT_EQ(row.has_value(), graphics) << "mode " << mode;
        if (row) {
            EXPECT_EQ(row->mode, mode);
        }
    }
}

TEST(ModeTable, RowsCoverTheAdapterScreenInWholeBytes) {
    for (const pc::ScreenMode mode : kGraphicsModes) {
        const ModeGeometry row = RowOf(mode);
        pc::VideoAdapter adapter;
        adapter.SetMode(mode);
        int width = 0, height = 0;
        pc::ScreenSize(adapter, width, height);
        EXPECT_EQ(row.maxX + 1, width) << row.mode;
        EXPECT_EQ(row.maxY + 1, height) << row.mode;
        // A row may hold neither padding nor a partial byte; in mode 12 that gives 80 * 8 = 640.
        EXPECT_EQ(row.bytesPerRow * row.pixelsPerByte, width) << row.mode;
    }
}

TEST(ModeTable, BitsOfAPixelGiveTheColoursTheAdapterShows) {
    for (const pc::ScreenMode mode : kGraphicsModes) {
        const ModeGeometry row = RowOf(mode);
        pc::VideoAdapter adapter;
        adapter.SetMode(mode);
        // Ends the test here when the row is missing or empty, since the next lines divide by
        // pixelsPerByte.
        ASSERT_GT(row.pixelsPerByte, 0) << row.mode;
        EXPECT_EQ(8 % row.pixelsPerByte, 0) << row.mode;
        // A planar pixel takes its bits from four planes at the same offset, so the bits held in
        // one byte count four times: 8 pixels per byte give 4 * 1 = 4 bits and 16 colours, while
        // one pixel per byte without planes gives 8 bits and 256.
        const int planes = row.drawMethod == DrawMethod::Planar ? 4 : 1;
        EXPECT_EQ(row.drawMethod == DrawMethod::Planar, pc::IsPlanarMode(mode)) << row.mode;
        const int bitsPerPixel = planes * (8 / row.pixelsPerByte);
        EXPECT_EQ(size_t{1} << bitsPerPixel, pc::IndexedFrameShape(adapter).palette.size())
            << row.mode;
    }
}

// A byte of all ones at the start of page 0 and at the end of its last row lights the
// first pixels of the screen's top row and the last of its bottom row, and nothing else:
// the base, the banks and the row length are where the adapter shows the screen.
TEST(ModeTable, PageZeroIsTheScreenTheAdapterShows) {
    for (const pc::ScreenMode mode : kGraphicsModes) {
        const ModeGeometry row = RowOf(mode);
        pc::VideoAdapter adapter;
        adapter.SetMode(mode);
        // Offset of the very last byte of the screen, in mode 12 479 * 80 + 79 = 38399. It must
        // stay below 64 KB because the cast to 16 bits would otherwise wrap and light some other
        // byte.
        const uint32_t last = RowOffset(row, row.maxY) + row.bytesPerRow - 1u;
        ASSERT_LT(last, 0x10000u) << row.mode;
        adapter.Write(row.videoBase, 0, 0xFF);
        adapter.Write(row.videoBase, static_cast<uint16_t>(last), 0xFF);
        const png::Image frame = pc::CaptureIndexedFrame(adapter);
        int lit = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                if (frame.pixels[size_t(y) * frame.width + x] == 0)
                    continue;
                ++lit;
                const bool first = y == 0 && x < row.pixelsPerByte;
                // The last byte of a row covers pixelsPerByte pixels ending at maxX: with maxX 639
                // and 8 pixels per byte, x from 632 on.
                const bool final = y == row.maxY && x > row.maxX - row.pixelsPerByte;
                EXPECT_TRUE(first || final) << "mode " << row.mode << " lit " << x << "," << y;
            }
        // The check inside the loop catches stray pixels, this count catches missing ones: 8
        // pixels per byte must give 16 lit.
        EXPECT_EQ(lit, 2 * row.pixelsPerByte) << row.mode;
    }
}

// Every page holds a whole screen, the next page starts beyond it, and the last page ends
// inside the memory window of the base segment (A0000h-AFFFFh, or B0000h-BFFFFh).
TEST(ModeTable, PagesHoldAScreenEachAndStayInsideTheirWindow) {
    for (const pc::ScreenMode mode : kGraphicsModes) {
        const ModeGeometry row = RowOf(mode);
        const uint32_t extent = PageExtent(row);
        // Segments step in paragraphs of 16 bytes. In mode 9 a page step of 800h paragraphs is
        // 32768 bytes, enough for 350 rows of 80 = 28000.
        const uint32_t pageBytes = uint32_t{row.pageParagraphs} * 16u;
        // lastPage is the highest page number, counted from 0, so 0 means a single page, and such
        // a mode must then have no page step either.
        if (row.lastPage > 0)
            EXPECT_LE(extent, pageBytes) << row.mode;
        else
            EXPECT_EQ(pageBytes, 0u) << row.mode;
        const uint32_t start = uint32_t{row.videoBase} << 4;
        const uint32_t windowEnd = start < pc::VideoAdapter::kMonoBase
                                       ? pc::VideoAdapter::kMonoBase
                                       : pc::VideoAdapter::kWindowEnd;
        const uint32_t end = start + uint32_t{row.lastPage} * pageBytes + extent;
        EXPECT_LE(end, windowEnd) << row.mode;
        EXPECT_LE(uint32_t{row.lastPage} * pageBytes + extent, 0x10000u) << row.mode;
    }
}

TEST(SetPictureScreenMode, RecordsTheRowOfItsModeAndSelectsPageZero) {
    for (const pc::ScreenMode mode : kGraphicsModes) {
        const ModeGeometry m = RowOf(mode);
        LibraryBench bench;
        // The library reports success as -1 and failure as 0, here as in the page and show calls
        // below.
        ASSERT_EQ(bench.library.SetPictureScreenMode(m.mode), -1) << m.mode;
        const PictureLibraryState &s = bench.library.State();
        EXPECT_TRUE(s.modeSet);
        EXPECT_EQ(s.drawMethod, m.drawMethod) << m.mode;
        EXPECT_EQ(s.videoBase, m.videoBase) << m.mode;
        // videoSegment is where drawing goes and videoBase where page 0 starts; setting a mode
        // makes them equal, and choosing a page moves the former.
        EXPECT_EQ(s.videoSegment, m.videoBase) << m.mode;
        EXPECT_EQ(s.bytesPerRow, m.bytesPerRow) << m.mode;
        EXPECT_EQ(s.pixelsPerByte, m.pixelsPerByte) << m.mode;
        EXPECT_EQ(s.maxX, m.maxX) << m.mode;
        EXPECT_EQ(s.maxY, m.maxY) << m.mode;
        EXPECT_EQ(s.pageParagraphs, m.pageParagraphs) << m.mode;
        EXPECT_EQ(s.lastPage, m.lastPage) << m.mode;
    }
}

TEST(SetPictureScreenMode, UnknownModeIsRefusedAndStopsShowing) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Ega640x350);
    // Page 1 is chosen first so that the segment, A800h, differs from the base: a refused mode
    // that reset it would otherwise go unnoticed.
    ASSERT_EQ(bench.library.SelectVideoPage(1), -1);
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 0, 2),
                                      {MakeParcel({LiteralRow({1, 1}), LiteralRow({1, 1}),
                                                   LiteralRow({1, 1}), LiteralRow({1, 1})})});
    bench.OpenLibrary({{"page0", picture}});
    for (int16_t mode : {int16_t{4}, int16_t{-1}, int16_t{0}, int16_t{14}}) {
        EXPECT_EQ(bench.library.SetPictureScreenMode(mode), 0) << mode;
        // With modeSet cleared both showing and page selection fail, although the library and its
        // buffer are still there.
        EXPECT_FALSE(bench.library.State().modeSet);
        EXPECT_EQ(bench.library.State().videoSegment, 0xA800); // left as it was
        EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
        EXPECT_EQ(bench.library.SelectVideoPage(0), 0);
    }
    EXPECT_EQ(bench.library.SetPictureScreenMode(12), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
}

struct PageCase {
    int16_t mode;
    int16_t page;
    bool selected;
    uint16_t segment; // where drawing goes afterwards
};

// Pages are a fixed step apart: mode 7 steps 200h paragraphs, so page 7 is A000h + 7 * 200h =
// AE00h, and page 8 is one past its last. Page 0 is valid in a mode with a single page too, and a
// negative page is refused rather than wrapped. After a refusal the segment is the base that
// setting the mode left behind.
constexpr PageCase kPages[] = {
    {9, 1, true, 0xA800},   {9, 2, false, 0xA000},   {7, 7, true, 0xAE00},  {7, 8, false, 0xA000},
    {12, 1, false, 0xA000}, {12, -1, false, 0xA000}, {12, 0, true, 0xA000}, {1, 1, true, 0xBC00},
    {8, 3, true, 0xAC00},   {13, 1, false, 0xA000},  {3, 0, true, 0xB000},
};

TEST(SelectVideoPage, DirectsDrawingToPagesOfTheMode) {
    for (const PageCase &c : kPages) {
        LibraryBench bench;
        ASSERT_EQ(bench.library.SetPictureScreenMode(c.mode), -1);
        EXPECT_EQ(bench.library.SelectVideoPage(c.page), c.selected ? -1 : 0)
            << "mode " << c.mode << " page " << c.page;
        EXPECT_EQ(bench.library.State().videoSegment, c.segment)
            << "mode " << c.mode << " page " << c.page;
    }
}

TEST(SelectVideoPage, NeedsAModeAndIsUndoneBySettingOne) {
    LibraryBench bench;
    EXPECT_EQ(bench.library.SelectVideoPage(0), 0);
    ASSERT_EQ(bench.library.SetPictureScreenMode(9), -1);
    ASSERT_EQ(bench.library.SelectVideoPage(1), -1);
    // Setting the same mode again still goes back to page 0, so a page must be selected after the
    // mode, not before it.
    ASSERT_EQ(bench.library.SetPictureScreenMode(9), -1);
    EXPECT_EQ(bench.library.State().videoSegment, 0xA000);
}

TEST(SelectVideoPage, DrawingGoesToTheSelectedPage) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Ega640x350);
    ASSERT_EQ(bench.library.SelectVideoPage(1), -1);
    // The four rows are passes over planes 3, 2, 1 and 0 in that order, each holding its own
    // plane's bit value, so 8 has to land in plane 3 and 1 in plane 0.
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 0, 2),
                                      {MakeParcel({LiteralRow({8, 8}), LiteralRow({4, 4}),
                                                   LiteralRow({2, 2}), LiteralRow({1, 1})})});
    bench.OpenLibrary({{"page0", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 0);      // page 0 untouched
    EXPECT_EQ(bench.adapter.Plane(3)[0x8000], 8); // page 1 lies 32 KB on
    EXPECT_EQ(bench.adapter.Plane(0)[0x8001], 1);
}

struct DetectionCase {
    pc::AdapterKind kind;
    AdapterCode code;
};

constexpr DetectionCase kAdapters[] = {
    {pc::AdapterKind::Mda, AdapterCode::Monochrome},
    {pc::AdapterKind::Hercules, AdapterCode::Hercules},
    {pc::AdapterKind::Cga, AdapterCode::Cga},
    {pc::AdapterKind::Ega, AdapterCode::Ega},
    {pc::AdapterKind::Vga, AdapterCode::Vga},
};

TEST(DetectDisplayAdapter, ClassifiesEachKindOfCard) {
    for (const DetectionCase &c : kAdapters) {
        LibraryBench bench;
        bench.adapter.SetKind(c.kind);
        EXPECT_EQ(bench.library.DetectDisplayAdapter(), static_cast<int16_t>(c.code));
        EXPECT_EQ(bench.library.State().adapterCode, c.code);
    }
}

TEST(DisplayControl, BlanksOnlyOutsideDrawingMethodOne) {
    LibraryBench bench;
    ASSERT_EQ(bench.library.SetPictureScreenMode(12), -1);
    bench.library.TurnDisplayOff();
    EXPECT_FALSE(bench.adapter.RefreshOn());
    bench.library.TurnDisplayOn(); // blankDisplay is 0: the display stays off
    EXPECT_FALSE(bench.adapter.RefreshOn());

    ASSERT_EQ(bench.library.SetPictureScreenMode(1), -1);
    // Refresh is switched on at the adapter itself: the first half left it off, and the check
    // below needs a lit display to prove that turning off does nothing in mode 1.
    bench.adapter.SetRefresh(true);
    bench.library.TurnDisplayOff();
    EXPECT_TRUE(bench.adapter.RefreshOn());
}

TEST(LoadPicturePalette, LoadsRegistersAndColoursOnlyFromAPaletteBlock) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    PaletteBlock palette;
    // Sixteen colour registers and the border's make 17. Counting down from 63 gives every
    // register a value of its own, ending with 63 - 16 = 47.
    for (int i = 0; i < 17; ++i)
        palette.paletteRegisters[i] = static_cast<uint8_t>(63 - i);
    // Three bytes per colour, held to the 0-63 range of the 6-bit DAC. Colour 255 starts at byte
    // 765, and 765 % 64 = 61, so it reads 61, 62, 63.
    for (int i = 0; i < 768; ++i)
        palette.colourTable[i] = static_cast<uint8_t>(i % 64);
    const Parcel rows = MakeParcel(
        {LiteralRow({1, 1}), LiteralRow({1, 1}), LiteralRow({1, 1}), LiteralRow({1, 1})});
    const Bytes withPalette = MakePicture(ByteHeader(0, 0, 15, 0, 2), {rows}, &palette);
    const Bytes without = MakePicture(ByteHeader(0, 0, 15, 0, 2), {rows});
    bench.OpenLibrary({{"with", withPalette}, {"without", without}});

    const auto registersBefore = bench.adapter.PaletteRegisters();
    const auto dacBefore = bench.adapter.Dac();
    // Two shows that must leave the colours alone: one asks for a palette the picture lacks, the
    // other has a palette but does not ask for it.
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 1, 0, Name("without")), -1);
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("with")), -1);
    EXPECT_EQ(bench.adapter.PaletteRegisters(), registersBefore);
    EXPECT_EQ(bench.adapter.Dac(), dacBefore);

    // The palette option counts by its low byte alone, so 0100h reads as no even though the whole
    // number is not zero.
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0x0100, 0, Name("with")), -1); // low byte 0
    EXPECT_EQ(bench.adapter.Dac(), dacBefore);

    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 1, 0, Name("with")), -1);
    EXPECT_EQ(bench.adapter.PaletteRegisters()[0], 63);
    EXPECT_EQ(bench.adapter.PaletteRegisters()[16], 47);
    EXPECT_EQ(bench.adapter.Dac()[0], (pc::Rgb6{0, 1, 2}));
    EXPECT_EQ(bench.adapter.Dac()[255], (pc::Rgb6{61, 62, 63}));
}

} // namespace
} // namespace picture
