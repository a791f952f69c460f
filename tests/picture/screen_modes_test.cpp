// The mode table, video pages, adapter detection and the display-control steps.
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

namespace picture {
namespace {

using namespace picture::testing;

constexpr ModeGeometry kExpectedModes[] = {
    {1, DrawMethod::TwoBank, 0xB800, 80, 4, 319, 199, 0x400, 1},
    {2, DrawMethod::TwoBank, 0xB800, 80, 8, 639, 199, 0x400, 1},
    {3, DrawMethod::Hercules, 0xB000, 90, 8, 719, 347, 0, 0},
    {7, DrawMethod::Planar, 0xA000, 40, 8, 319, 199, 0x200, 7},
    {8, DrawMethod::Planar, 0xA000, 80, 8, 639, 199, 0x400, 3},
    {9, DrawMethod::Planar, 0xA000, 80, 8, 639, 349, 0x800, 1},
    {12, DrawMethod::Planar, 0xA000, 80, 8, 639, 479, 0, 0},
    {13, DrawMethod::BytePerPixel, 0xA000, 320, 1, 319, 199, 0, 0},
};

TEST(SetPictureScreenMode, RecordsTheGeometryOfEachModeAndSelectsPageZero) {
    for (const ModeGeometry &m : kExpectedModes) {
        LibraryBench bench;
        ASSERT_EQ(bench.library.SetPictureScreenMode(m.mode), -1) << m.mode;
        const PictureLibraryState &s = bench.library.State();
        EXPECT_TRUE(s.modeSet);
        EXPECT_EQ(s.drawMethod, m.drawMethod) << m.mode;
        EXPECT_EQ(s.videoBase, m.videoBase) << m.mode;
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
    ASSERT_EQ(bench.library.SelectVideoPage(1), -1);
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 0, 2),
                                      {MakeParcel({LiteralRow({1, 1}), LiteralRow({1, 1}),
                                                   LiteralRow({1, 1}), LiteralRow({1, 1})})});
    bench.OpenLibrary({{"page0", picture}});
    for (int16_t mode : {int16_t{4}, int16_t{-1}, int16_t{0}, int16_t{14}}) {
        EXPECT_EQ(bench.library.SetPictureScreenMode(mode), 0) << mode;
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
    ASSERT_EQ(bench.library.SetPictureScreenMode(9), -1);
    EXPECT_EQ(bench.library.State().videoSegment, 0xA000);
}

TEST(SelectVideoPage, DrawingGoesToTheSelectedPage) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Ega640x350);
    ASSERT_EQ(bench.library.SelectVideoPage(1), -1);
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
    bench.adapter.SetRefresh(true);
    bench.library.TurnDisplayOff();
    EXPECT_TRUE(bench.adapter.RefreshOn());
}

TEST(LoadPicturePalette, LoadsRegistersAndColoursOnlyFromAPaletteBlock) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    PaletteBlock palette;
    for (int i = 0; i < 17; ++i)
        palette.paletteRegisters[i] = static_cast<uint8_t>(63 - i);
    for (int i = 0; i < 768; ++i)
        palette.colourTable[i] = static_cast<uint8_t>(i % 64);
    const Parcel rows = MakeParcel(
        {LiteralRow({1, 1}), LiteralRow({1, 1}), LiteralRow({1, 1}), LiteralRow({1, 1})});
    const Bytes withPalette = MakePicture(ByteHeader(0, 0, 15, 0, 2), {rows}, &palette);
    const Bytes without = MakePicture(ByteHeader(0, 0, 15, 0, 2), {rows});
    bench.OpenLibrary({{"with", withPalette}, {"without", without}});

    const auto registersBefore = bench.adapter.PaletteRegisters();
    const auto dacBefore = bench.adapter.Dac();
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 1, 0, Name("without")), -1);
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("with")), -1);
    EXPECT_EQ(bench.adapter.PaletteRegisters(), registersBefore);
    EXPECT_EQ(bench.adapter.Dac(), dacBefore);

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
