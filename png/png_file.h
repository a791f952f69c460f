#pragma once
// PNG in and out, in memory: callers read and write the bytes themselves, so that a file,
// standard input or standard output all work the same way. An image comes whole (Image) or
// a row at a time (PngWriter), so that a caller with rows of its own, such as a screen, packs
// each straight into the PNG's form with no image held in between.

#include "host/result.h"
#include "png/image.h"
#include "png/row_deflate.h"
#include "png/samples.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace png {

// How hard a PNG's rows are compressed; the pixels are the same either way.
enum class Compression {
    // The row deflater, each row as it comes: a fraction of a millisecond for a screen.
    Fast,
    // libdeflate's top level (12) over every row at once, for files kept for good: a quarter
    // to a third smaller on screens, at tens of milliseconds a picture (a palette screen) to
    // nearly a fifth of a second (true colour). Never larger than Fast: the row deflater's
    // stream, made beside it, is kept where it is the smaller.
    Best,
};

// A PNG written a row at a time, rows unfiltered. With Compression::Fast each row is
// compressed as it comes (the row deflater); with Best the rows are kept (the image's rows
// in memory) and compressed at Finish.
//
//   PngWriter writer = PngWriter::Palette(width, height, palette); // or PngWriter::Rgb
//   for (each row) { Pack(writer.NextRow()); writer.AddRow(); }     // RowBytes() bytes each
//   std::vector<uint8_t> png = std::move(writer).Finish();
class PngWriter {
public:
    // A palette PNG with every entry of `palette` (1 to 256), PaletteBitDepth bits a pixel.
    static PngWriter Palette(int width, int height, std::span<const Colour> palette,
                             Compression compression = Compression::Fast);
    // A true-colour PNG: red, green and blue, a byte each.
    static PngWriter Rgb(int width, int height, Compression compression = Compression::Fast);

    int BitDepth() const { return depth_; }
    // The bytes of a row's pixels, packed to the bit depth.
    size_t RowBytes() const { return rowBytes_; }
    // Room for the next row: RowBytes() bytes to fill before AddRow, then
    // RowDeflater::kSpareBytes more that stores may reach into (they are not the row's).
    uint8_t *NextRow() {
        uint8_t *row = kept_.empty() ? deflater_.NextRow() : KeptRow();
        row[0] = 0; // the filter byte: none
        return row + 1;
    }
    void AddRow() {
        if (kept_.empty())
            deflater_.AddRow();
        else
            KeepRow();
        ++rows_;
    }
    // The PNG; nothing when the shape cannot be written (no pixels, a palette of no entry or
    // of more than 256) or when the rows added are not the image's height.
    std::vector<uint8_t> Finish() &&;

private:
    PngWriter(int width, int height, int depth, uint8_t colourType, size_t rowBytes,
              size_t pixelBytes, std::span<const Colour> palette, bool valid,
              Compression compression);
    // Compression::Best: where the next row goes among the kept rows (a row past the
    // image's height goes to a spare one, and makes Finish fail), and its copy to the row
    // deflater.
    uint8_t *KeptRow() { return kept_.data() + size_t(std::min(rows_, height_)) * (rowBytes_ + 1); }
    void KeepRow();

    int width_, height_, depth_;
    uint8_t colourType_;
    size_t rowBytes_;
    bool valid_;
    int rows_ = 0;
    std::vector<uint8_t> palette_; // the PLTE chunk's bytes
    RowDeflater deflater_;
    // Compression::Best of a shape that can be written: every row with its filter byte, a
    // spare row, and RowDeflater::kSpareBytes. Empty for Fast.
    std::vector<uint8_t> kept_;
};

// The whole image as a palette PNG (every entry of its palette written) or a true-colour
// one; nothing when its pixels fall short of its size or PngWriter cannot write its shape.
std::vector<uint8_t> EncodePng(const Image &image, Compression compression = Compression::Fast);

// `png` (as the encoders above write it) with a pHYs chunk after its header, saying the
// shape of its pixels: `acrossPerUnit` pixels per unit of length across and `downPerUnit`
// down, with no unit (the ratio alone), for viewers that show a 320 x 200 screen's tall
// pixels without the image being stretched. `png` as it was when it has no header chunk.
std::vector<uint8_t> WithPixelAspect(std::vector<uint8_t> png, uint32_t acrossPerUnit,
                                     uint32_t downPerUnit);

// Any PNG (grey, RGB, alpha, palette, 1-16 bits, interlaced or not) as an Image: a palette
// PNG as indices with its palette, everything else as RGB with alpha dropped onto black. A
// failure says why the bytes are not a PNG it can read. Reading stops at the image's last
// row: what follows (compressed data beyond the image, which could inflate to gigabytes, the
// chunks after the image, the end chunk) is never read, so it can neither hold the decoding
// up nor fail it.
host::Result<Image> DecodePng(std::span<const uint8_t> bytes);

} // namespace png
