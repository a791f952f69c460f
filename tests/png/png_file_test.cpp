#include "png/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace png {
namespace {

// The bit depth of the header, from a PNG as the encoder writes it.
int HeaderBitDepth(const std::vector<uint8_t> &png) {
    constexpr size_t kBitDepthAt = 8 + 8 + 8; // signature, IHDR's length and type, the size
    return png.size() > kBitDepthAt ? png[kBitDepthAt] : -1;
}

constexpr Compression kCompressions[] = {Compression::Fast, Compression::Best};

const char *NameOf(Compression compression) {
    return compression == Compression::Fast ? "fast" : "best";
}

// Palette images of every bit depth and of widths that end a row on every part of a byte
// come back as they went, with every palette entry, at either compression: the depth the
// smallest that holds the palette's size, however few of its entries the pixels use. The
// best compression is never the larger.
TEST(PngFile, PaletteImagesRoundTripAtTheSmallestDepthThatHoldsThePalette) {
    struct Case {
        size_t colours;
        int depth;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 4}, Case{16, 4},
                         Case{17, 8}, Case{256, 8}}) {
        for (const int width : {1, 2, 3, 5, 7, 8, 9, 13, 640}) {
            Image image;
            image.width = width;
            image.height = 3;
            image.indexed = true;
            for (size_t i = 0; i < c.colours; ++i)
                image.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                         static_cast<uint8_t>(i * 7)});
            for (size_t i = 0; i < size_t(width) * image.height; ++i)
                image.pixels.push_back(static_cast<uint8_t>((i * 7 + i / 13) % c.colours));
            for (const Compression compression : kCompressions) {
                SCOPED_TRACE(testing::Message() << c.colours << " colours, " << width << " wide, "
                                                << NameOf(compression));
                const std::vector<uint8_t> png = EncodePng(image, compression);
                EXPECT_EQ(HeaderBitDepth(png), c.depth);
                EXPECT_LE(png.size(), EncodePng(image).size());
                const auto decoded = DecodePng(png);
                ASSERT_TRUE(decoded) << decoded.Error();
                EXPECT_TRUE(decoded->indexed);
                EXPECT_EQ(decoded->width, image.width);
                EXPECT_EQ(decoded->height, image.height);
                EXPECT_EQ(decoded->pixels, image.pixels);
                EXPECT_EQ(decoded->palette, image.palette);
            }
        }
    }
}

// True-colour images of every kind of row, at either compression: bytes that do not repeat,
// one colour throughout (a run of its pixel, whose bytes differ), a single pixel, rows one
// pixel wide.
TEST(PngFile, RgbImagesRoundTrip) {
    struct Case {
        const char *name;
        int width, height;
        uint8_t (*byte)(size_t i);
    };
    for (const Case c : {
             Case{"distinct bytes", 5, 3, [](size_t i) { return static_cast<uint8_t>(i * 17); }},
             Case{"one colour", 641, 7,
                  [](size_t i) { return static_cast<uint8_t>(0x30 + i % 3 * 0x41); }},
             Case{"one pixel", 1, 1, [](size_t i) { return static_cast<uint8_t>(i + 1); }},
             Case{"one pixel wide", 1, 50,
                  [](size_t i) { return static_cast<uint8_t>(i / 9 * 3 + i % 3); }},
         }) {
        Image rgb{
            c.width, c.height, false, std::vector<uint8_t>(size_t(c.width) * c.height * 3), {}};
        for (size_t i = 0; i < rgb.pixels.size(); ++i)
            rgb.pixels[i] = c.byte(i);
        for (const Compression compression : kCompressions) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(compression));
            const std::vector<uint8_t> png = EncodePng(rgb, compression);
            EXPECT_EQ(HeaderBitDepth(png), 8);
            EXPECT_LE(png.size(), EncodePng(rgb).size());
            const auto image = DecodePng(png);
            ASSERT_TRUE(image) << image.Error();
            EXPECT_FALSE(image->indexed);
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
            EXPECT_EQ(image->pixels, rgb.pixels);
            EXPECT_TRUE(image->palette.empty());
        }
    }
}

// Rows handed over one at a time give the bytes of the whole image encoded at the same
// compression, rows that a caller fills with stores reaching into the spare bytes past them
// among them (with Best, into the next row's room before that row is filled).
TEST(PngFile, RowsWrittenOneAtATimeAreTheWholeImagesPng) {
    Image image{7, 4, true, {}, {{0, 0, 0}, {9, 8, 7}, {255, 0, 1}}};
    for (size_t i = 0; i < 7 * 4; ++i)
        image.pixels.push_back(static_cast<uint8_t>(i % 3));
    for (const Compression compression : kCompressions) {
        SCOPED_TRACE(NameOf(compression));
        PngWriter writer =
            PngWriter::Palette(image.width, image.height, image.palette, compression);
        ASSERT_EQ(writer.RowBytes(), 2u);
        for (int y = 0; y < image.height; ++y) {
            uint8_t *row = writer.NextRow();
            std::fill_n(row, writer.RowBytes() + RowDeflater::kSpareBytes, 0xEE);
            PackSamples(image.pixels.data() + y * image.width, image.width, writer.BitDepth(), row);
            writer.AddRow();
        }
        EXPECT_EQ(std::move(writer).Finish(), EncodePng(image, compression));
    }
}

// The best compression finds what the row deflater cannot: a pattern that repeats further
// back than the row above (each row here is one of eight, in turn). It is much the smaller,
// with the same pixels.
TEST(PngFile, BestCompressionFindsRepeatsBeyondTheRowAbove) {
    Image image{320, 200, true, {}, {}};
    for (int i = 0; i < 16; ++i)
        image.palette.push_back({static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i)});
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(static_cast<uint8_t>((x * (y % 8 + 1) / 7 + x / 5) % 16));
    const std::vector<uint8_t> fast = EncodePng(image);
    const std::vector<uint8_t> best = EncodePng(image, Compression::Best);
    EXPECT_LT(best.size() * 2, fast.size()) << best.size() << " against " << fast.size();
    const auto decoded = DecodePng(best);
    ASSERT_TRUE(decoded) << decoded.Error();
    EXPECT_EQ(decoded->pixels, image.pixels);
}

// Nothing, rather than a PNG that says something else, for what cannot be written whole.
TEST(PngFile, WritesNothingForAShapeItCannotWrite) {
    const Image good{2, 2, true, {0, 1, 1, 0}, {{0, 0, 0}, {255, 255, 255}}};
    ASSERT_FALSE(EncodePng(good).empty());
    struct Case {
        const char *name;
        void (*spoil)(Image &);
    };
    for (const Case c : {
             Case{"no width", [](Image &i) { i.width = 0; }},
             Case{"a negative height", [](Image &i) { i.height = -1; }},
             Case{"pixels short of the size", [](Image &i) { i.pixels.pop_back(); }},
             Case{"no palette", [](Image &i) { i.palette.clear(); }},
             Case{"257 palette entries", [](Image &i) { i.palette.resize(257); }},
             Case{"a true-colour image's pixels as one byte each",
                  [](Image &i) { i.indexed = false; }},
         }) {
        Image image = good;
        c.spoil(image);
        for (const Compression compression : kCompressions)
            EXPECT_TRUE(EncodePng(image, compression).empty())
                << c.name << ", " << NameOf(compression);
    }
    // A writer given fewer or more rows than the image's height.
    for (const Compression compression : kCompressions)
        for (const int rows : {0, 1, 3, 9}) {
            PngWriter writer = PngWriter::Rgb(2, 2, compression);
            for (int y = 0; y < rows; ++y) {
                std::fill_n(writer.NextRow(), writer.RowBytes() + RowDeflater::kSpareBytes, 0);
                writer.AddRow();
            }
            EXPECT_TRUE(std::move(writer).Finish().empty())
                << rows << " rows, " << NameOf(compression);
        }
}

// ---- PNG files made by hand, for what the encoder never writes ------------------------------

constexpr uint8_t kIdat[] = {'I', 'D', 'A', 'T'};

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBigEndian(Bytes &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk; `damaged` gives it a wrong CRC.
void PutChunk(Bytes &out, const char (&type)[5], std::span<const uint8_t> data,
              bool damaged = false) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian(out, Crc32(typed) ^ (damaged ? 1u : 0u));
}

// Deflate's bits, first bit lowest; Huffman codes go highest bit first.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        for (int k = 0; k < count; ++k)
            Bit((value >> k) & 1);
    }
    void Code(uint32_t code, int length) {
        for (int k = length - 1; k >= 0; --k)
            Bit((code >> k) & 1);
    }
    void Align() { used_ = 0; }
    Bytes &Out() { return out_; }

private:
    void Bit(uint32_t bit) {
        if (used_ == 0)
            out_.push_back(0);
        out_.back() |= static_cast<uint8_t>(bit << used_);
        used_ = (used_ + 1) % 8;
    }
    Bytes out_;
    int used_ = 0;
};

constexpr uint32_t kAdlerBase = 65521;

// A zlib stream of `raw` in one stored block, followed, when `extraRepeats` is not 0, by a
// block of fixed codes that inflates to 1 + 258 x extraRepeats zero bytes more: a few
// megabytes that inflate to hundreds of times as much. The stream is valid, its checksum
// right: it only holds more than the image.
Bytes ZlibStream(std::span<const uint8_t> raw, size_t extraRepeats) {
    BitWriter w;
    w.Bits(0x78, 8);
    w.Bits(0x01, 8);
    w.Bits(extraRepeats == 0 ? 1 : 0, 1); // the last block?
    w.Bits(0, 2);                         // stored
    w.Align();
    w.Bits(static_cast<uint32_t>(raw.size()), 16);
    w.Bits(static_cast<uint32_t>(~raw.size()) & 0xFFFF, 16);
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) {
        w.Bits(byte, 8);
        a = (a + byte) % kAdlerBase;
        b = (b + a) % kAdlerBase;
    }
    if (extraRepeats > 0) {
        w.Bits(1, 1);    // the last block
        w.Bits(1, 2);    // fixed codes
        w.Code(0x30, 8); // the literal 0
        for (size_t k = 0; k < extraRepeats; ++k) {
            w.Code(0xC5, 8); // length 258
            w.Code(0, 5);    // distance 1
        }
        w.Code(0, 7); // the end of the block
        w.Align();
        // Zeros leave the first sum as it is and add it to the second once a byte.
        const uint64_t zeros = 1 + 258 * uint64_t{extraRepeats};
        b = static_cast<uint32_t>((b + zeros % kAdlerBase * a) % kAdlerBase);
    }
    PutBigEndian(w.Out(), b << 16 | a);
    return std::move(w.Out());
}

// Adam7: where each pass starts and how far apart its pixels are.
constexpr int kPassX[7] = {0, 4, 0, 2, 0, 1, 0}, kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kPassStepY[7] = {8, 8, 8, 4, 4, 2, 2};

uint8_t GreyAt(int x, int y) {
    return static_cast<uint8_t>(x * 7 + y * 13 + 1);
}

// The rows of an 8-bit grey image as they are compressed, each led by filter byte 0:
// top to bottom, or pass by pass when interlaced.
Bytes GreyRows(int width, int height, bool interlaced) {
    Bytes rows;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int x0 = interlaced ? kPassX[pass] : 0, y0 = interlaced ? kPassY[pass] : 0;
        const int dx = interlaced ? kPassStepX[pass] : 1, dy = interlaced ? kPassStepY[pass] : 1;
        if (x0 >= width)
            continue; // a pass without pixels has no rows
        for (int y = y0; y < height; y += dy) {
            rows.push_back(0);
            for (int x = x0; x < width; x += dx)
                rows.push_back(GreyAt(x, y));
        }
    }
    return rows;
}

// A grey PNG whose compressed rows go on for `extraRepeats` (see ZlibStream) and end in
// IDAT chunks of at most 64 KB, then `tail`.
Bytes GreyPng(int width, int height, bool interlaced, size_t extraRepeats = 0,
              const Bytes &tail = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    PutChunk(png, "IHDR", header);
    const Bytes stream = ZlibStream(GreyRows(width, height, interlaced), extraRepeats);
    constexpr size_t kChunkBytes = size_t{64} << 10;
    for (size_t at = 0; at < stream.size(); at += kChunkBytes)
        PutChunk(png, "IDAT",
                 std::span(stream).subspan(at, std::min(kChunkBytes, stream.size() - at)));
    png.insert(png.end(), tail.begin(), tail.end());
    return png;
}

Bytes IendChunk() {
    Bytes end;
    PutChunk(end, "IEND", {});
    return end;
}

void ExpectGreyImage(const host::Result<Image> &image, int width, int height,
                     const std::string &what) {
    ASSERT_TRUE(image) << what << ": " << image.Error();
    ASSERT_EQ(image->width, width) << what;
    ASSERT_EQ(image->height, height) << what;
    ASSERT_EQ(image->pixels.size(), size_t(width) * height * 3) << what;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image->pixels[(size_t(y) * width + x) * 3 + c], GreyAt(x, y))
                    << what << " at " << x << "," << y;
}

// Interlaced images of every shape the seven passes allow (passes without pixels, rows of
// one pass only) decode to the same pixels as plain ones.
TEST(PngFile, InterlacedAndPlainImagesOfEveryShapeDecode) {
    const std::pair<int, int> kSizes[] = {{1, 1}, {2, 3}, {3, 2},  {4, 1}, {1, 9},
                                          {5, 5}, {8, 8}, {9, 17}, {33, 7}};
    for (const auto &[width, height] : kSizes)
        for (const bool interlaced : {false, true})
            ExpectGreyImage(DecodePng(GreyPng(width, height, interlaced, 0, IendChunk())), width,
                            height,
                            std::to_string(width) + "x" + std::to_string(height) +
                                (interlaced ? " interlaced" : ""));
}

// Nothing after the image's last row is read: not the rest of its compressed data (here
// 2 MB that would inflate to 400 MB, followed by a damaged chunk that reading on would
// stumble on), nor the chunks after the image, which may be damaged, unknown or missing.
TEST(PngFile, ReadingStopsAtTheImagesLastRow) {
    Bytes damaged;
    PutChunk(damaged, "IDAT", Bytes(100, 0x55), true);
    Bytes chunksAfter;
    const std::string text = "Comment\0made by hand";
    PutChunk(chunksAfter, "tEXt",
             std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    PutChunk(chunksAfter, "QXYZ", Bytes(10, 1)); // critical and unknown: a reader must refuse
    PutChunk(chunksAfter, "tIME", Bytes(7, 0), true);
    constexpr size_t kRepeats = (size_t{2} << 20) * 8 / 13; // 13 bits a repeat
    const struct {
        const char *what;
        size_t extraRepeats;
        Bytes tail;
    } cases[] = {
        {"compressed data going on after the image, then a damaged chunk", kRepeats, damaged},
        {"damaged and unknown chunks after the image, and no IEND", 0, chunksAfter},
        {"the file cut after the image's data", 0, {}},
    };
    for (const auto &c : cases)
        for (const bool interlaced : {false, true}) {
            const std::string what = std::string(c.what) + (interlaced ? ", interlaced" : "");
            ExpectGreyImage(DecodePng(GreyPng(13, 11, interlaced, c.extraRepeats, c.tail)), 13, 11,
                            what);
        }
    // Data that ends before the last row is still a file cut short.
    Bytes cut = GreyPng(13, 11, false);
    cut.erase(cut.end() - 30, cut.end());
    EXPECT_FALSE(DecodePng(cut));
}

TEST(PngFile, RefusesWhatIsNotAWholePng) {
    std::vector<uint8_t> rgb(4 * 4 * 3, 0x80);
    const std::vector<uint8_t> good = EncodePng(Image{4, 4, false, rgb, {}});
    // Cut inside the compressed rows: the zlib header and one byte of the first block.
    const auto idat = std::search(good.begin(), good.end(), kIdat, kIdat + 4);
    ASSERT_NE(idat, good.end());
    const std::vector<std::vector<uint8_t>> kBad = {
        {},
        {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0},
        std::vector<uint8_t>(good.begin(), good.begin() + 8),
        std::vector<uint8_t>(good.begin(), idat + 4 + 3),
    };
    for (const auto &bytes : kBad) {
        const auto image = DecodePng(bytes);
        EXPECT_FALSE(image) << bytes.size();
        EXPECT_NE(image.Error(), "");
    }
}

} // namespace
} // namespace png
