#pragma once
// Palette registers and a DAC of bytes from `next` (each six bits), for tests that compare
// two ways of turning a screen into colours: with every entry different from its
// neighbours, a value taken through the wrong table shows.

#include "pc/video_adapter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace test_support {

template <typename Next> void SetRandomColours(pc::VideoAdapter &adapter, Next &next) {
    std::array<uint8_t, 17> registers{};
    for (uint8_t &r : registers)
        r = next() & 0x3F;
    adapter.SetAllPaletteRegisters(registers);
    std::vector<uint8_t> dac(256 * 3);
    for (uint8_t &v : dac)
        v = next() & 0x3F;
    adapter.SetDacBlock(0, 256, dac);
}

} // namespace test_support
