#pragma once
// The QPX picture and QPL library layouts as the qpx tool writes and inspects them, and the
// geometry of the eight screen modes a picture can be made for. Everything here works on
// bytes in memory; nothing opens a file. The writer's side is kept apart from the picture
// library's reader on purpose: a round trip through both then checks each against the other.

#include "picture/picture_library.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// ---- picture (QPX) ---------------------------------------------------------------------
constexpr size_t kHeaderBytes = 80;
constexpr size_t kPaletteBlockBytes = 785;
constexpr size_t kPaletteRegisterBytes = 17;
constexpr size_t kColourTableBytes = 768;
constexpr int kMaxParcels = 10;
constexpr size_t kParcelBufferBytes = 32768;

namespace header {
constexpr size_t Mark = 0;
constexpr size_t Flags = 3;
constexpr size_t InfoByte = 4;
constexpr size_t LastParcel = 5;
constexpr size_t ParcelTable = 6; // entry k: rowCount at 6 + 4k, byteCount at 8 + 4k
constexpr size_t StartOffset = 46;
constexpr size_t Left = 50;
constexpr size_t Top = 52;
constexpr size_t Right = 54;
constexpr size_t Bottom = 56;
constexpr size_t FirstMask = 58;
constexpr size_t LastMask = 59;
constexpr size_t RowLength = 60;
} // namespace header

namespace flag {
constexpr uint8_t PackedPixels = 0x01;
constexpr uint8_t HasPalette = 0x80;
} // namespace flag

// The row word's bit 15: set for a literal row, clear for a row of run pairs.
constexpr uint16_t kLiteralRowBit = 0x8000;

struct ParcelEntry {
    uint16_t rowCount = 0;
    uint16_t byteCount = 0;
};

// A picture header as stored, every field the tool reports.
struct PictureHeader {
    uint8_t flags = 0;
    uint8_t infoByte = 0;
    uint8_t lastParcel = 0;
    std::array<ParcelEntry, kMaxParcels> parcels{};
    uint16_t startOffset = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t firstMask = 0;
    uint8_t lastMask = 0;
    uint16_t rowLength = 0;

    bool PackedPixels() const { return (flags & flag::PackedPixels) != 0; }
    bool HasPalette() const { return (flags & flag::HasPalette) != 0; }
    // Bytes from the picture's start to its first parcel: 80, or 865 with a palette block.
    size_t ParcelsOffset() const { return kHeaderBytes + (HasPalette() ? kPaletteBlockBytes : 0); }
    // The picture's whole length as its header gives it; parcels after `lastParcel` (or a
    // lastParcel above 9) are not counted beyond the ten entries the table has.
    uint64_t TotalBytes() const;
};

// Reads the 80-byte header at the start of `bytes`; nothing when fewer than 80 bytes.
std::optional<PictureHeader> ParseHeader(std::span<const uint8_t> bytes);
// Writes `h` into the first 80 bytes of `out` (which must hold at least 80), "QPX" first.
void StoreHeader(const PictureHeader &h, std::span<uint8_t> out);

// ---- library (QPL) ---------------------------------------------------------------------
constexpr size_t kDirectoryBytes = 606;
constexpr int kMaxEntries = 50;
constexpr size_t kEntryNameBytes = 8;
constexpr size_t kFirstEntry = 6;
constexpr size_t kEntryBytes = 12;

struct DirectoryEntry {
    std::array<uint8_t, kEntryNameBytes> name{};
    uint32_t offset = 0;
    // The name with its filling blanks taken off, for showing to a user.
    std::string DisplayName() const;
};

struct Directory {
    uint8_t entryCount = 0;
    std::vector<DirectoryEntry> entries; // the first min(entryCount, 50) slots
};

// Reads the 606-byte directory; nothing when fewer than 606 bytes.
std::optional<Directory> ParseDirectory(std::span<const uint8_t> bytes);

// The 8-byte search form of a name, as the library compares it with the directory: at most
// 8 characters up to a NUL, 61h-7Fh taken down by 20h, blanks after.
std::array<uint8_t, kEntryNameBytes> SearchForm(std::string_view name);

// ---- screen modes ----------------------------------------------------------------------

// A row of the picture library's mode table with what the tools also need to know of the
// screen: its size in pixels and the raw pixel values a picture may hold.
struct ScreenGeometry : picture::ModeGeometry {
    int width = 0;        // maxX + 1
    int height = 0;       // maxY + 1
    int bitsPerPixel = 0; // within one video byte (of one plane): 2 in mode 1, 8 in 13, else 1
    int colours = 0;      // raw pixel values: 4 in mode 1, 2 in modes 2 and 3, 16 planar, 256
};

// The screen of a mode in the library's numbering (1 2 3 7 8 9 12 13); nothing otherwise.
std::optional<ScreenGeometry> ScreenGeometryOfMode(int mode);
// "1, 2, 3, 7, 8, 9, 12, 13", for messages.
const char *KnownModesText();

} // namespace tools
