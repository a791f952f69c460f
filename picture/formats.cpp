// The QPX header, palette block and QPL directory, read from and written to bytes.
#include "picture/byte_reader.h"
#include "picture/picture_library.h"

#include <algorithm>

namespace picture {

namespace {

// Header offsets.
constexpr std::size_t kMark = 0;
constexpr std::size_t kFlags = 3;
constexpr std::size_t kInfoByte = 4;
constexpr std::size_t kLastParcel = 5;
constexpr std::size_t kParcelTable = 6;
// A row count word, then a byte count word. The room from 6 to kStartOffset at 46 is 40 bytes,
// enough for ten such entries.
constexpr std::size_t kParcelEntryBytes = 4;
constexpr std::size_t kStartOffset = 46;
constexpr std::size_t kNotRead48 = 48;
constexpr std::size_t kLeft = 50;
constexpr std::size_t kTop = 52;
constexpr std::size_t kRight = 54;
constexpr std::size_t kBottom = 56;
constexpr std::size_t kFirstMask = 58;
constexpr std::size_t kLastMask = 59;
constexpr std::size_t kRowLength = 60;
// Has no length here: CopyOut and CopyIn take it from the size of the array in QpxHeader.
constexpr std::size_t kNotRead62 = 62;

// Palette block offsets (from the block's start).
constexpr std::size_t kPaletteRegisters = 0;
// Leaves 17 bytes, offsets 0 to 16, for the palette registers in front of it.
constexpr std::size_t kColourTable = 17;

// Directory offsets.
constexpr std::size_t kEntryCount = 0;
constexpr std::size_t kNotRead1 = 1;
constexpr std::size_t kEntries = 6;
// Eight name bytes and a four-byte offset. Entry k starts at 6 + 12 * k, so entry 2 starts at 30
// and its offset field lies at 38.
constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kEntryOffset = 8; // within an entry, after the name

// The destination's size decides how many bytes are copied, so changing an array's length in a
// struct changes what is read from the file. Nothing is bounds-checked here; the parsers test the
// block's length first.
template <typename Array> void CopyOut(std::span<const uint8_t> bytes, std::size_t at, Array &to) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), to.size(), to.begin());
}

// Mirror of CopyOut: the source array's size sets the length, and the target must have room for it
// from the given offset.
template <typename Array> void CopyIn(std::span<uint8_t> bytes, std::size_t at, const Array &from) {
    std::copy(from.begin(), from.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

// Yields nothing only when the block is too short. The mark, the parcel numbers and the
// coordinates are taken as they stand, so a caller must not read a result as proof of a valid
// picture. Bytes beyond the header are ignored.
std::optional<QpxHeader> ParseQpxHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kQpxHeaderBytes)
        return std::nullopt;
    QpxHeader h;
    CopyOut(bytes, kMark, h.mark);
    h.flags = ByteAt(bytes, kFlags);
    h.infoByte = ByteAt(bytes, kInfoByte);
    h.lastParcel = ByteAt(bytes, kLastParcel);
    for (std::size_t k = 0; k < kParcelTableEntries; ++k) {
        // For k = 2 this is 6 + 4 * 2 = 14: the row count is at 14 and the byte count at 16.
        const std::size_t at = kParcelTable + kParcelEntryBytes * k;
        h.parcelTable[k].rowCount = WordAt(bytes, at);
        h.parcelTable[k].byteCount = WordAt(bytes, at + 2);
    }
    h.startOffset = WordAt(bytes, kStartOffset);
    h.notRead48 = WordAt(bytes, kNotRead48);
    // The four edges are signed words: stored FFFFh becomes -1, not 65535.
    h.left = static_cast<int16_t>(WordAt(bytes, kLeft));
    h.top = static_cast<int16_t>(WordAt(bytes, kTop));
    h.right = static_cast<int16_t>(WordAt(bytes, kRight));
    h.bottom = static_cast<int16_t>(WordAt(bytes, kBottom));
    h.firstMask = ByteAt(bytes, kFirstMask);
    h.lastMask = ByteAt(bytes, kLastMask);
    h.rowLength = WordAt(bytes, kRowLength);
    CopyOut(bytes, kNotRead62, h.notRead62);
    return h;
}

// The one length test covers both copies, which use fixed offsets from the block's start, not from
// the start of the picture.
std::optional<PaletteBlock> ParsePaletteBlock(std::span<const uint8_t> bytes) {
    if (bytes.size() < kPaletteBlockBytes)
        return std::nullopt;
    PaletteBlock p;
    CopyOut(bytes, kPaletteRegisters, p.paletteRegisters);
    CopyOut(bytes, kColourTable, p.colourTable);
    return p;
}

std::optional<QplDirectory> ParseQplDirectory(std::span<const uint8_t> bytes) {
    if (bytes.size() < kQplDirectoryBytes)
        return std::nullopt;
    QplDirectory d;
    d.entryCount = ByteAt(bytes, kEntryCount);
    CopyOut(bytes, kNotRead1, d.notRead1);
    // Every slot is decoded, also those beyond entryCount. The count itself is kept as stored and
    // may exceed the slots; FindLibraryEntry limits it.
    for (std::size_t k = 0; k < kDirectorySlots; ++k) {
        const std::size_t at = kEntries + kEntryBytes * k;
        CopyOut(bytes, at, d.entries[k].name);
        d.entries[k].offset = DoubleWordAt(bytes, at + kEntryOffset);
    }
    return d;
}

// Inverse of ParseQpxHeader, field for field, including the two notRead fields, so that a parsed
// header can be written back without losing them. A field added to one function has to be added to
// the other.
std::array<uint8_t, kQpxHeaderBytes> SerializeQpxHeader(const QpxHeader &h) {
    std::array<uint8_t, kQpxHeaderBytes> out{};
    const std::span<uint8_t> bytes(out);
    CopyIn(bytes, kMark, h.mark);
    bytes[kFlags] = h.flags;
    bytes[kInfoByte] = h.infoByte;
    bytes[kLastParcel] = h.lastParcel;
    for (std::size_t k = 0; k < kParcelTableEntries; ++k) {
        const std::size_t at = kParcelTable + kParcelEntryBytes * k;
        PutWord(bytes, at, h.parcelTable[k].rowCount);
        PutWord(bytes, at + 2, h.parcelTable[k].byteCount);
    }
    PutWord(bytes, kStartOffset, h.startOffset);
    PutWord(bytes, kNotRead48, h.notRead48);
    // The cast keeps the bit pattern: -2 becomes FFFEh and is stored as FE FF, which the parser
    // turns back into -2.
    PutWord(bytes, kLeft, static_cast<uint16_t>(h.left));
    PutWord(bytes, kTop, static_cast<uint16_t>(h.top));
    PutWord(bytes, kRight, static_cast<uint16_t>(h.right));
    PutWord(bytes, kBottom, static_cast<uint16_t>(h.bottom));
    bytes[kFirstMask] = h.firstMask;
    bytes[kLastMask] = h.lastMask;
    PutWord(bytes, kRowLength, h.rowLength);
    CopyIn(bytes, kNotRead62, h.notRead62);
    return out;
}

std::array<uint8_t, kPaletteBlockBytes> SerializePaletteBlock(const PaletteBlock &p) {
    std::array<uint8_t, kPaletteBlockBytes> out{};
    CopyIn(std::span<uint8_t>(out), kPaletteRegisters, p.paletteRegisters);
    CopyIn(std::span<uint8_t>(out), kColourTable, p.colourTable);
    return out;
}

std::array<uint8_t, kQplDirectoryBytes> SerializeQplDirectory(const QplDirectory &d) {
    // Starts out as zeros, so a byte that no field covers is written as zero. All slots are
    // written, whatever entryCount says.
    std::array<uint8_t, kQplDirectoryBytes> out{};
    const std::span<uint8_t> bytes(out);
    bytes[kEntryCount] = d.entryCount;
    CopyIn(bytes, kNotRead1, d.notRead1);
    for (std::size_t k = 0; k < kDirectorySlots; ++k) {
        const std::size_t at = kEntries + kEntryBytes * k;
        CopyIn(bytes, at, d.entries[k].name);
        PutDoubleWord(bytes, at + kEntryOffset, d.entries[k].offset);
    }
    return out;
}

} // namespace picture
