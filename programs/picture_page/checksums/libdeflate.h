#pragma once
// The two checksums that the row deflater (png/row_deflate.cpp) and the PNG chunks take from
// libdeflate, for the picture page's program, which is built without the system's libraries:
// the same functions under the same names, on the same terms (checksums.cpp).

#include <cstddef>
#include <cstdint>

extern "C" {
// The Adler-32 of `bytes` (as zlib streams end with it) carried on from `adler` (1 to start).
uint32_t libdeflate_adler32(uint32_t adler, const void *bytes, size_t length);
// The CRC-32 of `bytes` (as PNG chunks and zip entries carry it) carried on from `crc` (0 to
// start).
uint32_t libdeflate_crc32(uint32_t crc, const void *bytes, size_t length);
}
