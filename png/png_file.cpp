// PNG encoding (through the row deflater, palette and true-colour images alike) and
// decoding through libpng, entirely in memory. libpng reports errors by longjmp; every
// libpng call sits inside the function that set the jump point, and the buffers it writes
// into are owned by that function's callers, so nothing leaks.
#include "png/png_file.h"

#include "png/row_deflate.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace png {

namespace {

constexpr uint32_t kMaxDecodedSide = 16384;
constexpr size_t kMaxDecodedPixels = size_t{1} << 24;

// The bytes libpng reads, and how far the image is: once the last row is decoded nothing
// more is handed over, so that compressed data after the image (which libpng would inflate
// to its end, be it gigabytes) and the chunks after it are never read.
struct ReadSource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    size_t rowsLeft = 0; // rows of the image (of every pass) not yet decoded
};

constexpr const char *kImageEnded = "the image has ended";

void ReadFromSpan(png_structp png, png_bytep data, png_size_t length) {
    auto *source = static_cast<ReadSource *>(png_get_io_ptr(png));
    if (source->rowsLeft == 0)
        png_error(png, kImageEnded);
    if (length > source->bytes.size() - source->at)
        png_error(png, "the file ends early");
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
}

// Called by libpng for every row it decodes, of every pass, before the row is laid into the
// image and before libpng goes on to look for the end of the compressed data.
void CountRow(png_structp png, png_row_infop, png_bytep) {
    auto *source = static_cast<ReadSource *>(png_get_io_ptr(png));
    if (source->rowsLeft > 0)
        --source->rowsLeft;
}

// The rows libpng decodes for an image: its height, or for an interlaced one the rows of
// each of the seven passes that has pixels.
size_t RowsToDecode(png_uint_32 width, png_uint_32 height, bool interlaced) {
    if (!interlaced)
        return height;
    size_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) > 0)
            rows += PNG_PASS_ROWS(height, pass);
    return rows;
}

void WarnNothing(png_structp, png_const_charp) {}

void ErrorToMessage(png_structp png, png_const_charp message) {
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    if (error)
        *error = message;
    png_longjmp(png, 1);
}

int BitDepthFor(int paletteSize) {
    if (paletteSize <= 2)
        return 1;
    if (paletteSize <= 4)
        return 2;
    if (paletteSize <= 16)
        return 4;
    return 8;
}

// Packs one row of 8-bit samples into `depth`-bit samples, leftmost in the high bits.
void PackRow(const uint8_t *samples, int width, int depth, uint8_t *out) {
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
constexpr uint8_t kFilterNone = 0;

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

std::vector<uint8_t> PaletteBytes(const pc::IndexedFrame &frame, int paletteSize) {
    std::vector<uint8_t> palette;
    for (int i = 0; i < paletteSize; ++i)
        palette.insert(palette.end(), {pc::ScaleIntensity(frame.palette[i].red),
                                       pc::ScaleIntensity(frame.palette[i].green),
                                       pc::ScaleIntensity(frame.palette[i].blue)});
    return palette;
}

// A palette PNG of the shape's size and palette. `scan(add)` calls add(pack) for every row,
// top to bottom, and pack(out) writes the row's pixels packed to the PNG's bit depth into
// `out`; each row is compressed as it comes.
template <typename Scan> std::vector<uint8_t> PalettePng(const pc::IndexedFrame &shape, Scan scan) {
    const int paletteSize = std::clamp(shape.paletteSize, 1, 256);
    const int depth = BitDepthFor(paletteSize);
    RowDeflater deflater((size_t(shape.width) * depth + 7) / 8 + 1); // with the filter byte
    scan([&](const auto &pack) {
        uint8_t *row = deflater.NextRow();
        row[0] = kFilterNone;
        pack(depth, row + 1);
        deflater.AddRow();
    });
    return WritePng(shape.width, shape.height, depth, kColourTypePalette,
                    PaletteBytes(shape, paletteSize), std::move(deflater).Finish());
}

} // namespace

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

std::vector<uint8_t> EncodeIndexedPng(const pc::IndexedFrame &frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < size_t(frame.width) * frame.height)
        return {};
    return PalettePng(frame, [&](const auto &add) {
        for (int y = 0; y < frame.height; ++y)
            add([&](int depth, uint8_t *out) {
                PackRow(frame.pixels.data() + size_t(y) * frame.width, frame.width, depth, out);
            });
    });
}

std::vector<uint8_t> EncodeScreenPng(const pc::VideoAdapter &adapter) {
    const pc::IndexedFrame shape = IndexedFrameShape(adapter);
    return PalettePng(shape, [&](const auto &add) {
        // The planar modes' rows go from the planes to the PNG's 4-bit pixels in one step.
        if (IsPlanarMode(adapter.Mode()))
            for (int y = 0; y < shape.height; ++y)
                add([&](int, uint8_t *out) { PackPlanarRow(adapter, y, out); });
        else
            ScanIndexedRows(adapter, [&](int, const uint8_t *values) {
                add([&](int depth, uint8_t *out) { PackRow(values, shape.width, depth, out); });
            });
    });
}

namespace {

// `width` pixels of four bits from pixel `left` of a row that holds two a byte, into `out`
// from its first pixel on: whole bytes when `left` is even, else each byte made of two
// halves. A last pixel alone in its byte has four zero bits after it, as PackRow leaves it.
// The row must have a byte past the part's last one.
void CopyFourBitPixels(const uint8_t *row, int left, int width, uint8_t *out) {
    const int bytes = (width + 1) / 2;
    const uint8_t *from = row + left / 2;
    if (left % 2 == 0)
        std::memcpy(out, from, size_t(bytes));
    else
        for (int b = 0; b < bytes; ++b)
            out[b] = static_cast<uint8_t>((from[b] << 4) | (from[b + 1] >> 4));
    if (width % 2)
        out[bytes - 1] &= 0xF0;
}

} // namespace

std::vector<uint8_t> EncodeScreenPartPng(const pc::VideoAdapter &adapter, const ScreenPart &part) {
    pc::IndexedFrame shape = pc::IndexedFrameShape(adapter);
    if (part.width <= 0 || part.height <= 0 || part.left < 0 || part.top < 0 ||
        part.left > shape.width - part.width || part.top > shape.height - part.height)
        return {};
    const int screenWidth = shape.width;
    shape.width = part.width;
    shape.height = part.height;
    const int bottom = part.top + part.height;
    return PalettePng(shape, [&](const auto &add) {
        if (IsPlanarMode(adapter.Mode())) {
            // Each row from the planes to 4-bit pixels in one step, as EncodeScreenPng
            // packs it, then the part's pixels out of it.
            std::vector<uint8_t> packed(size_t(screenWidth) / 2 + 1, 0);
            for (int y = part.top; y < bottom; ++y) {
                PackPlanarRow(adapter, y, packed.data());
                add([&](int, uint8_t *out) {
                    CopyFourBitPixels(packed.data(), part.left, part.width, out);
                });
            }
        } else {
            ScanIndexedRows(adapter, [&](int y, const uint8_t *values) {
                if (y >= part.top && y < bottom)
                    add([&](int depth, uint8_t *out) {
                        PackRow(values + part.left, part.width, depth, out);
                    });
            });
        }
    });
}

std::vector<uint8_t> EncodeRgbPng(int width, int height, std::span<const uint8_t> rgb) {
    const size_t rowBytes = size_t(width) * 3;
    if (width <= 0 || height <= 0 || rgb.size() < rowBytes * height)
        return {};
    // A run of one colour repeats the three bytes before it.
    RowDeflater deflater(rowBytes + 1, 3); // with the filter byte
    for (int y = 0; y < height; ++y) {
        uint8_t *row = deflater.NextRow();
        row[0] = kFilterNone;
        std::memcpy(row + 1, rgb.data() + size_t(y) * rowBytes, rowBytes);
        deflater.AddRow();
    }
    return WritePng(width, height, 8, kColourTypeRgb, {}, std::move(deflater).Finish());
}

std::vector<uint8_t> EncodeScreenRgbPng(const pc::VideoAdapter &adapter) {
    const pc::IndexedFrame shape = IndexedFrameShape(adapter); // every colour black while off
    const size_t rowBytes = size_t(shape.width) * 3;
    // Each value's colour as four bytes, red first; the fourth is overwritten by the next
    // pixel, or lands in the spare bytes past the row.
    std::array<std::array<uint8_t, 4>, 256> colours{};
    for (size_t v = 0; v < colours.size(); ++v)
        colours[v] = {pc::ScaleIntensity(shape.palette[v].red),
                      pc::ScaleIntensity(shape.palette[v].green),
                      pc::ScaleIntensity(shape.palette[v].blue), 0};
    RowDeflater deflater(rowBytes + 1, 3); // with the filter byte, as EncodeRgbPng
    const auto addRow = [&](const auto &fill) {
        uint8_t *row = deflater.NextRow();
        row[0] = kFilterNone;
        fill(row + 1);
        deflater.AddRow();
    };
    if (pc::IsPlanarMode(adapter.Mode())) {
        // Two pixels a byte from the planes, as the palette PNG has them, then the colours
        // of both at once: six bytes stored as eight.
        std::array<std::array<uint8_t, 8>, 256> pairs{};
        for (size_t p = 0; p < pairs.size(); ++p) {
            std::copy_n(colours[p >> 4].begin(), 3, pairs[p].begin());
            std::copy_n(colours[p & 15].begin(), 3, pairs[p].begin() + 3);
        }
        std::vector<uint8_t> packed(size_t(shape.width) / 2);
        for (int y = 0; y < shape.height; ++y) {
            pc::PackPlanarRow(adapter, y, packed.data());
            addRow([&](uint8_t *out) {
                for (const uint8_t pair : packed) {
                    std::memcpy(out, pairs[pair].data(), 8);
                    out += 6;
                }
            });
        }
    } else {
        pc::ScanIndexedRows(adapter, [&](int, const uint8_t *values) {
            addRow([&](uint8_t *out) {
                for (int x = 0; x < shape.width; ++x, out += 3)
                    std::memcpy(out, colours[values[x]].data(), 4);
            });
        });
    }
    return WritePng(shape.width, shape.height, 8, kColourTypeRgb, {}, std::move(deflater).Finish());
}

namespace {

// What a decoding fills in. It lives outside the function that sets the jump point, so that
// nothing changed after setjmp is read from that function's own variables after a longjmp.
struct Decoding {
    ReadSource source;
    PngImage image;
    std::vector<uint8_t> whole; // the rows as libpng gives them
    std::vector<png_bytep> rows;
    std::string error;
};

// Decodes into `d`; false with d.error set. libpng reports through the message it writes
// into d.error, set up before its jump point; its refusal to read past the image's last row
// ends the decoding with the image whole.
bool Decode(Decoding &d) {
    if (d.source.bytes.size() < 8 || png_sig_cmp(d.source.bytes.data(), 0, 8) != 0) {
        d.error = "not a PNG file";
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, ErrorToMessage, WarnNothing);
    if (!png) {
        d.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        // Every row in: what follows the image was never read.
        const bool whole = d.source.rowsLeft == 0 && !d.rows.empty();
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (whole) {
            d.error.clear();
            return true;
        }
        if (d.error.empty())
            d.error = "cannot read the PNG file";
        return false;
    }
    png_set_read_fn(png, &d.source, ReadFromSpan);
    png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
    d.source.rowsLeft = 1; // the header and the chunks before the image are read
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    PngImage &image = d.image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;

    if (image.indexed) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == 0)
            png_error(png, "the palette image has no palette");
        for (int i = 0; i < count; ++i)
            image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        png_set_packing(png); // one index a byte
    } else {
        // Everything else becomes 8-bit RGBA, then the alpha is laid onto black.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_set_read_user_transform_fn(png, CountRow);
    png_read_update_info(png, info);
    const size_t channels = image.indexed ? 1 : 4;
    if (png_get_rowbytes(png, info) != width * channels)
        png_error(png, "unexpected row layout");

    // Interlaced images need every row at hand for each pass, so the whole image is read.
    if (size_t(width) * height > kMaxDecodedPixels)
        png_error(png, "the image is too large");
    d.whole.resize(size_t(width) * height * channels);
    d.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        d.rows[y] = d.whole.data() + size_t(y) * width * channels;
    d.source.rowsLeft =
        RowsToDecode(width, height, png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    png_read_image(png, d.rows.data());
    // Not png_read_end: the chunks after the image say nothing about its pixels.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::optional<PngImage> Decode(std::span<const uint8_t> bytes, std::string &error) {
    Decoding d;
    d.source.bytes = bytes;
    if (!Decode(d)) {
        error = d.error;
        return std::nullopt;
    }
    PngImage image = std::move(d.image);
    const size_t pixels = size_t(image.width) * size_t(image.height);
    if (image.indexed) {
        image.pixels = std::move(d.whole);
    } else {
        image.pixels.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            const unsigned alpha = d.whole[i * 4 + 3];
            for (int c = 0; c < 3; ++c)
                image.pixels[i * 3 + c] =
                    static_cast<uint8_t>((d.whole[i * 4 + c] * alpha + 127) / 255);
        }
    }
    return image;
}

} // namespace

host::Result<PngImage> DecodePng(std::span<const uint8_t> bytes) {
    std::string error;
    std::optional<PngImage> image = Decode(bytes, error);
    if (!image)
        return host::Result<PngImage>::Failure(error);
    return std::move(*image);
}

} // namespace png
