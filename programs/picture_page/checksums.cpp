// The checksums of checksums/libdeflate.h: CRC-32 (the reflected polynomial 0xEDB88320) a byte
// at a time over one table, which serves the few hundred bytes of a PNG's chunks; Adler-32
// summed in runs short enough that the sums cannot overflow 32 bits before they are reduced.
#include "checksums/libdeflate.h"

#include <array>

namespace {

// The CRC of each byte value.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[b] = c;
    }
    return table;
}();

constexpr uint32_t kAdlerModulus = 65521;
// The most bytes whose sums stay within 32 bits from sums below the modulus.
constexpr size_t kAdlerRun = 5552;

} // namespace

extern "C" uint32_t libdeflate_crc32(uint32_t crc, const void *bytes, size_t length) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

extern "C" uint32_t libdeflate_adler32(uint32_t adler, const void *bytes, size_t length) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (length > 0) {
        const size_t run = length < kAdlerRun ? length : kAdlerRun;
        for (size_t i = 0; i < run; ++i) {
            a += p[i];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
        p += run;
        length -= run;
    }
    return (b << 16) | a;
}
