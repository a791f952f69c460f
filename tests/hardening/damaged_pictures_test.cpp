// Damaged pictures and libraries, one case for each row of the README's table "What
// happens with damaged files": every case gives a clear result, leaves the library usable,
// writes nothing outside the parcel buffer and changes no file.
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace picture;
using namespace picture::testing;
namespace fs = std::filesystem;

// Builds sound mode 12 pictures in memory, spoils chosen bytes or lengths, writes them to a
// bench's folder and shows them through the picture library. Tables drive three parameterised
// tests: libraries, single picture files, and pictures too large for the screen or coded for
// another mode; plain tests after them cover long names and a read-only library. Each test makes
// its own LibraryBench and sets the screen mode before it opens or shows anything, so no state
// passes between tests. In the expected results -1 means done and 0 means not done. The fill value
// below marks paragraph memory, so that a stray write shows up.
constexpr uint8_t kArenaFill = 0xA5;

// Mode 12, 16 pixels wide from (0, 0): screen row r is parcel r, its four plane passes
// literal rows of FFh, so a drawn row is colour 15.
Bytes GoodPicture(int rows = 3) {
    // The corners are inclusive: x 0 to 15 is 16 pixels, or 2 bytes a row, and three rows end at y
    // 2.
    QpxHeader header = ByteHeader(0, 0, 15, static_cast<int16_t>(rows - 1), 2);
    std::vector<Parcel> parcels;
    // Four coded rows, one per plane, make one whole screen row. With one screen row to a parcel,
    // the number of rows drawn tells which parcel stopped the picture.
    for (int r = 0; r < rows; ++r)
        parcels.push_back(MakeParcel({LiteralRow({0xFF, 0xFF}), LiteralRow({0xFF, 0xFF}),
                                      LiteralRow({0xFF, 0xFF}), LiteralRow({0xFF, 0xFF})}));
    return MakePicture(header, parcels);
}

// Puts a pixel's colour together from its bit in each of the four planes, plane k giving bit k. A
// row is 80 bytes (640 / 8), so pixel (3, 2) is in byte 2 * 80 + 0 = 160 under mask 80h >> 3 =
// 10h; set in all four planes, it reads 15.
int Attribute(const pc::VideoAdapter &adapter, int x, int y) {
    int attribute = 0;
    for (int k = 0; k < 4; ++k)
        if (adapter.Plane(k)[y * 80 + x / 8] & (0x80 >> (x & 7)))
            attribute |= 1 << k;
    return attribute;
}

// A library holding the damaged picture as DAMAGED and a sound one as GOOD.
struct LibraryCase {
    const char *name;
    // Called inside the test, so the bytes are built afresh for the case that runs.
    std::function<Bytes()> library;
    // Where this is 0 the test expects the show to return 0 as well and does not look at the three
    // fields below.
    int16_t openResult;
    int16_t showResult; // of ShowLibraryPicture(0, 0, 0, 0, "damaged")
    ErrorCode errorCode;
    int rowsDrawn; // screen rows of colour 15 from the top afterwards
};

// DAMAGED is directory entry 0 here, the entry the offset cases change.
Bytes LibraryOf(const Bytes &damaged) {
    return MakeLibrary({{"DAMAGED", damaged}, {"GOOD", GoodPicture()}});
}

// Overwrites one entry of the parcel table, which starts at byte 6 and has four bytes an entry:
// row count, then byte count, low byte first. For parcel 1 with 4 rows and 40000 (9C40h) bytes,
// bytes 10 to 13 become 04h, 00h, 40h, 9Ch. The parcel's own data stays as it was, so table and
// data can be made to disagree.
Bytes WithParcelEntry(Bytes picture, int parcel, uint16_t rowCount, uint16_t byteCount) {
    picture[6 + 4 * parcel] = static_cast<uint8_t>(rowCount);
    picture[7 + 4 * parcel] = static_cast<uint8_t>(rowCount >> 8);
    picture[8 + 4 * parcel] = static_cast<uint8_t>(byteCount);
    picture[9 + 4 * parcel] = static_cast<uint8_t>(byteCount >> 8);
    return picture;
}

// Stores the offset low byte first at 14 + 12 * entry: bytes 14 to 17 for entry 0, 26 to 29 for
// entry 1.
Bytes WithDirectoryOffset(Bytes library, int entry, uint32_t offset) {
    for (int i = 0; i < 4; ++i)
        library[14 + 12 * entry + i] = static_cast<uint8_t>(offset >> (8 * i));
    return library;
}

const LibraryCase kLibraryCases[] = {
    {"ShorterThanDirectory", [] { return Bytes(605, 0); }, 0, 0, ErrorCode::NoError, 0},
    {"EmptyFile", [] { return Bytes(); }, 0, 0, ErrorCode::NoError, 0},
    {"EntryCountZero",
     [] {
         Bytes library = LibraryOf(GoodPicture());
         // Byte 0 is the entry count. With none, the library opens but no name is found, which is
         // a plain 0 without an error code.
         library[0] = 0;
         return library;
     },
     -1, 0, ErrorCode::NoError, 0},
    {"EntryCount200",
     [] {
         Bytes library = LibraryOf(GoodPicture());
         // The directory claims 200 entries where two were stored; the picture is still found and
         // all three rows are drawn.
         library[0] = 200;
         return library;
     },
     -1, -1, ErrorCode::NoError, 3},
    {"DirectoryOffsetPastEnd",
     [] {
         Bytes library = LibraryOf(GoodPicture());
         // The library still opens: a bad offset comes to light only when its picture is asked
         // for.
         return WithDirectoryOffset(library, 0, static_cast<uint32_t>(library.size() + 1000));
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"DirectoryOffsetFFFFFFFF",
     [] { return WithDirectoryOffset(LibraryOf(GoodPicture()), 0, 0xFFFFFFFFu); }, -1, 0,
     ErrorCode::ReadFailure, 0},
    {"HeaderCutShort",
     [] {
         Bytes library = LibraryOf(GoodPicture());
         library.resize(library.size() + 40, 0); // room for half a header
         // The offset points at the first of the 40 zero bytes just added, so the read starts
         // inside the file and runs out before the header is complete.
         return WithDirectoryOffset(library, 0, static_cast<uint32_t>(library.size() - 40));
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"PaletteBlockCutShort",
     [] {
         Bytes picture = GoodPicture();
         picture[3] |= qpx_flags::HasPalette;
         picture.resize(kQpxHeaderBytes + 400);
         // DAMAGED goes last so that the file ends where the picture does. With GOOD behind it,
         // GOOD's bytes would fill the gap and nothing would be cut short.
         return MakeLibrary({{"GOOD", GoodPicture()}, {"DAMAGED", picture}});
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"LastParcel10",
     [] {
         Bytes picture = GoodPicture();
         // Byte 5 names the last parcel. No row is expected on the screen, so the value has to be
         // refused before parcel 0 is drawn.
         picture[5] = 10;
         return LibraryOf(picture);
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"LastParcel255",
     [] {
         Bytes picture = GoodPicture();
         picture[5] = 255;
         return LibraryOf(picture);
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"ParcelLongerThanBuffer",
     [] { return LibraryOf(WithParcelEntry(GoodPicture(), 1, 4, 40000)); }, -1, 0,
     ErrorCode::ReadFailure, 1},
    {"ParcelCutShortMidPicture",
     [] {
         Bytes picture = GoodPicture();
         picture.resize(picture.size() - 3); // the third parcel loses its end
         return MakeLibrary({{"GOOD", GoodPicture()}, {"DAMAGED", picture}});
     },
     -1, 0, ErrorCode::ReadFailure, 2},
    {"RowsRunPastTheirParcel",
     // Parcel 1 claims six rows and holds four: its four are drawn, then the fifth is
     // refused.
     [] { return LibraryOf(WithParcelEntry(GoodPicture(), 1, 6, 16)); }, -1, 0,
     ErrorCode::ReadFailure, 2},
    {"LiteralCountPastTheParcel",
     [] {
         Bytes picture = GoodPicture(1);
         picture[kQpxHeaderBytes] = 0x40; // the first row claims 64 bytes
         return LibraryOf(picture);
     },
     -1, 0, ErrorCode::ReadFailure, 0},
    {"RowCountZero",
     [] {
         // Parcel 1 says it holds no rows: its bytes are read and skipped, and the rows
         // of parcel 2 go where parcel 1's would have gone.
         return LibraryOf(WithParcelEntry(GoodPicture(), 1, 0, 16));
     },
     -1, -1, ErrorCode::NoError, 2},
};

// Googletest calls this when it prints a parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const LibraryCase &c, std::ostream *out) {
    *out << c.name;
}

class DamagedLibrary : public ::testing::TestWithParam<LibraryCase> {};

// Runs one damaged library through open, show and a second show, then checks the memory around the
// parcel buffer and the file on disk. The order matters: the rows are counted before GOOD is
// shown, because GOOD draws over the same place.
TEST_P(DamagedLibrary, GivesAClearResultAndKeepsEverythingElse) {
    const LibraryCase &c = GetParam();
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    const Bytes bytes = c.library();
    bench.folder.Write("DAMAGED.QPL", bytes);
    const fs::path path = bench.folder.Path() / "DAMAGED.QPL";
    const std::string before = test_support::ReadWholeFile(path);

    // Everything of the paragraph memory but the parcel buffer must stay as it is.
    const auto arena =
        bench.memory.Bytes(bench.memory.FirstSegment(), bench.memory.Paragraphs() * 16);
    // Filled after SetUp, which has already set the parcel segment, and before the library reads
    // anything.
    std::fill(arena.begin(), arena.end(), kArenaFill);
    // A segment is 16 bytes, so the distance in segments times 16 is the buffer's place in the
    // arena.
    const uint32_t bufferStart =
        (bench.library.State().parcelSegment - bench.memory.FirstSegment()) * 16u;

    // The branches below rest on this result, so a wrong one ends the test here.
    ASSERT_EQ(bench.library.OpenPictureLibrary(Name("DAMAGED.QPL")), c.openResult);
    if (c.openResult == 0) {
        // A refused library must not leave its file open, and a show without a library must return
        // 0.
        EXPECT_EQ(bench.files.OpenCount(), 0);
        EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("damaged")), 0);
    } else {
        const pc::Rgb6 dacBefore = bench.adapter.Dac()[1];
        EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("damaged")), c.showResult);
        EXPECT_EQ(bench.library.State().errorCode, c.errorCode);
        EXPECT_EQ(bench.adapter.Dac()[1], dacBefore) << "no palette from a damaged picture";
        // Row 3 lies below the three-row picture, so it must stay 0 even when the whole picture is
        // drawn.
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(Attribute(bench.adapter, 3, y), y < c.rowsDrawn ? 15 : 0) << "row " << y;
        // All four planes and all eight bits are enabled again; otherwise later drawing would lose
        // planes or pixels.
        EXPECT_EQ(bench.adapter.SequencerRegister(pc::seq::MapMask), 0x0F);
        EXPECT_EQ(bench.adapter.GraphicsRegister(pc::gc::BitMask), 0xFF);
        EXPECT_EQ(bench.files.OpenCount(), 1) << "the library stays open";
        // The library is still usable: the sound picture shows.
        if (bytes[0] != 0) {
            // Left out for the case with entry count 0, where GOOD cannot be found either. The
            // lower-case name has to match the upper-case entry.
            EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("good")), -1);
        }
        PictureInfo info;
        EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("nothere")), 0);
    }
    for (uint32_t i = 0; i < arena.size(); ++i) {
        if (i < bufferStart || i >= bufferStart + kParcelBufferBytes) {
            // ASSERT stops at the first byte written, where EXPECT could report thousands.
            ASSERT_EQ(arena[i], kArenaFill) << "paragraph memory written at " << i;
        }
    }
    EXPECT_EQ(test_support::ReadWholeFile(path), before) << "the library file is unchanged";
}

// The case names become test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DamagedLibrary, ::testing::ValuesIn(kLibraryCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

// ---- picture files: the file is closed again, whatever breaks ------------------------------

struct PictureFileCase {
    const char *name;
    std::function<Bytes()> picture;
    int16_t result;
};

const PictureFileCase kPictureFileCases[] = {
    {"HeaderCutShort",
     [] {
         Bytes picture = GoodPicture();
         picture.resize(kQpxHeaderBytes - 1);
         return picture;
     },
     0},
    {"PaletteBlockCutShort",
     [] {
         Bytes picture = GoodPicture();
         picture[3] |= qpx_flags::HasPalette;
         // One byte short of where the parcels would start, so the header is whole and the palette
         // block is not.
         picture.resize(kParcelsOffsetWithPalette - 1);
         return picture;
     },
     0},
    {"ParcelCutShort",
     [] {
         Bytes picture = GoodPicture();
         picture.pop_back();
         return picture;
     },
     0},
    {"LastParcel255",
     [] {
         Bytes picture = GoodPicture();
         picture[5] = 255;
         return picture;
     },
     0},
    {"Sound", [] { return GoodPicture(); }, -1},
};

void PrintTo(const PictureFileCase &c, std::ostream *out) {
    *out << c.name;
}

class DamagedPictureFile : public ::testing::TestWithParam<PictureFileCase> {};

TEST_P(DamagedPictureFile, IsClosedAgainAndUnchanged) {
    const PictureFileCase &c = GetParam();
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.folder.Write("PIC.QPX", c.picture());
    const std::string before = test_support::ReadWholeFile(bench.folder.Path() / "PIC.QPX");
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 1, -1, Name("PIC.QPX")), c.result);
    EXPECT_EQ(bench.files.OpenCount(), 0);
    EXPECT_TRUE(bench.adapter.RefreshOn()) << "the display is on again";
    PictureInfo info;
    // The information needs only the header and the palette block, so a picture with a broken
    // parcel still gives it although showing it returned 0. The expectation is chosen by case
    // name: renaming a row of the table means changing it here too.
    EXPECT_EQ(bench.library.GetPictureFileInfo(info, Name("pic.qpx")) != 0,
              std::string(c.name) != "HeaderCutShort" &&
                  std::string(c.name) != "PaletteBlockCutShort");
    EXPECT_EQ(bench.files.OpenCount(), 0);
    EXPECT_EQ(test_support::ReadWholeFile(bench.folder.Path() / "PIC.QPX"), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedPictureFile, ::testing::ValuesIn(kPictureFileCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

// ---- pictures that do not fit the screen or the mode -------------------------------------

// A picture twice the screen's size each way, asked at its home position and at the
// screen's far corner, and pictures made for other drawing methods: every write stays in
// the video segment (the sanitizer build checks it), the result is clear, and the
// registers are left at rest.
struct MisfitCase {
    const char *name;
    pc::ScreenMode mode;
    QpxHeader header;
    // One coded row, repeated codedRows times to make the whole picture.
    Bytes row;
    // Planar pictures need four coded rows to a screen row, hence 4 * 960; packed and mode 13
    // pictures need one.
    int codedRows;
    int16_t result;
};

// In the run rows a count of 0 stands for 256: the mode 13 row is 256 + 64 = 320 bytes, as its
// header says, and the large packed row is 256 + 256 + 128 = 640 bytes, two pixels to a byte for
// 1280 pixels.
const MisfitCase kMisfits[] = {
    {"RectangleLargerThanScreen", pc::ScreenMode::Vga640x480, ByteHeader(0, 0, 1279, 959, 160),
     RunRow({{160, 0x81}}), 4 * 960, -1},
    {"PackedPictureLargerThanScreen", pc::ScreenMode::Vga640x480, PackedHeader(0, 0, 1279, 959),
     RunRow({{0, 0x12}, {0, 0x34}, {128, 0x56}}), 960, -1},
    {"Mode13PictureInMode12", pc::ScreenMode::Vga640x480, ByteHeader(0, 0, 319, 199, 320),
     RunRow({{0, 7}, {64, 9}}), 200, -1},
    {"PlanarPictureInMode13", pc::ScreenMode::Vga256, ByteHeader(0, 0, 639, 479, 80),
     LiteralRow(Bytes(80, 0x3C)), 4 * 480, -1},
    {"PackedPictureInMode1", pc::ScreenMode::Cga320, PackedHeader(0, 0, 639, 479),
     // The two-bank writer takes the row length from the header, which a pixel-addressed
     // picture leaves 0: its first row is refused.
     RunRow({{0, 0x77}, {64, 0x11}}), 480, 0},
};

void PrintTo(const MisfitCase &c, std::ostream *out) {
    *out << c.name;
}

class MisfitPicture : public ::testing::TestWithParam<MisfitCase> {};

// Packs the coded rows into parcels, writes the picture as a file and shows it at three x
// positions, checking the registers after each.
TEST_P(MisfitPicture, StaysInsideTheVideoSegment) {
    const MisfitCase &c = GetParam();
    LibraryBench bench;
    bench.SetUp(c.mode);
    std::vector<Parcel> parcels;
    Parcel parcel;
    for (int r = 0; r < c.codedRows; ++r) {
        // A coded row is never split: if it would take the parcel past the buffer size, the parcel
        // is closed and the row starts the next one.
        if (parcel.bytes.size() + c.row.size() > kParcelBufferBytes) {
            parcels.push_back(parcel);
            parcel = Parcel{};
        }
        parcel.bytes.insert(parcel.bytes.end(), c.row.begin(), c.row.end());
        ++parcel.rowCount;
    }
    // The loop stores a parcel only when the next row does not fit, so the last one is still to be
    // added.
    parcels.push_back(parcel);
    ASSERT_LE(parcels.size(), kParcelTableEntries);
    bench.folder.Write("MISFIT.QPX", MakePicture(c.header, parcels));
    for (const int16_t x :
         {int16_t{-1}, int16_t{0}, static_cast<int16_t>(bench.library.State().maxX)}) {
        EXPECT_EQ(
            bench.library.ShowPictureFile(x, bench.library.State().maxY, 0, 0, Name("MISFIT.QPX")),
            c.result)
            << "x " << x;
        EXPECT_EQ(bench.adapter.SequencerRegister(pc::seq::MapMask), 0x0F);
        EXPECT_EQ(bench.adapter.GraphicsRegister(pc::gc::BitMask), 0xFF);
        // The low two bits are the write mode; plain processor writes need mode 0.
        EXPECT_EQ(bench.adapter.GraphicsRegister(pc::gc::Mode) & 3, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MisfitPicture, ::testing::ValuesIn(kMisfits),
                         [](const auto &instance) { return std::string(instance.param.name); });

// ---- names of more than eight characters ---------------------------------------------------

TEST(LongNames, PictureNamesAreCutAtEightCharacters) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.OpenLibrary({{"PAGE1XYZ", GoodPicture()}});
    // Nine characters are cut to PAGE1XYZ and match. The 5000 letters are cut the same way and
    // match nothing, and seven characters do not match a longer name that starts with them.
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page1xyzw")), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name(std::string(5000, 'p'))), 0);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page1xy")), 0);
}

// File names, unlike picture names, are not cut to eight characters. A name far too long for any
// file must simply give 0 and leave nothing open.
TEST(LongNames, LongFileNamesAreOpenedAsGiven) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.folder.Write("A-VERY-LONG-PICTURE-NAME.QPX", GoodPicture());
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("a-very-long-picture-name.qpx")), -1);
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name(std::string(5000, 'x') + ".QPX")), 0);
    EXPECT_EQ(bench.files.OpenCount(), 0);
}

// ---- a read-only library -----------------------------------------------------------------------

TEST(ReadOnlyLibrary, OpensAndShowsWithoutWriteAccess) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.folder.Write("RO.QPL", MakeLibrary({{"PAGE0", GoodPicture()}}));
    const fs::path path = bench.folder.Path() / "RO.QPL";
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = test_support::ReadWholeFile(path);
    ASSERT_EQ(bench.library.OpenPictureLibrary(Name("RO.QPL")), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
    // Row 2 is the picture's last, so all three parcels were read.
    EXPECT_EQ(Attribute(bench.adapter, 0, 2), 15);
    EXPECT_EQ(bench.library.ClosePictureLibrary(), -1);
    EXPECT_EQ(test_support::ReadWholeFile(path), before);
    // The file must not have been made writable on the way.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
}

} // namespace
