#include "pc/visible_text.h"

#include "pc/code_page_437.h"
#include "pc/font.h"

#include <algorithm>

namespace pc {

namespace {

constexpr int kPlanes = 4;
constexpr int kCellHeightPixels = 16;
constexpr uint32_t kBytesPerPixelRow = 80;
constexpr uint8_t kAttributeBits = 0x0F;

// Whether the cell's pixels are still what the text services drew there: the glyph of `code`
// in `colour` on attribute 0, every pixel of the cell. Anything drawn over the cell since, in
// any colour, changes some of them. A character in colour 0 shows nothing (and nothing drawn
// over it in colour 0 could be told), so it is never seen.
bool CellShowsGlyph(const VideoAdapter &adapter, int row, int column, uint8_t code,
                    uint8_t colour) {
    if ((colour & kAttributeBits) == 0)
        return false;
    const auto glyph = Glyph(code);
    const uint32_t first = static_cast<uint32_t>(row - 1) * kBytesPerPixelRow * kCellHeightPixels +
                           static_cast<uint32_t>(column - 1);
    for (int k = 0; k < kPlanes; ++k) {
        const auto plane = adapter.Plane(k);
        const bool inColour = (colour >> k) & 1;
        for (int line = 0; line < kCellHeightPixels; ++line) {
            const uint8_t byte = plane[first + static_cast<uint32_t>(line) * kBytesPerPixelRow];
            if (byte != (inColour ? glyph[line] : 0))
                return false;
        }
    }
    return true;
}

// Whether the text cell at B800h still holds the character and attribute written there.
bool TextCellHolds(const VideoAdapter &adapter, int row, int column, uint8_t code,
                   uint8_t attribute) {
    const uint8_t *cell = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset +
                          ((row - 1) * TextGrid::kColumns + (column - 1)) * 2;
    return cell[0] == code && cell[1] == attribute;
}

} // namespace

std::string TextGridAsUtf8(const TextGrid &grid) {
    std::string out;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    for (int row = 1; row <= rows; ++row) {
        int used = TextGrid::kColumns;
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
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= TextGrid::kColumns; ++column) {
            uint8_t &code = visible.At(row, column);
            const uint8_t colour = grid.ColourAt(row, column);
            bool shown = true;
            if (adapter.Mode() == ScreenMode::Vga640x480)
                shown = CellShowsGlyph(adapter, row, column, code, colour);
            else if (adapter.Mode() == ScreenMode::Text && row <= 25)
                shown = TextCellHolds(adapter, row, column, code, colour);
            if (!shown)
                code = ' ';
        }
    return visible;
}

} // namespace pc
