// The RGB frame with AVX2: 32 pixels of a planar mode, or four text cells of a glyph row, to
// 96 bytes of RGB in three 32-byte stores. Each function carries its own target, so this
// file builds with the project's flags and nothing here runs unless the processor said it
// has AVX2 and the system saves the ymm registers.
#include "pc/frame_simd.h"

#ifdef ORLAVE_FRAME_AVX2

#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

namespace pc {

namespace {

using Bytes32 = std::array<uint8_t, 32>;

// Pixel i of a 32-pixel stretch comes from the stretch's video byte i / 8, at bit 7 - i % 8.
// Both 128-bit halves of the vector hold all four bytes, so each half picks its own two.
constexpr Bytes32 MakePixelByte() {
    Bytes32 t{};
    for (int i = 0; i < 32; ++i)
        t[i] = static_cast<uint8_t>(i / 8);
    return t;
}
constexpr Bytes32 MakePixelBit() {
    Bytes32 t{};
    for (int i = 0; i < 32; ++i)
        t[i] = static_cast<uint8_t>(0x80 >> (i % 8));
    return t;
}
constexpr Bytes32 kPixelByte = MakePixelByte();
constexpr Bytes32 kPixelBit = MakePixelBit();

// Sixteen pixels' red, green and blue (each half of a vector) to the 48 bytes RGBRGB...:
// piece p, channel c: byte j of the piece takes byte (16p + j) / 3 of channel c's vector
// where (16p + j) % 3 == c, else 0 (a control byte with bit 7 set gives 0).
constexpr std::array<std::array<Bytes32, 3>, 3> MakeInterleave() {
    std::array<std::array<Bytes32, 3>, 3> t{};
    for (int piece = 0; piece < 3; ++piece)
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 32; ++i) {
                const int at = 16 * piece + i % 16;
                t[piece][channel][i] = at % 3 == channel ? static_cast<uint8_t>(at / 3) : 0x80;
            }
    return t;
}
constexpr auto kInterleave = MakeInterleave();

// Four text cells of a glyph row are 96 bytes, 24 a cell. Byte q (of store v, q = 32v + i)
// shows pixel (q % 24) / 3 of cell q / 24, channel q % 3: its colour byte is byte
// 4 * cell + channel of the four cells' packed colours, its glyph bit bit 7 - pixel of the
// cell's glyph byte.
struct TextControls {
    std::array<Bytes32, 3> colourByte, glyphByte, glyphBit;
};
constexpr TextControls MakeTextControls() {
    TextControls t{};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 32; ++i) {
            const int q = 32 * v + i, cell = q / 24, pixel = (q % 24) / 3;
            t.colourByte[v][i] = static_cast<uint8_t>(4 * cell + q % 3);
            t.glyphByte[v][i] = static_cast<uint8_t>(cell);
            t.glyphBit[v][i] = static_cast<uint8_t>(0x80 >> pixel);
        }
    return t;
}
constexpr TextControls kTextControls = MakeTextControls();

constexpr int kTextColumns = 80;
constexpr int kGlyphHeight = 16;
constexpr size_t kTextRowBytes = size_t{kTextColumns} * 8 * 3;
constexpr int kCellsAStore = 4;

__attribute__((target("avx2"))) inline __m256i Load(const Bytes32 &bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes.data()));
}

__attribute__((target("avx2"))) inline __m256i BroadcastFour(const uint8_t *bytes) {
    uint32_t four = 0;
    std::memcpy(&four, bytes, 4);
    return _mm256_set1_epi32(static_cast<int>(four));
}

// 0xFF in every byte whose selected bit is set: `byteOf` picks a byte of `four` for each byte
// of the vector, `bit` the bit in it.
__attribute__((target("avx2"))) inline __m256i BitsSet(__m256i four, __m256i byteOf, __m256i bit) {
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(four, byteOf), bit), bit);
}

// The 32 pixel values of the video bytes at..at+3 of the four planes, pixels 0-15 in the low
// half, 16-31 in the high one.
__attribute__((target("avx2"))) inline __m256i
PixelValues(const std::array<const uint8_t *, 4> &planes, size_t at, __m256i pixelByte,
            __m256i pixelBit) {
    __m256i values = _mm256_and_si256(BitsSet(BroadcastFour(planes[0] + at), pixelByte, pixelBit),
                                      _mm256_set1_epi8(1));
    for (int k = 1; k < 4; ++k)
        values = _mm256_or_si256(
            values, _mm256_and_si256(BitsSet(BroadcastFour(planes[k] + at), pixelByte, pixelBit),
                                     _mm256_set1_epi8(static_cast<char>(1 << k))));
    return values;
}

// One channel of the 16 colours in both halves of a vector, for lookups by pixel value.
__attribute__((target("avx2"))) inline __m256i ChannelTable(const PackedColours16 &colours,
                                                            int channel) {
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(colours[i] >> (8 * channel));
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data())));
}

__attribute__((target("avx2"))) inline void Store(uint8_t *out, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v);
}

} // namespace

bool HaveVectorRgbConversion() {
    // Asked once, when the first frame is converted rather than at every program's start:
    // each question is slow in a virtual machine.
    static const bool have = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
            return false;
        // The system must save the xmm and ymm halves across task switches (XCR0 bits 1, 2).
        unsigned xcr0Low = 0, xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        constexpr unsigned kXmmAndYmmState = 0x6;
        if ((xcr0Low & kXmmAndYmmState) != kXmmAndYmmState)
            return false;
        if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
            return false;
        return (ebx & bit_AVX2) != 0;
    }();
    return have;
}

__attribute__((target("avx2"))) void PlanarRgbAvx2(const std::array<const uint8_t *, 4> &planes,
                                                   size_t bytes, const PackedColours16 &colours,
                                                   uint8_t *rgb) {
    const __m256i pixelByte = Load(kPixelByte), pixelBit = Load(kPixelBit);
    const __m256i red = ChannelTable(colours, 0), green = ChannelTable(colours, 1),
                  blue = ChannelTable(colours, 2);
    __m256i interleave[3][3];
    for (int piece = 0; piece < 3; ++piece)
        for (int channel = 0; channel < 3; ++channel)
            interleave[piece][channel] = Load(kInterleave[piece][channel]);
    for (size_t at = 0; at < bytes; at += 4, rgb += 96) {
        const __m256i values = PixelValues(planes, at, pixelByte, pixelBit);
        const __m256i channels[3] = {_mm256_shuffle_epi8(red, values),
                                     _mm256_shuffle_epi8(green, values),
                                     _mm256_shuffle_epi8(blue, values)};
        // Each half to its 48 bytes in three pieces: the low half's are bytes 0-47, the high
        // half's 48-95.
        __m256i pieces[3];
        for (int piece = 0; piece < 3; ++piece)
            pieces[piece] = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(channels[0], interleave[piece][0]),
                                _mm256_shuffle_epi8(channels[1], interleave[piece][1])),
                _mm256_shuffle_epi8(channels[2], interleave[piece][2]));
        Store(rgb, _mm256_permute2x128_si256(pieces[0], pieces[1], 0x20));
        Store(rgb + 32, _mm256_permute2x128_si256(pieces[2], pieces[0], 0x30));
        Store(rgb + 64, _mm256_permute2x128_si256(pieces[1], pieces[2], 0x31));
    }
}

__attribute__((target("avx2"))) void PlanarPngRowAvx2(const std::array<const uint8_t *, 4> &planes,
                                                      size_t bytes, uint8_t *out) {
    const __m256i pixelByte = Load(kPixelByte), pixelBit = Load(kPixelBit);
    // Each pair of pixel values to one byte, the left pixel in the high four bits.
    const __m256i leftHigh = _mm256_set1_epi16(0x0110);
    for (size_t at = 0; at < bytes; at += 4, out += 16) {
        const __m256i values = PixelValues(planes, at, pixelByte, pixelBit);
        // Words of 16 * left + right, then bytes: pixels 0-15 in the low half's first eight,
        // 16-31 in the high half's.
        const __m256i pairs = _mm256_maddubs_epi16(values, leftHigh);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(pairs, pairs), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    }
}

__attribute__((target("avx2"))) void TextRowRgbAvx2(const std::array<uint32_t, 80> &ink,
                                                    const std::array<uint32_t, 80> &paper,
                                                    const std::array<const uint8_t *, 80> &glyphs,
                                                    uint8_t *rgb) {
    __m256i colourByte[3], glyphByte[3], glyphBit[3];
    for (int v = 0; v < 3; ++v) {
        colourByte[v] = Load(kTextControls.colourByte[v]);
        glyphByte[v] = Load(kTextControls.glyphByte[v]);
        glyphBit[v] = Load(kTextControls.glyphBit[v]);
    }
    // Four cells at a time down all 16 glyph rows: their ink and paper patterns are made
    // once and stay in registers.
    for (int column = 0; column < kTextColumns; column += kCellsAStore) {
        const __m256i fourInks = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(&ink[column])));
        const __m256i fourPapers = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(&paper[column])));
        __m256i inks[3], papers[3];
        for (int v = 0; v < 3; ++v) {
            inks[v] = _mm256_shuffle_epi8(fourInks, colourByte[v]);
            papers[v] = _mm256_shuffle_epi8(fourPapers, colourByte[v]);
        }
        const uint8_t *g0 = glyphs[column], *g1 = glyphs[column + 1], *g2 = glyphs[column + 2],
                      *g3 = glyphs[column + 3];
        uint8_t *out = rgb + size_t(column) * 24;
        for (int row = 0; row < kGlyphHeight; ++row, out += kTextRowBytes) {
            const uint32_t four = uint32_t{g0[row]} | uint32_t{g1[row]} << 8 |
                                  uint32_t{g2[row]} << 16 | uint32_t{g3[row]} << 24;
            const __m256i glyphBits = _mm256_set1_epi32(static_cast<int>(four));
            for (int v = 0; v < 3; ++v)
                Store(out + 32 * v,
                      _mm256_blendv_epi8(papers[v], inks[v],
                                         BitsSet(glyphBits, glyphByte[v], glyphBit[v])));
        }
    }
}

} // namespace pc

#else

namespace pc {

bool HaveVectorRgbConversion() {
    return false;
}

} // namespace pc

#endif
