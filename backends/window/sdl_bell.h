#pragma once
// The bell: a PC-speaker-like beep, a square wave of about 800 Hz for about a quarter of a
// second, built from its odd harmonics below the audible top so that it does not alias,
// with short ramps at both ends so that it does not click.

#include <SDL.h>

#include <vector>

namespace backends::window {

constexpr int kBellSampleRate = 48000;

std::vector<float> SynthesizeBell(int sampleRate);

// Owns the audio device, opened at the first bell. Without an audio device the bell is
// silent and that is no error.
class BellPlayer {
public:
    BellPlayer() = default;
    ~BellPlayer();
    BellPlayer(const BellPlayer &) = delete;
    BellPlayer &operator=(const BellPlayer &) = delete;

    // Queues one beep; false when no device can play it.
    bool Start();
    // True while queued samples have not yet been handed to the device.
    bool Playing() const;
    void Close();

private:
    bool tried_ = false;
    bool audioStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    std::vector<float> samples_;
};

} // namespace backends::window
