/*
 * Synthesizes the bell's waveform and plays it through SDL's audio queue. The first Start picks a
 * driver, opens the device and builds the samples; later calls only queue the same samples again.
 * Close releases the device and lets a later Start try afresh.
 */
#include "backends/window/sdl_bell.h"

#include "pc/bell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace backends::window {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTopHz = 12000.0; // harmonics above this are left out

// The sound servers first, then ALSA only where a sound card exists: ALSA without one, like
// JACK without a server, fills standard error with complaints. SDL_AUDIODRIVER, when set,
// decides instead.
void ChooseAudioDriver() {
    if (const char *chosen = std::getenv("SDL_AUDIODRIVER"); chosen && *chosen)
        return;
    std::error_code ec;
    const bool soundCard = std::filesystem::exists("/dev/snd", ec);
    SDL_SetHint(SDL_HINT_AUDIODRIVER,
                soundCard ? "pipewire,pulseaudio,alsa" : "pipewire,pulseaudio");
}

} // namespace

std::vector<float> SynthesizeBell(int sampleRate) {
    const int count = static_cast<int>(pc::kBellSeconds * sampleRate);
    const int ramp = static_cast<int>(pc::kBellRampSeconds * sampleRate);
    // Stays below half the sample rate so that no harmonic folds back: 48000 Hz gives min(12000,
    // 21600) = 12000.
    const double top = std::min(kTopHz, 0.45 * sampleRate);
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        double v = 0;
        for (int k = 1; k * pc::kBellHz < top; k += 2)
            v += std::sin(2 * kPi * k * pc::kBellHz * t) / k;
        v *= 4 / kPi;
        const int edge = std::min(i, count - 1 - i);
        // A raised-cosine fade: 0 at the first and last sample, 0.5 halfway up the ramp, 1 beyond
        // it. A ramp of 0 always takes the first branch, so nothing divides by zero.
        const double gain = edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(kPi * edge / ramp);
        samples[static_cast<size_t>(i)] = static_cast<float>(v * gain * pc::kBellLoudness);
    }
    return samples;
}

BellPlayer::~BellPlayer() {
    Close();
}

bool BellPlayer::Start() {
    if (!tried_) {
        // Set before anything can fail, so later bells do not repeat a failed opening but stop at
        // the device_ check below.
        tried_ = true;
        ChooseAudioDriver();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audioStarted_ = true;
        SDL_AudioSpec want{};
        want.freq = kBellSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 512;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0)
            return false;
        samples_ = SynthesizeBell(kBellSampleRate);
        // SDL opens a device paused; without this the queue would never drain and Playing would
        // stay true.
        SDL_PauseAudioDevice(device_, 0);
    }
    if (device_ == 0)
        return false;
    return SDL_QueueAudio(device_, samples_.data(),
                          static_cast<Uint32>(samples_.size() * sizeof(float))) == 0;
}

bool BellPlayer::Playing() const {
    return device_ != 0 && SDL_GetQueuedAudioSize(device_) > 0;
}

void BellPlayer::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    // Tracked apart from device_, since the subsystem may be running though no device opened.
    // Clearing both makes a second Close, as from the destructor, harmless.
    if (audioStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted_ = false;
    }
    tried_ = false;
}

} // namespace backends::window
