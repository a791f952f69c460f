#include "services/screen_services.h"

#include "pc/font.h"
#include "services/runtime_error.h"

#include <algorithm>
#include <cstring>

namespace services {

namespace {

constexpr int16_t kTextMode = 0;
constexpr int16_t kGraphicsMode = 12;
constexpr int16_t kGraphicsDefaultColour = 15;
constexpr int16_t kTextDefaultColour = 7;
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kPlanes = 4;

// Control codes that act instead of being drawn.
namespace code {
constexpr uint8_t Bell = 7;
constexpr uint8_t Tab = 9;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t Home = 11;
constexpr uint8_t ClearTextArea = 12;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t CursorRight = 28;
constexpr uint8_t CursorLeft = 29;
constexpr uint8_t CursorUp = 30;
constexpr uint8_t CursorDown = 31;
} // namespace code

// Bytes one text row takes in one colour plane: 80 bytes a pixel row times 16 pixel rows, 1280.
constexpr uint32_t kCellRowBytes = Screen::kBytesPerPixelRow * Screen::kCellHeightPixels;

uint32_t TextCellOffset(int row, int column) {
    return pc::VideoAdapter::kColourTextOffset +
           static_cast<uint32_t>(((row - 1) * Screen::kColumns + (column - 1)) * 2);
}

} // namespace

Screen::Screen(pc::Machine &machine) : machine_(machine), adapter_(machine.Adapter()) {}

void Screen::SetScreenMode(int16_t mode, int16_t /*colourSwitch*/, const Caller &caller) {
    if (mode != kTextMode && mode != kGraphicsMode)
        Raise(error::IllegalFunctionCall, "SetScreenMode", caller);
    if (mode == kGraphicsMode && adapter_.Kind() != pc::AdapterKind::Vga)
        Raise(error::IllegalFunctionCall, "SetScreenMode", caller);
    if (mode == mode_)
        return;
    SelectMode(mode);
}

void Screen::SelectMode(int16_t mode) {
    mode_ = mode;
    adapter_.SetMode(mode == kGraphicsMode ? pc::ScreenMode::Vga640x480 : pc::ScreenMode::Text);
    machine_.LogEvent(mode == kGraphicsMode ? "mode 12" : "mode 0");
    rows_ = mode == kGraphicsMode ? kGraphicsRows : kTextRows;
    textColour_ = mode == kGraphicsMode ? kGraphicsDefaultColour : kTextDefaultColour;
    machine_.Text().Clear(rows_);
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Screen::RestoreStartMode() {
    if (mode_ != startMode_)
        SelectMode(startMode_);
}

void Screen::ClearScreen() {
    // Takes in the last row too, unlike the clear code 12 inside printed text, which stops at the
    // text area's bottom.
    ClearRows(1, rows_);
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Screen::SetTextColour(int16_t colour, const Caller &caller) {
    // Colours 16 to 31 are the blinking forms of 0 to 15 and exist in text mode alone; see
    // TextAttribute.
    const int16_t highest = mode_ == kGraphicsMode ? 15 : 31;
    if (colour < 0 || colour > highest)
        Raise(error::IllegalFunctionCall, "SetTextColour", caller);
    textColour_ = colour;
}

void Screen::LocateCursor(int16_t row, int16_t column, const Caller &caller) {
    // The last screen row is allowed although it lies below the text area. A line end there
    // scrolls the area and takes the cursor up to the area's bottom row.
    if (row < 1 || row > rows_ || column < 1 || column > kColumns)
        Raise(error::IllegalFunctionCall, "LocateCursor", caller);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Screen::PrintText(std::string_view text, bool lineEnd) {
    // Text that does not fit in the rest of the row starts on the next one instead of being split:
    // at column 70 there is room for 11 bytes, so 12 bytes move down. At column 1 nothing is
    // gained by moving, and longer text wraps in PutCharacter. Control codes count towards the
    // size like other bytes.
    const int room = cursorColumn_ > kColumns ? 0 : kColumns - cursorColumn_ + 1;
    if (text.size() > static_cast<size_t>(room) && cursorColumn_ != 1)
        LineEnd();
    for (const char c : text) {
        // char may be signed; without the cast, bytes from 128 up would become negative and could
        // not serve as character codes.
        const auto byte = static_cast<uint8_t>(c);
        switch (byte) {
        case code::Bell:
            SoundBell();
            break;
        case code::Tab:
            Tab();
            break;
        case code::LineFeed:
        case code::CarriageReturn:
            LineEnd();
            break;
        case code::Home:
            cursorRow_ = 1;
            cursorColumn_ = 1;
            break;
        case code::ClearTextArea:
            ClearRows(1, TextAreaBottom());
            cursorRow_ = 1;
            cursorColumn_ = 1;
            break;
        case code::CursorRight:
            // Stops at column 80. The max keeps a cursor waiting at column 81 after a full row
            // where it is, since the min alone would pull it back onto the last character.
            cursorColumn_ = std::max(cursorColumn_, std::min(cursorColumn_ + 1, kColumns));
            break;
        case code::CursorLeft:
            cursorColumn_ = std::clamp(cursorColumn_ - 1, 1, kColumns);
            break;
        case code::CursorUp:
            cursorRow_ = std::clamp(cursorRow_ - 1, 1, TextAreaBottom());
            break;
        case code::CursorDown:
            if (cursorRow_ < TextAreaBottom())
                ++cursorRow_; // on the bottom row of the text area, or below it: stays
            break;
        default:
            PutCharacter(byte);
            break;
        }
    }
    if (lineEnd)
        LineEnd();
    adapter_.Touch();
}

void Screen::PrintNumber(int16_t value) {
    std::string text(1, value < 0 ? '-' : ' ');
    // Widened to int before the sign is turned, as 32768 does not fit in int16_t. 5 prints as " 5
    // " and -5 as "-5 ".
    const int magnitude = value < 0 ? -int{value} : int{value};
    text += std::to_string(magnitude);
    text += ' ';
    PrintText(text, true);
}

void Screen::Tab() {
    // Writes at least one blank, then goes on to the next of columns 9, 17, 25 and so on, or to
    // the end of the row. From column 9 it therefore moves on to 17.
    do
        PutCharacter(' ');
    while (cursorColumn_ <= kColumns && (cursorColumn_ - 1) % 8 != 0);
}

void Screen::PutCharacter(uint8_t code) {
    if (cursorColumn_ > kColumns)
        LineEnd();
    DrawCell(cursorRow_, cursorColumn_, code);
    machine_.Text().Put(cursorRow_, cursorColumn_, code, TextAttribute());
    ++cursorColumn_;
}

void Screen::DrawCell(int row, int column, uint8_t code) {
    if (mode_ == kGraphicsMode) {
        const auto glyph = pc::Glyph(code);
        const uint32_t first = static_cast<uint32_t>(row - 1) * kCellRowBytes + (column - 1);
        for (int k = 0; k < kPlanes; ++k) {
            auto plane = adapter_.Plane(k);
            const bool inColour = (textColour_ >> k) & 1;
            for (int line = 0; line < kCellHeightPixels; ++line)
                plane[first + static_cast<uint32_t>(line) * kBytesPerPixelRow] =
                    inColour ? glyph[line] : 0;
        }
        return;
    }
    auto cells = adapter_.MonoWindow();
    const uint32_t at = TextCellOffset(row, column);
    cells[at] = code;
    cells[at + 1] = TextAttribute();
}

uint8_t Screen::TextAttribute() const {
    // Colour 20 gives 4 with the blink bit, 84 hex.
    return textColour_ < 16 ? static_cast<uint8_t>(textColour_)
                            : static_cast<uint8_t>((textColour_ - 16) | kBlinkBit);
}

void Screen::LineEnd() {
    cursorColumn_ = 1;
    // The comparison also catches a cursor placed below the text area; it ends on the area's
    // bottom row after the scroll.
    if (cursorRow_ >= TextAreaBottom()) {
        ScrollTextArea();
        cursorRow_ = TextAreaBottom();
    } else {
        ++cursorRow_;
    }
}

void Screen::ScrollTextArea() {
    const int bottom = TextAreaBottom();
    if (mode_ == kGraphicsMode) {
        // Rows 2 to bottom move up by one. In mode 12 the bottom is row 29, so 28 rows of 1280
        // bytes move in each plane; source and target overlap, which is why memmove is used.
        const size_t moved = kCellRowBytes * static_cast<size_t>(bottom - 1);
        for (int k = 0; k < kPlanes; ++k) {
            auto plane = adapter_.Plane(k);
            std::memmove(plane.data(), plane.data() + kCellRowBytes, moved);
        }
    } else {
        auto cells = adapter_.MonoWindow();
        const size_t rowBytes = kColumns * 2;
        std::memmove(cells.data() + TextCellOffset(1, 1), cells.data() + TextCellOffset(2, 1),
                     rowBytes * static_cast<size_t>(bottom - 1));
    }
    // The grid has to scroll along with the pixels or cells, or it would no longer match the
    // screen. ClearRows then blanks the freed row in both.
    machine_.Text().ScrollUp(bottom);
    ClearRows(bottom, bottom);
}

// Both rows are included and count from 1. Mode 12 clears to colour 0 whatever the text colour is,
// while text mode fills with blanks that carry the current text attribute.
void Screen::ClearRows(int firstRow, int lastRow) {
    if (mode_ == kGraphicsMode) {
        const uint32_t begin = static_cast<uint32_t>(firstRow - 1) * kCellRowBytes;
        const uint32_t end = static_cast<uint32_t>(lastRow) * kCellRowBytes;
        for (int k = 0; k < kPlanes; ++k) {
            auto plane = adapter_.Plane(k);
            std::fill(plane.begin() + begin, plane.begin() + end, uint8_t{0});
        }
    } else {
        auto cells = adapter_.MonoWindow();
        const uint8_t attribute = TextAttribute();
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = 1; column <= kColumns; ++column) {
                cells[TextCellOffset(row, column)] = ' ';
                cells[TextCellOffset(row, column) + 1] = attribute;
            }
    }
    machine_.Text().ClearRows(firstRow, lastRow);
    adapter_.Touch();
}

void Screen::DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, bool filled,
                     const Caller &caller) {
    // Works on single pixels of the colour planes, so text mode is refused like a bad colour.
    if (mode_ != kGraphicsMode || colour < 0 || colour > 15)
        Raise(error::IllegalFunctionCall, "DrawBox", caller);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);

    // A horizontal run of pixels y, from..to, cut at the screen edge.
    auto span = [&](int y, int from, int to) {
        if (y < 0 || y >= kHeightPixels)
            return;
        // Cutting the run here keeps the index inside the plane. A run wholly off one side ends up
        // with from greater than to and draws nothing.
        from = std::max(from, 0);
        to = std::min(to, kWidthPixels - 1);
        for (int k = 0; k < kPlanes; ++k) {
            auto plane = adapter_.Plane(k);
            const bool inColour = (colour >> k) & 1;
            for (int x = from; x <= to; ++x) {
                // Eight pixels share a byte, the leftmost in the highest bit: x = 10 is byte 1 of
                // its row, bit 20 hex. The other seven pixels must keep their values, hence the
                // masking.
                uint8_t &byte = plane[static_cast<uint32_t>(y * kBytesPerPixelRow + x / 8)];
                const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
                byte =
                    inColour ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
            }
        }
    };

    if (filled) {
        // Rows are cut to the screen before the loop, so far-off corners cost no empty passes.
        for (int y = std::max<int>(y1, 0); y <= std::min<int>(y2, kHeightPixels - 1); ++y)
            span(y, x1, x2);
    } else {
        span(y1, x1, x2);
        span(y2, x1, x2);
        for (int y = std::max<int>(y1, 0); y <= std::min<int>(y2, kHeightPixels - 1); ++y) {
            if (x1 >= 0 && x1 < kWidthPixels)
                span(y, x1, x1);
            if (x2 >= 0 && x2 < kWidthPixels)
                span(y, x2, x2);
        }
    }
    adapter_.Touch();
}

void Screen::SetPaletteEntry(int16_t attribute, int32_t colour, const Caller &caller) {
    if (attribute < 0 || attribute > 15)
        Raise(error::IllegalFunctionCall, "SetPaletteEntry", caller);
    if (colour == -1)
        return;
    const auto value = static_cast<uint32_t>(colour);
    const uint32_t red = value & 0xFF;
    const uint32_t green = (value >> 8) & 0xFF;
    const uint32_t blue = (value >> 16) & 0xFF;
    if (colour < 0 || (value >> 24) != 0 || red > 63 || green > 63 || blue > 63)
        Raise(error::IllegalFunctionCall, "SetPaletteEntry", caller);
    const uint8_t dacIndex = adapter_.PaletteRegisters()[static_cast<size_t>(attribute)];
    adapter_.SetDac(dacIndex, pc::Rgb6{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                       static_cast<uint8_t>(blue)});
}

void Screen::SoundBell() {
    machine_.Bell();
}

void Screen::Pause(int32_t seconds) {
    // 3 seconds make 54 + 1 = 55 ticks and 2 seconds make 36; this number goes into the events
    // log.
    const uint32_t ticks = PauseTicks(seconds);
    machine_.CollectInput(); // what arrived before the pause is logged before it
    machine_.LogEvent("pause " + std::to_string(ticks) + " ticks");
    const bool endedByKey = machine_.WaitTicks(ticks);
    machine_.LogEvent(endedByKey ? "pause ended by a key" : "pause over");
}

std::string Screen::ReadKey() {
    for (;;) {
        const auto key = machine_.TakeKey();
        if (!key)
            return {};
        if (key->character != 0)
            return std::string(1, static_cast<char>(key->character));
        // Built from a list of two characters because the first is zero. Callers have to go by the
        // string's size, since as a C string it would look empty.
        if (key->extended != 0)
            return std::string{'\0', static_cast<char>(key->extended)};
        // Neither a character nor an extended code: dropped.
    }
}

pc::Key Screen::WaitForKey() {
    for (;;) {
        const pc::Key key = machine_.WaitForKey();
        if (key.character != 0 || key.extended != 0)
            return key;
    }
}

void Screen::DiscardKeys(int count) {
    for (int i = 0; i < count; ++i)
        (void)ReadKey();
}

} // namespace services
