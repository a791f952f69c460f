/*
 * Hashes the whole span in one pass with nettle, and spells the digest out as text.
 */
#include "qpx/sha256.h"

#include <nettle/sha2.h>

namespace qpx {

// Sha256 returns a fixed 32-byte array, so a different digest length must stop the build.
static_assert(SHA256_DIGEST_SIZE == 32);

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    std::array<uint8_t, 32> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const uint8_t b : Sha256(bytes)) {
        // High half first: 0x0A becomes "0a".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace qpx
