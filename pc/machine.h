#pragma once
// The emulated PC as the services see it: the video adapter, the keyboard's type-ahead
// buffer, the 18.2 Hz clock, the bell, the text grid that shots record, and the backend
// that shows it all (an SDL2 window, or nothing at all when headless). The machine knows
// backends only through pc/backend.h, and a backend sees of the machine only its screen,
// read only, and its keyboard, to type into (pc::Console); the program chooses one when it
// makes the machine.
//
// One Machine exists per program run and is passed by reference; it owns the adapter and
// the backend. Everything runs on the program's one thread: the backend collects key
// presses and clock ticks whenever the program polls the keyboard, waits or pauses.

#include "pc/video_adapter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A key as the PC keyboard interface delivers it: a character code, or character 0 and
// an extended code (PgUp 73, PgDn 81, F1 59, ...).
struct Key {
    uint8_t character = 0;
    uint8_t extended = 0;
    bool operator==(const Key &) const = default;
};

class KeyboardBuffer {
public:
    // A key typed: queued, and counted as a key going down.
    void Push(Key key) {
        keys_.push_back(key);
        ++keyDownSerial_;
    }
    // A key going down that yields no key (Shift, Ctrl or Alt alone).
    void SignalKeyDown() { ++keyDownSerial_; }
    std::optional<Key> Pop() {
        if (keys_.empty())
            return std::nullopt;
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool Empty() const { return keys_.empty(); }
    void Clear() { keys_.clear(); }
    // Counts every key going down since the program started; a pause compares it with the
    // value it saw when it began.
    uint64_t KeyDownSerial() const { return keyDownSerial_; }

private:
    std::deque<Key> keys_;
    uint64_t keyDownSerial_ = 0;
};

// What the text services last wrote in each character cell (code page 437 codes), for the
// text shots. 80 columns; 30 rows in mode 12, 25 in text mode.
struct TextGrid {
    static constexpr int kColumns = 80;
    static constexpr int kMaxRows = 30;
    int rows = 25;
    std::array<uint8_t, kColumns * kMaxRows> cells{};
    // The colour each cell's character was written in: the text colour (0-15) in the
    // 640 x 480 mode, the cell's attribute byte in text mode. With the code it says what
    // the screen showed in the cell when the text was written, so that a cell drawn over
    // since can be told (pc/visible_text.h).
    std::array<uint8_t, kColumns * kMaxRows> colours{};

    void Clear(int rowCount) {
        rows = rowCount;
        cells.fill(' ');
        colours.fill(0);
    }
    // Rows and columns 1-based.
    uint8_t &At(int row, int column) { return cells[Index(row, column)]; }
    uint8_t At(int row, int column) const { return cells[Index(row, column)]; }
    uint8_t ColourAt(int row, int column) const { return colours[Index(row, column)]; }
    // A character written into a cell in `colour` (see `colours`).
    void Put(int row, int column, uint8_t code, uint8_t colour) {
        cells[Index(row, column)] = code;
        colours[Index(row, column)] = colour;
    }
    // Rows 2..bottom move up one row; row `bottom` becomes blank.
    void ScrollUp(int bottom) {
        std::copy(&At(2, 1), &At(bottom, 1) + kColumns, &At(1, 1));
        std::copy(colours.begin() + Index(2, 1), colours.begin() + Index(bottom, 1) + kColumns,
                  colours.begin());
        ClearRows(bottom, bottom);
    }
    void ClearRows(int firstRow, int lastRow) {
        std::fill(&At(firstRow, 1), &At(lastRow, kColumns) + 1, uint8_t{' '});
        std::fill(colours.begin() + Index(firstRow, 1),
                  colours.begin() + Index(lastRow, kColumns) + 1, uint8_t{0});
    }

private:
    static size_t Index(int row, int column) {
        return static_cast<size_t>((row - 1) * kColumns + (column - 1));
    }
};

// Raised by the machine to end the program at once: the window was closed (status 0), a
// headless shot could not be written (status 2) or a key script ran out while the program
// waited for a key (status 3). main() catches it.
struct ProgramExit {
    int status = 0;
};

// The exit status of a program that could not write a file it had to write.
constexpr int kExitCannotWrite = 2;

struct MachineOptions {
    bool headless = false;
    bool fullscreen = false;
    bool mute = false;
    int scale = 0; // 0: the largest whole scale that fits the desktop
    // Window: draw through SDL's GPU renderer (OpenGL) rather than its software one. The
    // software renderer shows the first frame sooner and holds a fraction of the memory
    // (no GL driver and its threads); 640 x 480 needs no GPU.
    bool gpuRenderer = false;
    std::optional<std::string> keys; // headless key script, e.g. "PgDn 1 x Esc"
    std::string shotsDir;            // headless: where NNNN.png, NNNN.txt, events.txt go
    // Headless with shots: a shot also as every pause and every bell begins, besides those
    // at every wait for a key and at the end.
    bool shotsAtPauses = false;
    std::string captureDir; // window: where Print Screen saves; empty: the default
    AdapterKind adapter = AdapterKind::Vga;
    // The DOS memory free for the program, in KB. A test aid: the catalogue takes its 32 KB
    // parcel buffer from it, so less than 32 makes that allocation fail.
    int freeDosMemoryKb = 512;
    std::string title = "Orlave";
};

class Backend; // pc/backend.h
struct Console;

// Makes the backend for a machine with these options; throws DisplayUnavailable when it
// cannot (pc/backend.h).
using BackendFactory = std::unique_ptr<Backend> (*)(const MachineOptions &options);

class Machine {
public:
    // The machine owns the backend `makeBackend` gives it for `options`.
    Machine(const MachineOptions &options, BackendFactory makeBackend);
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    VideoAdapter &Adapter() { return adapter_; }
    KeyboardBuffer &Keyboard() { return keyboard_; }
    TextGrid &Text() { return text_; }
    const MachineOptions &Options() const { return options_; }

    // Ticks of the 18.2 Hz clock since the machine started: real time in a window,
    // virtual time headless.
    uint32_t Ticks();

    // One poll of the key reader, which never waits: first collects every key that has
    // arrived (from the window's event queue, or the script keys whose moment has come),
    // then takes the oldest key from the buffer, if there is one.
    std::optional<Key> TakeKey();

    // The program waits for a key: collects every key that has arrived and, while the
    // buffer stays empty, lets the backend wait for input (the window sleeps until an event
    // or the next frame; the headless backend takes a shot and delivers the next key of its
    // script; the web page suspends the program); then takes the oldest key. A key typed
    // ahead is taken at once, without waiting.
    Key WaitForKey();

    // Collects every key that has arrived into the buffer, without waiting.
    void CollectInput();

    // Drops every key typed ahead, those still on their way into the buffer included.
    void DropTypedAhead();

    // Waits `ticks` clock ticks, or until a key goes down after the wait began. Keys that
    // arrived before (also those not yet collected into the buffer) do not end it, and
    // nothing is taken from the buffer. ticks 0 waits for a key going down only. Gives
    // back true when a key ended the wait.
    bool WaitTicks(uint32_t ticks);

    // Waits `ticks` clock ticks whatever keys go down meanwhile.
    void Delay(uint32_t ticks);

    // Sounds the bell once and returns when it has sounded.
    void Bell();

    // A line for the headless events log (virtual time is put in front).
    void LogEvent(std::string_view text);

    // What the screen shows, in words, for people who cannot see it ("Page 2", "Order
    // form"); the text written from now on is what is new on it.
    void DescribeScreen(std::string_view description);

    // The program has ended with `status`; called once, after Shutdown.
    void ReportExitStatus(int status);

    // Closes the window and the sound device, writing the last shot first when headless.
    // Called before the program ends or hands over to another program; idempotent. False
    // when something the machine had to write (a shot, events.txt, a Print Screen capture)
    // could not be written: the reason has been printed, and the program should end with
    // kExitCannotWrite.
    bool Shutdown();

private:
    // What the backend is given of the machine (pc/backend.h).
    Console ForBackend();

    MachineOptions options_;
    VideoAdapter adapter_;
    KeyboardBuffer keyboard_;
    TextGrid text_;
    std::unique_ptr<Backend> backend_;
    bool shutDown_ = false;
    bool writesComplete_ = true;
};

} // namespace pc
