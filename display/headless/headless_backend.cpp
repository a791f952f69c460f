// The headless backend: no window, and a virtual clock that jumps ahead whenever the
// program waits, so that pauses cost no wall time. Keys come from the --keys script, one
// at a time and only when the program is waiting for a key; --shots records the screen
// before each key is typed and once at the end, and logs what happened in events.txt.
#include "display/headless/headless_backend.h"
#include "display/clock.h"
#include "display/host/screen_shot.h"
#include "display/key_map.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace display {

namespace {

constexpr uint32_t kBellTicks = 4; // the bell sounds for about a quarter second
constexpr int kExitScriptEnded = 3;
constexpr int kExitCannotWrite = 2;

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(const MachineOptions &options) {
        if (options.keys) {
            std::string error;
            auto keys = ParseKeyScript(*options.keys, error);
            if (!keys)
                throw DisplayUnavailable("--keys: " + error);
            keys_ = std::move(*keys);
        }
        if (!options.shotsDir.empty()) {
            shotsDir_ = options.shotsDir;
            std::error_code ec;
            std::filesystem::create_directories(shotsDir_, ec);
            events_.open(shotsDir_ / "events.txt", std::ios::trunc);
            if (ec || !events_)
                throw DisplayUnavailable("cannot write shots into " + options.shotsDir);
        }
    }

    uint32_t Ticks() override { return ticks_; }

    void Pump(Machine &) override {}

    void AwaitInput(Machine &machine) override { TypeNextKey(machine); }

    bool WaitTicks(Machine &machine, uint32_t ticks, uint64_t) override {
        if (ticks == 0) {
            // A wait for a key press only is a wait for a key: the script goes on.
            TypeNextKey(machine);
            return true;
        }
        // No scripted key goes down during a pause, so every pause runs its full length.
        ticks_ += ticks;
        return false;
    }

    void Bell(Machine &) override { ticks_ += kBellTicks; }

    void LogEvent(std::string_view text) override {
        if (!events_.is_open())
            return;
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "%7u %9.3f  ", ticks_, ticks_ / kTicksPerSecond);
        events_ << stamp << text << '\n';
        events_.flush();
    }

    void Shutdown(Machine &machine) override {
        if (!finalShotTaken_) {
            finalShotTaken_ = true;
            std::string error;
            if (!TakeShot(machine, error))
                std::fprintf(stderr, "%s\n", error.c_str());
        }
    }

private:
    void TypeNextKey(Machine &machine) {
        std::string error;
        const bool ranOut = next_ >= keys_.size();
        if (ranOut)
            finalShotTaken_ = true;
        if (!TakeShot(machine, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            throw ProgramExit{kExitCannotWrite};
        }
        if (ranOut) {
            LogEvent("the key script has run out while the program waits for a key");
            std::fprintf(stderr, "the key script has run out while the program waits for a key%s\n",
                         lastShot_.empty() ? "" : (" (last shot " + lastShot_ + ")").c_str());
            throw ProgramExit{kExitScriptEnded};
        }
        const ScriptKey &key = keys_[next_++];
        LogEvent("key " + key.text);
        machine.Keyboard().Push(key.key);
    }

    // Writes the next NNNN.png and NNNN.txt; without --shots it does nothing.
    bool TakeShot(Machine &machine, std::string &error) {
        if (shotsDir_.empty())
            return true;
        char name[16];
        std::snprintf(name, sizeof name, "%04d", ++shotCount_);
        const std::filesystem::path base = shotsDir_ / name;
        std::filesystem::path text = base;
        text += ".txt";
        if (!WriteScreenPng(machine.Adapter(), base, error) ||
            !WriteWholeFile(text, TextGridAsUtf8(machine.Text()), error))
            return false;
        lastShot_ = base.string() + ".png";
        LogEvent(std::string("shot ") + name);
        return true;
    }

    std::vector<ScriptKey> keys_;
    size_t next_ = 0;
    uint32_t ticks_ = 0;
    std::filesystem::path shotsDir_;
    std::ofstream events_;
    int shotCount_ = 0;
    std::string lastShot_;
    bool finalShotTaken_ = false;
};

} // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(const MachineOptions &options) {
    return std::make_unique<HeadlessBackend>(options);
}

} // namespace display
