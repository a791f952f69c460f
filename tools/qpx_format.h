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

// The last parcel the header's table has an entry for: lastParcel, but never past the table's
// ten entries, whatever a damaged header says.
int LastParcelInTable(const picture::QpxHeader &header);
// The picture's whole length as its header gives it: header, palette block if any, and the
// parcels up to LastParcelInTable.
uint64_t TotalBytes(const picture::QpxHeader &header);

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
