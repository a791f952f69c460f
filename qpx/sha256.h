#pragma once
// SHA-256 (FIPS 180-4) of a block of bytes, for the manifests of qpx convert: an archivist
// can check every output against the record of what was written. The hashing is nettle's,
// which uses the processor's SHA instructions where it has them.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qpx {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes);
// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const uint8_t> bytes);

} // namespace qpx
