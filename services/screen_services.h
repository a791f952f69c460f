#pragma once
// Screen, text and keyboard services: the two display modes (0, the 80 x 25 character
// screen; 12, the 640 x 480 16-colour screen with an 80 x 30 text grid over it), a text
// cursor addressed by 1-based row and column, text output with its rules for fitting,
// wrapping and scrolling, one text colour, the colour attributes, boxes, the bell, a pause
// that a key cuts short, a key reader that never waits and the wait for a key.
//
// Mode 12 text is drawn straight into the adapter's four colour planes, each character
// filling its whole 8 x 16 cell, so that text and pictures share the same pixels. Mode 0
// writes the character cells at B800h. Both keep the machine's text grid up to date.
//
// Bad arguments raise run-time error 5; nothing returns an error code. The operations that
// can fail take their caller's position as a last, defaulted argument (see Caller).

#include "pc/machine.h"
#include "services/runtime_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace services {

class Screen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kGraphicsRows = 30;
    static constexpr int kTextRows = 25;
    static constexpr int kCellWidthPixels = 8;
    static constexpr int kCellHeightPixels = 16;
    static constexpr int kWidthPixels = 640;
    static constexpr int kHeightPixels = 480;
    static constexpr int kBytesPerPixelRow = kWidthPixels / 8;

    // The display is taken as it is: at program start the system's text screen, mode 0.
    explicit Screen(pc::Machine &machine);

    // 0 or 12; `colourSwitch` (given with mode 0) is accepted and ignored: the colour
    // display shows the same 16 colours either way. Selecting the mode in force does nothing.
    void SetScreenMode(int16_t mode, int16_t colourSwitch = 0,
                       const Caller &caller = Caller::current());
    void ClearScreen();
    void SetTextColour(int16_t colour, const Caller &caller = Caller::current());
    void LocateCursor(int16_t row, int16_t column, const Caller &caller = Caller::current());
    void PrintText(std::string_view text, bool lineEnd);
    // The number format (sign position, digits, one blank), then a line end.
    void PrintNumber(int16_t value);
    // Mode 12 only. Corners in any order; what lies beyond the screen edge is cut off.
    void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, bool filled,
                 const Caller &caller = Caller::current());
    // colour = red + 256 * green + 65536 * blue (6-bit intensities); -1 keeps the colour.
    void SetPaletteEntry(int16_t attribute, int32_t colour,
                         const Caller &caller = Caller::current());
    void SoundBell();
    // 18 * n + (n + 2) / 5 ticks of the 18.2 Hz clock, or until a key goes down after the
    // pause began; the key stays in the buffer. 0 waits for a key only.
    void Pause(int32_t seconds);
    // Never waits: empty, one character, or character 0 and an extended code.
    std::string ReadKey();
    // The program waits for a key: a key typed ahead is taken at once, else the first key
    // typed from now on. Gives back a key that has a character or an extended code; one
    // with neither is dropped and the wait goes on.
    pc::Key WaitForKey();
    // Up to `count` keys typed ahead read and dropped, without waiting: a key typed a moment
    // too early does not answer what comes next.
    void DiscardKeys(int count);

    // The mode of program start, and putting it back if the program changed it (which
    // clears the screen). Used when the program ends or hands over.
    void RestoreStartMode();

    int16_t Mode() const { return mode_; }
    int Rows() const { return rows_; }
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    int16_t TextColour() const { return textColour_; }

private:
    int TextAreaBottom() const { return rows_ - 1; }
    void SelectMode(int16_t mode);
    void PutCharacter(uint8_t code);
    void DrawCell(int row, int column, uint8_t code);
    void LineEnd();
    void ScrollTextArea();
    void ClearRows(int firstRow, int lastRow);
    void Tab();
    uint8_t TextAttribute() const;

    pc::Machine &machine_;
    pc::VideoAdapter &adapter_;
    int16_t startMode_ = 0;
    int16_t mode_ = 0;
    int rows_ = kTextRows;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int16_t textColour_ = 7;
};

// The length of a pause of n seconds in clock ticks.
constexpr uint32_t PauseTicks(int32_t seconds) {
    if (seconds <= 0)
        return 0;
    const auto n = static_cast<uint64_t>(seconds);
    const uint64_t ticks = 18 * n + (n + 2) / 5;
    return ticks > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ticks);
}

} // namespace services
