// The deflate format's pieces used here: dynamic-Huffman blocks (a header that codes the
// two code tables' lengths with a third code, then the symbols), match lengths 3-258 and
// distances up to 32 KB, each as a symbol with extra bits, least significant bit first.
#include "png/row_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <utility>

namespace png {

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
// Symbols a block holds before it is written: large enough that a block's code tables
// (about 100 bytes) cost nothing, small enough to keep the memory bounded.
constexpr size_t kBlockTokens = size_t{1} << 15;
// Put stores eight bytes wherever the stream has got to.
constexpr size_t kPutSlackBytes = 8;
// A row is looked at eight bytes at a time, also at its end, where whatever the filler
// stored beyond the row may lie: nothing there is ever taken as part of a match.
constexpr size_t kRowPaddingBytes = RowDeflater::kSpareBytes;
// The widest pixel: RGBA at 16 bits a sample.
constexpr size_t kMaxPixelBytes = 8;

// A token is a literal byte (0-255), or a match: its length less 3, plus one of these.
constexpr uint16_t kRunToken = 256; // the byte before, repeated
constexpr uint16_t kUpToken = 512;  // the bytes of the row above

constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kLiteralLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxSymbols = kLiteralLengthSymbols;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr uint32_t kDynamicHuffman = 2;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block header gives the code-length code's own lengths.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Code-length symbols: 16 repeats the previous length 3-6 times, 17 and 18 give 3-10 and
// 11-138 zeros.
constexpr int kRepeatPrevious = 16;
constexpr int kShortZeros = 17;
constexpr int kLongZeros = 18;

// The length symbol (counted from 257) of each match length.
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthSlot = [] {
    std::array<uint8_t, kMaxMatch + 1> slot{};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        uint8_t s = 0;
        while (size_t(s) + 1 < kLengthBase.size() && kLengthBase[s + 1] <= length)
            ++s;
        slot[length] = s;
    }
    return slot;
}();

int DistanceSlot(size_t distance) {
    int slot = 0;
    while (slot + 1 < kDistanceSymbols && kDistanceBase[slot + 1] <= distance)
        ++slot;
    return slot;
}

inline uint64_t Load64(const uint8_t *at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

// How many of the first bytes in memory of two words are equal, 8 when all are.
inline unsigned EqualBytes(uint64_t a, uint64_t b) {
    const uint64_t differ = a ^ b;
    if (differ == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return unsigned(std::countr_zero(differ)) / 8;
    else
        return unsigned(std::countl_zero(differ)) / 8;
}

// The bytes of a word (0 to 5, in memory order) at which three zero bytes in a row of
// `differ` begin, each marked by its top bit. Exact: no carry runs from byte to byte.
constexpr size_t kDecidedBytes = 6;
inline uint64_t ThreeEqualBytes(uint64_t differ) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t zero = ~(((differ & kLow7) + kLow7) | differ | kLow7);
    if constexpr (std::endian::native == std::endian::little)
        return zero & zero >> 8 & zero >> 16 & 0x0000808080808080ull;
    else
        return zero & zero << 8 & zero << 16 & 0x8080808080800000ull;
}

// The first byte, in memory order, that ThreeEqualBytes marked (not zero).
inline unsigned FirstMarkedByte(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return unsigned(std::countr_zero(marks)) / 8;
    else
        return unsigned(std::countl_zero(marks)) / 8;
}

// How many of the first `limit` bytes at a and b are equal; b may overlap a.
inline size_t MatchLength(const uint8_t *a, const uint8_t *b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const uint64_t differ = x ^ y) {
            if constexpr (std::endian::native == std::endian::little)
                return n + size_t(std::countr_zero(differ)) / 8;
            else
                return n + size_t(std::countl_zero(differ)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Code lengths for symbols of these frequencies, none longer than `limit` bits, and
// complete (as inflaters require): a Huffman tree, then lengths beyond the limit shortened
// and the rest lengthened until the code fits. Unused symbols get 0; fewer than two used
// symbols still get a code of two.
void BuildLengths(const uint32_t *frequency, int symbols, int limit, uint8_t *lengths) {
    std::fill(lengths, lengths + symbols, uint8_t{0});
    std::array<int, kMaxSymbols> used{};
    int count = 0;
    for (int s = 0; s < symbols; ++s)
        if (frequency[s] != 0)
            used[count++] = s;
    if (count < 2) {
        const int only = count == 1 ? used[0] : 0;
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(used.begin(), used.begin() + count, [&](int a, int b) {
        return frequency[a] != frequency[b] ? frequency[a] < frequency[b] : a < b;
    });

    // The tree: leaves 0..count-1 by rising weight, inner nodes after them in the order
    // they are made, so that each node's parent comes after it and the root is last.
    std::array<uint32_t, 2 * kMaxSymbols> weight{};
    std::array<int, 2 * kMaxSymbols> parent{};
    for (int i = 0; i < count; ++i)
        weight[i] = frequency[used[i]];
    int leaf = 0;
    int inner = count;
    int made = count;
    const auto lightest = [&] {
        if (leaf < count && (inner == made || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    while (made < 2 * count - 1) {
        const int a = lightest();
        const int b = lightest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    std::array<int, 2 * kMaxSymbols> depth{};
    for (int node = made - 2; node >= 0; --node)
        depth[node] = depth[parent[node]] + 1;

    std::array<int, kMaxCodeBits + 1> lengthCount{};
    for (int i = 0; i < count; ++i)
        ++lengthCount[std::min(depth[i], limit)];
    // The code's fill in units of 2^-limit: exactly `full` when complete.
    const int64_t full = int64_t{1} << limit;
    int64_t fill = 0;
    for (int b = 1; b <= limit; ++b)
        fill += int64_t(lengthCount[b]) << (limit - b);
    while (fill > full) { // over-full after the cut: lengthen the longest code below the limit
        int b = limit - 1;
        while (lengthCount[b] == 0)
            --b;
        --lengthCount[b];
        ++lengthCount[b + 1];
        fill -= int64_t{1} << (limit - b - 1);
    }
    while (fill < full) { // shorten the longest code; its share always fits what is missing
        int b = limit;
        while (lengthCount[b] == 0)
            --b;
        --lengthCount[b];
        ++lengthCount[b - 1];
        fill += int64_t{1} << (limit - b);
    }
    // The longest codes to the rarest symbols.
    int next = 0;
    for (int b = limit; b >= 1; --b)
        for (int k = 0; k < lengthCount[b]; ++k)
            lengths[used[next++]] = static_cast<uint8_t>(b);
}

// The canonical codes of these lengths, bit-reversed for writing least significant first.
void AssignCodes(const uint8_t *lengths, int symbols, uint16_t *codes) {
    std::array<int, kMaxCodeBits + 1> lengthCount{};
    for (int s = 0; s < symbols; ++s)
        ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    std::array<uint32_t, kMaxCodeBits + 1> nextCode{};
    uint32_t code = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b) {
        code = (code + uint32_t(lengthCount[b - 1])) << 1;
        nextCode[b] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const int length = lengths[s];
        if (length == 0)
            continue;
        uint32_t value = nextCode[length]++;
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// Bits into the stream, least significant first, up to 56 at a time: the whole 64-bit
// buffer is stored at once and the output moves on by its whole bytes, so fewer than 8 bits
// are ever left over. The room must reach 8 bytes past the last bit. Kept in locals while a
// block is written, so that its stores cannot be taken to change it.
struct BitSink {
    uint8_t *at;
    uint64_t bits;
    unsigned count;

    void Put(uint64_t value, unsigned valueBits) {
        bits |= value << count;
        count += valueBits;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(at, &bits, 8);
        else
            for (unsigned i = 0; i < 8; ++i)
                at[i] = static_cast<uint8_t>(bits >> (8 * i));
        const unsigned whole = count / 8; // at most 7
        at += whole;
        bits >>= 8 * whole;
        count -= 8 * whole;
    }
};

struct Code {
    std::array<uint8_t, kMaxSymbols> lengths{};
    std::array<uint16_t, kMaxSymbols> codes{};

    void Build(const uint32_t *frequency, int symbols, int limit) {
        BuildLengths(frequency, symbols, limit, lengths.data());
        AssignCodes(lengths.data(), symbols, codes.data());
    }
};

struct CodeLengthSymbol {
    uint8_t symbol;
    uint8_t extra; // the repeat count's extra bits' value
};

// The lengths of both tables as one sequence, with runs coded by symbols 16-18.
int RunLengthCode(const uint8_t *sequence, int length, CodeLengthSymbol *out) {
    int written = 0;
    for (int i = 0; i < length;) {
        const uint8_t value = sequence[i];
        int run = 1;
        while (i + run < length && sequence[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const int take = std::min(run, 138);
                out[written++] = {kLongZeros, static_cast<uint8_t>(take - 11)};
                run -= take;
            }
            if (run >= 3) {
                out[written++] = {kShortZeros, static_cast<uint8_t>(run - 3)};
                run = 0;
            }
        } else {
            out[written++] = {value, 0};
            --run;
            while (run >= 3) {
                const int take = std::min(run, 6);
                out[written++] = {kRepeatPrevious, static_cast<uint8_t>(take - 3)};
                run -= take;
            }
        }
        for (; run > 0; --run)
            out[written++] = {value, 0};
    }
    return written;
}

} // namespace

RowDeflater::RowDeflater(size_t rowBytes, size_t pixelBytes)
    : rowBytes_(rowBytes), pixelBytes_(std::clamp<size_t>(pixelBytes, 1, kMaxPixelBytes)),
      rowAboveInReach_(rowBytes <= kWindowBytes), current_(rowBytes + kRowPaddingBytes),
      above_(rowBytes + kRowPaddingBytes), tokens_(new uint16_t[kBlockTokens + rowBytes]) {
    // zlib header: deflate with a 32 KB window, no dictionary, "fastest" (the check bits
    // make the two bytes a multiple of 31).
    Reserve(2);
    out_[outBytes_++] = 0x78;
    out_[outBytes_++] = 0x01;
}

void RowDeflater::AddRow() {
    const uint8_t *row = current_.data();
    const uint8_t *above = above_.data();
    const bool upAllowed = haveRowAbove_ && rowAboveInReach_;
    const size_t back = pixelBytes_; // a run repeats the pixel before
    uint16_t *token = tokens_.get() + tokenCount_;
    for (size_t i = 0; i < rowBytes_;) {
        // Bytes that start no match, six at a time: a match starts where three bytes in a
        // row each repeat the pixel before (or each the byte above). The word's last two
        // bytes would need the next word, so they are left to the next look. Before the
        // row's first whole pixel only the row above can match, so the look stops there.
        if (i > 0) {
            const uint64_t here = Load64(row + i);
            uint64_t starts = i >= back ? ThreeEqualBytes(here ^ Load64(row + i - back)) : 0;
            if (upAllowed)
                starts |= ThreeEqualBytes(here ^ Load64(above + i));
            size_t literals = starts == 0 ? kDecidedBytes : size_t(FirstMarkedByte(starts));
            literals = std::min(literals, rowBytes_ - i);
            if (i < back)
                literals = std::min(literals, back - i);
            for (size_t k = 0; k < literals; ++k)
                token[k] = row[i + k];
            token += literals;
            i += literals;
            if (starts == 0 || i >= rowBytes_)
                continue;
        }
        const size_t limit = std::min(kMaxMatch, rowBytes_ - i);
        // How many of the next eight bytes (the rows are padded) repeat the pixel before and
        // the row above: most bytes start neither match, and one comparison says so.
        const uint64_t here = Load64(row + i);
        const unsigned run8 = i >= back ? EqualBytes(here, Load64(row + i - back)) : 0;
        const unsigned up8 = upAllowed ? EqualBytes(here, Load64(above + i)) : 0;
        if ((run8 < kMinMatch && up8 < kMinMatch) || limit < kMinMatch) {
            *token++ = row[i];
            ++i;
            continue;
        }
        const size_t run =
            run8 == 8 ? MatchLength(row + i, row + i - back, limit) : std::min<size_t>(run8, limit);
        const size_t up = up8 == 8 && run < limit ? MatchLength(row + i, above + i, limit)
                                                  : std::min<size_t>(up8, limit);
        if (run >= kMinMatch && run >= up) {
            *token++ = static_cast<uint16_t>(kRunToken + (run - kMinMatch));
            i += run;
        } else if (up >= kMinMatch) {
            *token++ = static_cast<uint16_t>(kUpToken + (up - kMinMatch));
            i += up;
        } else {
            *token++ = row[i];
            ++i;
        }
    }
    tokenCount_ = size_t(token - tokens_.get());
    adler_ = libdeflate_adler32(adler_, row, rowBytes_);
    std::swap(current_, above_);
    haveRowAbove_ = true;
    if (tokenCount_ >= kBlockTokens)
        WriteBlock(false);
}

std::vector<uint8_t> RowDeflater::Finish() && {
    WriteBlock(true);
    AlignToByte();
    Reserve(4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out_[outBytes_++] = static_cast<uint8_t>(adler_ >> shift);
    return std::vector<uint8_t>(out_.get(), out_.get() + outBytes_);
}

void RowDeflater::Reserve(size_t bytes) {
    bytes += kPutSlackBytes;
    if (outRoom_ - outBytes_ >= bytes)
        return;
    const size_t room = std::max(outRoom_ * 2, outBytes_ + bytes);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[room]); // left uninitialised: written first
    if (outBytes_ > 0)
        std::memcpy(grown.get(), out_.get(), outBytes_);
    out_ = std::move(grown);
    outRoom_ = room;
}

void RowDeflater::AlignToByte() {
    Reserve(4);
    while (bitCount_ > 0) {
        out_[outBytes_++] = static_cast<uint8_t>(bits_);
        bits_ >>= 8;
        bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
    }
}

void RowDeflater::WriteBlock(bool last) {
    // The most a block can take: its code tables (under 1 KB) and 48 bits a symbol.
    Reserve(1024 + tokenCount_ * 6);
    const int upSlot = DistanceSlot(rowBytes_);
    const int runSlot = DistanceSlot(pixelBytes_);
    // Counted in two tables, alternate tokens in each: a run of one token then does not
    // wait on its own count.
    std::array<std::array<uint32_t, kUpToken + 256>, 2> counts{};
    const std::span<const uint16_t> tokens(tokens_.get(), tokenCount_);
    const size_t pairs = tokens.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
        ++counts[0][tokens[2 * i]];
        ++counts[1][tokens[2 * i + 1]];
    }
    if (tokens.size() % 2 != 0)
        ++counts[0][tokens.back()];
    std::array<uint32_t, kUpToken + 256> tokenCount{};
    for (size_t t = 0; t < tokenCount.size(); ++t)
        tokenCount[t] = counts[0][t] + counts[1][t];
    std::array<uint32_t, kLiteralLengthSymbols> literalFrequency{};
    std::array<uint32_t, kDistanceSymbols> distanceFrequency{};
    std::copy_n(tokenCount.begin(), kRunToken, literalFrequency.begin());
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const uint32_t runs = tokenCount[kRunToken + length - kMinMatch];
        const uint32_t ups = tokenCount[kUpToken + length - kMinMatch];
        literalFrequency[kFirstLengthSymbol + kLengthSlot[length]] += runs + ups;
        distanceFrequency[runSlot] += runs;
        distanceFrequency[upSlot] += ups;
    }
    literalFrequency[kEndOfBlock] = 1;
    Code literal;
    Code distance;
    literal.Build(literalFrequency.data(), kLiteralLengthSymbols, kMaxCodeBits);
    distance.Build(distanceFrequency.data(), kDistanceSymbols, kMaxCodeBits);

    int literalCount = kLiteralLengthSymbols;
    while (literalCount > kFirstLengthSymbol && literal.lengths[literalCount - 1] == 0)
        --literalCount;
    int distanceCount = kDistanceSymbols;
    while (distanceCount > 1 && distance.lengths[distanceCount - 1] == 0)
        --distanceCount;
    std::array<uint8_t, kLiteralLengthSymbols + kDistanceSymbols> sequence{};
    std::copy_n(literal.lengths.begin(), literalCount, sequence.begin());
    std::copy_n(distance.lengths.begin(), distanceCount, sequence.begin() + literalCount);
    std::array<CodeLengthSymbol, kLiteralLengthSymbols + kDistanceSymbols> runs{};
    const int runCount = RunLengthCode(sequence.data(), literalCount + distanceCount, runs.data());
    std::array<uint32_t, kCodeLengthSymbols> runFrequency{};
    for (int i = 0; i < runCount; ++i)
        ++runFrequency[runs[i].symbol];
    Code lengthCode;
    lengthCode.Build(runFrequency.data(), kCodeLengthSymbols, kMaxCodeLengthBits);
    int lengthCodeCount = kCodeLengthSymbols;
    while (lengthCodeCount > 4 && lengthCode.lengths[kCodeLengthOrder[lengthCodeCount - 1]] == 0)
        --lengthCodeCount;

    BitSink sink{out_.get() + outBytes_, bits_, bitCount_};
    sink.Put(last ? 1 : 0, 1);
    sink.Put(kDynamicHuffman, 2);
    sink.Put(uint32_t(literalCount - kFirstLengthSymbol), 5);
    sink.Put(uint32_t(distanceCount - 1), 5);
    sink.Put(uint32_t(lengthCodeCount - 4), 4);
    for (int i = 0; i < lengthCodeCount; ++i)
        sink.Put(lengthCode.lengths[kCodeLengthOrder[i]], 3);
    for (int i = 0; i < runCount; ++i) {
        const CodeLengthSymbol &r = runs[i];
        sink.Put(lengthCode.codes[r.symbol], lengthCode.lengths[r.symbol]);
        if (r.symbol == kRepeatPrevious)
            sink.Put(r.extra, 2);
        else if (r.symbol == kShortZeros)
            sink.Put(r.extra, 3);
        else if (r.symbol == kLongZeros)
            sink.Put(r.extra, 7);
    }

    // Each token's bits in one piece: a literal's code, or a match's length code and extra
    // bits followed by its distance's (at most 20 + 28 bits).
    std::array<uint64_t, kUpToken + 256> tokenBits{};
    std::array<uint8_t, kUpToken + 256> tokenBitCount{};
    for (int t = 0; t < kRunToken; ++t) {
        tokenBits[t] = literal.codes[t];
        tokenBitCount[t] = literal.lengths[t];
    }
    const uint64_t upExtra = rowBytes_ - kDistanceBase[upSlot];
    const uint64_t runExtra = pixelBytes_ - kDistanceBase[runSlot];
    struct Distance {
        uint64_t bits;
        unsigned count;
    };
    const Distance run{distance.codes[runSlot] | (runExtra << distance.lengths[runSlot]),
                       unsigned{distance.lengths[runSlot]} + kDistanceExtra[runSlot]};
    const Distance up{distance.codes[upSlot] | (upExtra << distance.lengths[upSlot]),
                      unsigned{distance.lengths[upSlot]} + kDistanceExtra[upSlot]};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const int slot = kLengthSlot[length];
        const int symbol = kFirstLengthSymbol + slot;
        const uint64_t bits = literal.codes[symbol] |
                              (uint64_t(length - kLengthBase[slot]) << literal.lengths[symbol]);
        const unsigned count = literal.lengths[symbol] + kLengthExtra[slot];
        for (const auto &[kind, d] : {std::pair{kRunToken, run}, std::pair{kUpToken, up}}) {
            tokenBits[kind + length - kMinMatch] = bits | d.bits << count;
            tokenBitCount[kind + length - kMinMatch] = static_cast<uint8_t>(count + d.count);
        }
    }
    for (const uint16_t token : tokens)
        sink.Put(tokenBits[token], tokenBitCount[token]);
    sink.Put(literal.codes[kEndOfBlock], literal.lengths[kEndOfBlock]);
    outBytes_ = size_t(sink.at - out_.get());
    bits_ = sink.bits;
    bitCount_ = sink.count;
    tokenCount_ = 0;
}

} // namespace png
