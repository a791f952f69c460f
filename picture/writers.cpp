// The writers: the parcel walk and, for each drawing method and picture kind, where each
// coded row goes and which adapter registers are set around it.
#include "picture/picture_library.h"
#include "picture/placement.h"
#include "picture/row_decoders.h"

#include <optional>
#include <utility>

namespace picture {

namespace {

namespace port = pc::port;
namespace gc = pc::gc;
namespace seq = pc::seq;

constexpr uint16_t kOddBank = 0x2000;
constexpr uint8_t kAllPlanes = 0x0F;
constexpr uint8_t kAllBits = 0xFF;
constexpr uint8_t kWriteMode0 = 0x00; // and read mode 0
constexpr uint8_t kWriteMode2 = 0x02; // and read mode 0
constexpr uint8_t kFirstPlane = 3;
constexpr uint8_t kFirstPlaneMask = 0x08;

// The index port, then the data port; in one step when nothing traces the ports.
void SetRegister(pc::VideoAdapter &adapter, uint16_t indexPort, uint8_t index, uint8_t value) {
    adapter.SetIndexedRegister(indexPort, index, value);
}

} // namespace

// Reads parcels 0 to lastParcel in turn and has `decodeRow(parcel, position, lastInParcel)`
// decode each coded row; stops at the first parcel that cannot be read and at the first
// row that its decoder refuses (errorCode 1 in both cases). `beforeNextParcel` runs after a
// parcel's rows when another parcel follows.
template <typename DecodeRow, typename BeforeNextParcel>
void PictureLibrary::WalkParcels(DecodeRow decodeRow, BeforeNextParcel beforeNextParcel) {
    state_.parcelNumber = 0;
    for (;;) {
        const uint16_t rowCount = ReadNextParcel();
        if (state_.errorCode != ErrorCode::NoError)
            return;
        const std::span<const uint8_t> parcel =
            ParcelBuffer().first(state_.header.parcelTable[state_.parcelNumber].byteCount);
        uint16_t position = 0;
        for (uint32_t row = 0; row < rowCount; ++row) {
            position = decodeRow(parcel, position, row + 1 == rowCount);
            if (position == kRowRefused) {
                state_.errorCode = ErrorCode::ReadFailure;
                return;
            }
        }
        if (state_.parcelNumber == state_.header.lastParcel)
            return;
        beforeNextParcel();
        ++state_.parcelNumber;
    }
}

void PictureLibrary::Draw() {
    switch (state_.drawMethod) {
    case DrawMethod::TwoBank:
        DrawTwoBank();
        break;
    case DrawMethod::Planar:
        if (state_.header.PackedPixels())
            DrawPackedPixels();
        else
            DrawPlaneByPlane();
        break;
    case DrawMethod::BytePerPixel:
        DrawBytePerPixel();
        break;
    case DrawMethod::Hercules: // no writer: nothing is drawn
    case DrawMethod::None:
        break;
    }
}

// Modes 1 and 2: even screen rows in the bank at offset 0, odd rows in the bank at 2000h.
// startOffset counts within either bank; each bank keeps the offset its next row goes to.
void PictureLibrary::DrawTwoBank() {
    const uint16_t segment = state_.videoSegment;
    const uint16_t start = state_.header.startOffset;
    const bool oddTop = (state_.header.top & 1) != 0;
    uint16_t current = oddTop ? static_cast<uint16_t>(start + kOddBank) : start;
    uint16_t waiting = oddTop ? static_cast<uint16_t>(start + state_.bytesPerRow)
                              : static_cast<uint16_t>(start + kOddBank);
    WalkParcels(
        [&](std::span<const uint8_t> parcel, uint16_t position, bool) {
            const uint16_t next =
                DecodeMaskedRow(adapter_, segment, parcel, position, current, state_.header);
            const auto below = static_cast<uint16_t>(current + state_.bytesPerRow);
            current = waiting;
            waiting = below;
            return next;
        },
        [] {});
}

// Modes 7, 8, 9 and 12, byte-addressed pictures: each screen row as four plane passes,
// plane 3 first. Reads give back the plane being drawn, so the merged bytes keep what that
// plane held; writes reach that plane alone.
[[gnu::flatten]] void PictureLibrary::DrawPlaneByPlane() {
    const uint16_t segment = state_.videoSegment;
    uint16_t rowOffset = state_.header.startOffset;
    // The pass in locals while the walk runs; the state record gets it when the walk ends.
    uint32_t planeMask = kFirstPlaneMask;
    uint32_t planeIndex = kFirstPlane;
    SetRegister(adapter_, port::GraphicsIndex, gc::Mode, kWriteMode0);
    SetRegister(adapter_, port::GraphicsIndex, gc::BitMask, kAllBits);

    auto nextPass = [&] {
        if (planeIndex == 0) {
            planeMask = kFirstPlaneMask;
            planeIndex = kFirstPlane;
            rowOffset = static_cast<uint16_t>(rowOffset + state_.bytesPerRow);
        } else {
            --planeIndex;
            planeMask >>= 1;
        }
    };
    // The step after a parcel's last row waits until the next parcel is about to be read.
    bool passPending = false;
    // Only the last row's latch load can be seen: the plane selects between rows keep the
    // writes plain, so no write uses the latches.
    detail::HeldLastByte held;
    // Without a trace the selects are only seen where a row needs Read and Write, and in
    // the registers the writer leaves behind: the last select is made then.
    const bool selectWhenSeen = adapter_.PlaneSelectsStayPlain();
    bool selectUnseen = false;
    uint32_t unseenIndex = 0;
    uint32_t unseenMask = 0;
    auto select = [&](uint32_t index, uint32_t mask) {
        adapter_.SetReadMapAndMapMask(static_cast<uint8_t>(index), static_cast<uint8_t>(mask));
        selectUnseen = false;
    };
    WalkParcels(
        [&](std::span<const uint8_t> parcel, uint16_t position, bool lastInParcel) {
            const uint32_t index = planeIndex;
            const uint32_t mask = planeMask;
            uint16_t next = 0;
            if (selectWhenSeen) {
                selectUnseen = true;
                unseenIndex = index;
                unseenMask = mask;
                next =
                    DecodeMaskedRow(adapter_, segment, parcel, position, rowOffset, state_.header,
                                    &held, [&, index, mask](uint16_t destination, uint32_t count) {
                                        const auto stretch = adapter_.PlainStretchInPlane(
                                            index, segment, destination, count);
                                        if (!stretch)
                                            select(index, mask);
                                        return stretch;
                                    });
            } else {
                select(index, mask);
                next = DecodeMaskedRow(adapter_, segment, parcel, position, rowOffset,
                                       state_.header, &held);
            }
            if (lastInParcel)
                passPending = true;
            else
                nextPass();
            return next;
        },
        [&] {
            if (passPending)
                nextPass();
            passPending = false;
        });
    held.Finish();
    if (selectUnseen)
        select(unseenIndex, unseenMask);
    state_.planeMask = static_cast<uint8_t>(planeMask);
    state_.planeIndex = static_cast<uint8_t>(planeIndex);
    SetRegister(adapter_, port::SequencerIndex, seq::MapMask, kAllPlanes);
}

// Planar modes, pixel-addressed pictures: every pixel by a pixel write in write mode 2, the
// Bit Mask register selected once and its data port written before each pixel.
void PictureLibrary::DrawPackedPixels() {
    const uint16_t segment = state_.videoSegment;
    QpxHeader &h = state_.header;
    const auto pixelsPerByte = static_cast<int16_t>(state_.pixelsPerByte);
    h.firstMask = static_cast<uint8_t>(kLeftPixelBit >> FloorModulo(h.left, pixelsPerByte));
    h.rowLength = static_cast<uint16_t>(h.right - h.left + 1);
    uint16_t rowOffset = h.startOffset;
    SetRegister(adapter_, port::GraphicsIndex, gc::Mode, kWriteMode2);
    adapter_.Out(port::GraphicsIndex, gc::BitMask);
    SetRegister(adapter_, port::SequencerIndex, seq::MapMask, kAllPlanes);
    WalkParcels(
        [&](std::span<const uint8_t> parcel, uint16_t position, bool) {
            const uint16_t next =
                DecodePackedRow(adapter_, segment, parcel, position, rowOffset, h);
            rowOffset = static_cast<uint16_t>(rowOffset + state_.bytesPerRow);
            return next;
        },
        [] {});
    SetRegister(adapter_, port::GraphicsIndex, gc::Mode, kWriteMode0);
    SetRegister(adapter_, port::GraphicsIndex, gc::BitMask, kAllBits);
    SetRegister(adapter_, port::SequencerIndex, seq::MapMask, kAllPlanes);
}

// Mode 13: one byte per pixel, rows one after another.
void PictureLibrary::DrawBytePerPixel() {
    const uint16_t segment = state_.videoSegment;
    uint16_t rowOffset = state_.header.startOffset;
    WalkParcels(
        [&](std::span<const uint8_t> parcel, uint16_t position, bool) {
            const uint16_t next =
                DecodeByteRow(adapter_, segment, parcel, position, rowOffset, state_.header);
            rowOffset = static_cast<uint16_t>(rowOffset + state_.bytesPerRow);
            return next;
        },
        [] {});
}

} // namespace picture
