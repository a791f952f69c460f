#include "png/row_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace png {
namespace {

// zlib's own inflater, which refuses incomplete or over-full codes and a wrong Adler-32.
std::vector<uint8_t> Inflate(const std::vector<uint8_t> &stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf length = out.size();
    const int status = uncompress(out.data(), &length, stream.data(), stream.size());
    EXPECT_EQ(status, Z_OK) << "zlib: " << status;
    out.resize(status == Z_OK ? length : 0);
    return out;
}

struct Image {
    std::string name;
    size_t rowBytes;
    int rows;
    std::function<uint8_t(size_t x, int y)> byte;
    size_t pixelBytes = 1;
};

std::vector<Image> Images() {
    auto random = [](uint32_t seed) {
        return [engine = std::make_shared<std::mt19937>(seed)](size_t, int) {
            return static_cast<uint8_t>((*engine)());
        };
    };
    // A screen: boxes of flat colour, a dithered band, lines of text-like noise.
    auto screen = [](size_t x, int y) -> uint8_t {
        if (y % 97 < 3 || x % 80 == 0)
            return 0x0F;
        if (y > 200 && y < 240)
            return ((x + size_t(y)) & 1) ? 0x12 : 0x21;
        if (y > 300 && y < 316)
            return static_cast<uint8_t>((x * 2654435761u >> 13) ^ (size_t(y) * 40503u));
        return static_cast<uint8_t>(0x33 + (x / 80) * 0x11);
    };
    // 20 byte values with Fibonacci frequencies 1, 2, 3, 5 ... 10946 (with the block's end,
    // which comes once, the whole sequence: 28,655 bytes, one row, one block), the most
    // frequent first, its first half and second half interleaved so that no value comes
    // twice in a row and nothing matches: a Huffman tree for them is 20 deep, beyond the
    // 15 bits a code may have.
    auto skewed = [] {
        std::vector<uint8_t> sorted;
        std::vector<uint32_t> counts;
        for (uint32_t a = 1, b = 2; counts.size() < 20; std::swap(a, b), b += a)
            counts.push_back(a);
        for (size_t v = counts.size(); v-- > 0;)
            sorted.insert(sorted.end(), counts[v], static_cast<uint8_t>(v * 12 + 1));
        std::vector<uint8_t> bytes;
        const size_t half = sorted.size() / 2;
        for (size_t i = 0; i < half; ++i)
            bytes.insert(bytes.end(), {sorted[i], sorted[half + i]});
        if (sorted.size() % 2 != 0)
            bytes.push_back(sorted.back());
        return [bytes = std::make_shared<std::vector<uint8_t>>(std::move(bytes)),
                at = std::make_shared<size_t>(0)](size_t, int) {
            return (*bytes)[(*at)++ % bytes->size()];
        };
    };
    auto repeatedRows = [](size_t x, int) { return static_cast<uint8_t>(x * 31 % 251); };
    // The screen above in true colour, as a PNG row holds it: the filter byte, then each
    // pixel's three bytes, no two of them alike, so that a run of one colour repeats the
    // pixel before and never the byte before.
    auto colourScreen = [screen](size_t x, int y) -> uint8_t {
        if (x == 0)
            return 0;
        const uint8_t value = screen((x - 1) / 3, y);
        constexpr uint8_t kChannelFactor[] = {7, 13, 29};
        return static_cast<uint8_t>(value * kChannelFactor[(x - 1) % 3] + (x - 1) % 3);
    };
    return {
        {"no rows", 5, 0, screen},
        {"one byte", 1, 1, screen},
        {"one random row", 321, 1, random(1)},
        {"flat screen", 321, 480, [](size_t, int) -> uint8_t { return 0; }},
        {"screen", 321, 480, screen},
        {"random screen, several blocks", 321, 480, random(2)},
        {"narrow rows", 3, 500, random(3)},
        // Rows shorter than the eight bytes the matcher looks at, alike and flat: a match
        // must end at the row's end, whatever lies beyond it.
        {"short flat rows", 5, 40, [](size_t, int) -> uint8_t { return 0; }},
        {"short rows ending in a run", 7, 40,
         [](size_t x, int y) { return static_cast<uint8_t>(x < 3 ? x + y : 9); }},
        // Runs of three, and stretches of the row above, starting at every offset of the
        // eight bytes the matcher looks at, between bytes that start no match.
        {"short repeats at every offset", 101, 60,
         [](size_t x, int y) {
             const size_t k = (x + size_t(y) * 5) % 9;
             if (k < 3)
                 return static_cast<uint8_t>(0x40 + y % 5);
             if (y % 2 == 1 && x % 13 < 4)
                 return static_cast<uint8_t>(x * 37 + size_t(y - 1) * 11);
             return static_cast<uint8_t>(x * 37 + size_t(y) * 11);
         }},
        {"skewed frequencies", 28655, 1, skewed()},
        {"rows as wide as the window", 32768, 3, repeatedRows},
        {"rows wider than the window", 40000, 3, repeatedRows},
        {"colour screen", 1921, 480, colourScreen, 3},
        {"random colour screen, several blocks", 1921, 100, random(4), 3},
        // Rows that end before, at and just after the first whole pixel, where a run first
        // may start.
        {"colour rows shorter than a pixel", 2, 30, colourScreen, 3},
        {"colour rows of one pixel", 4, 30, colourScreen, 3},
        {"colour rows of a pixel and a byte", 5, 30,
         [](size_t x, int y) { return static_cast<uint8_t>(x % 3 + (y % 4 == 0)); }, 3},
        // A single repeated pixel (three bytes) at every offset of the eight bytes looked at.
        {"colour repeats at every offset", 97, 60,
         [](size_t x, int y) {
             const size_t pixel = x / 3;
             const bool repeat = (pixel + size_t(y)) % 8 == 1;
             return static_cast<uint8_t>((repeat ? pixel - 1 : pixel) * 3 + x % 3 + 40 * y);
         },
         3},
        // Pixels of six bytes (16 bits a sample): the run's distance has an extra bit.
        {"six-byte pixels", 601, 40,
         [](size_t x, int y) { return static_cast<uint8_t>(x % 6 * 41 + (x / 60 + y) % 3); }, 6},
    };
}

TEST(RowDeflater, EveryImageInflatesToItsRows) {
    for (const Image &image : Images()) {
        SCOPED_TRACE(image.name);
        RowDeflater deflater(image.rowBytes, image.pixelBytes);
        std::vector<uint8_t> expected;
        for (int y = 0; y < image.rows; ++y) {
            uint8_t *row = deflater.NextRow();
            for (size_t x = 0; x < image.rowBytes; ++x)
                row[x] = image.byte(x, y);
            expected.insert(expected.end(), row, row + image.rowBytes);
            deflater.AddRow();
        }
        const std::vector<uint8_t> stream = std::move(deflater).Finish();
        EXPECT_EQ(Inflate(stream, expected.size()), expected);
        // Never much more than stored bytes, whatever the rows hold.
        EXPECT_LE(stream.size(), expected.size() + expected.size() / 64 + 1024);
    }
}

// The repeats a screen is made of are found: runs of one value (of one colour, three
// different bytes a pixel) and rows equal to the row above, including rows too wide for
// the stream's window to reach the row above.
TEST(RowDeflater, RunsAndRepeatedRowsCostAlmostNothing) {
    struct Case {
        const char *name;
        size_t rowBytes;
        int rows;
        bool runs; // every row one value; else every row alike, without runs
        size_t atMost;
        size_t pixelBytes = 1;
    };
    for (const Case c :
         {Case{"flat", 321, 480, true, 1000}, Case{"rows alike", 321, 480, false, 2000},
          Case{"wide flat rows", 40000, 4, true, 1200},
          Case{"flat colour", 1920, 480, true, 2500, 3},
          Case{"colour rows alike", 1920, 480, false, 9000, 3}}) {
        SCOPED_TRACE(c.name);
        RowDeflater deflater(c.rowBytes, c.pixelBytes);
        for (int y = 0; y < c.rows; ++y) {
            uint8_t *row = deflater.NextRow();
            for (size_t x = 0; x < c.rowBytes; ++x)
                row[x] = c.runs ? static_cast<uint8_t>(0x44 + x % c.pixelBytes * 0x21)
                                : static_cast<uint8_t>(x * 7);
            deflater.AddRow();
        }
        const std::vector<uint8_t> stream = std::move(deflater).Finish();
        EXPECT_LE(stream.size(), c.atMost);
        EXPECT_EQ(Inflate(stream, c.rowBytes * size_t(c.rows)).size(), c.rowBytes * size_t(c.rows));
    }
}

} // namespace
} // namespace png
