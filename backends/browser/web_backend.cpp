// The web page's backend: the adapter's frame on a canvas, the page's key events, real time
// from the browser's clock and the bell through Web Audio.
//
// The program runs on the page's one thread. Whenever it waits (for a key, a pause or the
// bell) it is suspended through Asyncify (player_library.js) and the page goes idle: no timer
// runs while it waits for a key. A keydown event, handled by the page while the program is
// suspended, goes through OrlaveWebKeyDown into the keyboard buffer and wakes the program.
// So a key typed while the program runs (draws a page, starts up) reaches it only at its next
// wait, which may be a pause that began after the key went down. Each key therefore comes
// with the moment its event happened, on the clock Ticks() counts, and a pause is ended only by
// a key that went down after it began, as in the window.
// A frame is put on the canvas only when the program waits and the screen changed since
// the last one: nothing can be shown while the program runs anyway.
#include "backends/browser/web_backend.h"

#include "backends/browser/web_keys.h"
#include "pc/bell.h"
#include "pc/clock.h"
#include "pc/frame.h"
#include "pc/key_map.h"
#include "pc/visible_text.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The page's side, in player_library.js.
extern "C" {
// Suspends the program for `timeoutMs` (-1: without end) or, when `endOnKeyDown`, until a
// key goes down; gives back 1 when a key ended it.
int orlave_web_wait(int timeoutMs, int endOnKeyDown);
// `rgb` (3 bytes a pixel, rows top to bottom) is read before the call returns.
void orlave_web_present(const uint8_t *rgb, int width, int height);
void orlave_web_bell(double hz, double seconds, double rampSeconds, double loudness);
void orlave_web_state(int state, int keysTyped);
void orlave_web_describe(const char *description);
void orlave_web_mirror_text(const char *utf8);
void orlave_web_log(const char *text);
// A key typed while the program waited for one, as a word of a key script: the page keeps
// them as the link (#keys=...) that leads to the screen shown.
void orlave_web_key_taken(const char *word);
void orlave_web_ended(int status);
// The keys of the page's link (#keys=...) as a key script, in memory from malloc that the
// caller frees; NULL without any.
char *orlave_web_link_keys(void);
}

namespace backends::browser {

namespace {

// What the page is told the program is doing, for its status line and its tests.
enum class ProgramState : int { Running = 0, WaitingForKey = 1, Pausing = 2, Ringing = 3 };

class WebBackend;
WebBackend *activeBackend = nullptr; // the one backend of the page, while it exists

class WebBackend final : public pc::Backend {
public:
    explicit WebBackend(const pc::MachineOptions &options) : mute_(options.mute) {
        // The page's link keys, in the headless key script's words.
        const std::unique_ptr<char, decltype(&std::free)> linkKeys(orlave_web_link_keys(),
                                                                   &std::free);
        std::string error;
        if (auto keys = pc::ParseKeyScript(linkKeys ? linkKeys.get() : "", error))
            script_ = std::move(*keys);
        else
            orlave_web_log(("keys: " + error).c_str());
        startMs_ = emscripten_get_now();
        activeBackend = this;
    }

    ~WebBackend() override {
        if (activeBackend == this)
            activeBackend = nullptr;
    }

    uint32_t Ticks() override {
        return static_cast<uint32_t>((emscripten_get_now() - startMs_) * pc::kTicksPerMs);
    }

    void Pump(const pc::Console &console) override { keyboard_ = console.keyboard; }

    void AwaitInput(const pc::Console &console) override {
        keyboard_ = console.keyboard;
        if (TypeScriptedKey(console))
            return;
        ShowScreen(console);
        const uint64_t serial = console.keyboard.KeyDownSerial();
        orlave_web_state(static_cast<int>(ProgramState::WaitingForKey), keysTyped_);
        waitingForKey_ = true;
        while (console.keyboard.KeyDownSerial() == serial) {
            orlave_web_wait(MsToBlinkPhase(console.adapter), 1);
            ShowScreen(console);
        }
        waitingForKey_ = false;
        orlave_web_state(static_cast<int>(ProgramState::Running), keysTyped_);
    }

    bool WaitTicks(const pc::Console &console, uint32_t ticks,
                   uint64_t keyDownSerialAtStart) override {
        keyboard_ = console.keyboard;
        if (ticks == 0 && TypeScriptedKey(console))
            return true;
        ShowScreen(console);
        orlave_web_state(
            static_cast<int>(ticks == 0 ? ProgramState::WaitingForKey : ProgramState::Pausing),
            keysTyped_);
        const uint32_t start = Ticks();
        pauseStartMs_ = emscripten_get_now();
        keyDownsBeforePause_ = 0;
        waitingForKey_ = ticks == 0;
        bool byKey = false;
        for (;;) {
            // Keys handed over during the pause that went down before it began are keys the
            // window would have collected before it: they do not count.
            if (console.keyboard.KeyDownSerial() - keyDownsBeforePause_ != keyDownSerialAtStart) {
                byKey = true;
                break;
            }
            const uint32_t passed = Ticks() - start;
            if (ticks != 0 && passed >= ticks)
                break;
            int timeoutMs =
                ticks == 0 ? -1 : static_cast<int>(std::ceil((ticks - passed) / pc::kTicksPerMs));
            const int blinkMs = MsToBlinkPhase(console.adapter);
            if (blinkMs >= 0 && (timeoutMs < 0 || blinkMs < timeoutMs))
                timeoutMs = blinkMs;
            orlave_web_wait(timeoutMs, 1);
            ShowScreen(console);
        }
        pauseStartMs_.reset();
        waitingForKey_ = false;
        if (ticks != 0)
            orlave_web_log(byKey ? "pause ended by a key" : "pause ran its length");
        orlave_web_state(static_cast<int>(ProgramState::Running), keysTyped_);
        return byKey;
    }

    // Sounds while the program waits for it, as the window's bell does; keys typed meanwhile
    // are kept, but do not cut it short.
    void Bell(const pc::Console &console) override {
        keyboard_ = console.keyboard;
        ShowScreen(console);
        orlave_web_log("bell");
        if (!mute_)
            orlave_web_bell(pc::kBellHz, pc::kBellSeconds, pc::kBellRampSeconds, pc::kBellLoudness);
        orlave_web_state(static_cast<int>(ProgramState::Ringing), keysTyped_);
        const double endMs = emscripten_get_now() + pc::kBellSeconds * 1000.0;
        for (double now = emscripten_get_now(); now < endMs; now = emscripten_get_now())
            orlave_web_wait(static_cast<int>(std::ceil(endMs - now)), 0);
        orlave_web_state(static_cast<int>(ProgramState::Running), keysTyped_);
    }

    void LogEvent(std::string_view) override {}

    bool Shutdown(const pc::Console &console) override {
        ShowScreen(console);
        return true;
    }

    void DescribeScreen(std::string_view description) override {
        orlave_web_describe(std::string(description).c_str());
    }

    void ProgramEnded(int status) override {
        keyboard_.reset();
        orlave_web_ended(status);
    }

    // A keydown event from the page, which happened at `arrivalMs` (the clock of
    // emscripten_get_now); see OrlaveWebKeyDown.
    KeyAction KeyDown(std::string_view key, std::string_view code, HeldModifiers held,
                      double arrivalMs) {
        const browser::KeyDown down = TranslateKeyDown(key, code, held);
        if (!keyboard_)
            return down.action == KeyAction::TypeKey ? KeyAction::LeaveToBrowser : down.action;
        const bool goesDown = down.action == KeyAction::TypeKey ||
                              down.action == KeyAction::ModifierDown ||
                              down.action == KeyAction::SaveScreen;
        if (!goesDown)
            return down.action;
        if (down.action == KeyAction::TypeKey) {
            keyboard_->Push(down.key);
            ++keysTyped_;
            if (waitingForKey_)
                orlave_web_key_taken(ScriptWordOf(key, code, held).c_str());
        } else {
            keyboard_->SignalKeyDown();
        }
        if (pauseStartMs_ && arrivalMs < *pauseStartMs_)
            ++keyDownsBeforePause_;
        return down.action;
    }

private:
    // A link's keys (#keys=...) are typed one at a time, as the program waits for them.
    // A link has no clock of its own: timed entries are typed as awaited ones, and a key's
    // release does nothing.
    bool TypeScriptedKey(const pc::Console &console) {
        while (next_ < script_.size() && script_[next_].motion == pc::KeyMotion::Up)
            ++next_;
        if (next_ >= script_.size())
            return false;
        const pc::ScriptKey &key = script_[next_++];
        orlave_web_log(("key " + key.text).c_str());
        orlave_web_key_taken(key.text.c_str());
        if (key.key == pc::Key{})
            console.keyboard.SignalKeyDown();
        else
            console.keyboard.Push(key.key);
        ++keysTyped_;
        return true;
    }

    // Whether text on the screen blinks; looked at again only when the screen changed.
    bool Blinks(const pc::VideoAdapter &adapter) {
        if (adapter.Generation() != blinkCheckedGeneration_) {
            blinkCheckedGeneration_ = adapter.Generation();
            blinks_ = AnyTextCellBlinks(adapter);
        }
        return blinks_;
    }

    bool BlinkVisible() const {
        return static_cast<uint64_t>(emscripten_get_now()) / pc::kBlinkPhaseMs % 2 == 0;
    }

    // How long until blinking text changes its phase; -1 (no end) when nothing blinks, so
    // that a screen without it is not woken at all.
    int MsToBlinkPhase(const pc::VideoAdapter &adapter) {
        if (!Blinks(adapter))
            return -1;
        const auto now = static_cast<uint64_t>(emscripten_get_now());
        return static_cast<int>(pc::kBlinkPhaseMs - now % pc::kBlinkPhaseMs);
    }

    void ShowScreen(const pc::Console &console) {
        const pc::VideoAdapter &adapter = console.adapter;
        const bool blink = Blinks(adapter) ? BlinkVisible() : true;
        if (adapter.Generation() != shownGeneration_ || blink != shownBlink_) {
            shownGeneration_ = adapter.Generation();
            shownBlink_ = blink;
            int width = 0, height = 0;
            RenderRgb(adapter, rgb_, width, height, blink);
            orlave_web_present(rgb_.data(), width, height);
        }
        MirrorText(console);
    }

    // The text that can be seen on the screen, by the rule of the text shots (VisibleText),
    // as the text shot has it: for the page's live region, its copy to select and its print.
    void MirrorText(const pc::Console &console) {
        std::string text = TextGridAsUtf8(VisibleText(console.text, console.adapter));
        if (text != mirrored_) {
            mirrored_ = std::move(text);
            orlave_web_mirror_text(mirrored_.c_str());
        }
    }

    bool mute_ = false;
    double startMs_ = 0;
    // The program's keyboard, from its first call until it ends: the page's keys go there.
    std::optional<pc::KeyboardSink> keyboard_;
    // While a pause runs: when it began, and how many of the keys handed over since went down
    // before that.
    std::optional<double> pauseStartMs_;
    uint64_t keyDownsBeforePause_ = 0;
    std::vector<pc::ScriptKey> script_;
    size_t next_ = 0;
    int keysTyped_ = 0;
    bool waitingForKey_ = false; // in a wait for a key, not in a pause or the bell
    uint64_t shownGeneration_ = ~uint64_t{0};
    bool shownBlink_ = true;
    uint64_t blinkCheckedGeneration_ = ~uint64_t{0};
    bool blinks_ = false;
    std::vector<uint8_t> rgb_;
    std::string mirrored_;
};

// Where the page writes a keydown event's `key` and `code` before calling OrlaveWebKeyDown.
struct KeyEventText {
    char key[64];
    char code[64];
};
KeyEventText keyEventText{};

} // namespace

std::unique_ptr<pc::Backend> MakeWebBackend(const pc::MachineOptions &options) {
    return std::make_unique<WebBackend>(options);
}

} // namespace backends::browser

// Called by the page, while the program is suspended or has ended.
extern "C" {

EMSCRIPTEN_KEEPALIVE char *OrlaveWebKeyText(int which) {
    return which == 0 ? backends::browser::keyEventText.key : backends::browser::keyEventText.code;
}

// Bits of `modifiers`: 1 Shift, 2 Ctrl, 4 Alt, 8 AltGr, 16 Meta. `arrivalMs` is when the key
// went down, the event's timeStamp (the clock of performance.now()). Gives back the
// backends::browser::KeyAction: the page keeps the browser from acting on a key the program took,
// and does the full-screen switch and the picture saving itself.
EMSCRIPTEN_KEEPALIVE int OrlaveWebKeyDown(int modifiers, double arrivalMs) {
    using backends::browser::KeyAction;
    backends::browser::keyEventText.key[sizeof backends::browser::keyEventText.key - 1] = 0;
    backends::browser::keyEventText.code[sizeof backends::browser::keyEventText.code - 1] = 0;
    const backends::browser::HeldModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0,
                                                (modifiers & 4) != 0, (modifiers & 8) != 0,
                                                (modifiers & 16) != 0};
    if (!backends::browser::activeBackend)
        return static_cast<int>(KeyAction::LeaveToBrowser);
    return static_cast<int>(backends::browser::activeBackend->KeyDown(
        backends::browser::keyEventText.key, backends::browser::keyEventText.code, held,
        arrivalMs));
}
}
