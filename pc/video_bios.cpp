// The video BIOS as the library and the screen services call it: the palette and DAC block
// functions, refresh control, and the identification calls, each answered as the
// configured kind of card answers it. Mode sets are the adapter's own (video_adapter.cpp).
#include "pc/video_adapter.h"

namespace pc {

void VideoAdapter::SetAllPaletteRegisters(std::span<const uint8_t, 17> registers) {
    for (size_t i = 0; i < 17; ++i)
        paletteRegisters_[i] = registers[i] & 0x3F;
    ++generation_;
}

void VideoAdapter::SetPaletteRegister(uint8_t index, uint8_t value) {
    if (index < 17) {
        paletteRegisters_[index] = value & 0x3F;
        ++generation_;
    }
}

void VideoAdapter::SetDacBlock(uint16_t first, uint16_t count, std::span<const uint8_t> rgb) {
    for (uint32_t i = 0; i < count && (i * 3 + 2) < rgb.size(); ++i) {
        const uint32_t index = (first + i) & 0xFF;
        dac_[index] = Rgb6{static_cast<uint8_t>(rgb[i * 3] & 0x3F),
                           static_cast<uint8_t>(rgb[i * 3 + 1] & 0x3F),
                           static_cast<uint8_t>(rgb[i * 3 + 2] & 0x3F)};
    }
    ++generation_;
}

void VideoAdapter::SetDac(uint8_t index, Rgb6 colour) {
    dac_[index] =
        Rgb6{static_cast<uint8_t>(colour.red & 0x3F), static_cast<uint8_t>(colour.green & 0x3F),
             static_cast<uint8_t>(colour.blue & 0x3F)};
    ++generation_;
}

void VideoAdapter::SetRefresh(bool on) {
    if (kind_ != AdapterKind::Vga)
        return;
    refreshOn_ = on;
    ++generation_;
}

uint16_t VideoAdapter::ReadDisplayCombination(uint16_t ax, uint16_t &bx) const {
    if (kind_ != AdapterKind::Vga)
        return ax;
    bx = 0x0008; // VGA with analogue colour display
    return static_cast<uint16_t>((ax & 0xFF00) | 0x1A);
}

void VideoAdapter::GetEgaInformation(uint16_t &bx, uint16_t &cx) const {
    if (kind_ != AdapterKind::Ega && kind_ != AdapterKind::Vga)
        return;
    bx = 0x0003; // colour mode, 256 KB
    cx = 0x0009; // switch settings of an enhanced colour display
}

uint16_t VideoAdapter::EquipmentList() const {
    const uint16_t floppyAndCoprocessor = 0x0021;
    const bool mono = kind_ == AdapterKind::Mda || kind_ == AdapterKind::Hercules;
    return static_cast<uint16_t>(floppyAndCoprocessor | (mono ? 0x30 : 0x20));
}

Rgb6 VideoAdapter::ColourOfPixelValue(uint8_t value) const {
    if (mode_ == ScreenMode::Vga256)
        return dac_[value];
    return dac_[paletteRegisters_[value & 15] & 0x3F];
}

} // namespace pc
