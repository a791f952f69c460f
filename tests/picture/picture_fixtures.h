#pragma once
// Small pictures and libraries built from bytes for the tests: coded rows, parcels, whole
// pictures and libraries, and a library object on a temporary folder with its own adapter,
// DOS files and paragraph memory.

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "pc/video_adapter.h"
#include "picture/picture_library.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace picture::testing {

using Bytes = std::vector<uint8_t>;

// A literal coded row: row word with bit 15 set and the count of `bytes`, then the bytes.
Bytes LiteralRow(const Bytes &bytes);
// A pixel-addressed literal row: bit 15 set, the count bits left 0, then the bytes.
Bytes PackedLiteralRow(const Bytes &bytes);
// A run row: row word 0, then (count, value) pairs.
Bytes RunRow(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs);

struct Parcel {
    uint16_t rowCount = 0;
    Bytes bytes;
};
// A parcel of whole coded rows, one after another.
Parcel MakeParcel(std::initializer_list<Bytes> rows);

// A picture: the header with lastParcel and the parcel table filled in from `parcels`
// (and hasPalette when a palette block is given), the palette block, then the parcels.
Bytes MakePicture(QpxHeader header, const std::vector<Parcel> &parcels,
                  const PaletteBlock *palette = nullptr);

// A byte-addressed header: rectangle, masks and row length; startOffset as given.
QpxHeader ByteHeader(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t rowLength,
                     uint8_t firstMask = 0xFF, uint8_t lastMask = 0xFF, uint16_t startOffset = 0);
// A pixel-addressed header.
QpxHeader PackedHeader(int16_t left, int16_t top, int16_t right, int16_t bottom,
                       uint16_t startOffset = 0);

// A library of the pictures, in the order given, each name upper-cased and blank-filled;
// the directory's entryCount is the number of pictures unless `entryCount` says otherwise.
Bytes MakeLibrary(const std::vector<std::pair<std::string, Bytes>> &pictures, int entryCount = -1);

// A name as the library's callers pass it: the text and a NUL, lent for one call.
struct Name {
    std::string chars;
    explicit Name(std::string_view text) : chars(AppendNul(text)) {}
    operator CountedName() const { return CountedName(chars); }
};

using test_support::TempFolder;

// Everything a library needs, on a temporary folder as the current directory.
struct LibraryBench {
    explicit LibraryBench(uint16_t freeParagraphs = dos::ParagraphArena::kDefaultParagraphs);
    TempFolder folder;
    pc::VideoAdapter adapter;
    dos::DosFiles files;
    dos::ParagraphArena memory;
    PictureLibrary library;

    // Switches the adapter to the mode as the screen services would, tells the library the
    // same number, and allocates the library's parcel buffer.
    void SetUp(pc::ScreenMode mode);
    // Writes a library file and opens it.
    void OpenLibrary(const std::vector<std::pair<std::string, Bytes>> &pictures,
                     const std::string &fileName = "PICS.QPL");
};

} // namespace picture::testing
