// The encoder's bytes: coded rows in both forms, the header fields for a home position, and
// the cut into parcels.
#include "picture/picture_library.h"
#include "qpx/qpx_encoder.h"
#include "qpx/qpx_format.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qpx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes CodedByteRow(const Bytes &row) {
    Bytes out;
    AppendByteRow(row, out);
    return out;
}

Bytes CodedPackedRow(const Bytes &pixels) {
    Bytes out;
    AppendPackedRow(pixels, out);
    return out;
}

TEST(CodedRow, ByteRowTakesTheShorterForm) {
    struct Case {
        const char *what;
        Bytes row, coded;
    };
    const Case cases[] = {
        {"all different: literal", {0x12, 0x34, 0x56, 0x78}, {0x04, 0x80, 0x12, 0x34, 0x56, 0x78}},
        {"one value: one pair", {7, 7, 7, 7, 7, 7}, {0x00, 0x00, 0x06, 0x07}},
        {"two runs", {1, 1, 1, 1, 2, 2, 2, 2}, {0x00, 0x00, 0x04, 0x01, 0x04, 0x02}},
        // 2 + 2 x 2 = 6 bytes as runs against 2 + 4 as a literal: a tie is coded literally.
        {"tie", {0xAA, 0xAA, 0xAA, 0x55}, {0x04, 0x80, 0xAA, 0xAA, 0xAA, 0x55}},
        {"two bytes", {0x0F, 0xF0}, {0x02, 0x80, 0x0F, 0xF0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodedByteRow(c.row), c.coded) << c.what;
}

TEST(CodedRow, RunsLongerThan256AreSplitWithCountZeroFor256) {
    Bytes row(300, 0x07);
    EXPECT_EQ(CodedByteRow(row), (Bytes{0x00, 0x00, 0x00, 0x07, 44, 0x07}));
    Bytes exactly(256, 0x09);
    EXPECT_EQ(CodedByteRow(exactly), (Bytes{0x00, 0x00, 0x00, 0x09}));
}

TEST(CodedRow, LiteralCountOfAWideRowUsesBothBytesOfTheWord) {
    Bytes row(320);
    std::iota(row.begin(), row.end(), 0); // 0..255, 0..63: no two neighbours alike
    const Bytes coded = CodedByteRow(row);
    ASSERT_EQ(coded.size(), 322u);
    EXPECT_EQ(coded[0], 0x40); // 320 = 140h
    EXPECT_EQ(coded[1], 0x81);
}

TEST(CodedRow, PackedRowHoldsTwoPixelsToAByteHighHalfFirst) {
    // Eleven different colours: literal, six bytes, the last low half unused.
    EXPECT_EQ(CodedPackedRow({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
              (Bytes{0x06, 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xB0}));
    // Pairs of pixels repeat: runs of the byte value.
    EXPECT_EQ(CodedPackedRow({5, 10, 5, 10, 5, 10, 5, 10, 5, 10, 5, 10}),
              (Bytes{0x00, 0x00, 0x06, 0x5A}));
    // An odd row whose last pixel matches the byte before it lets that run take it too.
    EXPECT_EQ(CodedPackedRow({3, 3, 3, 3, 3, 3, 3}), (Bytes{0x00, 0x00, 0x04, 0x33}));
}

IndexedPicture Filled(int width, int height, uint8_t value) {
    return IndexedPicture{width, height, Bytes(static_cast<size_t>(width) * height, value)};
}

picture::QpxHeader HeaderOf(const Bytes &bytes) {
    const auto h = picture::ParseQpxHeader(bytes);
    EXPECT_TRUE(h.has_value());
    return h.value_or(picture::QpxHeader{});
}

TEST(EncodePicture, HeaderFitsTheHomePosition) {
    struct Case {
        const char *what;
        int mode;
        bool packed;
        int x, y, width;
        uint16_t startOffset;
        uint8_t firstMask, lastMask;
        uint16_t rowLength;
    };
    const Case cases[] = {
        {"mode 12 across two bytes", 12, false, 3, 2, 10, 160, 0x1F, 0xF8, 2},
        {"mode 12 whole bytes", 12, false, 16, 0, 640 - 16, 2, 0xFF, 0xFF, 78},
        {"mode 12 inside one byte: second byte kept", 12, false, 9, 1, 3, 81, 0x70, 0x00, 2},
        {"mode 7 rows of 40 bytes", 7, false, 8, 3, 8, 121, 0xFF, 0x00, 2},
        {"mode 1 two-bit pixels, odd top", 1, false, 1, 5, 2, 160, 0x3C, 0x00, 2},
        {"mode 1 across bytes", 1, false, 2, 4, 7, 160, 0x0F, 0xC0, 3},
        {"mode 2", 2, false, 4, 7, 12, 240, 0x0F, 0xFF, 2},
        {"mode 13 one byte a pixel", 13, false, 10, 2, 5, 650, 0xFF, 0xFF, 5},
        {"mode 12 packed", 12, true, 3, 2, 11, 160, 0x10, 0xFC, 11},
        {"mode 9 packed at a byte boundary", 9, true, 8, 0, 4, 1, 0x80, 0xF0, 4},
    };
    for (const auto &c : cases) {
        EncodeOptions o;
        o.mode = c.mode;
        o.packedPixels = c.packed;
        o.homeX = c.x;
        o.homeY = c.y;
        const auto bytes = EncodePicture(Filled(c.width, 4, 1), o);
        ASSERT_TRUE(bytes) << c.what << ": " << bytes.Error();
        const picture::QpxHeader h = HeaderOf(*bytes);
        EXPECT_EQ(h.PackedPixels(), c.packed) << c.what;
        EXPECT_EQ(h.startOffset, c.startOffset) << c.what;
        EXPECT_EQ(h.firstMask, c.firstMask) << c.what;
        EXPECT_EQ(h.lastMask, c.lastMask) << c.what;
        EXPECT_EQ(h.rowLength, c.rowLength) << c.what;
        EXPECT_EQ(h.left, c.x) << c.what;
        EXPECT_EQ(h.top, c.y) << c.what;
        EXPECT_EQ(h.right, c.x + c.width - 1) << c.what;
        EXPECT_EQ(h.bottom, c.y + 3) << c.what;
        EXPECT_EQ(h.infoByte, c.mode) << c.what;
        EXPECT_FALSE(h.HasPalette()) << c.what;
        EXPECT_EQ(TotalBytes(h), bytes->size()) << c.what;
        EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 3), "QPX") << c.what;
    }
}

TEST(EncodePicture, EveryHeaderFieldStandsAtItsOffset) {
    // Read back byte by byte, not through a header reader: a field written at the wrong
    // offset by the library's writer and read there by its reader would pass unseen.
    EncodeOptions o;
    o.packedPixels = true;
    o.homeX = 300;
    o.homeY = 5;
    o.parcelBytes = 8; // two coded rows of 4 bytes each: two parcels
    picture::PaletteBlock block;
    for (size_t k = 0; k < block.paletteRegisters.size(); ++k)
        block.paletteRegisters[k] = static_cast<uint8_t>(0x20 + k);
    for (size_t k = 0; k < block.colourTable.size(); ++k)
        block.colourTable[k] = static_cast<uint8_t>(k * 5 % 64);
    o.paletteBlock = block;
    const auto bytes = EncodePicture(Filled(11, 4, 1), o);
    ASSERT_TRUE(bytes) << bytes.Error();
    ASSERT_EQ(bytes->size(), 80u + 785u + 16u);

    Bytes header(80, 0);
    const auto put = [&](size_t at, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), header.begin() + static_cast<ptrdiff_t>(at));
    };
    put(0, {'Q', 'P', 'X'});
    put(3, {0x81});        // flags: packed pixels, palette block
    put(4, {12});          // infoByte: the mode
    put(5, {1});           // lastParcel
    put(6, {2, 0, 8, 0});  // parcel 0: 2 rows, 8 bytes
    put(10, {2, 0, 8, 0}); // parcel 1
    put(46, {0xB5, 0x01}); // startOffset 437 = 5 x 80 + 300 / 8
    put(50, {0x2C, 0x01}); // left 300
    put(52, {5, 0});       // top
    put(54, {0x36, 0x01}); // right 310
    put(56, {8, 0});       // bottom
    put(58, {0x08, 0xFE}); // firstMask (pixel 300 is bit 3), lastMask (pixels 304-310)
    put(60, {11, 0});      // rowLength in pixels
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 80), header);

    for (size_t k = 0; k < 17; ++k)
        EXPECT_EQ((*bytes)[80 + k], 0x20 + k) << "palette register " << k;
    for (size_t k = 0; k < 768; ++k)
        EXPECT_EQ((*bytes)[97 + k], k * 5 % 64) << "colour byte " << k;
    // Four rows of eleven pixels of colour 1: one run of six 11h bytes each.
    const Bytes row = {0x00, 0x00, 0x06, 0x11};
    for (size_t r = 0; r < 4; ++r)
        EXPECT_EQ(Bytes(bytes->begin() + 865 + 4 * r, bytes->begin() + 869 + 4 * r), row) << r;
}

TEST(EncodePicture, PlanarRowsComeAsFourPlanesPlane3First) {
    // One screen row of 16 pixels of colour 0101b (5) then 16 of 1010b (10).
    IndexedPicture pic{32, 1, Bytes(32, 5)};
    std::fill(pic.pixels.begin() + 16, pic.pixels.end(), 10);
    EncodeOptions o;
    const auto bytes = EncodePicture(pic, o);
    ASSERT_TRUE(bytes) << bytes.Error();
    const picture::QpxHeader h = HeaderOf(*bytes);
    EXPECT_EQ(h.lastParcel, 0);
    EXPECT_EQ(h.parcelTable[0].rowCount, 4);
    // Planes 3, 2, 1, 0: a plane's byte is FFh where its bit of the colour is set.
    const Bytes rows(bytes->begin() + picture::kQpxHeaderBytes, bytes->end());
    const Bytes expected = {
        0x04, 0x80, 0x00, 0x00, 0xFF, 0xFF, // plane 3: bit 3 of 10
        0x04, 0x80, 0xFF, 0xFF, 0x00, 0x00, // plane 2: bit 2 of 5
        0x04, 0x80, 0x00, 0x00, 0xFF, 0xFF, // plane 1: bit 1 of 10
        0x04, 0x80, 0xFF, 0xFF, 0x00, 0x00, // plane 0: bit 0 of 5
    };
    // Each plane row is 00 00 | FF FF 00 00 or its opposite: the literal form of four bytes
    // (6) ties with two pairs (6), so it is literal.
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(h.parcelTable[0].byteCount, expected.size());
}

TEST(EncodePicture, TwoBitPixelsLeftmostInTheHighBits) {
    IndexedPicture pic{4, 1, {1, 2, 3, 0}};
    EncodeOptions o;
    o.mode = 1;
    const auto bytes = EncodePicture(pic, o);
    ASSERT_TRUE(bytes) << bytes.Error();
    // 01 10 11 00 = 6Ch, then the kept second byte.
    EXPECT_EQ(Bytes(bytes->begin() + picture::kQpxHeaderBytes, bytes->end()),
              (Bytes{0x02, 0x80, 0x6C, 0x00}));
}

TEST(EncodePicture, PaletteBlockFollowsTheHeader) {
    EncodeOptions o;
    picture::PaletteBlock block;
    for (size_t i = 0; i < block.paletteRegisters.size(); ++i)
        block.paletteRegisters[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < block.colourTable.size(); ++i)
        block.colourTable[i] = static_cast<uint8_t>((i + 17) % 64);
    o.paletteBlock = block;
    const auto bytes = EncodePicture(Filled(8, 1, 3), o);
    ASSERT_TRUE(bytes) << bytes.Error();
    const picture::QpxHeader h = HeaderOf(*bytes);
    EXPECT_TRUE(h.HasPalette());
    ASSERT_EQ(bytes->size(), TotalBytes(h));
    const auto stored = picture::SerializePaletteBlock(block);
    EXPECT_TRUE(
        std::equal(stored.begin(), stored.end(), bytes->begin() + picture::kQpxHeaderBytes));
    EXPECT_EQ(bytes->size(), 865u + h.parcelTable[0].byteCount);
}

// Mode 13, 320 x 200 with no two neighbours alike: every row is a 322-byte literal.
IndexedPicture Mode13Noise() {
    IndexedPicture pic{320, 200, Bytes(320u * 200u)};
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        pic.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    return pic;
}

TEST(EncodePicture, TenFullParcelsAreTheMost) {
    EncodeOptions o;
    o.mode = 13;
    o.parcelBytes = 322 * 20; // 200 rows: exactly ten parcels, each full
    const auto ten = EncodePicture(Mode13Noise(), o);
    ASSERT_TRUE(ten) << ten.Error();
    const picture::QpxHeader h = HeaderOf(*ten);
    EXPECT_EQ(h.lastParcel, 9);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(h.parcelTable[k].rowCount, 20) << k;
        EXPECT_EQ(h.parcelTable[k].byteCount, 322 * 20) << k;
    }
    EXPECT_EQ(TotalBytes(h), ten->size());

    o.parcelBytes = 322 * 20 - 1; // 19 rows a parcel: eleven parcels
    const auto eleven = EncodePicture(Mode13Noise(), o);
    EXPECT_FALSE(eleven);
    EXPECT_NE(eleven.Error().find("at most 10 parcels"), std::string::npos) << eleven.Error();
    EXPECT_NE(eleven.Error().find("11 parcels"), std::string::npos) << eleven.Error();
}

TEST(EncodePicture, ParcelsNeverPassTheLibrarysBuffer) {
    // A full mode 12 screen of noise in packed pixels: 480 rows of 322 bytes.
    IndexedPicture pic{640, 480, Bytes(640u * 480u)};
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        pic.pixels[i] = static_cast<uint8_t>((i * 5 + i / 640) & 0x0F);
    EncodeOptions o;
    o.packedPixels = true;
    const auto bytes = EncodePicture(pic, o);
    ASSERT_TRUE(bytes) << bytes.Error();
    const picture::QpxHeader h = HeaderOf(*bytes);
    int rows = 0;
    for (int k = 0; k <= h.lastParcel; ++k) {
        EXPECT_LE(h.parcelTable[k].byteCount, picture::kParcelBufferBytes);
        if (k < h.lastParcel) {
            EXPECT_GT(h.parcelTable[k].byteCount + 322u, picture::kParcelBufferBytes)
                << "parcel " << k;
        }
        rows += h.parcelTable[k].rowCount;
    }
    EXPECT_EQ(rows, 480);
    EXPECT_EQ(TotalBytes(h), bytes->size());
}

TEST(EncodePicture, RefusesWhatCannotBeDrawn) {
    struct Case {
        const char *what;
        int mode;
        bool packed;
        int x, y, width, height;
        uint8_t value;
        const char *message;
    };
    const Case cases[] = {
        {"unknown mode", 4, false, 0, 0, 8, 8, 0, "not one of"},
        {"Hercules", 3, false, 0, 0, 8, 8, 0, "mode 3"},
        {"packed in mode 13", 13, true, 0, 0, 8, 8, 0, "packed pixels need"},
        {"packed in mode 1", 1, true, 0, 0, 8, 8, 0, "packed pixels need"},
        {"past the right edge", 12, false, 600, 0, 41, 8, 0, "does not fit"},
        {"past the bottom", 7, false, 0, 193, 8, 8, 0, "does not fit"},
        {"negative home", 12, false, -1, 0, 8, 8, 0, "does not fit"},
        {"value above 15", 12, false, 0, 0, 8, 8, 16, "pixel value 16"},
        {"value above 3 in mode 1", 1, false, 0, 0, 8, 8, 4, "pixel value 4"},
    };
    for (const auto &c : cases) {
        EncodeOptions o;
        o.mode = c.mode;
        o.packedPixels = c.packed;
        o.homeX = c.x;
        o.homeY = c.y;
        const auto refused = EncodePicture(Filled(c.width, c.height, c.value), o);
        EXPECT_FALSE(refused) << c.what;
        EXPECT_NE(refused.Error().find(c.message), std::string::npos)
            << c.what << ": " << refused.Error();
        EXPECT_EQ(refused.Error().find('\n'), std::string::npos) << c.what;
    }
}

} // namespace
} // namespace qpx
