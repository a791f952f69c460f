#pragma once
// The PC's clock: the timer chip's 1,193,182 Hz divided by 65,536 gives the 18.2 ticks a
// second that the BIOS counts. Every backend counts time in these ticks.

namespace pc {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr double kTicksPerMs = kTicksPerSecond / 1000.0;

} // namespace pc
