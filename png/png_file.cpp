// PNG encoding (through the row deflater, palette and true-colour images alike, or for
// Compression::Best libdeflate's top level) and decoding through libpng, entirely in memory. libpng
// reports errors by longjmp; every libpng call sits inside the function that set the jump point,
// and the buffers it writes into are owned by that function's callers, so nothing leaks.
#include "png/png_file.h"

#include "png/row_deflate.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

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

} // namespace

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
                     size_t pixelBytes, std::span<const Colour> palette, bool valid,
                     Compression compression)
    : width_(width), height_(height), depth_(depth), colourType_(colourType),
      rowBytes_(valid ? rowBytes : 0), valid_(valid),
      deflater_(rowBytes_ + 1, pixelBytes) { // with the filter byte
    if (valid)
        for (const Colour &c : palette)
            palette_.insert(palette_.end(), c.begin(), c.end());
    if (valid && compression == Compression::Best)
        kept_.resize((size_t(height) + 1) * (rowBytes_ + 1) + RowDeflater::kSpareBytes);
}

PngWriter PngWriter::Palette(int width, int height, std::span<const Colour> palette,
                             Compression compression) {
    const int depth = PaletteBitDepth(palette.size());
    const bool valid =
        width > 0 && height > 0 && !palette.empty() && palette.size() <= kMaxPaletteEntries;
    return PngWriter(width, height, depth, kColourTypePalette,
                     (size_t(std::max(width, 0)) * depth + 7) / 8, 1, palette, valid, compression);
}

PngWriter PngWriter::Rgb(int width, int height, Compression compression) {
    // A run of one colour repeats the three bytes before it.
    return PngWriter(width, height, 8, kColourTypeRgb, size_t(std::max(width, 0)) * 3, 3, {},
                     width > 0 && height > 0, compression);
}

void PngWriter::KeepRow() {
    // The row deflater's stream too, for Finish to keep the smaller.
    if (rows_ >= height_)
        return;
    std::memcpy(deflater_.NextRow(), KeptRow(), rowBytes_ + 1);
    deflater_.AddRow();
}

namespace {

// The rows (each with its filter byte) as one zlib stream at libdeflate's top level;
// nothing when it cannot be made.
std::vector<uint8_t> DeflateBest(std::span<const uint8_t> rows) {
    constexpr int kTopLevel = 12;
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kTopLevel), libdeflate_free_compressor);
    if (!compressor)
        return {};
    std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    stream.resize(libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                           stream.data(), stream.size()));
    return stream;
}

} // namespace

std::vector<uint8_t> PngWriter::Finish() && {
    if (!valid_ || rows_ != height_)
        return {};
    std::vector<uint8_t> stream = std::move(deflater_).Finish();
    if (!kept_.empty()) {
        std::vector<uint8_t> best =
            DeflateBest(std::span(kept_).first(size_t(height_) * (rowBytes_ + 1)));
        if (!best.empty() && best.size() < stream.size())
            stream = std::move(best);
    }
    return WritePng(width_, height_, depth_, colourType_, palette_, stream);
}

std::vector<uint8_t> EncodePng(const Image &image, Compression compression) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < image.RowBytes() * size_t(image.height))
        return {};
    PngWriter writer =
        image.indexed ? PngWriter::Palette(image.width, image.height, image.palette, compression)
                      : PngWriter::Rgb(image.width, image.height, compression);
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

namespace {

// What a decoding fills in. It lives outside the function that sets the jump point, so that
// nothing changed after setjmp is read from that function's own variables after a longjmp.
struct Decoding {
    ReadSource source;
    Image image;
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
    Image &image = d.image;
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

std::optional<Image> Decode(std::span<const uint8_t> bytes, std::string &error) {
    Decoding d;
    d.source.bytes = bytes;
    if (!Decode(d)) {
        error = d.error;
        return std::nullopt;
    }
    Image image = std::move(d.image);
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

host::Result<Image> DecodePng(std::span<const uint8_t> bytes) {
    std::string error;
    std::optional<Image> image = Decode(bytes, error);
    if (!image)
        return host::Result<Image>::Failure(error);
    return std::move(*image);
}

} // namespace png
