// Rows from the fuzzer, deflated by the row deflater and inflated back by zlib: the stream is
// one whole zlib stream (header, blocks, Adler-32, nothing after it) that gives back exactly
// the rows given, whatever the row's length and the pixel's size. The rows are drawn from the
// input's bytes in the shapes a screen has (runs of one pixel, a row that repeats the one
// above with a few bytes changed) as well as plain, and the spare bytes past each row are
// filled with noise that must never reach the stream.
#include "fuzz/fuzz_support.h"

#include "png/row_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Every row's length: mostly short, sometimes around the 32 KB window (where the row above
// leaves the window's reach) and sometimes longer than it.
size_t ChooseRowBytes(fuzz::Choices &choose) {
    switch (choose.Below(8)) {
    case 0:
        return 1 + choose.Below(8);
    case 1:
        return 32768 - 16 + choose.Below(32);
    case 2:
        return 32768 + 1 + choose.Below(40000);
    default:
        return 1 + choose.Below(1300);
    }
}

// The input's file bytes, read round and round; an empty file gives the choices' numbers.
class ByteSource {
public:
    ByteSource(std::span<const uint8_t> bytes, fuzz::Choices &choose)
        : bytes_(bytes), choose_(choose) {}
    uint8_t Next() {
        if (bytes_.empty())
            return static_cast<uint8_t>(choose_.Next());
        const uint8_t b = bytes_[at_];
        at_ = (at_ + 1) % bytes_.size();
        return b;
    }

private:
    std::span<const uint8_t> bytes_;
    fuzz::Choices &choose_;
    size_t at_ = 0;
};

void FillRow(uint8_t *row, const uint8_t *above, bool haveAbove, size_t rowBytes, size_t pixelBytes,
             ByteSource &source, fuzz::Choices &choose) {
    switch (choose.Below(haveAbove ? 4 : 3)) {
    case 0: // plain bytes
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = source.Next();
        break;
    case 1: // runs of one pixel, each of a length the input chooses
        for (size_t i = 0; i < rowBytes;) {
            uint8_t pixel[8];
            for (size_t k = 0; k < pixelBytes; ++k)
                pixel[k] = source.Next();
            const size_t pixels = 1 + source.Next() % 64 * (choose.Below(4) == 0 ? 16 : 1);
            for (size_t p = 0; p < pixels * pixelBytes && i < rowBytes; ++p, ++i)
                row[i] = pixel[p % pixelBytes];
        }
        break;
    case 2: // one byte throughout
        std::memset(row, source.Next(), rowBytes);
        break;
    default: { // the row above, a few bytes changed
        std::memcpy(row, above, rowBytes);
        const uint32_t changes = choose.Below(8);
        for (uint32_t c = 0; c < changes; ++c)
            row[choose.Below(static_cast<uint32_t>(rowBytes))] = source.Next();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::SplitInput input = fuzz::Split(data, size);
    fuzz::Choices choose(input.seed);
    ByteSource source(input.file, choose);

    const size_t rowBytes = ChooseRowBytes(choose);
    // The pixel sizes the codec uses (1, 3) most often, and every other one the deflater takes.
    static constexpr size_t kPixelBytes[] = {1, 1, 3, 3, 2, 4, 5, 6, 7, 8};
    const size_t pixelBytes = kPixelBytes[choose.Below(std::size(kPixelBytes))];
    // Up to about 2 MB of rows, so that a run stays quick and still crosses blocks.
    const size_t maxRows = std::max<size_t>(1, (size_t{2} << 20) / rowBytes);
    size_t rows = 0; // no row at all, now and then
    if (choose.Below(8) != 0)
        rows = 1 + choose.Below(static_cast<uint32_t>(std::min<size_t>(maxRows, 300)));

    std::vector<uint8_t> expected;
    expected.reserve(rows * rowBytes);
    png::RowDeflater deflater(rowBytes, pixelBytes);
    for (size_t r = 0; r < rows; ++r) {
        uint8_t *row = deflater.NextRow();
        const uint8_t *above = r > 0 ? expected.data() + (r - 1) * rowBytes : nullptr;
        FillRow(row, above, r > 0, rowBytes, pixelBytes, source, choose);
        for (size_t k = 0; k < png::RowDeflater::kSpareBytes; ++k)
            row[rowBytes + k] = static_cast<uint8_t>(choose.Next());
        expected.insert(expected.end(), row, row + rowBytes);
        deflater.AddRow();
    }
    std::vector<uint8_t> stream = std::move(deflater).Finish();

    // One byte of room more than the rows, so that a stream that gives too much shows.
    std::vector<uint8_t> inflated(expected.size() + 1);
    z_stream z{};
    fuzz::Expect(inflateInit(&z) == Z_OK, "zlib starts");
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    const int status = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    const uInt left = z.avail_in;
    if (status != Z_STREAM_END)
        std::fprintf(stderr, "zlib: %d %s\n", status, z.msg != nullptr ? z.msg : "");
    inflateEnd(&z);
    fuzz::Expect(status == Z_STREAM_END, "the stream is one whole zlib stream");
    fuzz::Expect(left == 0, "nothing follows the zlib stream");
    fuzz::Expect(produced == expected.size(), "the stream gives back as many bytes as the rows");
    fuzz::Expect(expected.empty() ||
                     std::memcmp(inflated.data(), expected.data(), expected.size()) == 0,
                 "the stream gives back the rows");
    return 0;
}
