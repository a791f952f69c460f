// The three row decoders, byte for byte, on the emulated video memory.
#include "picture/row_decoders.h"
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace picture {
namespace {

using testing::Bytes;

// Masked merges the edge bytes of a row with the screen, Packed takes two pixels from each coded
// byte, and Byte stores one byte per pixel.
enum class Decoder { Masked, Packed, Byte };

// Video memory for one decoder: the masked decoder on plain CGA memory, the packed decoder
// on the planar memory in write mode 2 with the Bit Mask register selected (as the
// packed-pixel writer leaves the adapter), the byte decoder on mode 13 memory. Every byte
// (every pixel: colour Fh) holds FFh before the row.
class VideoUnderTest {
public:
    explicit VideoUnderTest(Decoder decoder) : decoder_(decoder) {
        switch (decoder) {
        case Decoder::Masked:
            adapter.SetMode(pc::ScreenMode::Cga320);
            // A background of FFh makes stray writes visible and gives merged bytes a known
            // partner: each bit a mask keeps comes out as 1.
            std::fill(adapter.MonoWindow().begin(), adapter.MonoWindow().end(), 0xFF);
            break;
        case Decoder::Packed:
            adapter.SetMode(pc::ScreenMode::Vga640x480);
            for (int k = 0; k < 4; ++k)
                std::fill(adapter.Plane(k).begin(), adapter.Plane(k).end(), 0xFF);
            adapter.Out(pc::port::GraphicsIndex, pc::gc::Mode);
            // In write mode 2 the low four bits of a written byte are a colour for the four
            // planes, and the Bit Mask register chooses the pixels it reaches. The index port is
            // left on that register, so a write to the data port alone changes the mask.
            adapter.Out(pc::port::GraphicsData, 0x02);
            adapter.Out(pc::port::GraphicsIndex, pc::gc::BitMask);
            break;
        case Decoder::Byte:
            adapter.SetMode(pc::ScreenMode::Vga256);
            std::fill(adapter.Linear().begin(), adapter.Linear().end(), 0xFF);
            break;
        }
        // Tracing starts after the setup writes above, so the trace holds only what a decoder
        // sends and Untouched can ask for an empty one.
        adapter.TracePortWrites(&trace);
    }
    // The trace is declared after the adapter and so destroyed before it; detaching keeps the
    // adapter from holding a pointer to a dead vector.
    ~VideoUnderTest() { adapter.TracePortWrites(nullptr); }

    // Passes on the decoder's result: the parcel position just after the row, or kRowRefused.
    uint16_t Decode(std::span<const uint8_t> parcel, uint16_t position, uint16_t destination,
                    const QpxHeader &header) {
        switch (decoder_) {
        case Decoder::Masked:
            return DecodeMaskedRow(adapter, pc::segment::Colour, parcel, position, destination,
                                   header);
        case Decoder::Packed:
            return DecodePackedRow(adapter, pc::segment::Graphics, parcel, position, destination,
                                   header);
        case Decoder::Byte:
            return DecodeByteRow(adapter, pc::segment::Graphics, parcel, position, destination,
                                 header);
        }
        return 0;
    }
    // Byte `offset` of the video segment (masked and byte decoders).
    uint8_t ByteAt(uint16_t offset) const {
        // Colour memory begins kColourTextOffset bytes into this array, and the mask wraps the sum
        // at 64 KB.
        return decoder_ == Decoder::Masked
                   ? adapter.MonoWindow()[(pc::VideoAdapter::kColourTextOffset + offset) & 0xFFFF]
                   : adapter.Linear()[offset];
    }
    // Colour of pixel `column`, counted from the leftmost pixel of byte `offset` (planar).
    uint8_t ColourAt(uint16_t offset, uint32_t column) const {
        // Column 11 from offset 100 lies in byte 101 at shift 4, since the leftmost pixel of a
        // byte is its highest bit.
        const auto byte = static_cast<uint16_t>(offset + column / 8);
        const unsigned shift = 7 - column % 8;
        uint8_t colour = 0;
        // Plane k supplies bit k of the colour, so a pixel set only in planes 0 and 2 reads as 5.
        for (int k = 0; k < 4; ++k)
            colour |= static_cast<uint8_t>(((adapter.Plane(k)[byte] >> shift) & 1) << k);
        return colour;
    }
    bool Untouched() const {
        switch (decoder_) {
        case Decoder::Masked:
            return std::all_of(adapter.MonoWindow().begin(), adapter.MonoWindow().end(),
                               [](uint8_t b) { return b == 0xFF; });
        case Decoder::Packed:
            for (int k = 0; k < 4; ++k)
                if (!std::all_of(adapter.Plane(k).begin(), adapter.Plane(k).end(),
                                 [](uint8_t b) { return b == 0xFF; }))
                    return false;
            // Unchanged planes are not enough for this decoder: a refused row must not have
            // written to a port either.
            return trace.empty();
        case Decoder::Byte:
            return std::all_of(adapter.Linear().begin(), adapter.Linear().end(),
                               [](uint8_t b) { return b == 0xFF; });
        }
        return false;
    }

    pc::VideoAdapter adapter;
    std::vector<pc::PortWrite> trace;

private:
    Decoder decoder_;
};

struct DecodeCase {
    const char *name;
    Decoder decoder;
    // Bytes for the masked and byte decoders, pixels for the packed one. Runs stop at this width
    // and drop any surplus, but a masked literal goes by its own count: count 3 with row length 2
    // writes three bytes.
    uint16_t rowLength;
    // For the masked decoder a set bit takes the picture and a clear bit keeps the screen, so AAh
    // under mask 0Fh over FFh gives FAh. For the packed decoder it is the single bit of the first
    // pixel.
    uint8_t firstMask;
    // Merges the last byte of a masked row in the same way: 55h under mask F0h over FFh gives 5Fh.
    uint8_t lastMask;
    // In a run, a count of 0 stands for 256, so 300 equal bytes would need the counts 0 and 2Ch,
    // 256 + 44. Packed literals go by the row length: eleven pixels take six bytes, and the last
    // low nibble is dropped.
    Bytes coded;
    Bytes expected; // video bytes from the destination, or colours from the first pixel
    // Coded bytes consumed, including the two of the row word; a row of two pairs gives 6.
    uint16_t advance;
};

QpxHeader Shape(const DecodeCase &c) {
    QpxHeader h;
    h.rowLength = c.rowLength;
    h.firstMask = c.firstMask;
    h.lastMask = c.lastMask;
    return h;
}

uint32_t FirstColumn(uint8_t pixelBit) {
    uint32_t column = 0;
    // 10h is shifted three times before its bit reaches the top, which gives column 3. The test
    // for zero ends the loop for an empty mask, which would otherwise never finish.
    while (pixelBit != 0 && (pixelBit & 0x80) == 0) {
        pixelBit = static_cast<uint8_t>(pixelBit << 1);
        ++column;
    }
    return column;
}

Bytes Repeated(uint8_t value, std::size_t count) {
    return Bytes(count, value);
}
Bytes Joined(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The worked examples of the format, then the edge cases around them.
// clang-format off
const DecodeCase kCases[] = {
    {"masked_run_surplus_dropped", Decoder::Masked, 4, 0x0F, 0xF0,
     {0x00, 0x00, 0x02, 0xAA, 0x03, 0x55}, {0xFA, 0xAA, 0x55, 0x5F}, 6},
    {"masked_literal", Decoder::Masked, 4, 0x0F, 0xF0,
     {0x04, 0x80, 0x12, 0x34, 0x56, 0x78}, {0xF2, 0x34, 0x56, 0x7F}, 6},
    {"packed_literal_odd_width", Decoder::Packed, 11, 0x10, 0,
     {0x06, 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB}, 8},
    {"packed_run_ends_on_high_pixel", Decoder::Packed, 11, 0x10, 0,
     {0x00, 0x00, 0x02, 0x5A, 0x03, 0x0F, 0x01, 0xE7},
     {5, 0xA, 5, 0xA, 0, 0xF, 0, 0xF, 0, 0xF, 0xE}, 8},
    {"byte_run", Decoder::Byte, 5, 0, 0, {0x00, 0x00, 0x02, 0x21, 0x09, 0x22},
     {0x21, 0x21, 0x22, 0x22, 0x22}, 6},
    {"byte_literal", Decoder::Byte, 5, 0, 0, {0x05, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05},
     {1, 2, 3, 4, 5}, 7},
    {"byte_run_count_zero_is_256", Decoder::Byte, 300, 0, 0,
     {0x00, 0x00, 0x00, 0x07, 0x2C, 0x08}, Joined(Repeated(7, 256), Repeated(8, 44)), 6},

    {"masked_count_zero_gives_what_is_needed", Decoder::Masked, 4, 0xFF, 0xFF,
     {0x00, 0x00, 0x00, 0xAB}, {0xAB, 0xAB, 0xAB, 0xAB}, 4},
    {"masked_literal_count_two_writes_two_merged_bytes", Decoder::Masked, 4, 0x0F, 0xF0,
     {0x02, 0x80, 0x12, 0x34}, {0xF2, 0x3F}, 4},
    {"masked_literal_count_beats_row_length", Decoder::Masked, 2, 0xFF, 0xFF,
     {0x03, 0x80, 0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}, 5},
    {"masked_all_masks_set_replace_every_byte", Decoder::Masked, 3, 0xFF, 0xFF,
     {0x00, 0x00, 0x01, 0x10, 0x02, 0x20}, {0x10, 0x20, 0x20}, 6},
    {"masked_first_mask_keeps_high_bits", Decoder::Masked, 2, 0x0F, 0xFF,
     {0x00, 0x00, 0x02, 0x00}, {0xF0, 0x00}, 4},
    {"masked_wide_run_through_one_pair", Decoder::Masked, 200, 0xFF, 0x0F,
     {0x00, 0x00, 0xC8, 0x00}, Joined(Repeated(0, 199), {0xF0}), 4},
    {"packed_literal_even_width_from_bit_80", Decoder::Packed, 4, 0x80, 0,
     {0x00, 0x80, 0x12, 0x34}, {1, 2, 3, 4}, 4},
    {"packed_run_count_zero", Decoder::Packed, 11, 0x02, 0, {0x00, 0x00, 0x00, 0x37},
     {3, 7, 3, 7, 3, 7, 3, 7, 3, 7, 3}, 4},
    {"packed_colour_zero", Decoder::Packed, 2, 0x01, 0, {0x00, 0x80, 0x00}, {0, 0}, 3},
    {"byte_width_and_literal_count_one", Decoder::Byte, 1, 0, 0, {0x01, 0x80, 0x42}, {0x42}, 3},
    {"byte_run_width_one", Decoder::Byte, 1, 0, 0, {0x00, 0x00, 0x05, 0x42}, {0x42}, 4},
};
// clang-format on

TEST(RowDecoders, DecodeTheWorkedExamplesAndTheirEdgeCases) {
    // Away from 0, so that the byte before the destination can be checked too.
    constexpr uint16_t kDestination = 100;
    // Each row once at the start of the parcel and once at an odd position, with bytes after
    // it that must not be read.
    for (const DecodeCase &c : kCases) {
        for (const uint16_t lead : {uint16_t{0}, uint16_t{3}}) {
            SCOPED_TRACE(std::string(c.name) + " at position " + std::to_string(lead));
            VideoUnderTest video(c.decoder);
            // A decoder that ignored the position would take this filler for its row word.
            Bytes parcel(lead, 0x99);
            parcel.insert(parcel.end(), c.coded.begin(), c.coded.end());
            parcel.insert(parcel.end(), {0x01, 0x80, 0x66});
            const uint16_t next = video.Decode(parcel, lead, kDestination, Shape(c));
            EXPECT_EQ(next, lead + c.advance);
            if (c.decoder == Decoder::Packed) {
                const uint32_t first = FirstColumn(c.firstMask);
                // Pixels to the left share a byte with the first one and must keep colour Fh; with
                // mask 10h these are columns 0 to 2.
                for (uint32_t i = 0; i < first; ++i)
                    EXPECT_EQ(video.ColourAt(kDestination, i), 0xF) << "column " << i;
                for (std::size_t i = 0; i < c.expected.size(); ++i)
                    EXPECT_EQ(video.ColourAt(kDestination, first + i), c.expected[i])
                        << "pixel " << i;
                // After a literal of odd width, this is the pixel that the unused low nibble would
                // have coloured.
                EXPECT_EQ(video.ColourAt(kDestination, first + c.expected.size()), 0xF)
                    << "the pixel after the row";
            } else {
                EXPECT_EQ(video.ByteAt(kDestination - 1), 0xFF);
                for (std::size_t i = 0; i < c.expected.size(); ++i)
                    EXPECT_EQ(video.ByteAt(static_cast<uint16_t>(kDestination + i)), c.expected[i])
                        << "byte " << i;
                // A run whose surplus was not cut off at the row length would spill into this
                // byte.
                EXPECT_EQ(video.ByteAt(static_cast<uint16_t>(kDestination + c.expected.size())),
                          0xFF)
                    << "the byte after the row";
            }
        }
    }
}

struct RefusalCase {
    const char *name;
    Decoder decoder;
    // Width 0 is refused by all three decoders, and the masked one refuses width 1 as well.
    uint16_t rowLength;
    // With nothing behind the row, a count that reaches past the end has to be noticed by the
    // decoder, as with a literal count of 4 and only three bytes left.
    Bytes parcel; // the row is the whole parcel
};

// clang-format off
const RefusalCase kRefusals[] = {
    {"masked_width_zero", Decoder::Masked, 0, {0x02, 0x80, 0x11, 0x22}},
    {"masked_width_one", Decoder::Masked, 1, {0x01, 0x80, 0x11}},
    {"masked_literal_count_one", Decoder::Masked, 4, {0x01, 0x80, 0x11}},
    {"masked_literal_count_zero", Decoder::Masked, 4, {0x00, 0x80}},
    {"masked_literal_past_parcel", Decoder::Masked, 4, {0x04, 0x80, 0x11, 0x22, 0x33}},
    {"masked_pairs_run_out", Decoder::Masked, 4, {0x00, 0x00, 0x02, 0xAA}},
    {"masked_pair_cut_in_half", Decoder::Masked, 4, {0x00, 0x00, 0x02, 0xAA, 0x03}},
    {"masked_row_word_cut", Decoder::Masked, 4, {0x00}},
    {"masked_empty_parcel", Decoder::Masked, 4, {}},
    {"packed_width_zero", Decoder::Packed, 0, {0x00, 0x80, 0x12}},
    {"packed_literal_past_parcel", Decoder::Packed, 5, {0x00, 0x80, 0x12, 0x34}},
    {"packed_pairs_run_out", Decoder::Packed, 5, {0x00, 0x00, 0x02, 0x12}},
    {"packed_row_word_cut", Decoder::Packed, 5, {0x80}},
    {"byte_width_zero", Decoder::Byte, 0, {0x01, 0x80, 0x11}},
    {"byte_literal_count_zero", Decoder::Byte, 3, {0x00, 0x80}},
    {"byte_literal_past_parcel", Decoder::Byte, 3, {0x03, 0x80, 0x11, 0x22}},
    {"byte_pairs_run_out", Decoder::Byte, 3, {0x00, 0x00, 0x02, 0x11}},
    {"byte_literal_count_past_any_parcel", Decoder::Byte, 3, {0xFF, 0xFF, 0x11}},
};
// clang-format on

TEST(RowDecoders, RefuseRowsTheyCannotDrawAndDrawNothingOfThem) {
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        VideoUnderTest video(c.decoder);
        QpxHeader h;
        h.rowLength = c.rowLength;
        // A valid first-pixel bit for the packed decoder, so the mask is not what causes its
        // refusals.
        h.firstMask = 0x80;
        h.lastMask = 0xFF;
        EXPECT_EQ(video.Decode(c.parcel, 0, 0, h), kRowRefused);
        // The decoder has to know that the whole row can be decoded before its first write. Pairs
        // that supply two of four bytes and then run out would otherwise leave those two on the
        // screen.
        EXPECT_TRUE(video.Untouched());
    }
}

TEST(RowDecoders, DestinationsWrapInsideTheSegment) {
    VideoUnderTest bytes(Decoder::Byte);
    QpxHeader h;
    h.rowLength = 4;
    const Bytes run = {0x00, 0x00, 0x04, 0x99};
    // Four bytes from FFFEh fill the last two of the segment and go on at 0000h and 0001h. The
    // result 4 is a position in the parcel, not in video memory.
    ASSERT_EQ(bytes.Decode(run, 0, 0xFFFE, h), 4);
    EXPECT_EQ(bytes.ByteAt(0xFFFE), 0x99);
    EXPECT_EQ(bytes.ByteAt(0xFFFF), 0x99);
    EXPECT_EQ(bytes.ByteAt(0x0000), 0x99);
    EXPECT_EQ(bytes.ByteAt(0x0001), 0x99);
    EXPECT_EQ(bytes.ByteAt(0x0002), 0xFF);

    VideoUnderTest pixels(Decoder::Packed);
    h.rowLength = 2;
    // Bit 0 is the rightmost pixel of byte FFFFh, so the second pixel of the row falls on the
    // leftmost one of byte 0000h.
    h.firstMask = 0x01;
    const Bytes literal = {0x00, 0x80, 0x35};
    ASSERT_EQ(pixels.Decode(literal, 0, 0xFFFF, h), 3);
    EXPECT_EQ(pixels.ColourAt(0xFFFF, 7), 3);
    EXPECT_EQ(pixels.ColourAt(0x0000, 0), 5);
    EXPECT_EQ(pixels.ColourAt(0x0000, 1), 0xF);
}

// A merged byte is combined with what video memory holds when it is written, so a row
// drawn over the one before merges with that row's bytes, not with the old screen.
TEST(RowDecoders, MergedBytesReadWhatTheScreenHoldsWhenWritten) {
    VideoUnderTest video(Decoder::Masked);
    QpxHeader h;
    h.rowLength = 2;
    // With these masks the first byte takes its high nibble from the picture and the last byte its
    // low nibble. Over FFh, 10h therefore becomes 1Fh and 02h becomes F2h.
    h.firstMask = 0xF0;
    h.lastMask = 0x0F;
    const Bytes rows = {0x02, 0x80, 0x10, 0x02, /* second row */ 0x02, 0x80, 0x30, 0x04};
    ASSERT_EQ(video.Decode(rows, 0, 0, h), 4); // bytes 1F, F2
    // Destination 1 is the last byte of the first row. The low nibble kept there is the 2 of F2h;
    // merging with the old screen would give 3Fh.
    ASSERT_EQ(video.Decode(rows, 4, 1, h), 8); // over F2: 32; then FF -> F4
    EXPECT_EQ(video.ByteAt(0), 0x1F);
    EXPECT_EQ(video.ByteAt(1), 0x32);
    EXPECT_EQ(video.ByteAt(2), 0xF4);
}

} // namespace
} // namespace picture
