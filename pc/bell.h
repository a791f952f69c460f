#pragma once
// The bell's sound, one for every backend that can sound it: a PC-speaker-like square wave
// of about 800 Hz for about a quarter of a second, with short ramps at both ends so that it
// does not click.

namespace pc {

constexpr double kBellHz = 800.0;
constexpr double kBellSeconds = 0.25;
constexpr double kBellRampSeconds = 0.008; // each ramp is half a cosine
constexpr double kBellLoudness = 0.2;      // of full scale

} // namespace pc
