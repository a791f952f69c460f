/*
 * Turns the screen into text or a picture file. Text comes either from the grid kept by the text
 * services or straight from the adapter's text cells, and both build their lines with one helper.
 * VisibleText blanks, in a copy of the grid, what the adapter no longer shows, so its result can
 * be passed to TextGridAsUtf8. The picture is encoded whole in memory before it is written.
 */
#include "display/host/screen_shot.h"

#include "display/code_page_437.h"
#include "display/font.h"
#include "display/frame.h"
#include "display/host/atomic_file.h"
#include "display/host/png_file.h"

#include <algorithm>

namespace display {

namespace {

// The stride is the distance between two codes: 1 for a plain grid, 2 for cells that hold a second
// byte after each character. Zeros count as blanks at the end of the row; one further left still
// goes through the conversion.
void AppendLine(std::string &out, const uint8_t *codes, size_t count, size_t stride) {
    size_t used = count;
    while (used > 0 && (codes[(used - 1) * stride] == ' ' || codes[(used - 1) * stride] == 0))
        --used;
    for (size_t i = 0; i < used; ++i)
        AppendCodePage437AsUtf8(out, codes[i * stride]);
    out += '\n';
}

} // namespace

std::string TextGridAsUtf8(const TextGrid &grid) {
    std::string out;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    for (int row = 0; row < rows; ++row)
        AppendLine(out, grid.cells.data() + row * TextGrid::kColumns, TextGrid::kColumns, 1);
    return out;
}

namespace {

constexpr int kPlanes = 4;
constexpr int kCellHeightPixels = 16;
constexpr uint32_t kBytesPerPixelRow = 80;

// Whether the cell's pixels are the glyph of `code`, each plane holding either the glyph or
// nothing on every line (the text colour's bit set or clear).
bool CellShowsGlyph(const VideoAdapter &adapter, int row, int column, uint8_t code) {
    const auto glyph = Glyph(code);
    // Rows and columns count from 1, and a text row covers 16 pixel rows of 80 bytes: row 2,
    // column 3 starts at 1 * 1280 + 2 = 1282.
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

TextGrid VisibleText(const TextGrid &grid, const VideoAdapter &adapter) {
    TextGrid visible = grid;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    const uint8_t *cells = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= TextGrid::kColumns; ++column) {
            uint8_t &code = visible.At(row, column);
            bool shown = true;
            // Rows past 25 in text mode, and every row in a mode not tested here, have nothing to
            // be compared with and stay as they are.
            if (adapter.Mode() == ScreenMode::Vga640x480)
                shown = CellShowsGlyph(adapter, row, column, code);
            else if (adapter.Mode() == ScreenMode::Text && row <= 25)
                shown = cells[((row - 1) * TextGrid::kColumns + (column - 1)) * 2] == code;
            if (!shown)
                code = ' ';
        }
    return visible;
}

std::string TextCellsAsUtf8(const VideoAdapter &adapter) {
    constexpr int kRows = 25, kColumns = 80;
    std::string out;
    const uint8_t *cells = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset;
    for (int row = 0; row < kRows; ++row)
        AppendLine(out, cells + row * kColumns * 2, kColumns, 2);
    return out;
}

Result<void> WriteScreenPng(const VideoAdapter &adapter, const std::filesystem::path &base) {
    const std::vector<uint8_t> png = EncodeScreenPng(adapter);
    if (png.empty())
        return Result<void>::Failure("cannot encode the screen as PNG");
    // Appending keeps a dot in the name: shot.1 becomes shot.1.png.
    std::filesystem::path path = base;
    path += ".png";
    return WriteFileAtomically(path, png);
}

} // namespace display
