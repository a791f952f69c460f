/*
 * Draws a message as pixels straight into the adapter's video memory. The text is first broken
 * into lines and cut to the rows available, then each pixel of the band is set through SetPixel,
 * which knows the memory layout of each drawing method. The ink and background values are picked
 * from the colours showing at the time, so the text follows whatever palette is loaded.
 */
#include "qpx/screen_text.h"

#include "pc/font.h"
#include "qpx/qpx_format.h"

#include <algorithm>
#include <vector>

namespace qpx {

namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr uint32_t kBankBytes = 0x2000; // CGA and Hercules rows are spread over banks
constexpr int kCgaBanks = 2;
constexpr int kHerculesBanks = 4;
constexpr int kPlanes = 4;

// Sets one pixel of page 0 to the raw value `value`, as each drawing method lays it out.
void SetPixel(pc::VideoAdapter &a, const ScreenGeometry &g, int x, int y, uint8_t value) {
    switch (g.drawMethod) {
    // The leftmost pixel is the top bit: x = 10 is bit 0x20 of byte 1 in its row. Each plane holds
    // one bit of the value, so 5 sets planes 0 and 2 and must also clear planes 1 and 3, or the
    // old picture would show through.
    case picture::DrawMethod::Planar: {
        const uint32_t at = static_cast<uint32_t>(y) * g.bytesPerRow + x / kGlyphWidth;
        const auto bit = static_cast<uint8_t>(0x80 >> (x % kGlyphWidth));
        for (int k = 0; k < kPlanes; ++k) {
            uint8_t &byte = a.Plane(k)[at];
            byte = (value >> k) & 1 ? byte | bit : byte & ~bit;
        }
        break;
    }
    case picture::DrawMethod::BytePerPixel:
        a.Linear()[static_cast<uint32_t>(y) * g.bytesPerRow + x] = value;
        break;
    case picture::DrawMethod::TwoBank:
    case picture::DrawMethod::Hercules: {
        const bool hercules = g.drawMethod == picture::DrawMethod::Hercules;
        const int banks = hercules ? kHerculesBanks : kCgaBanks;
        const uint32_t base = hercules ? 0 : pc::VideoAdapter::kColourTextOffset;
        // Row 5 lies in bank 1 in both layouts, as that bank's row 2 with two banks and its row 1
        // with four.
        const uint32_t at = base + static_cast<uint32_t>(y % banks) * kBankBytes +
                            static_cast<uint32_t>(y / banks) * g.bytesPerRow + x / g.pixelsPerByte;
        // With 4 pixels of 2 bits per byte, x = 5 is the second pixel from the left: the shift is
        // (4 - 1 - 1) * 2 = 4 and the mask 0x30, which leaves its three neighbours alone.
        const int shift = (g.pixelsPerByte - 1 - x % g.pixelsPerByte) * g.bitsPerPixel;
        const auto mask = static_cast<uint8_t>(((1 << g.bitsPerPixel) - 1) << shift);
        uint8_t &byte = a.MonoWindow()[at];
        byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
        break;
    }
    case picture::DrawMethod::None:
        break;
    }
}

// Weights green most and blue least, as the eye does; only comparisons between the results matter.
int Brightness(const pc::Rgb6 &c) {
    return 3 * c.red + 6 * c.green + c.blue;
}

// The message broken at spaces into lines of at most `columns` characters; a word longer
// than a line is cut.
std::vector<std::string> Lines(const std::string &message, size_t columns) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < message.size()) {
        size_t end = message.find(' ', at);
        if (end == std::string::npos)
            end = message.size();
        std::string word = message.substr(at, end - at);
        at = end + 1;
        while (word.size() > columns) {
            if (!line.empty())
                lines.push_back(std::move(line));
            lines.push_back(word.substr(0, columns));
            word.erase(0, columns);
            line.clear();
        }
        // The 1 counts the blank that joins the word to the line.
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

void WriteMessageOnScreen(pc::VideoAdapter &adapter, const std::string &message) {
    const auto g = ScreenGeometryOfMode(static_cast<int>(adapter.Mode()));
    if (!g || adapter.Mode() == pc::ScreenMode::Text)
        return;
    uint8_t dark = 0, bright = 0;
    for (int v = 0; v < g->colours; ++v) {
        const int shown = Brightness(adapter.ColourOfPixelValue(static_cast<uint8_t>(v)));
        // Strict comparisons keep the lowest value when several show equally dark or bright.
        if (shown < Brightness(adapter.ColourOfPixelValue(dark)))
            dark = static_cast<uint8_t>(v);
        if (shown > Brightness(adapter.ColourOfPixelValue(bright)))
            bright = static_cast<uint8_t>(v);
    }
    const auto columns = static_cast<size_t>(g->width / kGlyphWidth);
    // A 200-row screen has room for 66 / 16 = 4 lines, a 480-row one for 10.
    const size_t rowsThatFit = static_cast<size_t>(std::max(1, g->height / 3 / kGlyphHeight));
    std::vector<std::string> lines = Lines(message, columns);
    if (lines.size() > rowsThatFit) {
        lines.resize(rowsThatFit);
        std::string &last = lines.back();
        // At 40 columns the last line keeps up to 37 characters, so the dots still fit.
        last = last.substr(0, std::min(last.size(), columns - 3)) + "...";
    }
    const int top = g->height - static_cast<int>(lines.size()) * kGlyphHeight;
    for (size_t row = 0; row < lines.size(); ++row) {
        for (int glyphRow = 0; glyphRow < kGlyphHeight; ++glyphRow) {
            const int y = top + static_cast<int>(row) * kGlyphHeight + glyphRow;
            for (int x = 0; x < g->width; ++x) {
                const size_t column = static_cast<size_t>(x / kGlyphWidth);
                // Columns past the end of a line count as background, so the band covers the full
                // width.
                const bool ink = column < lines[row].size() &&
                                 (pc::Glyph(static_cast<uint8_t>(lines[row][column]))[glyphRow] &
                                  (0x80 >> (x % kGlyphWidth))) != 0;
                SetPixel(adapter, *g, x, y, ink ? bright : dark);
            }
        }
    }
    adapter.Touch();
}

} // namespace qpx
