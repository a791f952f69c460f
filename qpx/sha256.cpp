#include "qpx/sha256.h"

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define ORLAVE_SHA_INSTRUCTIONS 1
#endif

namespace qpx {

namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kBlockBytes = 64;

void Compress(std::array<uint32_t, 8> &hash, const uint8_t *block) {
    std::array<uint32_t, 64> w{};
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
               uint32_t{block[4 * t + 2]} << 8 | block[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[t] + w[t];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

using CompressBlocks = void (*)(std::array<uint32_t, 8> &hash, const uint8_t *blocks, size_t count);

void CompressPortably(std::array<uint32_t, 8> &hash, const uint8_t *blocks, size_t count) {
    for (size_t k = 0; k < count; ++k)
        Compress(hash, blocks + k * kBlockBytes);
}

#ifdef ORLAVE_SHA_INSTRUCTIONS
// The SHA extensions keep the state as two vectors, ABEF and CDGH, and take four rounds'
// words at a time (two rounds an instruction); the message schedule is two more.
__attribute__((target("sha,sse4.1,ssse3"))) void
CompressWithShaInstructions(std::array<uint32_t, 8> &hash, const uint8_t *blocks, size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i dcba =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i *>(&hash[0])), 0xB1);
    const __m128i hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i *>(&hash[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (size_t k = 0; k < count; ++k, blocks += kBlockBytes) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * i)), byteSwap);
        for (int group = 0; group < 16; ++group) {
            __m128i &words = w[group & 3];
            if (group >= 4) { // words held group - 4's; make this group's
                const __m128i previous = w[(group - 1) & 3];
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group - 3) & 3]),
                                                  _mm_alignr_epi8(previous, w[(group - 2) & 3], 4));
                words = _mm_sha256msg2_epu32(sum, previous);
            }
            const __m128i message = _mm_add_epi32(
                words,
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(&kRoundConstants[4 * group])));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&hash[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&hash[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

#ifdef ORLAVE_SHA_INSTRUCTIONS
// Asked of the processor the first time a digest is made, not at every program's start as
// the compiler's own feature test would (each question is slow in a virtual machine).
bool HaveShaInstructions() {
    static const bool have = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        const bool ssse3 = (ecx & bit_SSSE3) != 0, sse41 = (ecx & bit_SSE4_1) != 0;
        if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
            return false;
        return ssse3 && sse41 && (ebx & bit_SHA) != 0;
    }();
    return have;
}
#endif

CompressBlocks ChooseCompress(Sha256Engine engine) {
#ifdef ORLAVE_SHA_INSTRUCTIONS
    if (engine == Sha256Engine::Fastest && HaveShaInstructions())
        return CompressWithShaInstructions;
#endif
    (void)engine;
    return CompressPortably;
}

} // namespace

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes, Sha256Engine engine) {
    const CompressBlocks compress = ChooseCompress(engine);
    std::array<uint32_t, 8> hash = kInitialHash;
    size_t whole = bytes.size() / kBlockBytes * kBlockBytes;
    compress(hash, bytes.data(), whole / kBlockBytes);
    // The last bytes, a 1 bit, zeros, and the length in bits as a 64-bit big-endian number,
    // in one block or two.
    std::array<uint8_t, 2 * kBlockBytes> tail{};
    const size_t rest = bytes.size() - whole;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), tail.begin());
    tail[rest] = 0x80;
    const size_t tailBytes = rest + 1 + 8 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
    const uint64_t bits = uint64_t{bytes.size()} * 8;
    for (int k = 0; k < 8; ++k)
        tail[tailBytes - 1 - k] = static_cast<uint8_t>(bits >> (8 * k));
    compress(hash, tail.data(), tailBytes / kBlockBytes);
    std::array<uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<uint8_t>(hash[i] >> (24 - 8 * k));
    return digest;
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : Sha256(bytes)) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace qpx
