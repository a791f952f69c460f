// Video memory: the planar window at A0000h with its latches and write modes, the linear
// mode 13 window, and the plain B0000h window, with stretch writes for the decoders.
#include "pc/video_adapter.h"

#include <algorithm>

namespace pc {

namespace {

inline uint8_t RotateRight(uint8_t value, unsigned count) {
    count &= 7;
    return count == 0 ? value : static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

} // namespace

void VideoAdapter::WritePlanarGeneral(uint16_t offset, uint8_t value) {
    memory_.written[kPlanesWindow] = true;
    const uint8_t writeMode = graphics_[gc::Mode] & gc::ModeWriteModeBits;
    const uint8_t rotate = graphics_[gc::DataRotate];
    const unsigned function = (rotate >> gc::RotateFunctionShift) & 3;
    const uint8_t setReset = graphics_[gc::SetReset];
    const uint8_t enableSetReset = graphics_[gc::EnableSetReset];
    uint8_t bitMask = graphics_[gc::BitMask];
    const uint8_t rotated = RotateRight(value, rotate & gc::RotateCountBits);

    if (writeMode == 3) {
        // Write mode 3: the rotated byte, ANDed with the bit mask, masks the set/reset colour.
        bitMask &= rotated;
    }
    for (int k = 0; k < 4; ++k) {
        if (!(mapMask_ & (1u << k)))
            continue;
        const uint8_t latch = latches_[k];
        if (writeMode == 1) {
            PlaneBytes(k)[offset] = latch;
            continue;
        }
        uint8_t data;
        if (writeMode == 0)
            data = (enableSetReset & (1u << k)) ? ((setReset & (1u << k)) ? 0xFF : 0x00) : rotated;
        else if (writeMode == 2)
            data = (value & (1u << k)) ? 0xFF : 0x00;
        else
            data = (setReset & (1u << k)) ? 0xFF : 0x00;
        switch (function) {
        case 1:
            data &= latch;
            break;
        case 2:
            data |= latch;
            break;
        case 3:
            data ^= latch;
            break;
        default:
            break;
        }
        PlaneBytes(k)[offset] = static_cast<uint8_t>((data & bitMask) | (latch & ~bitMask));
    }
}

// Walks seg:offset .. +count as the CPU would address it, the offset wrapping at 64 KB,
// and hands each stretch that lies inside one backed window to the callback as
// (window, first index, length, bytes done so far). Stretches outside the windows are skipped.
template <typename Each>
static void ForEachStretch(uint16_t seg, uint16_t offset, uint32_t count, Each each) {
    uint32_t done = 0;
    while (done < count) {
        const uint16_t at = static_cast<uint16_t>(offset + done);
        uint32_t length = std::min<uint32_t>(count - done, 0x10000u - at);
        const uint32_t address = (uint32_t{seg} << 4) + at;
        int window = -1;
        uint32_t base = 0;
        uint32_t limit = 0;
        if (address >= VideoAdapter::kGraphicsBase && address < VideoAdapter::kMonoBase) {
            window = 0;
            base = VideoAdapter::kGraphicsBase;
            limit = VideoAdapter::kMonoBase;
        } else if (address >= VideoAdapter::kMonoBase && address < VideoAdapter::kWindowEnd) {
            window = 1;
            base = VideoAdapter::kMonoBase;
            limit = VideoAdapter::kWindowEnd;
        } else {
            // Open bus: skip to the next window boundary or to the end of this stretch.
            limit = address < VideoAdapter::kGraphicsBase ? VideoAdapter::kGraphicsBase
                                                          : 0x100000u + VideoAdapter::kGraphicsBase;
        }
        length = std::min<uint32_t>(length, limit - address);
        if (window >= 0)
            each(window, address - base, length, done);
        done += length;
    }
}

template <typename Source>
void VideoAdapter::StoreAnywhere(uint16_t seg, uint16_t offset, uint32_t count, Source source) {
    if (!fastPaths_) {
        for (uint32_t i = 0; i < count; ++i)
            Write(seg, static_cast<uint16_t>(offset + i), source.At(i));
        return;
    }
    ForEachStretch(
        seg, offset, count, [&](int window, uint32_t first, uint32_t length, uint32_t done) {
            if (window == 1) {
                memory_.written[kMonoWindow] = true;
                source.Into(MonoBytes() + first, done, length);
            } else if (window_ == GraphicsWindow::Linear) {
                memory_.written[kLinearWindow] = true;
                source.Into(LinearBytes() + first, done, length);
            } else if (plainWrites_) {
                memory_.written[kPlanesWindow] = true;
                for (int k = 0; k < 4; ++k)
                    if (mapMask_ & (1u << k))
                        source.Into(PlaneBytes(k) + first, done, length);
            } else {
                for (uint32_t i = 0; i < length; ++i)
                    WritePlanarGeneral(static_cast<uint16_t>(first + i), source.At(done + i));
            }
        });
    ++generation_;
}

template void VideoAdapter::StoreAnywhere(uint16_t, uint16_t, uint32_t, RepeatedByte);
template void VideoAdapter::StoreAnywhere(uint16_t, uint16_t, uint32_t, ByteSpan);

} // namespace pc
