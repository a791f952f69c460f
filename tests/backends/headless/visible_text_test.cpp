// The rule of the text shots: a cell shows its text until anything is drawn over it.
#include "pc/font.h"
#include "pc/machine.h"
#include "pc/visible_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace backends::headless {
namespace {

constexpr int kRow = 3;
constexpr int kColumn = 5;

// Pixel x, y of the 640 x 480 screen in `colour`, as a picture or a box sets it.
void SetPixel(pc::VideoAdapter &adapter, int x, int y, uint8_t colour) {
    const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
    for (int k = 0; k < 4; ++k) {
        uint8_t &byte = adapter.Plane(k)[static_cast<uint32_t>(y * 80 + x / 8)];
        byte = ((colour >> k) & 1) ? static_cast<uint8_t>(byte | bit)
                                   : static_cast<uint8_t>(byte & ~bit);
    }
}

void FillCell(pc::VideoAdapter &adapter, int row, int column, uint8_t colour) {
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x)
            SetPixel(adapter, x, y, colour);
}

// A glyph in `colour` on attribute 0 over the whole cell.
void DrawGlyph(pc::VideoAdapter &adapter, int row, int column, uint8_t code, uint8_t colour) {
    const auto glyph = pc::Glyph(code);
    for (int k = 0; k < 4; ++k)
        for (int line = 0; line < 16; ++line)
            adapter.Plane(k)[static_cast<uint32_t>(((row - 1) * 16 + line) * 80 + column - 1)] =
                ((colour >> k) & 1) ? glyph[line] : 0;
}

// A character as the text services write it in the 640 x 480 mode: onto the screen and
// into the grid.
void WriteCharacter(pc::VideoAdapter &adapter, pc::TextGrid &grid, int row, int column,
                    uint8_t code, uint8_t colour) {
    DrawGlyph(adapter, row, column, code, colour);
    grid.Put(row, column, code, colour);
}

// A text mode cell as the text services write it.
void WriteCell(pc::VideoAdapter &adapter, pc::TextGrid &grid, int row, int column, uint8_t code,
               uint8_t attribute) {
    uint8_t *cell = adapter.MonoWindow().data() + pc::VideoAdapter::kColourTextOffset +
                    ((row - 1) * 80 + column - 1) * 2;
    cell[0] = code;
    cell[1] = attribute;
    grid.Put(row, column, code, attribute);
}

std::string VisibleRow(const pc::TextGrid &grid, const pc::VideoAdapter &adapter, int row) {
    const std::string text = pc::TextGridAsUtf8(pc::VisibleText(grid, adapter));
    size_t at = 0;
    for (int r = 1; r < row; ++r)
        at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// "AB" written at row 3 from column 5 in `colour`, then `after` done to the screen: what
// the text shot shows of row 3.
struct GraphicsCase {
    const char *name;
    uint8_t colour;
    std::function<void(pc::VideoAdapter &, pc::TextGrid &)> after;
    std::string shown;
};

TEST(VisibleText, ACellDrawnOverInAnyColourIsBlank) {
    const std::string kPad(kColumn - 1, ' ');
    const GraphicsCase kCases[] = {
        {"as written", 15, [](pc::VideoAdapter &, pc::TextGrid &) {}, kPad + "AB"},
        {"as written in another colour", 9, [](pc::VideoAdapter &, pc::TextGrid &) {}, kPad + "AB"},
        {"a picture in colour 0 over A", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &) { FillCell(a, kRow, kColumn, 0); }, kPad + " B"},
        {"one pixel of A's stroke in colour 0", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &) {
             // Row 6 of the glyph of A has pixels set in the middle of the cell.
             for (int x = 0; x < 8; ++x)
                 if (pc::Glyph('A')[6] & (0x80u >> x)) {
                     SetPixel(a, (kColumn - 1) * 8 + x, (kRow - 1) * 16 + 6, 0);
                     break;
                 }
         },
         kPad + " B"},
        {"one pixel beside A's strokes in A's colour", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &) {
             SetPixel(a, (kColumn - 1) * 8, (kRow - 1) * 16, 15);
         },
         kPad + " B"},
        {"A's glyph drawn again in another colour", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &) { DrawGlyph(a, kRow, kColumn, 'A', 12); },
         kPad + " B"},
        {"a picture over the cells beside, up to their edges", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &) {
             FillCell(a, kRow, kColumn - 1, 7);
             FillCell(a, kRow, kColumn + 2, 7);
             FillCell(a, kRow - 1, kColumn, 7);
             FillCell(a, kRow + 1, kColumn + 1, 7);
         },
         kPad + "AB"},
        {"written again over the picture", 15,
         [](pc::VideoAdapter &a, pc::TextGrid &g) {
             FillCell(a, kRow, kColumn, 0);
             WriteCharacter(a, g, kRow, kColumn, 'A', 14);
         },
         kPad + "AB"},
        {"written in colour 0, which shows nothing", 0, [](pc::VideoAdapter &, pc::TextGrid &) {},
         ""},
    };
    for (const GraphicsCase &c : kCases) {
        pc::VideoAdapter adapter;
        adapter.SetMode(pc::ScreenMode::Vga640x480);
        pc::TextGrid grid;
        grid.Clear(30);
        WriteCharacter(adapter, grid, kRow, kColumn, 'A', c.colour);
        WriteCharacter(adapter, grid, kRow, kColumn + 1, 'B', c.colour);
        c.after(adapter, grid);
        EXPECT_EQ(VisibleRow(grid, adapter, kRow), c.shown) << c.name;
    }
}

TEST(VisibleText, ATextModeCellShowsItsTextWhileItsCharacterAndAttributeStay) {
    const struct {
        const char *name;
        uint8_t code, attribute;
        std::string shown;
    } kCases[] = {
        {"as written", 'A', 0x07, "    AB"},
        {"another character", 'Z', 0x07, "     B"},
        {"another attribute", 'A', 0x1E, "     B"},
    };
    for (const auto &c : kCases) {
        pc::VideoAdapter adapter;
        adapter.SetMode(pc::ScreenMode::Text);
        pc::TextGrid grid;
        grid.Clear(25);
        WriteCell(adapter, grid, kRow, kColumn, 'A', 0x07);
        WriteCell(adapter, grid, kRow, kColumn + 1, 'B', 0x07);
        uint8_t *cell = adapter.MonoWindow().data() + pc::VideoAdapter::kColourTextOffset +
                        ((kRow - 1) * 80 + kColumn - 1) * 2;
        cell[0] = c.code;
        cell[1] = c.attribute;
        EXPECT_EQ(VisibleRow(grid, adapter, kRow), c.shown) << c.name;
    }
}

// The text area scrolls pixels and grid together: each cell keeps the colour it was
// written in, so scrolled text is still seen, and the row that comes in is blank.
TEST(VisibleText, ScrolledTextKeepsItsColour) {
    pc::VideoAdapter adapter;
    adapter.SetMode(pc::ScreenMode::Vga640x480);
    pc::TextGrid grid;
    grid.Clear(30);
    WriteCharacter(adapter, grid, 2, 1, 'U', 12);
    WriteCharacter(adapter, grid, 29, 1, 'L', 3);
    constexpr size_t kCellRowBytes = 80 * 16;
    for (int k = 0; k < 4; ++k) {
        uint8_t *plane = adapter.Plane(k).data();
        std::memmove(plane, plane + kCellRowBytes, kCellRowBytes * 28);
        std::memset(plane + kCellRowBytes * 28, 0, kCellRowBytes);
    }
    grid.ScrollUp(29);
    EXPECT_EQ(VisibleRow(grid, adapter, 1), "U");
    EXPECT_EQ(VisibleRow(grid, adapter, 28), "L");
    EXPECT_EQ(VisibleRow(grid, adapter, 29), "");
    EXPECT_EQ(grid.ColourAt(29, 1), 0);
}

} // namespace
} // namespace backends::headless
