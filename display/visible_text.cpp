/*
 * Turns a text grid into UTF-8 lines and blanks the cells whose text the screen no longer shows.
 * VisibleText works on a copy of the grid and compares each cell with the colour planes or with
 * text memory, depending on the adapter's mode. Rows and columns count from 1, and both functions
 * clamp the row count before they loop.
 */
#include "display/visible_text.h"

#include "display/code_page_437.h"
#include "display/font.h"

#include <algorithm>

namespace display {

namespace {

constexpr int kPlanes = 4;
constexpr int kCellHeightPixels = 16;
constexpr uint32_t kBytesPerPixelRow = 80;

// Whether the cell's pixels are the glyph of `code`, each plane holding either the glyph or
// nothing on every line (the text colour's bit set or clear).
bool CellShowsGlyph(const VideoAdapter &adapter, int row, int column, uint8_t code) {
    const auto glyph = Glyph(code);
    // A cell is one byte wide and 16 pixel rows high: row 2, column 3 starts at 1 * 80 * 16 + 2 =
    // 1282.
    const uint32_t first = static_cast<uint32_t>(row - 1) * kBytesPerPixelRow * kCellHeightPixels +
                           static_cast<uint32_t>(column - 1);
    for (int k = 0; k < kPlanes; ++k) {
        const auto plane = adapter.Plane(k);
        bool asGlyph = true, empty = true;
        for (int line = 0; line < kCellHeightPixels; ++line) {
            const uint8_t byte = plane[first + static_cast<uint32_t>(line) * kBytesPerPixelRow];
            asGlyph = asGlyph && byte == glyph[line];
            empty = empty && byte == 0;
        }
        if (!asGlyph && !empty)
            return false;
    }
    return true;
}

} // namespace

std::string TextGridAsUtf8(const TextGrid &grid) {
    std::string out;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    for (int row = 1; row <= rows; ++row) {
        int used = TextGrid::kColumns;
        // Code 0 counts as a blank too. A row of nothing but blanks still gives its line break.
        while (used > 0 && (grid.At(row, used) == ' ' || grid.At(row, used) == 0))
            --used;
        for (int column = 1; column <= used; ++column)
            AppendCodePage437AsUtf8(out, grid.At(row, column));
        out += '\n';
    }
    return out;
}

TextGrid VisibleText(const TextGrid &grid, const VideoAdapter &adapter) {
    TextGrid visible = grid;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    const uint8_t *cells = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= TextGrid::kColumns; ++column) {
            uint8_t &code = visible.At(row, column);
            // Stays true in the modes not compared below and for text rows past 25, so those cells
            // keep their code.
            bool shown = true;
            if (adapter.Mode() == ScreenMode::Vga640x480)
                shown = CellShowsGlyph(adapter, row, column, code);
            else if (adapter.Mode() == ScreenMode::Text && row <= 25)
                shown = cells[((row - 1) * TextGrid::kColumns + (column - 1)) * 2] == code;
            if (!shown)
                code = ' ';
        }
    return visible;
}

} // namespace display
