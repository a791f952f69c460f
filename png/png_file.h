#pragma once
// PNG in and out, in memory: callers read and write the bytes themselves, so that a file,
// standard input or standard output all work the same way. An image comes whole (Image) or
// a row at a time (PngWriter), so that a caller with rows of its own, such as a screen, packs
// each straight into the PNG's form with no image held in between.

#include "host/result.h"
#include "png/image.h"
#include "png/row_deflate.h"
#include "png/samples.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace png {

// A PNG written a row at a time, each row compressed as it comes (the row deflater), rows
// unfiltered:
//
//   PngWriter writer = PngWriter::Palette(width, height, palette); // or PngWriter::Rgb
//   for (each row) { Pack(writer.NextRow()); writer.AddRow(); }     // RowBytes() bytes each
//   std::vector<uint8_t> png = std::move(writer).Finish();
class PngWriter {
public:
    // A palette PNG with every entry of `palette` (1 to 256), PaletteBitDepth bits a pixel.
    static PngWriter Palette(int width, int height, std::span<const Colour> palette);
    // A true-colour PNG: red, green and blue, a byte each.
    static PngWriter Rgb(int width, int height);

    int BitDepth() const { return depth_; }
    // The bytes of a row's pixels, packed to the bit depth.
    size_t RowBytes() const { return rowBytes_; }
    // Room for the next row: RowBytes() bytes to fill before AddRow, then
    // RowDeflater::kSpareBytes more that stores may reach into (they are not the row's).
    uint8_t *NextRow() {
        uint8_t *row = deflater_.NextRow();
        row[0] = 0; // the filter byte: none
        return row + 1;
    }
    void AddRow() {
        deflater_.AddRow();
        ++rows_;
    }
    // The PNG; nothing when the shape cannot be written (no pixels, a palette of no entry or
    // of more than 256) or when the rows added are not the image's height.
    std::vector<uint8_t> Finish() &&;

private:
    PngWriter(int width, int height, int depth, uint8_t colourType, size_t rowBytes,
              size_t pixelBytes, std::span<const Colour> palette, bool valid);

    int width_, height_, depth_;
    uint8_t colourType_;
    size_t rowBytes_;
    bool valid_;
    int rows_ = 0;
    std::vector<uint8_t> palette_; // the PLTE chunk's bytes
    RowDeflater deflater_;
};

// The whole image as a palette PNG (every entry of its palette written) or a true-colour
// one; nothing when its pixels fall short of its size or PngWriter cannot write its shape.
std::vector<uint8_t> EncodePng(const Image &image);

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
