// The key timing rules in a real window: keys typed with xdotool into the machine's SDL2
// window under Xvfb. Each test waits for a state (a key in SDL's queue, the program asleep
// in its pause), never for a fixed time. Run by window_keys.sh inside xvfb-run.
#include "backends/window/sdl_backend.h"
#include "pc/machine.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: the X11 headers define None and Bool as macros.
#include <SDL_syswm.h>
#undef None
#undef Bool

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace backends::window {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Longer than any state takes to come about on a loaded machine; only a failure waits it.
constexpr auto kStateTimeout = std::chrono::seconds(20);

pc::MachineOptions WindowOptions(const fs::path &captures) {
    pc::MachineOptions options;
    options.mute = true;
    options.scale = 1;
    options.captureDir = captures.string();
    options.title = "Orlave window keys test";
    return options;
}

// The X11 window of the machine's SDL window (there is one).
unsigned long XWindowOfTheMachine() {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window *window = SDL_GetWindowFromID(id);
        if (!window)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            return static_cast<unsigned long>(info.info.x11.window);
    }
    return 0;
}

void TypeKeys(unsigned long window, const std::string &keys) {
    const std::string command = "xdotool key --window " + std::to_string(window) + " " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Waits until SDL's own queue holds `count` events of the type, pumping X's events into it
// but handing none to the machine: the keys are "still queued in SDL".
void WaitUntilQueued(Uint32 type, int count) {
    const auto end = Clock::now() + kStateTimeout;
    while (Clock::now() < end) {
        SDL_PumpEvents();
        SDL_Event events[16];
        if (SDL_PeepEvents(events, 16, SDL_PEEKEVENT, type, type) >= count)
            return;
        std::this_thread::yield();
    }
    FAIL() << count << " events of type " << type << " never reached SDL's queue";
}

// Whether the thread with this id is asleep (state S in /proc), as the program is while it
// waits inside a pause.
bool Asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(captures_);
        machine_.emplace(WindowOptions(captures_), MakeSdlBackend);
        window_ = XWindowOfTheMachine();
        ASSERT_NE(window_, 0u) << "no X11 window";
        machine_->CollectInput();
    }
    void TearDown() override {
        machine_.reset();
        fs::remove_all(captures_);
    }
    pc::Machine &M() { return *machine_; }

    fs::path captures_ =
        fs::temp_directory_path() / ("orlave-window-keys-" + std::to_string(::getpid()));
    std::optional<pc::Machine> machine_;
    unsigned long window_ = 0;
};

TEST_F(WindowKeys, KeyQueuedBeforeAPauseDoesNotEndIt) {
    TypeKeys(window_, "x");
    WaitUntilQueued(SDL_TEXTINPUT, 1);
    const auto start = Clock::now();
    EXPECT_FALSE(M().WaitTicks(18)) << "a key typed before the pause ended it";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900)) << "the pause ran its length";
    EXPECT_EQ(M().Keyboard().Pop(), (pc::Key{'x', 0})) << "the key waits in the buffer";
}

// Keys that give no code still end a pause when they go down during it. The key is typed
// once the program sleeps in the pause, so it goes down after the pause began.
TEST_F(WindowKeys, EveryKeyGoingDownDuringAPauseEndsIt) {
    for (const char *key : {"Caps_Lock", "Scroll_Lock", "Num_Lock", "Print", "Shift_L", "F1"}) {
        const pid_t program = static_cast<pid_t>(::gettid());
        std::atomic<bool> pausing = false;
        std::thread typist([&] {
            while (!pausing)
                std::this_thread::yield();
            while (!Asleep(program))
                std::this_thread::yield();
            TypeKeys(window_, key);
        });
        pausing = true;
        const bool ended = M().WaitTicks(182); // ten seconds
        typist.join();
        EXPECT_TRUE(ended) << key << " going down did not end the pause";
        M().DropTypedAhead();
    }
    // The X server keeps its lock keys' state for the tests that follow: switched back.
    TypeKeys(window_, "Caps_Lock Scroll_Lock Num_Lock");
    M().DropTypedAhead();
}

TEST_F(WindowKeys, EveryPollSeesEveryKeyThatHasArrived) {
    TypeKeys(window_, "a b c");
    WaitUntilQueued(SDL_TEXTINPUT, 3);
    EXPECT_EQ(M().TakeKey(), (pc::Key{'a', 0})) << "the first poll already finds a";
    EXPECT_EQ(M().TakeKey(), (pc::Key{'b', 0}));
    EXPECT_EQ(M().TakeKey(), (pc::Key{'c', 0}));
    EXPECT_EQ(M().TakeKey(), std::nullopt);
}

TEST_F(WindowKeys, DroppingKeysTypedAheadTakesThoseStillInSdlsQueue) {
    TypeKeys(window_, "a b");
    WaitUntilQueued(SDL_TEXTINPUT, 2);
    M().DropTypedAhead();
    M().CollectInput();
    EXPECT_TRUE(M().Keyboard().Empty()) << "a key typed ahead was left";
}

} // namespace
} // namespace backends::window
