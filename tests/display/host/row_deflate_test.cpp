#include "display/host/row_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace display {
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
    };
}

TEST(RowDeflater, EveryImageInflatesToItsRows) {
    for (const Image &image : Images()) {
        SCOPED_TRACE(image.name);
        RowDeflater deflater(image.rowBytes);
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

// The repeats a screen is made of are found: runs of one value and rows equal to the row
// above, including rows too wide for the stream's window to reach the row above.
TEST(RowDeflater, RunsAndRepeatedRowsCostAlmostNothing) {
    struct Case {
        const char *name;
        size_t rowBytes;
        int rows;
        bool runs; // every row one value; else every row alike, without runs
        size_t atMost;
    };
    for (const Case c :
         {Case{"flat", 321, 480, true, 1000}, Case{"rows alike", 321, 480, false, 2000},
          Case{"wide flat rows", 40000, 4, true, 1200}}) {
        SCOPED_TRACE(c.name);
        RowDeflater deflater(c.rowBytes);
        for (int y = 0; y < c.rows; ++y) {
            uint8_t *row = deflater.NextRow();
            for (size_t x = 0; x < c.rowBytes; ++x)
                row[x] = c.runs ? 0x44 : static_cast<uint8_t>(x * 7);
            deflater.AddRow();
        }
        const std::vector<uint8_t> stream = std::move(deflater).Finish();
        EXPECT_LE(stream.size(), c.atMost);
        EXPECT_EQ(Inflate(stream, c.rowBytes * size_t(c.rows)).size(), c.rowBytes * size_t(c.rows));
    }
}

} // namespace
} // namespace display
