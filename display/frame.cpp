// The frame renderer: walks the visible screen of the current mode row by row, as the
// CRT controller would scan it out, and turns each row into raw pixel values; the RGB
// frame then maps those values through the palette registers and the DAC.
//
// The display always starts at offset 0 of its mode's memory: page 0 is the one shown.
#include "display/frame.h"

#include "display/font.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace display {

namespace {

constexpr int kMaxWidth = 720;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr uint16_t kCgaOddBank = 0x2000;
constexpr uint16_t kHerculesBankBytes = 0x2000;
constexpr int kHerculesBanks = 4;
constexpr int kHerculesBytesPerRow = 90;
constexpr int kCgaBytesPerRow = 80;

constexpr uint8_t kTextForegroundBits = 0x0F;
constexpr uint8_t kTextBackgroundShift = 4;
constexpr uint8_t kTextBackgroundBits = 0x07;
constexpr uint8_t kTextBlinkBit = 0x80;

struct Geometry {
    int width, height, paletteSize;
};

Geometry GeometryOf(ScreenMode mode) {
    switch (mode) {
    case ScreenMode::Text:
        return {kTextColumns * kGlyphWidth, kTextRows * kGlyphHeight, 16};
    case ScreenMode::Cga320:
        return {320, 200, 4};
    case ScreenMode::Cga640:
        return {640, 200, 2};
    case ScreenMode::Hercules:
        return {720, 348, 2};
    case ScreenMode::Ega320:
        return {320, 200, 16};
    case ScreenMode::Ega640x200:
        return {640, 200, 16};
    case ScreenMode::Ega640x350:
        return {640, 350, 16};
    case ScreenMode::Vga640x480:
        return {640, 480, 16};
    case ScreenMode::Vga256:
        return {320, 200, 256};
    }
    return {640, 480, 16};
}

// The eight pixels of a video byte as eight bytes of 0 or 1, bit 7 (the leftmost pixel)
// first in memory: one load then unpacks a byte of every plane or glyph row.
static_assert(std::endian::native == std::endian::little, "pixel bytes are stored little-endian");
constexpr std::array<uint64_t, 256> MakeSpreadBits() {
    std::array<uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            table[b] |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
    return table;
}
constexpr std::array<uint64_t, 256> kSpreadBits = MakeSpreadBits();
constexpr uint64_t kEveryByteOne = 0x0101010101010101ull;

inline void StoreEightPixels(uint8_t *out, uint64_t pixels) {
    std::memcpy(out, &pixels, 8);
}

// Unpacks 1-bit pixels, bit 7 leftmost.
inline void UnpackBits(const uint8_t *bytes, int width, uint8_t *out) {
    const int whole = width / 8;
    for (int b = 0; b < whole; ++b)
        StoreEightPixels(out + b * 8, kSpreadBits[bytes[b]]);
    for (int x = whole * 8; x < width; ++x)
        out[x] = (bytes[x >> 3] >> (7 - (x & 7))) & 1;
}

void PlanarRow(const VideoAdapter &a, int y, int width, uint8_t *out) {
    const int bytesPerRow = width / 8;
    const uint16_t start = static_cast<uint16_t>(y * bytesPerRow);
    const uint8_t *p0 = a.Plane(0).data() + start;
    const uint8_t *p1 = a.Plane(1).data() + start;
    const uint8_t *p2 = a.Plane(2).data() + start;
    const uint8_t *p3 = a.Plane(3).data() + start;
    for (int b = 0; b < bytesPerRow; ++b)
        StoreEightPixels(out + b * 8, kSpreadBits[p0[b]] | (kSpreadBits[p1[b]] << 1) |
                                          (kSpreadBits[p2[b]] << 2) | (kSpreadBits[p3[b]] << 3));
}

void CgaRow(const VideoAdapter &a, int y, bool twoBitsPerPixel, int width, uint8_t *out) {
    const uint32_t start = VideoAdapter::kColourTextOffset + ((y & 1) ? kCgaOddBank : 0) +
                           uint32_t(y >> 1) * kCgaBytesPerRow;
    const uint8_t *bytes = a.MonoWindow().data() + start;
    if (!twoBitsPerPixel) {
        UnpackBits(bytes, width, out);
        return;
    }
    for (int x = 0; x < width; ++x)
        out[x] = (bytes[x >> 2] >> (6 - 2 * (x & 3))) & 3;
}

void HerculesRow(const VideoAdapter &a, int y, int width, uint8_t *out) {
    const uint32_t start = uint32_t(y % kHerculesBanks) * kHerculesBankBytes +
                           uint32_t(y / kHerculesBanks) * kHerculesBytesPerRow;
    UnpackBits(a.MonoWindow().data() + start, width, out);
}

void TextRow(const VideoAdapter &a, int y, bool blinkVisible, uint8_t *out) {
    const int row = y / kGlyphHeight;
    const int glyphRow = y % kGlyphHeight;
    const uint8_t *cells =
        a.MonoWindow().data() + VideoAdapter::kColourTextOffset + row * kTextColumns * 2;
    for (int column = 0; column < kTextColumns; ++column) {
        const uint8_t code = cells[column * 2];
        const uint8_t attribute = cells[column * 2 + 1];
        const uint8_t background = (attribute >> kTextBackgroundShift) & kTextBackgroundBits;
        const bool hidden = (attribute & kTextBlinkBit) && !blinkVisible;
        const uint8_t foreground = hidden ? background : (attribute & kTextForegroundBits);
        // Each byte of the spread glyph row is 0 or 1, so the products cannot carry.
        const uint64_t ink = kSpreadBits[Glyph(code)[glyphRow]];
        StoreEightPixels(out + column * kGlyphWidth,
                         ink * foreground + (ink ^ kEveryByteOne) * background);
    }
}

// Calls row(y, values) for every screen row, top to bottom, with the row's raw pixel values.
template <typename RowSink>
void ScanOut(const VideoAdapter &a, bool blinkVisible, const Geometry &g, RowSink &&row) {
    std::array<uint8_t, kMaxWidth> values{};
    for (int y = 0; y < g.height; ++y) {
        switch (a.Mode()) {
        case ScreenMode::Text:
            TextRow(a, y, blinkVisible, values.data());
            break;
        case ScreenMode::Cga320:
            CgaRow(a, y, true, g.width, values.data());
            break;
        case ScreenMode::Cga640:
            CgaRow(a, y, false, g.width, values.data());
            break;
        case ScreenMode::Hercules:
            HerculesRow(a, y, g.width, values.data());
            break;
        case ScreenMode::Vga256:
            std::copy_n(a.Linear().data() + y * g.width, g.width, values.data());
            break;
        default:
            PlanarRow(a, y, g.width, values.data());
            break;
        }
        row(y, values.data());
    }
}

} // namespace

void ScreenSize(const VideoAdapter &adapter, int &width, int &height) {
    const Geometry g = GeometryOf(adapter.Mode());
    width = g.width;
    height = g.height;
}

IndexedFrame CaptureIndexedFrame(const VideoAdapter &adapter, bool blinkVisible) {
    const Geometry g = GeometryOf(adapter.Mode());
    IndexedFrame frame;
    frame.width = g.width;
    frame.height = g.height;
    frame.paletteSize = g.paletteSize;
    frame.pixels.resize(size_t(g.width) * g.height);
    if (adapter.RefreshOn())
        for (int i = 0; i < g.paletteSize; ++i)
            frame.palette[i] = adapter.ColourOfPixelValue(static_cast<uint8_t>(i));
    ScanOut(adapter, blinkVisible, g, [&](int y, const uint8_t *values) {
        std::copy_n(values, g.width, frame.pixels.data() + size_t(y) * g.width);
    });
    return frame;
}

void RenderRgb(const VideoAdapter &adapter, std::vector<uint8_t> &rgb, int &width, int &height,
               bool blinkVisible) {
    const Geometry g = GeometryOf(adapter.Mode());
    width = g.width;
    height = g.height;
    rgb.resize(size_t(g.width) * g.height * 3);
    if (!adapter.RefreshOn()) {
        std::fill(rgb.begin(), rgb.end(), 0);
        return;
    }
    // Red, green and blue in a word's first three bytes: every pixel but a row's last is
    // stored as the whole word, whose fourth byte the next pixel then overwrites.
    std::array<uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        const Rgb6 c = adapter.ColourOfPixelValue(static_cast<uint8_t>(i));
        colours[i] = uint32_t{ScaleIntensity(c.red)} | uint32_t{ScaleIntensity(c.green)} << 8 |
                     uint32_t{ScaleIntensity(c.blue)} << 16;
    }
    if (g.paletteSize <= 16 && g.width % 2 == 0) {
        // Up to 16 colours: two neighbouring pixels index one table of both their colours,
        // stored as a double word whose last two bytes the next pair overwrites.
        std::array<uint64_t, 256> pairs{};
        for (int pair = 0; pair < 256; ++pair)
            pairs[pair] = uint64_t{colours[pair & 15]} | uint64_t{colours[pair >> 4]} << 24;
        ScanOut(adapter, blinkVisible, g, [&](int y, const uint8_t *values) {
            uint8_t *out = rgb.data() + size_t(y) * g.width * 3;
            const int last = g.width - 2;
            for (int x = 0; x < last; x += 2, out += 6)
                std::memcpy(out, &pairs[(values[x] & 15) | (values[x + 1] & 15) << 4], 8);
            std::memcpy(out, &pairs[(values[last] & 15) | (values[last + 1] & 15) << 4], 6);
        });
        return;
    }
    ScanOut(adapter, blinkVisible, g, [&](int y, const uint8_t *values) {
        uint8_t *out = rgb.data() + size_t(y) * g.width * 3;
        const int last = g.width - 1;
        for (int x = 0; x < last; ++x, out += 3)
            std::memcpy(out, &colours[values[x]], 4);
        std::memcpy(out, &colours[values[last]], 3);
    });
}

} // namespace display
