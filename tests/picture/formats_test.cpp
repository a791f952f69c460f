// Reading the picture header, palette block and library directory from bytes; names and
// extensions.
#include "picture/picture_library.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

namespace picture {
namespace {

using testing::Bytes;

// Low and high bytes of the checked words differ in most fields, so a parser that swapped them
// would give other values: bytes FFh FFh at 50 must read as -1, and 7Fh 02h at 54 as 639.
TEST(QpxHeader, ReadsEveryFieldLittleEndianAtItsOffset) {
    Bytes bytes(kQpxHeaderBytes, 0);
    bytes[0] = 'Q';
    bytes[3] = 0x81;
    bytes[4] = 0x7E;
    bytes[5] = 9;
    // Each parcel entry takes four bytes from offset 6, the row count word first and the byte
    // count word after it. For k = 9 the writes land at 42, 44 and 45, giving 10 rows and 1B34h
    // bytes, since 12h + 9 is 1Bh.
    for (int k = 0; k < 10; ++k) {
        bytes[6 + 4 * k] = static_cast<uint8_t>(k + 1); // rowCount low byte
        bytes[8 + 4 * k] = 0x34;                        // byteCount 0x1234 + k
        bytes[9 + 4 * k] = static_cast<uint8_t>(0x12 + k);
    }
    bytes[46] = 0x04;
    bytes[47] = 0x05; // startOffset 0504h
    bytes[48] = 0xEE; // not read
    bytes[50] = 0xFF;
    bytes[51] = 0xFF; // left -1
    bytes[52] = 0x10; // top 16
    bytes[54] = 0x7F;
    bytes[55] = 0x02; // right 639
    bytes[56] = 0xDF;
    bytes[57] = 0x01; // bottom 479
    bytes[58] = 0x0F;
    bytes[59] = 0xF0;
    bytes[60] = 0x50;
    bytes[61] = 0x00; // rowLength 80
    // The last of the 80 header bytes. No field checked below shows it, so only the round trip at
    // the end proves that it is kept.
    bytes[79] = 0xAB;

    const std::optional<QpxHeader> h = ParseQpxHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->PackedPixels());
    EXPECT_TRUE(h->HasPalette());
    EXPECT_EQ(h->infoByte, 0x7E);
    EXPECT_EQ(h->lastParcel, 9);
    EXPECT_EQ(h->parcelTable[0], (ParcelEntry{1, 0x1234}));
    EXPECT_EQ(h->parcelTable[9], (ParcelEntry{10, 0x1B34}));
    EXPECT_EQ(h->startOffset, 0x0504);
    EXPECT_EQ(h->left, -1);
    EXPECT_EQ(h->top, 16);
    EXPECT_EQ(h->right, 639);
    EXPECT_EQ(h->bottom, 479);
    EXPECT_EQ(h->firstMask, 0x0F);
    EXPECT_EQ(h->lastMask, 0xF0);
    EXPECT_EQ(h->rowLength, 80);
    // 80 header bytes plus the 785 of the palette block, because HasPalette holds for this header.
    EXPECT_EQ(h->ParcelsOffset(), 865u);

    const auto again = SerializeQpxHeader(*h);
    EXPECT_EQ(Bytes(again.begin(), again.end()), bytes); // unread bytes travel too
}

TEST(QpxHeader, ParcelsFollowTheHeaderWithoutAPalette) {
    QpxHeader h;
    EXPECT_EQ(h.ParcelsOffset(), 80u);
}

// One zeroed buffer of 785 bytes serves all three parsers. Each gets one byte less than it needs,
// then exactly enough: 80 for the header, 785 for the palette block, 606 for the directory. Zeros
// parse once the length is right, so the refusals here rest on length alone.
TEST(Formats, ShortInputIsRefused) {
    const Bytes bytes(kPaletteBlockBytes, 0);
    const std::span<const uint8_t> all(bytes);
    EXPECT_FALSE(ParseQpxHeader(all.first(79)));
    EXPECT_FALSE(ParsePaletteBlock(all.first(784)));
    EXPECT_FALSE(ParseQplDirectory(all.first(605)));
    EXPECT_TRUE(ParseQpxHeader(all.first(80)));
    EXPECT_TRUE(ParsePaletteBlock(all.first(785)));
    EXPECT_TRUE(ParseQplDirectory(all.first(606)));
}

// Seventeen register bytes at 0 to 16 come before 256 colours of three bytes each. Component c of
// colour n lies at 17 + 3n + c, so the blue of colour 255 is byte 784, which is index 767 of the
// colour table and the last byte of the block.
TEST(PaletteBlock, RegistersThenColourTable) {
    Bytes bytes(kPaletteBlockBytes, 0);
    bytes[0] = 1;
    bytes[16] = 16;
    bytes[17] = 63; // colour 0 red
    bytes[19] = 62; // colour 0 blue
    bytes[784] = 7; // colour 255 blue
    const auto p = ParsePaletteBlock(bytes);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->paletteRegisters[0], 1);
    EXPECT_EQ(p->paletteRegisters[16], 16);
    EXPECT_EQ(p->colourTable[0], 63);
    EXPECT_EQ(p->colourTable[2], 62);
    EXPECT_EQ(p->colourTable[767], 7);
    const auto again = SerializePaletteBlock(*p);
    EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);
}

// The last slot is used because it proves both the stride and the total size. Entry 49 starts at 6
// + 12 * 49 = 594 with its eight name characters, and its little-endian offset fills bytes 602 to
// 605, the end of the 606.
TEST(QplDirectory, EntriesOfTwelveBytesFromOffsetSix) {
    Bytes bytes(kQplDirectoryBytes, 0);
    bytes[0] = 50;
    const std::string name = "PAGE12  ";
    std::copy(name.begin(), name.end(), bytes.begin() + 6 + 12 * 49);
    bytes[14 + 12 * 49] = 0x78;
    bytes[15 + 12 * 49] = 0x56;
    bytes[16 + 12 * 49] = 0x34;
    bytes[17 + 12 * 49] = 0x12;
    const auto d = ParseQplDirectory(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->entryCount, 50);
    EXPECT_EQ(std::string(d->entries[49].name.begin(), d->entries[49].name.end()), name);
    EXPECT_EQ(d->entries[49].offset, 0x12345678u);
    const auto again = SerializeQplDirectory(*d);
    EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);
}

struct ExtensionCase {
    // The length is given explicitly in the table, since a view built from the bare literal would
    // stop at the first NUL and lose the one that has to be counted.
    std::string_view chars; // as the caller passes them, the final NUL included
    bool accepted;
};

constexpr ExtensionCase kExtensions[] = {
    {{"SCENE.qpx\0", 10}, true},
    {{"SCENE.QPL\0", 10}, true},
    {{"scene.QpL\0", 10}, true},
    {{"SCENE.PCX\0", 10}, false},
    {{"SCENE.QPY\0", 10}, false},
    {{"SCENEXQPX\0", 10}, true}, // the character before the three is not examined
    {{"QPX\0", 4}, true},        // three characters are enough
    {{"PX\0", 3}, false},
    {{"\0", 1}, false},
    {{"", 0}, false},
    {{"A.QPX\0junk\0", 11}, false}, // the three before the final NUL count
};

TEST(TestFileExtension, AcceptsQplAndQpxInAnyCase) {
    for (const ExtensionCase &c : kExtensions)
        EXPECT_EQ(TestFileExtension(CountedName(c.chars)), c.accepted)
            << std::string(c.chars.data(), c.chars.size());
}

TEST(SearchFormOfName, UpperCaseFilledToEightCharacters) {
    // Turns the eight-byte array into a string, so that trailing blanks count in the comparisons.
    auto form = [](std::string_view text) {
        const auto f = SearchFormOfName(testing::Name(text));
        return std::string(f.begin(), f.end());
    };
    EXPECT_EQ(form("page1"), "PAGE1   ");
    EXPECT_EQ(form("Page1"), "PAGE1   ");
    EXPECT_EQ(form("page1xyzw"), "PAGE1XYZ");
    EXPECT_EQ(form(""), "        ");
    EXPECT_EQ(form("a{|}~"), "A[\\]^   "); // 61h-7Fh all lose 20h
    EXPECT_EQ(form("\x7f"), "_       ");
    // The explicit length carries the characters behind the NUL into the call; the form must still
    // end at the NUL and be filled with blanks from there.
    EXPECT_EQ(form(std::string_view("ab\0cd", 5)), "AB      ");
}

} // namespace
} // namespace picture
