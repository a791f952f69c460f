#pragma once
// What a Machine needs from the thing that shows it. Three backends exist: the SDL2 window
// (backends/window/), the headless one (backends/headless/) and the web page's canvas
// (backends/browser/), the only one of the browser build. None is on a hot path: they are called
// when the program polls the keyboard, waits for a key, pauses or rings the bell.

#include "pc/machine.h"

#include <memory>
#include <stdexcept>
#include <string_view>

namespace pc {

// The keyboard as a backend reaches it: keys go into the buffer, none come out; and the
// count of keys gone down, which tells a backend when a pause ends.
class KeyboardSink {
public:
    explicit KeyboardSink(KeyboardBuffer &buffer) : buffer_(&buffer) {}
    // A key typed: queued, and counted as a key going down.
    void Push(Key key) const { buffer_->Push(key); }
    // A key going down that yields no key (Shift, Ctrl or Alt alone, Print Screen).
    void SignalKeyDown() const { buffer_->SignalKeyDown(); }
    uint64_t KeyDownSerial() const { return buffer_->KeyDownSerial(); }

private:
    KeyboardBuffer *buffer_;
};

// What a backend is given of the machine it shows: the screen, read only, to show and to
// record (the adapter, and the text grid for the text shots and the web page's copy of the
// text), and the keyboard, to type into.
struct Console {
    const VideoAdapter &adapter;
    const TextGrid &text;
    KeyboardSink keyboard;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual uint32_t Ticks() = 0;
    // Collects input without blocking. Frames are shown while the program waits (AwaitInput,
    // WaitTicks, Bell), not when it only polls the keyboard.
    virtual void Pump(const Console &console) = 0;
    // The program waits for a key and the buffer is empty: block until input comes
    // (window, web page) or deliver the next scripted key (headless). May return with the
    // buffer still empty (a frame's time has passed, or only Shift went down); the machine
    // then calls it again.
    virtual void AwaitInput(const Console &console) = 0;
    // Waits `ticks` ticks or until the keyboard's key-down count moves past
    // `keyDownSerialAtStart`; true when a key ended it. ticks 0: a key only.
    virtual bool WaitTicks(const Console &console, uint32_t ticks,
                           uint64_t keyDownSerialAtStart) = 0;
    virtual void Bell(const Console &console) = 0;
    virtual void LogEvent(std::string_view text) = 0;
    // The end of the run: writes what is still to be written (the last headless shot) and
    // closes the window. False when something the backend had to write during the run
    // could not be written; the backend has then said so on standard error.
    virtual bool Shutdown(const Console &console) = 0;
    // Only the web page tells its reader what is on the screen and that the program ended.
    virtual void DescribeScreen(std::string_view /*description*/) {}
    virtual void ProgramEnded(int /*status*/) {}
};

// Raised when no window can be opened; the message is for the user.
struct DisplayUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace pc
