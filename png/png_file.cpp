// PNG writing, entirely in memory: the rows of palette and true-colour images alike go
// through the row deflater; libdeflate gives the chunks' CRC-32. Reading (libpng) is in
// png_decode.cpp.
#include "png/png_file.h"

#include "png/row_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace png {

int PaletteBitDepth(size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

void PackSamples(const uint8_t *samples, int width, int depth, uint8_t *out) {
    if (depth == 8) {
        std::memcpy(out, samples, size_t(width));
        return;
    }
    if (depth == 4) { // the planar modes' 16 colours: two pixels a byte
        const int pairs = width / 2;
        for (int b = 0; b < pairs; ++b)
            out[b] = static_cast<uint8_t>((samples[2 * b] << 4) | (samples[2 * b + 1] & 0x0F));
        if (width & 1)
            out[pairs] = static_cast<uint8_t>(samples[width - 1] << 4);
        return;
    }
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    const int whole = width / perByte;
    for (int b = 0; b < whole; ++b, samples += perByte) {
        unsigned packed = 0;
        for (int i = 0; i < perByte; ++i)
            packed = (packed << depth) | (samples[i] & mask);
        out[b] = static_cast<uint8_t>(packed);
    }
    if (const int rest = width - whole * perByte; rest > 0) {
        unsigned packed = 0;
        for (int i = 0; i < rest; ++i)
            packed = (packed << depth) | (samples[i] & mask);
        out[whole] = static_cast<uint8_t>(packed << (depth * (perByte - rest)));
    }
}

namespace {

// ---- writing ------------------------------------------------------------------------------
//
// A PNG is the signature and chunks (length, type, data, CRC-32 of type and data). The
// image data is one zlib stream of every row, each row led by its filter byte; rows are
// stored unfiltered, which suits screens of flat areas and palette images alike. Both kinds
// go through the row deflater, which finds a screen's runs and repeated rows without a
// search: what the screen shows in true colour holds the same runs, three bytes a pixel.

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypePalette = 3;
constexpr size_t kMaxPaletteEntries = 256;

void PutBigEndian32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t> &out, const char (&type)[5], std::span<const uint8_t> data) {
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(
        out, static_cast<uint32_t>(libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt)));
}

// A PNG of the zlib stream of its rows with the given header; nothing when the stream is
// too large for a chunk.
std::vector<uint8_t> WritePng(int width, int height, int depth, uint8_t colourType,
                              std::span<const uint8_t> palette, std::span<const uint8_t> stream) {
    if (stream.empty() || stream.size() > 0x7FFFFFFFu)
        return {};
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    out.reserve(stream.size() + palette.size() + 64);
    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header, static_cast<uint32_t>(height));
    // Bit depth, colour type, deflate, filter method 0, no interlace.
    header.insert(header.end(), {static_cast<uint8_t>(depth), colourType, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    if (!palette.empty())
        PutChunk(out, "PLTE", palette);
    PutChunk(out, "IDAT", stream);
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace

PngWriter::PngWriter(int width, int height, int depth, uint8_t colourType, size_t rowBytes,
                     size_t pixelBytes, std::span<const Colour> palette, bool valid)
    : width_(width), height_(height), depth_(depth), colourType_(colourType),
      rowBytes_(valid ? rowBytes : 0), valid_(valid),
      deflater_(rowBytes_ + 1, pixelBytes) { // with the filter byte
    if (valid)
        for (const Colour &c : palette)
            palette_.insert(palette_.end(), c.begin(), c.end());
}

PngWriter PngWriter::Palette(int width, int height, std::span<const Colour> palette) {
    const int depth = PaletteBitDepth(palette.size());
    const bool valid =
        width > 0 && height > 0 && !palette.empty() && palette.size() <= kMaxPaletteEntries;
    return PngWriter(width, height, depth, kColourTypePalette,
                     (size_t(std::max(width, 0)) * depth + 7) / 8, 1, palette, valid);
}

PngWriter PngWriter::Rgb(int width, int height) {
    // A run of one colour repeats the three bytes before it.
    return PngWriter(width, height, 8, kColourTypeRgb, size_t(std::max(width, 0)) * 3, 3, {},
                     width > 0 && height > 0);
}

std::vector<uint8_t> PngWriter::Finish() && {
    if (!valid_ || rows_ != height_)
        return {};
    return WritePng(width_, height_, depth_, colourType_, palette_, std::move(deflater_).Finish());
}

std::vector<uint8_t> EncodePng(const Image &image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < image.RowBytes() * size_t(image.height))
        return {};
    PngWriter writer = image.indexed ? PngWriter::Palette(image.width, image.height, image.palette)
                                     : PngWriter::Rgb(image.width, image.height);
    const size_t from = image.RowBytes();
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *row = image.pixels.data() + size_t(y) * from;
        if (image.indexed)
            PackSamples(row, image.width, writer.BitDepth(), writer.NextRow());
        else
            std::memcpy(writer.NextRow(), row, from);
        writer.AddRow();
    }
    return std::move(writer).Finish();
}

std::vector<uint8_t> WithPixelAspect(std::vector<uint8_t> png, uint32_t acrossPerUnit,
                                     uint32_t downPerUnit) {
    constexpr size_t kHeaderEnd = sizeof kSignature + 8 + 13 + 4; // IHDR: length, type, CRC
    if (png.size() < kHeaderEnd ||
        !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
        std::memcmp(png.data() + sizeof kSignature + 4, "IHDR", 4) != 0)
        return png;
    std::vector<uint8_t> data, chunk;
    PutBigEndian32(data, acrossPerUnit);
    PutBigEndian32(data, downPerUnit);
    data.push_back(0); // the unit is unknown: the ratio alone
    PutChunk(chunk, "pHYs", data);
    png.insert(png.begin() + kHeaderEnd, chunk.begin(), chunk.end());
    return png;
}

} // namespace png
