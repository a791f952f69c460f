// Showing a picture: placement, the show sequences, the parcel reader and what a picture
// from outside may not do.
#include "picture/placement.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace picture {
namespace {

using namespace picture::testing;

// ---- placement ---------------------------------------------------------------------------

struct PlacementCase {
    const char *name;
    int16_t mode;
    QpxHeader stored;
    int16_t x, y;
    // In the table right follows left for packed pictures and keeps its stored value for byte
    // pictures.
    int16_t left, top, right;
    // Byte offset of the top row inside the video segment. In a two-bank mode it counts rows
    // within a bank and leaves the bank out: row 5 of mode 1 is two rows down its bank, 2 * 80 =
    // 160.
    uint16_t startOffset;
};

// The offset is top * 80 + left / 8 in mode 12: the cover page gives 16 * 80 + 4 = 1284. A picture
// that would cross the right or bottom edge is moved back until it touches it: 100 rows asked for
// at 400 start at 480 - 100 = 380, and a 100-pixel packed picture at 600 starts at 540, byte 67.
// There is no matching push from the top. In mode 1 halving the row rounds down, so row -1 gives
// -1 * 80 and not 0.
const PlacementCase kPlacements[] = {
    {"cover_page", 12, ByteHeader(0, 0, 575, 447, 72), 32, 16, 32, 16, 575, 1284},
    {"page_at_origin", 12, ByteHeader(32, 16, 607, 463, 72), 0, 0, 0, 0, 607, 0},
    {"full_screen_fits", 12, ByteHeader(0, 0, 639, 479, 80), 0, 0, 0, 0, 639, 0},
    {"too_low_moves_up", 12, ByteHeader(0, 0, 159, 99, 20), 0, 400, 0, 380, 159, 380 * 80},
    {"x_inside_a_byte", 12, ByteHeader(0, 0, 159, 99, 20), 10, 0, 10, 0, 159, 1},
    {"too_far_right_moves_left", 12, ByteHeader(0, 0, 159, 99, 20), 600, 0, 480, 0, 159, 60},
    {"packed_too_far_right", 12, PackedHeader(10, 0, 109, 9), 600, 0, 540, 0, 639, 67},
    {"packed_fits", 12, PackedHeader(10, 0, 109, 9), 539, 1, 539, 1, 638, 80 + 67},
    {"mode13_too_far_right", 13, ByteHeader(0, 0, 19, 9, 20), 310, 0, 300, 0, 19, 300},
    {"mode13_just_fits", 13, ByteHeader(0, 0, 19, 9, 20), 300, 0, 300, 0, 19, 300},
    {"mode1_odd_row", 1, ByteHeader(0, 0, 7, 2, 2), 0, 5, 0, 5, 7, 160},
    {"mode1_inside_a_byte", 1, ByteHeader(0, 0, 7, 2, 2), 7, 4, 7, 4, 7, 161},
    // A picture taller than the screen cannot stay on it: its top goes above row 0 and
    // the offset wraps as a 16-bit number.
    {"taller_than_the_screen", 12, ByteHeader(0, 0, 15, 499, 2), 0, 0, 0, -20, 15,
     static_cast<uint16_t>(-1600)},
    {"negative_y_is_kept", 12, ByteHeader(0, 0, 15, 9, 2), 0, -2, 0, -2, 15,
     static_cast<uint16_t>(-160)},
    {"mode1_negative_odd_top", 1, ByteHeader(0, 0, 7, 0, 2), 0, -1, 0, -1, 7,
     static_cast<uint16_t>(-80)},
};

TEST(PlacePicture, FitsThePictureToTheAskedPosition) {
    for (const PlacementCase &c : kPlacements) {
        SCOPED_TRACE(c.name);
        const QpxHeader placed = PlacedHeader(c.stored, c.x, c.y, *FindModeGeometry(c.mode));
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(placed.right, c.right);
        EXPECT_EQ(placed.startOffset, c.startOffset);
        EXPECT_EQ(placed.bottom, c.stored.bottom); // never changed
        EXPECT_EQ(placed.rowLength, c.stored.rowLength);
    }
}

// Four plane passes of one 16-pixel screen row: plane p gets bytes {p+1, p+1}... counting
// down from plane 3.
Bytes PlanarRow(QpxHeader header) {
    // Each literal is two bytes, so the header passed in must have a row length of 2; its position
    // is free.
    return MakePicture(header, {MakeParcel({LiteralRow({4, 4}), LiteralRow({3, 3}),
                                            LiteralRow({2, 2}), LiteralRow({1, 1})})});
}

TEST(ShowLibraryPicture, DrawsTheCoverPageWhereThePlacementPutsIt) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.OpenLibrary({{"page0", PlanarRow(ByteHeader(0, 0, 15, 0, 2))}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(32, 16, 0, 0, Name("page0")), -1);
    EXPECT_EQ(bench.library.State().header.startOffset, 1284);
    EXPECT_EQ(bench.adapter.Plane(3)[1284], 4);
    EXPECT_EQ(bench.adapter.Plane(0)[1285], 1);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 0);
}

TEST(ShowLibraryPicture, XOutsideTheScreenAsksForTheHomePosition) {
    // Just outside on each side, and both ends of the 16-bit range. The asked y of 300 is dropped
    // along with x.
    for (const int16_t x : {int16_t{-1}, int16_t{640}, int16_t{-32768}, int16_t{32767}}) {
        LibraryBench bench;
        bench.SetUp(pc::ScreenMode::Vga640x480);
        // The stored offset agrees with the stored corner: 20 * 80 + 80 / 8 = 1610.
        bench.OpenLibrary({{"home", PlanarRow(ByteHeader(80, 20, 95, 20, 2, 0xFF, 0xFF, 1610))}});
        ASSERT_EQ(bench.library.ShowLibraryPicture(x, 300, 0, 0, Name("home")), -1) << x;
        EXPECT_EQ(bench.library.State().header.startOffset, 1610) << x;
        EXPECT_EQ(bench.library.State().header.top, 20) << x;
        EXPECT_EQ(bench.adapter.Plane(3)[1610], 4) << x;
    }
}

TEST(ShowLibraryPicture, TestsModeBufferAndLibraryBeforeTheName) {
    LibraryBench bench;
    // The calls to show meet one more condition at a time, so a 0 can be put down to what is still
    // lacking: the mode, the buffer, the library, then the name.
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
    ASSERT_EQ(bench.library.SetPictureScreenMode(12), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
    // Segment 0 names no memory of the caller's and still yields a usable buffer; other values are
    // taken as the caller's own segment.
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
    bench.OpenLibrary({{"page0", PlanarRow(ByteHeader(0, 0, 15, 0, 2))}});
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page1")), 0);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
    EXPECT_EQ(bench.library.State().requestX, 0);
    EXPECT_TRUE(bench.library.State().readFromLibrary);
}

TEST(ShowLibraryPicture, ThirdParcelCutShortKeepsTwoParcelsDrawnAndTheLibraryUsable) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    // One parcel per row, each filled with its own number, so the screen tells how many parcels
    // were drawn.
    const Bytes three = MakePicture(ByteHeader(0, 0, 3, 2, 4),
                                    {MakeParcel({RunRow({{4, 1}})}), MakeParcel({RunRow({{4, 2}})}),
                                     MakeParcel({RunRow({{4, 3}})})});
    const Bytes other =
        MakePicture(ByteHeader(0, 10, 3, 10, 4, 0, 0, 3200), {MakeParcel({RunRow({{4, 9}})})});
    // The library ends one byte into the third parcel of the picture stored last.
    Bytes library = MakeLibrary({{"other", other}, {"three", three}});
    // The cut hits the entry stored last, so the order of the two pictures matters: "other" must
    // stay whole for the final check.
    library.resize(library.size() - 3);
    bench.folder.Write("CUT.QPL", library);
    ASSERT_EQ(bench.library.OpenPictureLibrary(Name("CUT.QPL")), -1);

    EXPECT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("three")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    // Parcels count from 0: number 2 is the third, the one whose read failed.
    EXPECT_EQ(bench.library.State().parcelNumber, 2);
    EXPECT_TRUE(bench.library.State().libraryOpen);
    EXPECT_EQ(bench.adapter.Linear()[0], 1);
    EXPECT_EQ(bench.adapter.Linear()[320], 2);
    EXPECT_EQ(bench.adapter.Linear()[640], 0);

    // The failed read must leave neither a closed library nor a stale file position or error code.
    EXPECT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("other")), -1);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::NoError);
    EXPECT_EQ(bench.adapter.Linear()[3200], 9);
}

TEST(ShowLibraryPicture, ReadsAllTenParcels) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    std::vector<Parcel> parcels;
    // Ten parcels, numbered 0 to 9, are the limit for a picture, and each one here draws a row of
    // two pixels.
    for (int k = 0; k < 10; ++k)
        parcels.push_back(MakeParcel({RunRow({{2, static_cast<uint8_t>(k + 1)}})}));
    bench.OpenLibrary({{"ten", MakePicture(ByteHeader(0, 0, 1, 9, 2), parcels)}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("ten")), -1);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(bench.adapter.Linear()[320 * k + 1], k + 1) << k;
    EXPECT_EQ(bench.library.State().parcelNumber, 9);
}

TEST(ShowPictureFile, ReadsItsOwnFileAfterALibraryPicture) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    bench.OpenLibrary({{"lib", MakePicture(ByteHeader(0, 0, 3, 1, 4),
                                           {MakeParcel({RunRow({{4, 1}}), RunRow({{4, 1}})})})}});
    bench.folder.Write("OWN.QPX", MakePicture(ByteHeader(0, 0, 3, 1, 4),
                                              {MakeParcel({RunRow({{4, 7}}), RunRow({{4, 8}})})}));
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("lib")), -1);
    ASSERT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("own.qpx")), -1);
    EXPECT_FALSE(bench.library.State().readFromLibrary);
    EXPECT_EQ(bench.adapter.Linear()[0], 7);
    EXPECT_EQ(bench.adapter.Linear()[320], 8);
    EXPECT_EQ(bench.files.OpenCount(), 1); // the picture file is closed, the library open
    EXPECT_TRUE(bench.library.State().pictureFileName.empty());
    // The library's file position is its own: its picture shows again.
    ASSERT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("lib")), -1);
    EXPECT_EQ(bench.adapter.Linear()[320], 1);
}

TEST(ShowPictureFile, WithAPaletteReadsParcelsFromOffset865) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    PaletteBlock palette;
    palette.colourTable.fill(0x21);
    bench.folder.Write("PAL.QPX", MakePicture(ByteHeader(0, 0, 3, 0, 4),
                                              {MakeParcel({RunRow({{4, 5}})})}, &palette));
    // The 80-byte header is followed by 17 registers and 768 colour bytes: 80 + 17 + 768 = 865,
    // where the first parcel starts. Parcels read from 80 would take palette bytes for picture
    // rows. Option -1 has a non-zero low byte and so asks for the palette.
    ASSERT_EQ(bench.library.ShowPictureFile(-1, 0, -1, 0, Name("PAL.QPX")), -1);
    EXPECT_EQ(bench.adapter.Linear()[3], 5);
    EXPECT_EQ(bench.adapter.Dac()[200], (pc::Rgb6{0x21, 0x21, 0x21}));
}

TEST(ShowPictureFile, FailuresCloseExactlyWhatWasOpened) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    bench.OpenLibrary(
        {{"lib", MakePicture(ByteHeader(0, 0, 3, 0, 4), {MakeParcel({RunRow({{4, 1}})})})}});
    const Bytes good = MakePicture(ByteHeader(0, 0, 3, 0, 4), {MakeParcel({RunRow({{4, 1}})})});
    bench.folder.Write("GOOD.PCX", good);
    // One byte short of the 80-byte header, so the file opens and the read then fails.
    bench.folder.Write("HEADER.QPX", Bytes(good.begin(), good.begin() + 79));

    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("MISSING.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::OpenFailure);
    // The contents are those of a good picture, so the refusal rests on the name's extension
    // alone.
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("GOOD.PCX")), 0);
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("HEADER.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    // The one open file is the library; each failed show has closed its own and left that one
    // alone.
    EXPECT_EQ(bench.files.OpenCount(), 1);
    EXPECT_TRUE(bench.library.State().libraryOpen);
    EXPECT_EQ(std::count(bench.adapter.Linear().begin(), bench.adapter.Linear().end(), 0), 0x10000);
}

TEST(ShowPictureFile, NeedsAModeAndABufferButNoLibrary) {
    LibraryBench bench;
    // The adapter is put in its mode directly, so the library itself starts with neither a mode
    // nor a buffer and the two can be added one at a time.
    bench.adapter.SetMode(pc::ScreenMode::Vga256);
    bench.folder.Write("A.QPX",
                       MakePicture(ByteHeader(0, 0, 3, 0, 4), {MakeParcel({RunRow({{4, 1}})})}));
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("A.QPX")), 0);
    ASSERT_EQ(bench.library.SetPictureScreenMode(13), -1);
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("A.QPX")), 0);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("A.QPX")), -1);
    EXPECT_EQ(bench.files.OpenCount(), 0);
}

// ---- blanking -------------------------------------------------------------------------------

struct BlankingCase {
    pc::ScreenMode mode;
    // A low byte of 0 leaves the display alone; -1 blanks it while drawing, and 1 blanks it and
    // leaves it off. In drawing method 1 the option has no effect.
    int16_t option;
    bool refreshBefore;
    bool refreshAfter;
};

// The second case shows that -1 does not restore the earlier state: a display that was off before
// ends up on.
constexpr BlankingCase kBlanking[] = {
    {pc::ScreenMode::Vga640x480, -1, true, true}, // off while drawing, on again
    {pc::ScreenMode::Vga640x480, -1, false, true},
    {pc::ScreenMode::Vga640x480, 1, true, false},    // stays off for the caller
    {pc::ScreenMode::Vga640x480, 0x100, true, true}, // low byte 0: not touched
    {pc::ScreenMode::Vga640x480, 0, false, false},
    {pc::ScreenMode::Cga320, -1, false, false}, // drawing method 1: neither call
    {pc::ScreenMode::Cga320, 1, true, true},
};

TEST(ShowLibraryPicture, BlankingOptionTurnsTheDisplayOffAndOn) {
    for (const BlankingCase &c : kBlanking) {
        LibraryBench bench;
        bench.SetUp(c.mode);
        bench.OpenLibrary({{"pic", PlanarRow(ByteHeader(0, 0, 15, 0, 2))}});
        bench.adapter.SetRefresh(c.refreshBefore);
        ASSERT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, c.option, Name("pic")), -1);
        EXPECT_EQ(bench.adapter.RefreshOn(), c.refreshAfter)
            << "mode " << int(c.mode) << " option " << c.option;
        EXPECT_EQ(bench.library.State().blankDisplay, 0);
    }
}

// ---- pictures that break the format ------------------------------------------------------------

TEST(UntrustedPictures, ClaimingMoreThanTenParcelsIsRefusedBeforeDrawing) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    Bytes picture = PlanarRow(ByteHeader(0, 0, 15, 0, 2));
    // The field holds the number of the last parcel, counted from 0, so 9 is the highest that is
    // accepted and 10 claims eleven parcels.
    picture[5] = 10; // lastParcel
    bench.OpenLibrary({{"eleven", picture}});
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("eleven")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 0);
    EXPECT_EQ(bench.adapter.SequencerRegister(pc::seq::MapMask), 0x0F);
}

TEST(UntrustedPictures, ParcelLongerThanTheBufferIsRefused) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    // A real 32,769-byte parcel: one row, then bytes the buffer cannot hold.
    Parcel big = MakeParcel({RunRow({{4, 6}})});
    // The row count stays 1 and the filler follows the row, so the parcel's length is the sole
    // thing wrong with it.
    big.bytes.resize(kParcelBufferBytes + 1, 0xAA);
    bench.folder.Write("BIG.QPX", MakePicture(ByteHeader(0, 0, 3, 0, 4), {big}));
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("BIG.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    EXPECT_EQ(bench.adapter.Linear()[0], 0);

    big.bytes.resize(kParcelBufferBytes); // exactly the buffer: drawn
    bench.folder.Write("FULL.QPX", MakePicture(ByteHeader(0, 0, 3, 0, 4), {big}));
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("FULL.QPX")), -1);
    EXPECT_EQ(bench.adapter.Linear()[0], 6);
}

TEST(UntrustedPictures, CallersSegmentIsABufferOnlyAsFarAsTheMemoryGoes) {
    LibraryBench bench(4096);
    bench.adapter.SetMode(pc::ScreenMode::Vga256);
    ASSERT_EQ(bench.library.SetPictureScreenMode(13), -1);
    Parcel parcel = MakeParcel({RunRow({{4, 6}})});
    parcel.bytes.resize(200, 0);
    bench.folder.Write("P.QPX", MakePicture(ByteHeader(0, 0, 3, 0, 4), {parcel}));

    const uint16_t end = static_cast<uint16_t>(bench.memory.FirstSegment() + 4096);
    // The call accepts the segment as given; the room behind it counts when a parcel is read. Ten
    // paragraphs hold 160 bytes, fewer than the 200 needed.
    ASSERT_EQ(bench.library.AllocateParcelBuffer(static_cast<uint16_t>(end - 10)), -1); // 160 bytes
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("P.QPX")), 0);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0x0100}), -1); // outside the memory
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("P.QPX")), 0);
    EXPECT_EQ(bench.adapter.Linear()[0], 0);
    // Thirteen paragraphs are the fewest that hold 200 bytes, as 12 * 16 = 192 falls short.
    ASSERT_EQ(bench.library.AllocateParcelBuffer(static_cast<uint16_t>(end - 13)), -1); // 208
    EXPECT_EQ(bench.library.ShowPictureFile(-1, 0, 0, 0, Name("P.QPX")), -1);
    EXPECT_EQ(bench.adapter.Linear()[0], 6);
}

TEST(UntrustedPictures, RowRunningPastItsParcelStopsThePictureWhereItIs) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    // The parcel claims eight rows but holds five; the fifth runs past its end.
    Parcel parcel = MakeParcel({LiteralRow({4, 4}), LiteralRow({3, 3}), LiteralRow({2, 2}),
                                LiteralRow({1, 1}), LiteralRow({9, 9})});
    parcel.bytes.pop_back();
    // Eight passes are two screen rows of four planes each, in step with the header's bottom of 1,
    // so it is the missing bytes and not the claim that stop the picture.
    parcel.rowCount = 8;
    bench.OpenLibrary({{"past", MakePicture(ByteHeader(0, 0, 15, 1, 2), {parcel})}});
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("past")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 4); // the first screen row stays
    EXPECT_EQ(bench.adapter.Plane(0)[1], 1);
    // The fifth row is the plane 3 pass of screen row 1, so it starts at offset 80. The byte it
    // still had must not be drawn either.
    EXPECT_EQ(bench.adapter.Plane(3)[80], 0); // nothing of the broken row
    // Writing must reach all four planes again after the failure, although the pass that broke off
    // was the one for plane 3.
    EXPECT_EQ(bench.adapter.SequencerRegister(pc::seq::MapMask), 0x0F);
    EXPECT_EQ(bench.adapter.GraphicsRegister(pc::gc::ReadMapSelect), 3); // its pass
}

TEST(UntrustedPictures, ZeroRowLengthIsRefusedByEveryWriter) {
    struct Case {
        pc::ScreenMode mode;
        QpxHeader header;
    };
    // Covers planar and packed pictures in mode 12, then mode 13 and the CGA. The packed one gets
    // its zero from its corners, 4 - 5 + 1, not from a row length.
    const Case cases[] = {
        {pc::ScreenMode::Vga640x480, ByteHeader(0, 0, 15, 0, 0)},
        {pc::ScreenMode::Vga640x480, PackedHeader(5, 0, 4, 0)}, // right - left + 1 = 0
        {pc::ScreenMode::Vga256, ByteHeader(0, 0, 3, 0, 0)},
        {pc::ScreenMode::Cga320, ByteHeader(0, 0, 3, 0, 0)},
    };
    for (const Case &c : cases) {
        LibraryBench bench;
        bench.SetUp(c.mode);
        bench.OpenLibrary({{"zero", MakePicture(c.header, {MakeParcel({LiteralRow({1, 2})})})}});
        EXPECT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("zero")), 0) << int(c.mode);
        EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure) << int(c.mode);
    }
}

TEST(UntrustedPictures, NoWriteLeavesTheVideoSegment) {
    // A run row of 65,535 bytes from offset 0xFFF0 wraps around inside mode 13's segment;
    // a 16-bit offset cannot reach past it.
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga256);
    QpxHeader h = ByteHeader(0, 0, 319, 0, 0xFFFF, 0, 0, 0xFFF0);
    Bytes row = {0x00, 0x00};
    // A count byte of 0 has to stand for 256: 256 runs of 255 would be 65280 bytes, short of the
    // 65,535 the row needs. At 256 each they hold 65536, one more than the row takes, so the last
    // run is cut.
    for (int i = 0; i < 256; ++i) {
        row.push_back(0);
        row.push_back(0x5A);
    }
    bench.OpenLibrary({{"wide", MakePicture(h, {Parcel{1, row}})}});
    EXPECT_EQ(bench.library.ShowLibraryPicture(-1, 0, 0, 0, Name("wide")), -1);
    const auto linear = bench.adapter.Linear();
    // The row fills FFF0h to FFFFh, 16 bytes, then wraps and fills 0 to FFEEh, 65519 bytes, so
    // just FFEFh is left untouched.
    EXPECT_EQ(std::count(linear.begin(), linear.end(), 0x5A), 0xFFFF);
    EXPECT_EQ(linear[0xFFEF], 0);
}

} // namespace
} // namespace picture
