// The headless backend: no window, and a virtual clock that jumps ahead whenever the
// program waits, so that pauses cost no wall time. Keys come from the --keys script: an
// untimed key is typed when the program waits for a key, a timed one ("@+0.5s x", "@55t x")
// arrives at its moment on the virtual clock whatever the program does, and reaches the
// keyboard buffer when the machine next collects its input, as a window's events do.
// --shots records the screen whenever the program waits for a key and once at the end (with
// --shots-at pauses also as every pause and every bell begins), and logs what happened in
// events.txt, appended at every shot.
#include "backends/headless/headless_backend.h"
#include "backends/headless/events_log.h"
#include "capture/screen_shot.h"
#include "host/atomic_file.h"
#include "pc/clock.h"
#include "pc/key_map.h"

#include <errno.h> // program_invocation_short_name: the messages begin with the program's name

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace backends::headless {

namespace {

constexpr const char *kEarlierFailure = "the shots were not written after an earlier failure";
constexpr uint32_t kBellTicks = 4; // the bell sounds for about a quarter second
constexpr int kExitScriptEnded = 3;

class HeadlessBackend final : public pc::Backend {
public:
    explicit HeadlessBackend(const pc::MachineOptions &options) {
        if (options.keys) {
            std::string error;
            auto keys = pc::ParseKeyScript(*options.keys, error);
            if (!keys)
                throw pc::DisplayUnavailable("--keys: " + error);
            keys_ = std::move(*keys);
        }
        if (!options.shotsDir.empty()) {
            shotsDir_ = options.shotsDir;
            std::error_code ec;
            std::filesystem::create_directories(shotsDir_, ec);
            if (ec)
                throw pc::DisplayUnavailable("cannot write shots into " + options.shotsDir + ": " +
                                             host::FileErrorReason(ec.value()));
            host::Result<EventsLog> events = EventsLog::Create(shotsDir_ / "events.txt");
            if (!events)
                throw pc::DisplayUnavailable(events.Error());
            events_.emplace(std::move(*events));
            shotsAtPauses_ = options.shotsAtPauses;
        }
    }

    uint32_t Ticks() override { return ticks_; }

    void Pump(const pc::Console &console) override {
        pauseGoesOn_ = false;
        ArriveUntil(console, ticks_, std::nullopt);
    }

    void AwaitInput(const pc::Console &console) override {
        pauseGoesOn_ = false;
        AwaitScriptKey(console);
    }

    bool WaitTicks(const pc::Console &console, uint32_t ticks,
                   uint64_t keyDownSerialAtStart) override {
        const pc::KeyboardSink &keyboard = console.keyboard;
        if (ticks == 0) {
            // A wait for a key press only is a wait for a key: the script goes on.
            pauseGoesOn_ = false;
            while (keyboard.KeyDownSerial() == keyDownSerialAtStart)
                AwaitScriptKey(console);
            return true;
        }
        // A wait that follows one that a key ended, with nothing in between, is the same
        // pause going on (a delay runs its length whatever keys go down): no new shot.
        if (!pauseGoesOn_)
            ShotAtPause(console, " as a pause begins");
        // An untimed key never goes down during a pause; a timed one due before its end
        // ends it at its moment.
        const uint32_t end = ticks_ + ticks;
        if (ArriveUntil(console, end, keyDownSerialAtStart)) {
            pauseGoesOn_ = true;
            return true;
        }
        pauseGoesOn_ = false;
        ticks_ = end;
        return false;
    }

    void Bell(const pc::Console &console) override {
        pauseGoesOn_ = false;
        ShotAtPause(console, " as the bell sounds");
        const uint32_t end = ticks_ + kBellTicks;
        ArriveUntil(console, end, std::nullopt);
        ticks_ = end;
    }

    void LogEvent(std::string_view text) override {
        pauseGoesOn_ = false;
        if (!events_)
            return;
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "%7u %9.3f  ", ticks_, ticks_ / pc::kTicksPerSecond);
        events_->Add(stamp);
        events_->Add(text);
        events_->Add("\n");
    }

    bool Shutdown(const pc::Console &console) override {
        // After a failed write, which has been reported, nothing more is written.
        if (shutDown_ || writeFailed_) {
            shutDown_ = true;
            return !writeFailed_;
        }
        shutDown_ = true;
        if (!finalShotTaken_) {
            finalShotTaken_ = true;
            if (const host::Result<void> taken = TakeShot(console); !taken) {
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                             taken.Error().c_str());
                return false;
            }
        }
        if (!events_)
            return true;
        LogEvent("end");
        if (const host::Result<void> closed = events_->Close(); !closed) {
            writeFailed_ = true;
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, closed.Error().c_str());
        }
        return !writeFailed_;
    }

private:
    // The tick at which a timed entry arrives.
    uint32_t MomentOf(const pc::ScriptKey &entry) const {
        return entry.timing == pc::ScriptTiming::SinceStart ? entry.ticks
                                                            : lastArrivalTicks_ + entry.ticks;
    }

    bool NextIsTimed() const {
        return next_ < keys_.size() && keys_[next_].timing != pc::ScriptTiming::WhenAwaited;
    }

    // Lets the timed entries whose moment comes by `limit` arrive, in order, each at its
    // own moment. With `stopSerial`, stops at the first that moves the key-down count
    // away from it and gives back true. An untimed entry holds back those behind it.
    bool ArriveUntil(const pc::Console &console, uint32_t limit,
                     std::optional<uint64_t> stopSerial) {
        while (NextIsTimed() && MomentOf(keys_[next_]) <= limit) {
            ticks_ = std::max(ticks_, MomentOf(keys_[next_]));
            Arrive(console, keys_[next_++]);
            if (stopSerial && console.keyboard.KeyDownSerial() != *stopSerial)
                return true;
        }
        return false;
    }

    // A shot that the run cannot go on without: a failure to write it ends the program.
    void TakeShotOrEnd(const pc::Console &console, std::string_view occasion) {
        if (const host::Result<void> taken = TakeShot(console, occasion); !taken) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, taken.Error().c_str());
            throw pc::ProgramExit{pc::kExitCannotWrite};
        }
    }

    // With --shots-at pauses: the screen as a pause or a bell begins, for what is on it only
    // until the pause is over.
    void ShotAtPause(const pc::Console &console, std::string_view occasion) {
        if (shotsAtPauses_)
            TakeShotOrEnd(console, occasion);
    }

    // The program waits for a key: a shot, then the next entry arrives (a timed one at
    // its moment, the clock jumping there), up to the first that is a key going down.
    void AwaitScriptKey(const pc::Console &console) {
        const bool ranOut = next_ >= keys_.size();
        if (ranOut)
            finalShotTaken_ = true;
        TakeShotOrEnd(console, {});
        for (;;) {
            if (next_ >= keys_.size()) {
                finalShotTaken_ = true;
                LogEvent("the key script has run out while the program waits for a key");
                std::fprintf(stderr,
                             "%s: the key script has run out while the program waits for a "
                             "key%s\n",
                             program_invocation_short_name,
                             lastShot_.empty() ? "" : (" (last shot " + lastShot_ + ")").c_str());
                throw pc::ProgramExit{kExitScriptEnded};
            }
            const pc::ScriptKey &entry = keys_[next_++];
            if (entry.timing != pc::ScriptTiming::WhenAwaited)
                ticks_ = std::max(ticks_, MomentOf(entry));
            Arrive(console, entry);
            if (entry.motion != pc::KeyMotion::Up)
                return;
        }
    }

    // An entry reaches the keyboard: a key going down is queued (or, without a code, only
    // counted as a key going down); a key coming up does nothing but be logged.
    void Arrive(const pc::Console &console, const pc::ScriptKey &entry) {
        lastArrivalTicks_ = ticks_;
        if (entry.motion == pc::KeyMotion::Up) {
            LogEvent("key " + entry.text + " comes up");
            return;
        }
        LogEvent("key " + entry.text + " arrives");
        if (entry.key == pc::Key{})
            console.keyboard.SignalKeyDown();
        else
            console.keyboard.Push(entry.key);
    }

    // Writes the next NNNN.png and NNNN.txt and then appends to events.txt the lines up to
    // this shot ("shot NNNN", followed by `occasion`); without --shots it does nothing. After
    // a failed write nothing more is written.
    host::Result<void> TakeShot(const pc::Console &console, std::string_view occasion = {}) {
        if (!events_)
            return {};
        if (writeFailed_)
            return host::Result<void>::Failure(kEarlierFailure);
        char name[16];
        std::snprintf(name, sizeof name, "%04d", ++shotCount_);
        const std::filesystem::path base = shotsDir_ / name;
        std::filesystem::path text = base;
        text += ".txt";
        host::Result<void> written = capture::WriteScreenPng(console.adapter, base);
        if (written)
            written = host::WriteFileAtomically(
                text, pc::TextGridAsUtf8(pc::VisibleText(console.text, console.adapter)));
        if (!written) {
            writeFailed_ = true;
            return written;
        }
        lastShot_ = base.string() + ".png";
        LogEvent(std::string("shot ") + name + std::string(occasion));
        host::Result<void> appended = events_->Flush();
        if (!appended)
            writeFailed_ = true;
        return appended;
    }

    std::vector<pc::ScriptKey> keys_;
    size_t next_ = 0;
    uint32_t ticks_ = 0;
    uint32_t lastArrivalTicks_ = 0;
    std::filesystem::path shotsDir_;
    std::optional<EventsLog> events_; // with --shots
    bool shotsAtPauses_ = false;
    // The last call was a timed wait that a key ended (see WaitTicks).
    bool pauseGoesOn_ = false;
    int shotCount_ = 0;
    std::string lastShot_;
    bool finalShotTaken_ = false;
    bool shutDown_ = false;
    bool writeFailed_ = false;
};

} // namespace

std::unique_ptr<pc::Backend> MakeHeadlessBackend(const pc::MachineOptions &options) {
    return std::make_unique<HeadlessBackend>(options);
}

} // namespace backends::headless
