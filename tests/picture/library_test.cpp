// Opening and closing libraries, lookups, header reads, the information operations and
// the parcel buffer.
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace picture {
namespace {

using namespace picture::testing;

// A byte-addressed picture of one 16-pixel screen row for the planar modes: four plane
// passes of two bytes each.
Bytes PlanarRow(int16_t top = 0, uint8_t infoByte = 0) {
    // The start offset is the row's byte address when a screen row takes 80 bytes, so top 7 gives
    // 560. Row length 2 with both masks FFh covers columns 0 to 15 completely.
    QpxHeader h = ByteHeader(0, top, 15, top, 2, 0xFF, 0xFF, static_cast<uint16_t>(top * 80));
    h.infoByte = infoByte;
    // The first coded row ends up in plane 3, where a later test finds its 33h. Each row is two
    // bytes of row word and two of pixels, so the parcel holds 16 bytes and the picture, with its
    // 80 header bytes, 96.
    return MakePicture(h, {MakeParcel({LiteralRow({0x33, 0x33}), LiteralRow({0x22, 0x22}),
                                       LiteralRow({0x11, 0x11}), LiteralRow({0x00, 0x00})})});
}

TEST(OpenPictureLibrary, OpensByNameInEitherCaseAndReadsTheDirectory) {
    LibraryBench bench;
    bench.folder.Write("ORLAVE.QPL", MakeLibrary({{"page0", PlanarRow()}, {"page1", PlanarRow()}}));
    // The file is written once, in upper case, so on a case-sensitive host the lower-case round
    // needs a match that ignores case. The result -1 means success and 0 failure.
    for (const char *name : {"orlave.qpl", "ORLAVE.QPL"}) {
        EXPECT_EQ(bench.library.OpenPictureLibrary(Name(name)), -1) << name;
        EXPECT_TRUE(bench.library.State().libraryOpen);
        EXPECT_EQ(bench.library.State().directory.entryCount, 2);
    }
    EXPECT_EQ(bench.files.OpenCount(), 1); // the second open closed the first file
}

TEST(OpenPictureLibrary, TakesTheFirst606BytesOfAFileNamedQpx) {
    LibraryBench bench;
    bench.folder.Write("PICS.QPX", MakeLibrary({{"page0", PlanarRow()}}));
    // The extension QPX is accepted too, and the start of the file is then read as a directory.
    // The lookup below shows that the entries really arrived.
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("PICS.QPX")), -1);
    PictureInfo info;
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page0")), -1);
}

TEST(OpenPictureLibrary, RefusedExtensionLeavesAnOpenLibraryOpen) {
    LibraryBench bench;
    bench.OpenLibrary({{"page0", PlanarRow()}});
    // A well-formed library is stored under this name, so the refusal comes from the name and not
    // from a missing file. That check has to run before the old library is closed, or the lookup
    // at the end would fail.
    bench.folder.Write("PL", MakeLibrary({}));
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("PL")), 0);
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("PICS.PCX")), 0);
    EXPECT_TRUE(bench.library.State().libraryOpen);
    PictureInfo info;
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page0")), -1);
}

TEST(OpenPictureLibrary, FailedOpenAfterAnOpenLibraryLeavesNoneOpen) {
    LibraryBench bench;
    // Mode and parcel buffer are prepared first, so that the lack of an open library is the one
    // reason left for the refused show below.
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    // This name passes the extension check, so the old file is closed before the new one is found
    // to be missing. Unlike a refused extension, this failure leaves no library to fall back on.
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("MISSING.QPL")), 0);
    EXPECT_FALSE(bench.library.State().libraryOpen);
    EXPECT_EQ(bench.files.OpenCount(), 0);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
}

TEST(OpenPictureLibrary, FileShorterThanTheDirectoryIsClosedAgain) {
    LibraryBench bench;
    Bytes library = MakeLibrary({{"page0", PlanarRow()}});
    // One byte less than the directory is the longest file that must be refused. The file opens
    // and the read falls short, so the handle has to be given back on this path.
    library.resize(kQplDirectoryBytes - 1);
    bench.folder.Write("SHORT.QPL", library);
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("SHORT.QPL")), 0);
    EXPECT_FALSE(bench.library.State().libraryOpen);
    EXPECT_EQ(bench.files.OpenCount(), 0);
}

// The original asked DOS for read and write access, so a catalogue on read-only media
// could not open its pictures; the library only reads and now opens for reading.
TEST(OpenPictureLibrary, ReadOnlyLibraryOpensAndShows) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.folder.Write("CD.QPL", MakeLibrary({{"page0", PlanarRow()}}));
    ASSERT_EQ(::chmod((bench.folder.Path() / "CD.QPL").c_str(), 0444), 0);
    ASSERT_EQ(bench.library.OpenPictureLibrary(Name("CD.QPL")), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
    EXPECT_EQ(bench.adapter.Plane(3)[0], 0x33);

    // A single picture file is opened by a different call, so read-only access is checked for it
    // separately.
    bench.folder.Write("CD.QPX", PlanarRow());
    ASSERT_EQ(::chmod((bench.folder.Path() / "CD.QPX").c_str(), 0444), 0);
    EXPECT_EQ(bench.library.ShowPictureFile(0, 0, 0, 0, Name("CD.QPX")), -1);
}

TEST(ClosePictureLibrary, NothingOpenIsSuccess) {
    LibraryBench bench;
    // Closing can be repeated: it answers -1 before a library was ever opened and again after a
    // successful close, so callers need not track whether one is open.
    EXPECT_EQ(bench.library.ClosePictureLibrary(), -1);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    EXPECT_EQ(bench.library.ClosePictureLibrary(), -1);
    EXPECT_FALSE(bench.library.State().libraryOpen);
    EXPECT_EQ(bench.files.OpenCount(), 0);
    EXPECT_EQ(bench.library.ClosePictureLibrary(), -1);
}

TEST(ClosePictureLibrary, RefusedCloseKeepsTheLibraryOpen) {
    LibraryBench bench;
    bench.OpenLibrary({{"page0", PlanarRow()}});
    // The handle vanishes behind the library's back, so DOS refuses its close.
    ASSERT_FALSE(bench.files.Close(bench.library.State().libraryHandle).Failed());
    // The state changes only once DOS has accepted the close. Because libraryOpen stays true, the
    // next open tries the same close again and fails, although PICS.QPL exists.
    EXPECT_EQ(bench.library.ClosePictureLibrary(), 0);
    EXPECT_TRUE(bench.library.State().libraryOpen);
    EXPECT_EQ(bench.library.OpenPictureLibrary(Name("PICS.QPL")), 0); // cannot close the old one
}

// ---- lookups ------------------------------------------------------------------------------

struct LookupCase {
    const char *asked;
    bool found;
    uint32_t offset; // of the picture found, counted in pictures of the library below
};

TEST(FindLibraryEntry, MatchesTheUpperCaseBlankFilledForm) {
    LibraryBench bench;
    const Bytes picture = PlanarRow();
    // Slots 0 and 2 hold the same name.
    bench.OpenLibrary(
        {{"page1", picture}, {"PAGE1XYZ", picture}, {"page1", picture}, {"page12", picture}});
    // Expected offsets are byte positions from the start of the file. With 96-byte pictures the
    // second lies 96 and the fourth 288 bytes after the first, which sits right behind the
    // directory.
    const uint32_t first = kQplDirectoryBytes;
    const uint32_t second = first + static_cast<uint32_t>(picture.size());
    const uint32_t fourth = first + 3 * static_cast<uint32_t>(picture.size());
    // Slots 0 and 2 share a name, and the first one wins. A longer name is cut to eight
    // characters, so page1xyzw is searched as PAGE1XYZ and finds slot 1. A shorter one is filled
    // with blanks, so page does not match PAGE1 as a prefix would.
    const LookupCase cases[] = {
        {"page1", true, first},      {"Page1", true, first},   {"PAGE1", true, first},
        {"page1xyzw", true, second}, {"page12", true, fourth}, {"page", false, 0},
        {"page1 ", true, first}, // a blank is what the filling puts there anyway
        {"page2", false, 0},
    };
    for (const LookupCase &c : cases) {
        EXPECT_EQ(bench.library.FindLibraryEntry(Name(c.asked)), c.found) << c.asked;
        // A failed lookup leaves entryOffset at an earlier result, so there is nothing to compare
        // for names that are not found.
        if (c.found) {
            EXPECT_EQ(bench.library.State().entryOffset, c.offset) << c.asked;
        }
    }
}

TEST(FindLibraryEntry, FailedLookupKeepsTheEarlierOffset) {
    LibraryBench bench;
    bench.OpenLibrary({{"page0", PlanarRow()}});
    ASSERT_TRUE(bench.library.FindLibraryEntry(Name("page0")));
    EXPECT_FALSE(bench.library.FindLibraryEntry(Name("nothing")));
    // The failed search has replaced searchName but not entryOffset. A caller that ignored the
    // result would go on to read page0 in place of the picture it asked for.
    EXPECT_EQ(bench.library.State().entryOffset, kQplDirectoryBytes);
    EXPECT_EQ(bench.library.State().searchName,
              (std::array<uint8_t, 8>{'N', 'O', 'T', 'H', 'I', 'N', 'G', ' '}));
}

TEST(FindLibraryEntry, EntryCountDecidesWhichSlotsAreSearched) {
    // Fifty pictures fill every slot, so the count byte alone decides which names are found.
    std::vector<std::pair<std::string, Bytes>> pictures;
    for (int k = 0; k < 50; ++k)
        pictures.push_back({"pic" + std::to_string(k), PlanarRow()});
    struct Case {
        int entryCount;
        const char *name;
        bool found;
    };
    const Case cases[] = {
        {0, "pic0", false},                        // an empty directory finds nothing
        {3, "pic2", true},   {3, "pic3", false},   // slots past the count are not in use
        {50, "pic49", true}, {200, "pic49", true}, // above 50: only the 50 slots
        {255, "pic0", true},
    };
    for (const Case &c : cases) {
        LibraryBench bench;
        // MakeLibrary writes all fifty entries whatever count it is given. With count 3, slot 3
        // still holds PIC3 in the file, and the miss shows that the search ends after slots 0 to
        // 2.
        bench.folder.Write("MANY.QPL", MakeLibrary(pictures, c.entryCount));
        ASSERT_EQ(bench.library.OpenPictureLibrary(Name("MANY.QPL")), -1);
        EXPECT_EQ(bench.library.FindLibraryEntry(Name(c.name)), c.found)
            << c.entryCount << " " << c.name;
    }
}

// ---- information ---------------------------------------------------------------------------

TEST(GetLibraryPictureInfo, GivesTheStoredWordsWhereverThePictureWasShown) {
    LibraryBench bench;
    bench.SetUp(pc::ScreenMode::Vga640x480);
    // Columns 100 to 109 are ten pixels, two to a byte, so the row has five data bytes and the
    // parcel 7 with the row word. Byte 12 of an 80-byte screen row holds columns 96 to 103, column
    // 100 among them.
    QpxHeader h = PackedHeader(100, 50, 109, 50, 50 * 80 + 12);
    // C8h has its top bit set, so the expected 200 also shows that the info byte is widened
    // without a sign.
    h.infoByte = 0xC8;
    const Bytes picture =
        MakePicture(h, {MakeParcel({PackedLiteralRow({0x12, 0x34, 0x56, 0x78, 0x9A})})});
    bench.OpenLibrary({{"page0", picture}});
    ASSERT_EQ(bench.library.ShowLibraryPicture(300, 200, 0, 0, Name("page0")), -1);
    // Showing the picture elsewhere moves the rectangle in the header kept in the state. The
    // information call must therefore take its words from the file again, or it would report 300
    // where 100 is stored.
    ASSERT_EQ(bench.library.State().header.left, 300);

    PictureInfo info;
    ASSERT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page0")), -1);
    EXPECT_EQ(info.Words(), (std::array<int16_t, 7>{0xC8, 1, 100, 50, 109, 50, 7}));
}

TEST(GetLibraryPictureInfo, NeedsNoModeNorBufferButAnOpenLibraryAndAKnownName) {
    LibraryBench bench;
    PictureInfo info;
    // A marker that has to survive two failures, first with no library open and then with an
    // unknown name.
    info.left = 1234;
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page0")), 0);
    bench.OpenLibrary({{"page0", PlanarRow(7, 3)}});
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page9")), 0);
    EXPECT_EQ(info.left, 1234); // not written after a failure
    ASSERT_EQ(bench.library.GetLibraryPictureInfo(info, Name("PAGE0")), -1);
    // In order: the info byte, 0 where the packed picture above gives 1, left, top, right, bottom,
    // and the 16 bytes of the parcel.
    EXPECT_EQ(info.Words(), (std::array<int16_t, 7>{3, 0, 0, 7, 15, 7, 16}));
}

TEST(GetPictureFileInfo, ReadsThePictureFileAndClosesIt) {
    LibraryBench bench;
    bench.folder.Write("SCENE.qpx", PlanarRow(4, 9));
    PictureInfo info;
    ASSERT_EQ(bench.library.GetPictureFileInfo(info, Name("SCENE.qpx")), -1);
    EXPECT_EQ(info.Words(), (std::array<int16_t, 7>{9, 0, 0, 4, 15, 4, 16}));
    // The file is open only during the call; afterwards both the handle and the remembered name
    // must be gone.
    EXPECT_EQ(bench.files.OpenCount(), 0);
    EXPECT_TRUE(bench.library.State().pictureFileName.empty());
}

TEST(GetPictureFileInfo, RefusesByExtensionBeforeOpeningAnything) {
    LibraryBench bench;
    bench.folder.Write("SCENE.PCX", PlanarRow());
    PictureInfo info;
    // This file exists, so an error code of NoError shows that the extension alone caused the
    // refusal. MISSING.QPX passes that check and gets as far as a failed open, which does set the
    // code.
    EXPECT_EQ(bench.library.GetPictureFileInfo(info, Name("SCENE.PCX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::NoError);
    EXPECT_EQ(bench.library.GetPictureFileInfo(info, Name("MISSING.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::OpenFailure);
}

TEST(HeaderReading, PaletteBlockCutShortIsAReadFailure) {
    PaletteBlock palette;
    // Passing a palette makes MakePicture set the flag that announces the block. The cut then
    // takes off the block's last byte and leaves the header whole.
    const Bytes whole = MakePicture(ByteHeader(0, 0, 15, 0, 2), {}, &palette);
    const Bytes cut(whole.begin(), whole.begin() + kParcelsOffsetWithPalette - 1);

    LibraryBench bench;
    bench.folder.Write("CUT.QPX", cut);
    PictureInfo info;
    EXPECT_EQ(bench.library.GetPictureFileInfo(info, Name("CUT.QPX")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    EXPECT_EQ(bench.files.OpenCount(), 0);

    // The cut picture is the last thing in the library, so its read also runs into the end of the
    // file. Here the file belongs to the open library and stays open, while the call on a single
    // picture file has to close its own.
    bench.OpenLibrary({{"cut", cut}});
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("cut")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
    EXPECT_TRUE(bench.library.State().libraryOpen);

    // Without a palette block 80 bytes are a whole header.
    const Bytes plain = MakePicture(ByteHeader(0, 0, 15, 0, 2), {});
    bench.folder.Write("PLAIN.QPX", Bytes(plain.begin(), plain.begin() + kQpxHeaderBytes));
    EXPECT_EQ(bench.library.GetPictureFileInfo(info, Name("PLAIN.QPX")), -1);
}

TEST(HeaderReading, PictureOffsetPastTheFileEndIsAReadFailure) {
    LibraryBench bench;
    Bytes library = MakeLibrary({{"page0", PlanarRow()}});
    library[14] = 0xFF; // entry 0's offset: far beyond the end
    library[15] = 0xFF;
    bench.folder.Write("FAR.QPL", library);
    // Opening does not check the offsets in the directory. A bad one shows up only when the name
    // has been found and the header is read.
    ASSERT_EQ(bench.library.OpenPictureLibrary(Name("FAR.QPL")), -1);
    PictureInfo info;
    EXPECT_EQ(bench.library.GetLibraryPictureInfo(info, Name("page0")), 0);
    EXPECT_EQ(bench.library.State().errorCode, ErrorCode::ReadFailure);
}

// ---- the parcel buffer -----------------------------------------------------------------------

TEST(AllocateParcelBuffer, TakesTwoThousandParagraphsFromDos) {
    LibraryBench bench(4096);
    // Segment 0 asks the library to get its own buffer: 2048 paragraphs of 16 bytes, or 32768
    // bytes.
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    const PictureLibraryState &s = bench.library.State();
    EXPECT_TRUE(s.bufferPresent);
    EXPECT_TRUE(s.bufferOwned);
    EXPECT_TRUE(bench.memory.IsAllocated(s.parcelSegment));
    EXPECT_EQ(bench.memory.FreeParagraphs(), 4096u - 2048u);
}

TEST(AllocateParcelBuffer, FailsWhenFewerThan2048ParagraphsAreFree) {
    LibraryBench bench(2047);
    // SetUp would stop at the failed allocation, so the mode is set by hand. Mode and library are
    // then both in place, and the refused show at the end can be put down to the missing buffer.
    bench.adapter.SetMode(pc::ScreenMode::Vga640x480);
    ASSERT_EQ(bench.library.SetPictureScreenMode(12), -1);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    EXPECT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), 0);
    EXPECT_FALSE(bench.library.State().bufferPresent);
    EXPECT_FALSE(bench.library.State().bufferOwned);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
}

TEST(AllocateParcelBuffer, CallersSegmentIsUsedAndNeverReleased) {
    LibraryBench bench(4096);
    // The test takes half of the arena itself. If the library allocated as well, the free count
    // would drop from 2048 to 0.
    const uint16_t callers = static_cast<uint16_t>(bench.memory.Allocate(2048).value);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(callers), -1);
    EXPECT_EQ(bench.memory.FreeParagraphs(), 2048u); // DOS was not asked
    EXPECT_TRUE(bench.library.State().bufferPresent);
    EXPECT_FALSE(bench.library.State().bufferOwned);
    // Freeing reports success but does nothing to a segment the library does not own; releasing it
    // remains the caller's task.
    EXPECT_EQ(bench.library.FreeParcelBuffer(), -1);
    EXPECT_TRUE(bench.library.State().bufferPresent);
    EXPECT_EQ(bench.library.State().parcelSegment, callers);
    EXPECT_TRUE(bench.memory.IsAllocated(callers));
}

TEST(AllocateParcelBuffer, SecondRequestGivesBackTheFirstBuffer) {
    // With one buffer taken only 100 paragraphs are left, so a second one fits only after the
    // first has gone back.
    LibraryBench bench(2048 + 100);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1); // fits only if released
    EXPECT_EQ(bench.memory.FreeParagraphs(), 100u);
    // Changing to a caller's segment releases the owned buffer too, which brings the arena back to
    // all 2148 paragraphs.
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0x9000}), -1);
    EXPECT_EQ(bench.memory.FreeParagraphs(), 2148u);
}

TEST(FreeParcelBuffer, ReleasesAnOwnedBufferOnce) {
    LibraryBench bench(4096);
    bench.SetUp(pc::ScreenMode::Vga640x480);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    EXPECT_EQ(bench.library.FreeParcelBuffer(), -1);
    EXPECT_FALSE(bench.library.State().bufferPresent);
    EXPECT_EQ(bench.memory.FreeParagraphs(), 4096u);
    EXPECT_EQ(bench.library.FreeParcelBuffer(), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), 0);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    EXPECT_EQ(bench.library.ShowLibraryPicture(0, 0, 0, 0, Name("page0")), -1);
}

TEST(FreeParcelBuffer, RefusedReleaseKeepsTheBufferOwned) {
    LibraryBench bench(4096);
    ASSERT_EQ(bench.library.AllocateParcelBuffer(uint16_t{0}), -1);
    // Releasing the segment directly makes the library's own release fail. Its state must then
    // stay as it was, so that a refused call does not lose track of the buffer.
    ASSERT_FALSE(bench.memory.Release(bench.library.State().parcelSegment).Failed());
    EXPECT_EQ(bench.library.FreeParcelBuffer(), 0);
    EXPECT_TRUE(bench.library.State().bufferOwned);
    EXPECT_TRUE(bench.library.State().bufferPresent);
}

TEST(PictureLibrary, DestructionClosesTheLibraryAndReleasesItsBuffer) {
    LibraryBench bench(4096);
    bench.OpenLibrary({{"page0", PlanarRow()}});
    {
        // This library shares files and memory with the bench but holds its own handle on the same
        // file. The inner scope destroys it before the counts are read; the handle left over is
        // that of the bench's library, which never had a buffer.
        PictureLibrary second(bench.adapter, bench.files, bench.memory);
        ASSERT_EQ(second.OpenPictureLibrary(Name("PICS.QPL")), -1);
        ASSERT_EQ(second.AllocateParcelBuffer(uint16_t{0}), -1);
        EXPECT_EQ(bench.files.OpenCount(), 2);
    }
    EXPECT_EQ(bench.files.OpenCount(), 1);
    EXPECT_EQ(bench.memory.FreeParagraphs(), 4096u);
}

} // namespace
} // namespace picture
