#pragma once
// A zlib stream of image rows, compressed as the rows come. A screen is made of runs of one
// value and rows that repeat the row above, so each byte is matched only against the pixel
// before it and the byte above it, with no search; each block of symbols then gets Huffman
// codes made for it. On screens that is several times faster than a general compressor's
// fastest level and about as small; an image with little repetition comes out larger,
// never wrong. Memory stays two rows and one block of symbols, whatever the image's size.
// A palette image's pixel is a byte or less (pixelBytes 1); a true-colour one's is three
// bytes (pixelBytes 3), so that a run of one colour is a run of its three bytes.
//
//   RowDeflater deflater(rowBytes);              // or RowDeflater(rowBytes, 3) for RGB
//   for (each row) { Fill(deflater.NextRow()); deflater.AddRow(); } // rowBytes bytes each
//   std::vector<uint8_t> stream = std::move(deflater).Finish();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace png {

class RowDeflater {
public:
    explicit RowDeflater(size_t rowBytes, size_t pixelBytes = 1);

    // Bytes past a row that NextRow's room also has: a row may be filled with stores that
    // reach beyond its end (a pixel of three bytes stored as four); they are not the row's.
    static constexpr size_t kSpareBytes = 8;
    // Room for the next row: rowBytes bytes, to be filled before AddRow, then kSpareBytes.
    uint8_t *NextRow() { return current_.data(); }
    void AddRow();
    // The whole zlib stream (header, the deflate blocks, the Adler-32 of every row).
    std::vector<uint8_t> Finish() &&;

private:
    void WriteBlock(bool last);
    void Reserve(size_t bytes);
    void AlignToByte();

    size_t rowBytes_;
    size_t pixelBytes_; // the distance of a run: the pixel before
    bool haveRowAbove_ = false;
    bool rowAboveInReach_; // the row above is within the stream's 32 KB window
    std::vector<uint8_t> current_;
    std::vector<uint8_t> above_;
    // A literal byte, or a match's length and kind: room for a block and one more row.
    std::unique_ptr<uint16_t[]> tokens_;
    size_t tokenCount_ = 0;
    uint32_t adler_ = 1;
    // The stream so far: outBytes_ of room for outRoom_, grown without being cleared.
    std::unique_ptr<uint8_t[]> out_;
    size_t outBytes_ = 0;
    size_t outRoom_ = 0;
    uint64_t bits_ = 0; // not yet written whole, the oldest in the low bits (under 8)
    unsigned bitCount_ = 0;
};

} // namespace png
