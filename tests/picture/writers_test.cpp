// The four writers: where each coded row lands, the adapter register writes in order, and
// the adapter state they leave.
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace picture {
namespace {

using namespace picture::testing;
using pc::PortWrite;

// On these ports a write to an index port selects a register, and later writes to the matching
// data port go to it until the index changes. The expected traces below therefore read as index
// and value pairs, except where one index serves several data writes.
constexpr uint16_t GI = pc::port::GraphicsIndex;
constexpr uint16_t GD = pc::port::GraphicsData;
constexpr uint16_t SI = pc::port::SequencerIndex;
constexpr uint16_t SD = pc::port::SequencerData;

// Rebuilds a pixel's four-bit colour by taking one bit from each plane, plane k giving bit k.
// Columns count from the left edge of the byte at `offset`, bit 7 first, and may run past 7:
// column 10 reads bit 5 of the next byte.
uint8_t ColourAt(const pc::VideoAdapter &adapter, uint16_t offset, uint32_t column) {
    const auto byte = static_cast<uint16_t>(offset + column / 8);
    uint8_t colour = 0;
    for (int k = 0; k < 4; ++k)
        colour |= static_cast<uint8_t>(((adapter.Plane(k)[byte] >> (7 - column % 8)) & 1) << k);
    return colour;
}

// A bench in a mode, with a trace of every port write the show call makes.
struct TracedBench : LibraryBench {
    // Tracing starts after SetUp, so no port write made while setting the mode gets into the
    // trace.
    explicit TracedBench(pc::ScreenMode mode) {
        SetUp(mode);
        adapter.TracePortWrites(&trace);
    }
    // The adapter belongs to the base and outlives `trace`, which is destroyed first. Detaching
    // here keeps the adapter from holding a pointer to a dead vector.
    ~TracedBench() { adapter.TracePortWrites(nullptr); }
    std::vector<PortWrite> trace;
};

// Four plane passes of one screen row, two bytes each: plane p's bytes are {p, p}.
Parcel OneRowOfPlanes() {
    // Coded rows run from plane 3 down to plane 0, so the bytes {3, 3} have to come first.
    return MakeParcel(
        {LiteralRow({3, 3}), LiteralRow({2, 2}), LiteralRow({1, 1}), LiteralRow({0, 0})});
}

// ---- plane by plane ------------------------------------------------------------------------

TEST(PlaneByPlaneWriter, SetsModeAndBitMaskThenReadMapAndMapMaskBeforeEachPass) {
    TracedBench bench(pc::ScreenMode::Vga640x480);
    bench.OpenLibrary({{"row", MakePicture(ByteHeader(0, 0, 15, 0, 2), {OneRowOfPlanes()})}});
    // The show call returns -1 for success and 0 for failure. A left column of -1 keeps the one in
    // the picture's header; another value replaces it.
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("row")), -1);
    // Each pass selects the same plane twice, as a number for reading and as a bit for writing:
    // plane 3 is read map 3 and map mask 1 << 3 = 08h. The last pair opens all four planes for
    // writing again.
    const std::vector<PortWrite> expected = {
        {GI, 0x05}, {GD, 0x00}, {GI, 0x08}, {GD, 0xFF},                         // start
        {GI, 0x04}, {GD, 3},    {SI, 0x02}, {SD, 0x08}, {GI, 0x04}, {GD, 2},    // plane 3, then 2
        {SI, 0x02}, {SD, 0x04}, {GI, 0x04}, {GD, 1},    {SI, 0x02}, {SD, 0x02}, // 2, then 1
        {GI, 0x04}, {GD, 0},    {SI, 0x02}, {SD, 0x01},                         // plane 0
        {SI, 0x02}, {SD, 0x0F},                                                 // finish
    };
    EXPECT_EQ(bench.trace, expected);

    const pc::VideoAdapter &a = bench.adapter;
    EXPECT_EQ(a.SequencerRegister(pc::seq::MapMask), 0x0F);
    EXPECT_EQ(a.GraphicsRegister(pc::gc::ReadMapSelect), 0);
    EXPECT_EQ(a.GraphicsRegister(pc::gc::Mode), 0x00);
    EXPECT_EQ(a.GraphicsRegister(pc::gc::BitMask), 0xFF);
    // Finishing touches the sequencer alone, so the graphics index still points at the read map
    // register, which keeps plane 0 from the last pass.
    EXPECT_EQ(a.GraphicsIndex(), 0x04);
    EXPECT_EQ(a.SequencerIndex(), 0x02);
    // The library's plane state stays at the last pass drawn and is not wound back to plane 3.
    EXPECT_EQ(bench.library.State().planeMask, 0x01);
    EXPECT_EQ(bench.library.State().planeIndex, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.Plane(k)[0], k);
        EXPECT_EQ(a.Plane(k)[1], k);
    }
}

TEST(PlaneByPlaneWriter, FirstCodedRowChangesPlaneThreeThroughTheMasks) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    for (int k = 0; k < 4; ++k) {
        // Planes 0 to 3 start as 55h, 66h, 77h and 88h, so a byte that keeps some old bits also
        // shows which plane they came from.
        bench.adapter.Plane(k)[0] = static_cast<uint8_t>(0x11 * (k + 5));
        bench.adapter.Plane(k)[1] = static_cast<uint8_t>(0x11 * (k + 5));
    }
    // The last two header values mask the row's first and last byte. On plane 3 the first byte
    // becomes (0Ch & 0Fh) | (88h & F0h) = 8Ch, the last (C0h & F0h) | (88h & 0Fh) = C8h.
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 0, 2, 0x0F, 0xF0),
                                      {MakeParcel({LiteralRow({0x0C, 0xC0})})});
    bench.OpenLibrary({{"one", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("one")), -1);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 0x8C); // high 4 bits kept what plane 3 held (88h)
    EXPECT_EQ(bench.adapter.Plane(3)[1], 0xC8);
    // With a single coded row there is no pass for planes 2 to 0, so their starting bytes must
    // survive.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bench.adapter.Plane(k)[0], 0x11 * (k + 5)) << k;
        EXPECT_EQ(bench.adapter.Plane(k)[1], 0x11 * (k + 5)) << k;
    }
}

TEST(PlaneByPlaneWriter, PlanePassesCarryOnAcrossParcels) {
    // Two screen rows as eight coded rows, cut after the sixth: the second parcel begins
    // with planes 1 and 0 of the second row.
    TracedBench bench(pc::ScreenMode::Vga640x480);
    // The first byte names the coded row it came from; EEh just fills the second.
    auto row = [](int j) { return LiteralRow({static_cast<uint8_t>(0x10 * j), 0xEE}); };
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 1, 2),
                                      {MakeParcel({row(0), row(1), row(2), row(3), row(4), row(5)}),
                                       MakeParcel({row(6), row(7)})});
    bench.OpenLibrary({{"split", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("split")), -1);
    // Screen row y of a plane is coded row 4y + 3 - plane, and screen rows are 80 bytes apart.
    // Plane 1 of row 1 is coded row 6, the first of the second parcel, and must hold 60h.
    for (int y = 0; y < 2; ++y)
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(bench.adapter.Plane(plane)[y * 80], 0x10 * (4 * y + 3 - plane))
                << "row " << y << " plane " << plane;

    std::vector<uint8_t> readMaps, mapMasks;
    // Picks out the value written straight after each selection of the read map or map mask
    // register, so the order of planes can be checked apart from the other writes.
    for (std::size_t i = 1; i < bench.trace.size(); ++i) {
        if (bench.trace[i - 1] == PortWrite{GI, 0x04})
            readMaps.push_back(bench.trace[i].value);
        if (bench.trace[i - 1] == PortWrite{SI, 0x02} && bench.trace[i].port == SD)
            mapMasks.push_back(bench.trace[i].value);
    }
    EXPECT_EQ(readMaps, (std::vector<uint8_t>{3, 2, 1, 0, 3, 2, 1, 0}));
    // The closing 0Fh is the finish. It appears once, so the registers are not restored between
    // parcels.
    EXPECT_EQ(mapMasks, (std::vector<uint8_t>{8, 4, 2, 1, 8, 4, 2, 1, 0x0F}));
    // Parcels count from 0, so 1 is the second and last.
    EXPECT_EQ(bench.library.State().parcelNumber, 1);
}

TEST(PlaneByPlaneWriter, ParcelWithoutRowsSkipsNoPlane) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    // The middle parcel declares no rows yet carries two bytes. Were it to use up a pass, the rows
    // for planes 1 and 0 would land on the wrong planes; were its bytes drawn, 55h would show.
    const Bytes picture =
        MakePicture(ByteHeader(0, 0, 15, 0, 2),
                    {MakeParcel({LiteralRow({3, 3}), LiteralRow({2, 2})}), Parcel{0, {0x55, 0x55}},
                     MakeParcel({LiteralRow({1, 1}), LiteralRow({0, 0})})});
    bench.OpenLibrary({{"gap", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("gap")), -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(bench.adapter.Plane(k)[0], k) << k;
}

// ---- packed pixels ------------------------------------------------------------------------------

TEST(PackedPixelWriter, WritesTheBitMaskBeforeEveryPixelInWriteModeTwo) {
    TracedBench bench(pc::ScreenMode::Vga640x480);
    // Three pixels from column 3: the row ends on the left pixel of its second coded byte.
    const Bytes picture =
        MakePicture(PackedHeader(3, 0, 5, 0, 0), {MakeParcel({PackedLiteralRow({0x12, 0x30})})});
    bench.OpenLibrary({{"three", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("three")), -1);
    // The start leaves the bit mask register selected, so each pixel needs one data write. Column
    // 3 gives 80h >> 3 = 10h, and the bit moves right from there. The pixel stores go to memory,
    // not to a port, and leave no entry here.
    const std::vector<PortWrite> expected = {
        {GI, 0x05}, {GD, 0x02}, {GI, 0x08}, {SI, 0x02}, {SD, 0x0F}, // start
        {GD, 0x10}, {GD, 0x08}, // pixel 1, then the bit of pixel 2
        {GD, 0x04}, {GD, 0x02}, // pixel 3, then the bit of a pixel never drawn
        {GI, 0x05}, {GD, 0x00}, {GI, 0x08}, {GD, 0xFF}, {SI, 0x02}, {SD, 0x0F}, // finish
    };
    EXPECT_EQ(bench.trace, expected);
    EXPECT_EQ(ColourAt(bench.adapter, 0, 2), 0);
    EXPECT_EQ(ColourAt(bench.adapter, 0, 3), 1);
    EXPECT_EQ(ColourAt(bench.adapter, 0, 4), 2);
    EXPECT_EQ(ColourAt(bench.adapter, 0, 5), 3);
    EXPECT_EQ(ColourAt(bench.adapter, 0, 6), 0);

    const pc::VideoAdapter &a = bench.adapter;
    EXPECT_EQ(a.SequencerRegister(pc::seq::MapMask), 0x0F);
    EXPECT_EQ(a.GraphicsRegister(pc::gc::Mode), 0x00);
    EXPECT_EQ(a.GraphicsRegister(pc::gc::BitMask), 0xFF);
    EXPECT_EQ(a.GraphicsIndex(), 0x08);
    EXPECT_EQ(a.SequencerIndex(), 0x02);
    EXPECT_EQ(bench.library.State().header.firstMask, 0x10);
    // The row length here counts pixels, columns 3 to 5, and not the two coded bytes.
    EXPECT_EQ(bench.library.State().header.rowLength, 3);
}

TEST(PackedPixelWriter, StartsAtThePixelBitOfTheAskedColumn) {
    struct Case {
        int16_t x;
        uint16_t firstByte;
        uint32_t firstColumn; // within firstByte
        uint8_t firstMask;
    };
    // Row 10 begins at byte 10 x 80 = 800. Column 3 stays in that byte with mask 80h >> 3 = 10h,
    // column 8 opens the next byte, and column 632 opens the row's last byte, 879, which eight
    // pixels fill exactly.
    const Case cases[] = {{3, 800, 3, 0x10}, {8, 801, 0, 0x80}, {639 - 7, 800 + 79, 0, 0x80}};
    for (const Case &c : cases) {
        LibraryBench bench;
        bench.SetUp(pc::ScreenMode::Vga640x480);
        const Bytes picture = MakePicture(
            PackedHeader(0, 0, 7, 0), {MakeParcel({PackedLiteralRow({0x12, 0x34, 0x56, 0x78})})});
        bench.OpenLibrary({{"eight", picture}});
        ASSERT_EQ(bench.library.ShowLibraryPicture(c.x, 10, 0, 0, Name("eight")), -1);
        EXPECT_EQ(bench.library.State().header.startOffset, c.firstByte) << c.x;
        EXPECT_EQ(bench.library.State().header.firstMask, c.firstMask) << c.x;
        // The coded half bytes are 1 to 8, high half first, so pixel i has colour i + 1.
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(ColourAt(bench.adapter, c.firstByte, c.firstColumn + i), i + 1)
                << "x " << c.x << " pixel " << i;
        // The pixel after the last stays clear. For column 632 it is the first pixel of the next
        // screen row.
        EXPECT_EQ(ColourAt(bench.adapter, c.firstByte, c.firstColumn + 8), 0);
    }
}

TEST(PackedPixelWriter, ColourZeroClearsThePixelInAllPlanesAndKeepsItsNeighbours) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    for (int k = 0; k < 4; ++k)
        bench.adapter.Plane(k)[0] = 0xFF;
    const Bytes picture =
        MakePicture(PackedHeader(3, 0, 4, 0), {MakeParcel({PackedLiteralRow({0x05})})});
    bench.OpenLibrary({{"dot", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("dot")), -1);
    // Column 3 gets colour 0 and loses its bit, 10h, in all planes: FFh becomes EFh. Column 4 gets
    // colour 5, which sets planes 0 and 2; planes 1 and 3 also lose 08h and end as E7h.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(bench.adapter.Plane(k)[0], k == 0 || k == 2 ? 0xEF : 0xE7) << k;
    for (uint32_t column : {0u, 1u, 2u, 5u, 6u, 7u})
        EXPECT_EQ(ColourAt(bench.adapter, 0, column), 0xF) << column;
}

TEST(PackedPixelWriter, RestoresTheRegistersWhenTheSecondParcelFails) {
    TracedBench bench(pc::ScreenMode::Vga640x480);
    Bytes picture = MakePicture(PackedHeader(0, 0, 1, 1), {MakeParcel({PackedLiteralRow({0x12})}),
                                                           MakeParcel({PackedLiteralRow({0x34})})});
    picture.pop_back(); // the second parcel ends a byte short
    bench.folder.Write("CUT.QPX", picture);
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("CUT.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    // The finishing writes must come last even when reading fails, or the adapter would be left in
    // write mode 2 with a one-pixel bit mask.
    const std::vector<PortWrite> finish = {{GI, 0x05}, {GD, 0x00}, {GI, 0x08},
                                           {GD, 0xFF}, {SI, 0x02}, {SD, 0x0F}};
    ASSERT_GE(bench.trace.size(), finish.size());
    EXPECT_TRUE(std::equal(finish.begin(), finish.end(), bench.trace.end() - 6));
    EXPECT_EQ(ColourAt(bench.adapter, 0, 0), 1); // the first parcel stays drawn
    EXPECT_EQ(ColourAt(bench.adapter, 80, 0), 0);
    EXPECT_EQ(bench.files.OpenCount(), 0);
}

// ---- two banks and byte per pixel -------------------------------------------------------------

TEST(TwoBankWriter, AlternatesBanksFromTheParityOfTop) {
    struct Case {
        int16_t y;
        uint16_t offsets[3];
    };
    // Even screen rows lie in the bank at 0 and odd ones in the bank at 2000h, 80 bytes for every
    // two rows. Row 5 is at 2000h + 2 x 80, row 6 at 3 x 80 and row 7 at 2000h + 3 x 80.
    const Case cases[] = {{5, {0x2000 + 160, 240, 0x2000 + 240}}, {4, {160, 0x2000 + 160, 240}}};
    for (const Case &c : cases) {
        TracedBench bench(pc::ScreenMode::Cga320);
        // The third row sits in a parcel of its own, so the alternation of banks has to carry over
        // from one parcel to the next.
        const Bytes picture = MakePicture(ByteHeader(0, 0, 7, 2, 2),
                                          {MakeParcel({LiteralRow({1, 1}), LiteralRow({2, 2})}),
                                           MakeParcel({LiteralRow({3, 3})})});
        bench.OpenLibrary({{"three", picture}});
        ASSERT_EQ(bench.library.ShowLibraryPicture(0, c.y, 0, 0, Name("three")), -1);
        // Both tops give 160, so the start offset leaves out the bank.
        EXPECT_EQ(bench.library.State().header.startOffset, 160);
        const auto screen = bench.adapter.MonoWindow().subspan(pc::VideoAdapter::kColourTextOffset);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(screen[c.offsets[r]], r + 1) << "y " << c.y << " row " << r;
            EXPECT_EQ(screen[c.offsets[r] + 1], r + 1) << "y " << c.y << " row " << r;
        }
        // Three rows of two nonzero bytes account for all that was drawn, so a stray store
        // anywhere else in the 32 KB would lower this count.
        EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 0x8000 - 6);
        EXPECT_TRUE(bench.trace.empty());
    }
}

TEST(BytePerPixelWriter, RowJLandsAtStartOffsetPlus320J) {
    TracedBench bench(pc::ScreenMode::Vga256);
    // The middle row is coded as a run, three bytes of value 2, and must land like the literal
    // rows around it. Row 2 starts at 5 + 2 x 320 = 645.
    const Bytes picture = MakePicture(ByteHeader(5, 0, 7, 2, 3, 0, 0, 5),
                                      {MakeParcel({LiteralRow({1, 1, 1}), RunRow({{3, 2}})}),
                                       MakeParcel({LiteralRow({3, 3, 3})})});
    bench.OpenLibrary({{"three", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("three")), -1);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bench.adapter.Linear()[5 + 320 * j + i], j + 1);
    EXPECT_EQ(std::count(bench.adapter.Linear().begin(), bench.adapter.Linear().end(), 0),
              0x10000 - 9);
    EXPECT_TRUE(bench.trace.empty());
}

TEST(HerculesMode, ReadsTheHeaderDrawsNothingAndSucceeds) {
    TracedBench bench(pc::ScreenMode::Hercules);
    // Three of the four coded rows hold nonzero bytes, so drawing any of those would disturb the
    // all-zero window checked below.
    const Bytes picture = MakePicture(ByteHeader(0, 0, 15, 0, 2), {OneRowOfPlanes()});
    bench.OpenLibrary({{"row", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("row")), -1);
    EXPECT_EQ(bench.library.State().header.rowLength, 2);
    const auto window = bench.adapter.MonoWindow();
    EXPECT_EQ(std::count(window.begin(), window.end(), 0), 0x10000);
    EXPECT_TRUE(bench.trace.empty());
}

} // namespace
} // namespace picture
