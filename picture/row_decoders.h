#pragma once
// The three row decoders: each turns one coded row of the parcel buffer into video memory,
// written straight through the adapter, and gives back the position of the next coded row.
//
// A coded row starts with a little-endian row word. Bit 15 set: a literal row, the low 15
// bits counting the bytes that follow as they are (the packed decoder takes its width from
// the header instead). Bit 15 clear: run pairs follow (repeat count, value; a count of 0
// stands for 256) until the row's width is produced; the rest of the completing pair is
// dropped.
//
// The parcel is given as exactly its byteCount bytes. A row that would read past them, or
// whose width or literal count the decoder cannot draw, is refused: the decoder gives back
// kRowRefused and draws nothing of that row. Every destination is a 16-bit offset inside
// the video segment, so no write can leave it.

#include "pc/video_adapter.h"
#include "picture/picture_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace picture {

// Never a real position: a parcel holds at most 32,768 bytes.
constexpr uint16_t kRowRefused = 0xFFFF;

namespace row_word {
constexpr uint8_t LiteralBit = 0x80;    // in the row word's second byte
constexpr uint8_t CountHighBits = 0x7F; // second byte's share of the literal count
constexpr uint32_t Bytes = 2;
} // namespace row_word

constexpr uint8_t kLeftPixelBit = 0x80;

namespace detail {

struct RowStart {
    bool literal = false;
    uint32_t literalCount = 0;
};

inline bool ReadRowWord(std::span<const uint8_t> parcel, uint32_t position, RowStart &row) {
    if (position + row_word::Bytes > parcel.size())
        return false;
    row.literal = (parcel[position + 1] & row_word::LiteralBit) != 0;
    row.literalCount = parcel[position] + 256u * (parcel[position + 1] & row_word::CountHighBits);
    return true;
}

inline uint32_t RepeatCount(uint8_t count) {
    return count == 0 ? 256u : count;
}

// Position right after the run pair that completes a row of `width` units, each repeat
// producing `unitsPerRepeat` of them; kRowRefused when the pairs run out first.
inline uint32_t RunRowEnd(std::span<const uint8_t> parcel, uint32_t position, uint32_t width,
                          uint32_t unitsPerRepeat) {
    uint32_t produced = 0;
    uint32_t pair = position + row_word::Bytes;
    while (pair + 2 <= parcel.size()) {
        produced += RepeatCount(parcel[pair]) * unitsPerRepeat;
        pair += 2;
        if (produced >= width)
            return pair;
    }
    return kRowRefused;
}

// A mask that takes every bit from the row: the old byte is not needed.
constexpr uint8_t kWholeByteMask = 0xFF;

inline uint8_t Merge(uint8_t value, uint8_t old, uint8_t mask) {
    return static_cast<uint8_t>((value & mask) | (old & static_cast<uint8_t>(~mask)));
}

// The row's value through mask M over what video memory holds there now.
inline void WriteMergedByte(pc::VideoAdapter &adapter, uint16_t segment, uint16_t offset,
                            uint8_t value, uint8_t mask) {
    adapter.Write(segment, offset, Merge(value, adapter.Read(segment, offset), mask));
}

// The same through a plain stretch: the read loads the latches as the adapter's would.
inline void StoreMergedByte(const pc::VideoAdapter::PlainStretch &stretch, uint32_t i,
                            uint8_t value, uint8_t mask) {
    const uint8_t old = stretch.Read(i);
    stretch.bytes[i] = Merge(value, old, mask);
}

// A row's first merged byte through a plain stretch, without loading the latches: the
// row's last merged byte loads them again before anything could see them, since plain
// stores do not use the latches. A mask of all bits keeps nothing of the old byte, so it
// is not read.
inline void StoreFirstMergedByte(const pc::VideoAdapter::PlainStretch &stretch, uint8_t value,
                                 uint8_t mask) {
    stretch.bytes[0] = mask == kWholeByteMask ? value : Merge(value, stretch.bytes[0], mask);
}

// The last merged byte of a row drawn through a plain stretch, held back until whatever
// touches video memory next: the next row stores it first, without the read, since that
// row's own last byte loads the latches again and plain stores never use them; the end of
// the walk stores it with the read (Finish), so the latches end as the last row left them.
// Until then nothing but the held byte may touch video memory or the latches, and the
// registers may change only where the stretch's plane stays plain, as the plane-by-plane
// writer's plane selects do.
class HeldLastByte {
public:
    void Hold(const pc::VideoAdapter::PlainStretch &stretch, uint32_t i, uint8_t value,
              uint8_t mask) {
        stretch_ = stretch;
        index_ = i;
        value_ = value;
        mask_ = mask;
    }
    // Stores the held byte without loading the latches.
    void Store() {
        if (!stretch_)
            return;
        uint8_t &byte = stretch_.bytes[index_];
        byte = mask_ == kWholeByteMask ? value_ : Merge(value_, byte, mask_);
        stretch_ = {};
    }
    // Stores it as the row would have: the read loads the latches first.
    void Finish() {
        if (stretch_)
            (void)stretch_.Read(index_);
        Store();
    }

private:
    pc::VideoAdapter::PlainStretch stretch_;
    uint32_t index_ = 0;
    uint8_t value_ = 0;
    uint8_t mask_ = 0;
};

// A row's last merged byte through a plain stretch: held when the writer holds last bytes
// (`held` not null), stored at once otherwise.
inline void StoreLastMergedByte(const pc::VideoAdapter::PlainStretch &stretch, uint32_t i,
                                uint8_t value, uint8_t mask, HeldLastByte *held) {
    if (held)
        held->Hold(stretch, i, value, mask);
    else
        StoreMergedByte(stretch, i, value, mask);
}

// `count` copies of `value` from `to` on. Runs are mostly short: eight bytes a store, the
// last store overlapping the one before, rather than a call each.
inline void StoreRun(uint8_t *to, uint8_t value, uint32_t count) {
    if (count < 8) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = value;
        return;
    }
    if (count > 64) {
        std::memset(to, value, count);
        return;
    }
    const uint64_t word = value * 0x0101010101010101ull;
    for (uint32_t i = 0; i + 8 <= count; i += 8)
        std::memcpy(to + i, &word, 8);
    std::memcpy(to + count - 8, &word, 8);
}

// `count` bytes copied from `from` to `to`. Planar rows are mostly 20 to 80 bytes: sixteen
// bytes a load and store, the last ones overlapping, rather than a call each. Longer rows
// (mode 13's 320) go to memcpy, whose wider stores the call pays for.
inline void CopyRowBytes(uint8_t *to, const uint8_t *from, uint32_t count) {
    if (count < 16 || count > 128) {
        std::memcpy(to, from, count);
        return;
    }
    for (uint32_t i = 0; i + 16 <= count; i += 16)
        std::memcpy(to + i, from + i, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
}

// A run row's bytes through a plain stretch, the first and last merged: the order of
// loads and stores is that of the general path below.
inline void StoreMaskedRuns(const pc::VideoAdapter::PlainStretch &stretch,
                            std::span<const uint8_t> parcel, uint32_t data, uint32_t width,
                            uint8_t firstMask, uint8_t lastMask, HeldLastByte *held) {
    uint32_t done = 0;
    for (uint32_t pair = data; done < width; pair += 2) {
        const uint8_t value = parcel[pair + 1];
        uint32_t from = done;
        const uint32_t to = done + std::min(RepeatCount(parcel[pair]), width - done);
        if (from == 0) {
            StoreFirstMergedByte(stretch, value, firstMask);
            from = 1;
        }
        const bool completes = to == width;
        const uint32_t wholeEnd = completes ? to - 1 : to;
        if (wholeEnd > from)
            StoreRun(stretch.bytes + from, value, wholeEnd - from);
        if (completes)
            StoreLastMergedByte(stretch, width - 1, value, lastMask, held);
        done = to;
    }
}

// The current pixel of DecodePackedRow: its video byte and its bit in that byte.
struct PixelCursor {
    pc::VideoAdapter &adapter;
    uint16_t segment;
    uint16_t byte;
    uint8_t bit;
    uint32_t remaining;

    void Advance() {
        bit = static_cast<uint8_t>(bit >> 1);
        if (bit == 0) {
            bit = kLeftPixelBit;
            ++byte;
        }
        --remaining;
    }
    // Read (loading the latches) and write the colour in write mode 2; the Bit Mask
    // register already holds the pixel bit.
    void Plot(uint8_t colour) {
        (void)adapter.Read(segment, byte);
        adapter.Write(segment, byte, colour);
    }
    // Both pixels of a coded byte, left (high 4 bits) first. After the left pixel the Bit
    // Mask is set to the next pixel's bit before the end of the row is tested. Gives back
    // false once the row is complete.
    bool DrawTwoPixels(uint8_t pixels) {
        adapter.Out(pc::port::GraphicsData, bit);
        Plot(static_cast<uint8_t>(pixels >> 4));
        Advance();
        adapter.Out(pc::port::GraphicsData, bit);
        if (remaining == 0)
            return false;
        Plot(static_cast<uint8_t>(pixels & 0x0F));
        Advance();
        return remaining != 0;
    }
};

} // namespace detail

// Byte-addressed rows (drawing methods 1 and 3): rowLength video bytes, the first and last
// merged through firstMask and lastMask with what video memory holds, the others written
// whole. Needs rowLength and a literal count of at least 2. A writer that passes `held`
// lets a plain row's last byte wait there (see HeldLastByte); the byte an earlier row left
// there is stored before this row touches video memory, and a refused row leaves it held.
// `stretchAt(destination, count)` finds the plain stretch, as the adapter's PlainStretchAt
// does (the overload below); where it finds none, the row takes Read and Write.
template <typename StretchAt>
inline uint16_t DecodeMaskedRow(pc::VideoAdapter &adapter, uint16_t segment,
                                std::span<const uint8_t> parcel, uint16_t position,
                                uint16_t destination, const QpxHeader &header,
                                detail::HeldLastByte *held, StretchAt stretchAt) {
    const uint32_t width = header.rowLength;
    detail::RowStart row;
    if (width < 2 || !detail::ReadRowWord(parcel, position, row))
        return kRowRefused;
    const uint32_t data = position + row_word::Bytes;
    if (row.literal) {
        const uint32_t count = row.literalCount;
        if (count < 2 || data + count > parcel.size())
            return kRowRefused;
        if (held)
            held->Store();
        if (const auto stretch = stretchAt(destination, count)) {
            if (header.firstMask == detail::kWholeByteMask) {
                detail::CopyRowBytes(stretch.bytes, parcel.data() + data, count - 1);
            } else {
                detail::StoreFirstMergedByte(stretch, parcel[data], header.firstMask);
                detail::CopyRowBytes(stretch.bytes + 1, parcel.data() + data + 1, count - 2);
            }
            detail::StoreLastMergedByte(stretch, count - 1, parcel[data + count - 1],
                                        header.lastMask, held);
            return static_cast<uint16_t>(data + count);
        }
        detail::WriteMergedByte(adapter, segment, destination, parcel[data], header.firstMask);
        if (count > 2)
            adapter.Copy(segment, static_cast<uint16_t>(destination + 1),
                         parcel.subspan(data + 1, count - 2));
        detail::WriteMergedByte(adapter, segment, static_cast<uint16_t>(destination + count - 1),
                                parcel[data + count - 1], header.lastMask);
        return static_cast<uint16_t>(data + count);
    }
    const uint32_t end = detail::RunRowEnd(parcel, position, width, 1);
    if (end == kRowRefused)
        return kRowRefused;
    if (held)
        held->Store();
    if (const auto stretch = stretchAt(destination, width)) {
        detail::StoreMaskedRuns(stretch, parcel, data, width, header.firstMask, header.lastMask,
                                held);
        return static_cast<uint16_t>(end);
    }
    uint32_t done = 0;
    for (uint32_t pair = data; done < width; pair += 2) {
        const uint8_t value = parcel[pair + 1];
        uint32_t from = done;
        const uint32_t to = done + std::min(detail::RepeatCount(parcel[pair]), width - done);
        if (from == 0) {
            detail::WriteMergedByte(adapter, segment, destination, value, header.firstMask);
            from = 1;
        }
        const bool completes = to == width;
        const uint32_t wholeEnd = completes ? to - 1 : to;
        if (wholeEnd > from)
            adapter.Fill(segment, static_cast<uint16_t>(destination + from), value,
                         wholeEnd - from);
        if (completes)
            detail::WriteMergedByte(adapter, segment,
                                    static_cast<uint16_t>(destination + width - 1), value,
                                    header.lastMask);
        done = to;
    }
    return static_cast<uint16_t>(end);
}

inline uint16_t DecodeMaskedRow(pc::VideoAdapter &adapter, uint16_t segment,
                                std::span<const uint8_t> parcel, uint16_t position,
                                uint16_t destination, const QpxHeader &header,
                                detail::HeldLastByte *held = nullptr) {
    return DecodeMaskedRow(
        adapter, segment, parcel, position, destination, header, held,
        [&](uint16_t to, uint32_t count) { return adapter.PlainStretchAt(segment, to, count); });
}

// Pixel-addressed rows (drawing method 3): rowLength 4-bit pixels, two to a coded byte,
// each set by a pixel write (Bit Mask data port, read, write) starting at pixel bit
// firstMask of the destination byte. The adapter must be in write mode 2 with the graphics
// controller's index at Bit Mask, as the packed-pixel writer leaves it.
inline uint16_t DecodePackedRow(pc::VideoAdapter &adapter, uint16_t segment,
                                std::span<const uint8_t> parcel, uint16_t position,
                                uint16_t destination, const QpxHeader &header) {
    const uint32_t width = header.rowLength;
    detail::RowStart row;
    if (width == 0 || !detail::ReadRowWord(parcel, position, row))
        return kRowRefused;
    const uint32_t data = position + row_word::Bytes;
    detail::PixelCursor cursor{adapter, segment, destination, header.firstMask, width};
    if (row.literal) {
        const uint32_t count = (width + 1) / 2;
        if (data + count > parcel.size())
            return kRowRefused;
        for (uint32_t i = 0; i < count && cursor.DrawTwoPixels(parcel[data + i]); ++i) {
        }
        return static_cast<uint16_t>(data + count);
    }
    const uint32_t end = detail::RunRowEnd(parcel, position, width, 2);
    if (end == kRowRefused)
        return kRowRefused;
    for (uint32_t pair = data; pair < end; pair += 2) {
        const uint32_t repeats = detail::RepeatCount(parcel[pair]);
        const uint8_t value = parcel[pair + 1];
        for (uint32_t r = 0; r < repeats; ++r)
            if (!cursor.DrawTwoPixels(value))
                return static_cast<uint16_t>(end);
    }
    return static_cast<uint16_t>(end);
}

// Drawing method 4: rowLength bytes, one pixel each, written without masks. Widths and
// literal counts from 1.
inline uint16_t DecodeByteRow(pc::VideoAdapter &adapter, uint16_t segment,
                              std::span<const uint8_t> parcel, uint16_t position,
                              uint16_t destination, const QpxHeader &header) {
    const uint32_t width = header.rowLength;
    detail::RowStart row;
    if (width == 0 || !detail::ReadRowWord(parcel, position, row))
        return kRowRefused;
    const uint32_t data = position + row_word::Bytes;
    if (row.literal) {
        const uint32_t count = row.literalCount;
        if (count == 0 || data + count > parcel.size())
            return kRowRefused;
        if (const auto stretch = adapter.PlainStretchAt(segment, destination, count))
            detail::CopyRowBytes(stretch.bytes, parcel.data() + data, count);
        else
            adapter.Copy(segment, destination, parcel.subspan(data, count));
        return static_cast<uint16_t>(data + count);
    }
    const uint32_t end = detail::RunRowEnd(parcel, position, width, 1);
    if (end == kRowRefused)
        return kRowRefused;
    if (const auto stretch = adapter.PlainStretchAt(segment, destination, width)) {
        uint32_t done = 0;
        for (uint32_t pair = data; done < width; pair += 2) {
            const uint32_t count = std::min(detail::RepeatCount(parcel[pair]), width - done);
            detail::StoreRun(stretch.bytes + done, parcel[pair + 1], count);
            done += count;
        }
        return static_cast<uint16_t>(end);
    }
    uint32_t done = 0;
    for (uint32_t pair = data; done < width; pair += 2) {
        const uint32_t count = std::min(detail::RepeatCount(parcel[pair]), width - done);
        adapter.Fill(segment, static_cast<uint16_t>(destination + done), parcel[pair + 1], count);
        done += count;
    }
    return static_cast<uint16_t>(end);
}

} // namespace picture
