// The frame renderer: walks the visible screen of the current mode row by row, as the
// CRT controller would scan it out, and turns each row into raw pixel values; the RGB
// frame then maps those values through the palette registers and the DAC.
//
// The display always starts at offset 0 of its mode's memory: page 0 is the one shown.
#include "pc/frame.h"

#include "pc/font.h"
#include "pc/frame_simd.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {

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

// Row `y`'s raw pixel values, the screen's width of them, into `values`.
inline void ScanRow(const VideoAdapter &a, int y, bool blinkVisible, const Geometry &g,
                    uint8_t *values) {
    switch (a.Mode()) {
    case ScreenMode::Text:
        TextRow(a, y, blinkVisible, values);
        break;
    case ScreenMode::Cga320:
        CgaRow(a, y, true, g.width, values);
        break;
    case ScreenMode::Cga640:
        CgaRow(a, y, false, g.width, values);
        break;
    case ScreenMode::Hercules:
        HerculesRow(a, y, g.width, values);
        break;
    case ScreenMode::Vga256:
        std::copy_n(a.Linear().data() + y * g.width, g.width, values);
        break;
    default:
        PlanarRow(a, y, g.width, values);
        break;
    }
}

// Calls row(y, values) for every screen row, top to bottom, with the row's raw pixel values.
template <typename RowSink>
void ScanOut(const VideoAdapter &a, bool blinkVisible, const Geometry &g, RowSink &&row) {
    std::array<uint8_t, kMaxWidth> values{};
    for (int y = 0; y < g.height; ++y) {
        ScanRow(a, y, blinkVisible, g, values.data());
        row(y, values.data());
    }
}

// ---- RGB frames -----------------------------------------------------------------------------
//
// Red, green and blue of a pixel value in a word's first three bytes; two neighbouring
// pixels of up to 16 colours as one double word of both, the left one first, indexed by
// left | right << 4. Stores are whole words or double words: each store's surplus bytes
// are overwritten by the next pixel's, and a row's last pixel or pair is stored short.

using Colours = std::array<uint32_t, 256>;
using PairColours = std::array<uint64_t, 256>;

inline void StorePair(uint8_t *out, uint64_t pair) {
    std::memcpy(out, &pair, 8);
}
inline void StoreLastPair(uint8_t *out, uint64_t pair) {
    std::memcpy(out, &pair, 6);
}

// The four pixel pairs of a video byte, pair i in byte i: its left pixel's bit (bit 7 - 2i)
// at bit 0 and its right pixel's (bit 6 - 2i) at bit 4. Shifted left by k, the same for
// plane k, so the four planes' entries ORed give the four pair indices at once.
constexpr std::array<uint32_t, 256> MakePairBits() {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 4; ++i)
            table[b] |= (((b >> (7 - 2 * i)) & 1u) | ((b >> (6 - 2 * i)) & 1u) << 4) << (8 * i);
    return table;
}
constexpr std::array<uint32_t, 256> kPairBits = MakePairBits();

// The same for the PNG's 4-bit pixels, left pixel in the high four bits, with plane k's
// bit already in place: the four planes' entries ORed are the video byte's four PNG bytes.
constexpr std::array<std::array<uint32_t, 256>, 4> MakePngPixelBits() {
    std::array<std::array<uint32_t, 256>, 4> table{};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const uint32_t pairs = kPairBits[b] << k;
            table[k][b] = (pairs & 0x0F0F0F0Fu) << 4 | (pairs >> 4 & 0x0F0F0F0Fu);
        }
    return table;
}
constexpr std::array<std::array<uint32_t, 256>, 4> kPngPixelBits = MakePngPixelBits();

// The planar modes in one pass: every video byte of the four planes to eight pixels, four
// pair stores.
void PlanarRgb(const VideoAdapter &a, const Geometry &g, const PairColours &pairs, uint8_t *rgb) {
    const int bytesPerRow = g.width / 8;
    for (int y = 0; y < g.height; ++y) {
        const uint16_t start = static_cast<uint16_t>(y * bytesPerRow);
        const uint8_t *p0 = a.Plane(0).data() + start;
        const uint8_t *p1 = a.Plane(1).data() + start;
        const uint8_t *p2 = a.Plane(2).data() + start;
        const uint8_t *p3 = a.Plane(3).data() + start;
        uint8_t *out = rgb + size_t(y) * g.width * 3;
        for (int b = 0; b < bytesPerRow; ++b, out += 24) {
            const uint32_t four = kPairBits[p0[b]] | kPairBits[p1[b]] << 1 | kPairBits[p2[b]] << 2 |
                                  kPairBits[p3[b]] << 3;
            StorePair(out, pairs[four & 0xFF]);
            StorePair(out + 6, pairs[(four >> 8) & 0xFF]);
            StorePair(out + 12, pairs[(four >> 16) & 0xFF]);
            if (b + 1 < bytesPerRow)
                StorePair(out + 18, pairs[four >> 24]);
            else
                StoreLastPair(out + 18, pairs[four >> 24]);
        }
    }
}

// A character row's cells as the glyph rows need them: each cell's ink (the foreground,
// or the background while a blinking cell is hidden), paper and glyph.
struct TextCells {
    std::array<uint32_t, kTextColumns> ink{}, paper{};
    std::array<const uint8_t *, kTextColumns> glyphs{};
};

void ReadTextCells(const VideoAdapter &a, int row, bool blinkVisible, const Colours &colours,
                   TextCells &cells) {
    const uint8_t *bytes =
        a.MonoWindow().data() + VideoAdapter::kColourTextOffset + row * kTextColumns * 2;
    for (int column = 0; column < kTextColumns; ++column) {
        const uint8_t attribute = bytes[column * 2 + 1];
        const uint8_t background = (attribute >> kTextBackgroundShift) & kTextBackgroundBits;
        const bool hidden = (attribute & kTextBlinkBit) && !blinkVisible;
        const uint8_t foreground = hidden ? background : (attribute & kTextForegroundBits);
        cells.ink[column] = colours[foreground];
        cells.paper[column] = colours[background];
        cells.glyphs[column] = Glyph(bytes[column * 2]).data();
    }
}

constexpr size_t kTextRowBytes = size_t{kTextColumns} * kGlyphWidth * 3;

// A character row's 16 pixel rows: each glyph row is four pair stores a cell, the pair's two
// bits choosing among paper and ink.
void TextRowRgb(const TextCells &cells, uint8_t *rgb) {
    std::array<std::array<uint64_t, 4>, kTextColumns> cellPairs{};
    for (int column = 0; column < kTextColumns; ++column) {
        const uint64_t ink = cells.ink[column], paper = cells.paper[column];
        // Two bits of a glyph row: the left pixel in the high one.
        cellPairs[column] = {paper | paper << 24, paper | ink << 24, ink | paper << 24,
                             ink | ink << 24};
    }
    for (int glyphRow = 0; glyphRow < kGlyphHeight; ++glyphRow) {
        uint8_t *out = rgb + size_t(glyphRow) * kTextRowBytes;
        for (int column = 0; column < kTextColumns; ++column, out += 24) {
            const uint8_t bits = cells.glyphs[column][glyphRow];
            const std::array<uint64_t, 4> &pair = cellPairs[column];
            StorePair(out, pair[bits >> 6]);
            StorePair(out + 6, pair[(bits >> 4) & 3]);
            StorePair(out + 12, pair[(bits >> 2) & 3]);
            if (column + 1 < kTextColumns)
                StorePair(out + 18, pair[bits & 3]);
            else
                StoreLastPair(out + 18, pair[bits & 3]);
        }
    }
}

// The text mode: each cell's two colours and its glyph are looked up once per character
// row, then the row's glyph rows are drawn.
void TextRgb(const VideoAdapter &a, bool blinkVisible, const Colours &colours, bool vector,
             uint8_t *rgb) {
    TextCells cells;
    for (int row = 0; row < kTextRows; ++row) {
        ReadTextCells(a, row, blinkVisible, colours, cells);
        uint8_t *out = rgb + size_t(row) * kGlyphHeight * kTextRowBytes;
#ifdef ORLAVE_FRAME_AVX2
        if (vector) {
            TextRowRgbAvx2(cells.ink, cells.paper, cells.glyphs, out);
            continue;
        }
#endif
        TextRowRgb(cells, out);
    }
    (void)vector;
}

} // namespace

void ScreenSize(const VideoAdapter &adapter, int &width, int &height) {
    const Geometry g = GeometryOf(adapter.Mode());
    width = g.width;
    height = g.height;
}

png::Image IndexedFrameShape(const VideoAdapter &adapter) {
    const Geometry g = GeometryOf(adapter.Mode());
    png::Image frame;
    frame.width = g.width;
    frame.height = g.height;
    frame.indexed = true;
    frame.palette.resize(size_t(g.paletteSize)); // black while the refresh is off
    if (adapter.RefreshOn())
        for (int i = 0; i < g.paletteSize; ++i)
            frame.palette[size_t(i)] =
                ScaleColour(adapter.ColourOfPixelValue(static_cast<uint8_t>(i)));
    return frame;
}

void ScanIndexedRows(const VideoAdapter &adapter,
                     const std::function<void(int y, const uint8_t *values)> &row,
                     bool blinkVisible) {
    ScanOut(adapter, blinkVisible, GeometryOf(adapter.Mode()), row);
}

png::Image CaptureIndexedFrame(const VideoAdapter &adapter, bool blinkVisible) {
    png::Image frame = IndexedFrameShape(adapter);
    frame.pixels.resize(size_t(frame.width) * frame.height);
    const Geometry g = GeometryOf(adapter.Mode());
    for (int y = 0; y < g.height; ++y) // each row scanned straight into its place
        ScanRow(adapter, y, blinkVisible, g, frame.pixels.data() + size_t(y) * frame.width);
    return frame;
}

png::Image CaptureRgbFrame(const VideoAdapter &adapter, bool blinkVisible) {
    png::Image image;
    RenderRgb(adapter, image.pixels, image.width, image.height, blinkVisible);
    return image;
}

void RenderRgb(const VideoAdapter &adapter, std::vector<uint8_t> &rgb, int &width, int &height,
               bool blinkVisible) {
    RenderRgbUsing(RgbConversion::Fastest, adapter, rgb, width, height, blinkVisible);
}

void RenderRgbUsing(RgbConversion conversion, const VideoAdapter &adapter,
                    std::vector<uint8_t> &rgb, int &width, int &height, bool blinkVisible) {
    const Geometry g = GeometryOf(adapter.Mode());
    width = g.width;
    height = g.height;
    rgb.resize(size_t(g.width) * g.height * 3);
    if (!adapter.RefreshOn()) {
        std::fill(rgb.begin(), rgb.end(), 0);
        return;
    }
    Colours colours{};
    for (int i = 0; i < 256; ++i) {
        const Rgb6 c = adapter.ColourOfPixelValue(static_cast<uint8_t>(i));
        colours[i] = uint32_t{ScaleIntensity(c.red)} | uint32_t{ScaleIntensity(c.green)} << 8 |
                     uint32_t{ScaleIntensity(c.blue)} << 16;
    }
    const bool vector = conversion == RgbConversion::Fastest && HaveVectorRgbConversion();
    if (adapter.Mode() == ScreenMode::Text) {
        TextRgb(adapter, blinkVisible, colours, vector, rgb.data());
        return;
    }
#ifdef ORLAVE_FRAME_AVX2
    if (vector && IsPlanarMode(adapter.Mode())) {
        // The planar screens start at offset 0 and fill whole rows of 32-pixel stretches.
        const size_t bytes = size_t(g.width / 8) * g.height;
        static_assert(640 / 8 * 480 <= VideoAdapter::kPlaneBytes);
        PackedColours16 first16{};
        std::copy_n(colours.begin(), first16.size(), first16.begin());
        PlanarRgbAvx2({adapter.Plane(0).data(), adapter.Plane(1).data(), adapter.Plane(2).data(),
                       adapter.Plane(3).data()},
                      bytes, first16, rgb.data());
        return;
    }
#endif
    if (g.paletteSize <= 16 && g.width % 2 == 0) {
        PairColours pairs{};
        for (int pair = 0; pair < 256; ++pair)
            pairs[pair] = uint64_t{colours[pair & 15]} | uint64_t{colours[pair >> 4]} << 24;
        if (IsPlanarMode(adapter.Mode())) {
            PlanarRgb(adapter, g, pairs, rgb.data());
            return;
        }
        ScanOut(adapter, blinkVisible, g, [&](int y, const uint8_t *values) {
            uint8_t *out = rgb.data() + size_t(y) * g.width * 3;
            const int last = g.width - 2;
            for (int x = 0; x < last; x += 2, out += 6)
                StorePair(out, pairs[(values[x] & 15) | (values[x + 1] & 15) << 4]);
            StoreLastPair(out, pairs[(values[last] & 15) | (values[last + 1] & 15) << 4]);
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

bool IsPlanarMode(ScreenMode mode) {
    return mode == ScreenMode::Ega320 || mode == ScreenMode::Ega640x200 ||
           mode == ScreenMode::Ega640x350 || mode == ScreenMode::Vga640x480;
}

void PackPlanarRow(const VideoAdapter &adapter, int y, uint8_t *out) {
    PackPlanarRowUsing(RgbConversion::Fastest, adapter, y, out);
}

void PackPlanarRowUsing(RgbConversion conversion, const VideoAdapter &adapter, int y,
                        uint8_t *out) {
    const Geometry g = GeometryOf(adapter.Mode());
    const int bytesPerRow = g.width / 8;
    const uint16_t start = static_cast<uint16_t>(y * bytesPerRow);
    const uint8_t *p0 = adapter.Plane(0).data() + start;
    const uint8_t *p1 = adapter.Plane(1).data() + start;
    const uint8_t *p2 = adapter.Plane(2).data() + start;
    const uint8_t *p3 = adapter.Plane(3).data() + start;
#ifdef ORLAVE_FRAME_AVX2
    if (conversion == RgbConversion::Fastest && bytesPerRow % 4 == 0 && HaveVectorRgbConversion()) {
        PlanarPngRowAvx2({p0, p1, p2, p3}, size_t(bytesPerRow), out);
        return;
    }
#else
    (void)conversion;
#endif
    for (int b = 0; b < bytesPerRow; ++b) {
        const uint32_t four = kPngPixelBits[0][p0[b]] | kPngPixelBits[1][p1[b]] |
                              kPngPixelBits[2][p2[b]] | kPngPixelBits[3][p3[b]];
        std::memcpy(out + b * 4, &four, 4);
    }
}

bool AnyTextCellBlinks(const VideoAdapter &adapter) {
    constexpr int kTextCells = 80 * 25;
    constexpr uint8_t kBlinkAttributeBit = 0x80;
    if (adapter.Mode() != ScreenMode::Text)
        return false;
    const uint8_t *cells = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset;
    for (int i = 0; i < kTextCells; ++i)
        if (cells[i * 2 + 1] & kBlinkAttributeBit)
            return true;
    return false;
}

} // namespace pc
