// The adapter's construction and its mode sets: each mode's memory cleared as the BIOS
// clears it, the sequencer and graphics controller reset, and the mode's standard palette.
#include "display/video_adapter.h"

#include <algorithm>

namespace display {

namespace {

// The 64 colours of the EGA: bits 0-2 blue, green, red at two thirds, bits 3-5 the same
// at one third.
Rgb6 EgaColour(uint8_t index) {
    auto level = [&](int primary, int secondary) {
        return static_cast<uint8_t>(((index >> primary) & 1) * 42 +
                                    ((index >> secondary) & 1) * 21);
    };
    return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}

// Attribute palette of the 16-colour modes on the EGA-compatible 64-colour table: brown
// at 14h, the bright colours at 38h-3Fh.
constexpr std::array<uint8_t, 17> kEgaPaletteRegisters = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                          0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                          0x3C, 0x3D, 0x3E, 0x3F, 0x00};

Rgb6 StandardColour(int attribute) {
    return EgaColour(kEgaPaletteRegisters[attribute & 15]);
}

} // namespace

bool IsKnownScreenMode(int mode) {
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

VideoAdapter::VideoAdapter(AdapterKind kind) : kind_(kind) {
    SetMode(ScreenMode::Text);
}

void VideoAdapter::SetMode(ScreenMode mode) {
    mode_ = mode;
    window_ = mode == ScreenMode::Vga256 ? GraphicsWindow::Linear : GraphicsWindow::Planar;

    sequencer_.fill(0);
    graphics_.fill(0);
    sequencer_[seq::MapMask] = 0x0F;
    graphics_[gc::BitMask] = 0xFF;
    graphics_[gc::ColourDontCare] = 0x0F;
    seqIndex_ = 0;
    gcIndex_ = 0;
    latches_.fill(0);
    Recompute();

    switch (mode) {
    case ScreenMode::Text:
        for (uint32_t i = kColourTextOffset; i < kColourTextOffset + 80u * 25u * 2u; i += 2) {
            mono_[i] = ' ';
            mono_[i + 1] = 0x07;
        }
        break;
    case ScreenMode::Cga320:
    case ScreenMode::Cga640:
        std::fill(mono_.begin() + kColourTextOffset, mono_.end(), 0);
        break;
    case ScreenMode::Hercules:
        mono_.fill(0);
        break;
    case ScreenMode::Vga256:
        linear_.fill(0);
        break;
    default:
        for (auto &plane : planes_)
            plane.fill(0);
        break;
    }

    dac_.fill(Rgb6{});
    switch (mode) {
    case ScreenMode::Text:
    case ScreenMode::Ega640x350:
    case ScreenMode::Vga640x480:
        paletteRegisters_ = kEgaPaletteRegisters;
        for (uint8_t i = 0; i < 64; ++i)
            dac_[i] = EgaColour(i);
        break;
    case ScreenMode::Vga256:
        for (int i = 0; i < 17; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i < 16 ? i : 0);
        for (int i = 0; i < 16; ++i)
            dac_[i] = StandardColour(i);
        for (int i = 0; i < 16; ++i) {
            const auto grey = static_cast<uint8_t>(i * 63 / 15);
            dac_[16 + i] = Rgb6{grey, grey, grey};
        }
        for (int i = 0; i < 216; ++i) {
            auto step = [](int v) { return static_cast<uint8_t>(v * 63 / 5); };
            dac_[32 + i] = Rgb6{step(i / 36), step((i / 6) % 6), step(i % 6)};
        }
        break;
    case ScreenMode::Cga320:
        paletteRegisters_.fill(0);
        for (int i = 0; i < 4; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i);
        dac_[1] = StandardColour(11); // light cyan
        dac_[2] = StandardColour(13); // light magenta
        dac_[3] = StandardColour(15); // white
        break;
    case ScreenMode::Cga640:
    case ScreenMode::Hercules:
        paletteRegisters_.fill(0);
        paletteRegisters_[1] = 1;
        dac_[1] = StandardColour(15);
        break;
    default: // the 200-line planar modes
        for (int i = 0; i < 17; ++i)
            paletteRegisters_[i] = static_cast<uint8_t>(i < 16 ? i : 0);
        for (int i = 0; i < 16; ++i)
            dac_[i] = StandardColour(i);
        break;
    }
    refreshOn_ = true;
    ++generation_;
}

} // namespace display
