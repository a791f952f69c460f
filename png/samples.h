#pragma once
// Packing samples into the rows of a palette PNG: plain inline code for the writers' hot
// paths, with nothing of libpng, so that the browser build's picture page packs its rows
// as qpx does.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace png {

// The bit depth of a palette PNG of `colours` entries: 1, 2, 4 or 8 bits a pixel.
inline int PaletteBitDepth(size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

// `width` samples of 8 bits to `depth` bits each (1, 2, 4 or 8), the leftmost in the high
// bits of its byte; the unused low bits of a last byte that is not full are zero.
inline void PackSamples(const uint8_t *samples, int width, int depth, uint8_t *out) {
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

// `width` samples of four bits from sample `left` of a row that holds two a byte, into
// `out` from its first sample on: whole bytes when `left` is even, else each byte made of two
// halves. A last sample alone in its byte has four zero bits after it, as PackSamples
// leaves it. The row must have a byte past the part's last one.
inline void CopyFourBitSamples(const uint8_t *row, int left, int width, uint8_t *out) {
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

} // namespace png
