#pragma once
// The picture library: QPX picture files and QPL libraries of pictures, drawn straight into
// the video memory of eight CGA, Hercules, EGA and VGA screen modes.
//
// One PictureLibrary object holds the library's whole state: at most one open library file,
// one parcel buffer, the geometry of one screen mode, and the working copy of the current
// picture's header and palette block. Every operation takes its arguments by reference and
// gives back -1 for success and 0 for failure (DetectDisplayAdapter gives back a code); the
// cause of a failure is kept in the state's errorCode. The library never throws, never
// prints and never switches the screen mode: the caller switches the adapter to a mode and
// then tells the library the same mode number.
//
// Files are read from bytes with bounds-checked little-endian reads; no structure is ever
// cast onto file contents. A picture from outside may say anything: no read leaves the
// parcel buffer or its parcel, and no write leaves the 64 KB video segment.

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "pc/video_adapter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace picture {

// ---- sizes of the file formats ---------------------------------------------------------------

constexpr std::size_t kQpxHeaderBytes = 80;
constexpr std::size_t kPaletteBlockBytes = 785; // 17 palette registers + 256 x 3 colour bytes
constexpr std::size_t kQplDirectoryBytes = 606; // 6 + 50 entries of 12 bytes
constexpr std::size_t kParcelTableEntries = 10;
constexpr std::size_t kDirectorySlots = 50;
constexpr std::size_t kPictureNameBytes = 8;
// Where the parcels start in a picture without and with a palette block.
constexpr std::size_t kParcelsOffset = kQpxHeaderBytes;
constexpr std::size_t kParcelsOffsetWithPalette = kQpxHeaderBytes + kPaletteBlockBytes;

// The parcel buffer the library allocates: 2048 paragraphs of 16 bytes. A segment handed in
// by the caller is also used as a buffer of at most this many bytes.
constexpr uint16_t kParcelBufferParagraphs = 2048;
constexpr uint32_t kParcelBufferBytes = 32768;

// ---- QpxHeader -----------------------------------------------------------------------------

namespace qpx_flags {
constexpr uint8_t PackedPixels = 0x01; // rows of 4-bit pixels, pixel-addressed
constexpr uint8_t HasPalette = 0x80;   // the 785-byte palette block follows the header
} // namespace qpx_flags

struct ParcelEntry {
    uint16_t rowCount = 0;  // coded rows in the parcel
    uint16_t byteCount = 0; // bytes in the parcel
    bool operator==(const ParcelEntry &) const = default;
};

// The 80-byte header at the start of every picture, field by field at its offset.
struct QpxHeader {
    std::array<uint8_t, 3> mark{}; // 0: "QPX", never examined
    uint8_t flags = 0;             // 3: qpx_flags
    uint8_t infoByte = 0;          // 4: handed back as word 0 of PictureInfo
    uint8_t lastParcel = 0;        // 5: number of parcels less one, 0 to 9
    std::array<ParcelEntry, kParcelTableEntries> parcelTable{}; // 6 + 4k
    uint16_t startOffset = 0; // 46: video offset of the first pixel at the home position
    uint16_t notRead48 = 0;   // 48
    int16_t left = 0;         // 50: leftmost pixel column at the home position
    int16_t top = 0;          // 52: top row at the home position
    int16_t right = 0;        // 54: rightmost pixel column, inclusive
    int16_t bottom = 0;       // 56: bottom row, inclusive
    uint8_t firstMask = 0;    // 58: picture bits of a row's first video byte
    uint8_t lastMask = 0;     // 59: picture bits of a row's last video byte
    uint16_t rowLength = 0;   // 60: decoded row length (video bytes, or pixels once placed)
    std::array<uint8_t, 18> notRead62{}; // 62

    bool PackedPixels() const { return (flags & qpx_flags::PackedPixels) != 0; }
    bool HasPalette() const { return (flags & qpx_flags::HasPalette) != 0; }
    // Offset of parcel 0 from the picture's start.
    std::size_t ParcelsOffset() const {
        return HasPalette() ? kParcelsOffsetWithPalette : kParcelsOffset;
    }
    bool operator==(const QpxHeader &) const = default;
};

// The 785 bytes after the header when HasPalette is set, in the order the video BIOS takes
// them (INT 10h AX=1002h and AX=1012h).
struct PaletteBlock {
    std::array<uint8_t, 17> paletteRegisters{}; // 16 attribute registers, then the border
    std::array<uint8_t, 768> colourTable{};     // 256 x red, green, blue, each 0-63
    bool operator==(const PaletteBlock &) const = default;
};

// ---- QplDirectory -----------------------------------------------------------------------------

struct QplEntry {
    std::array<uint8_t, kPictureNameBytes> name{}; // upper case, filled up with blanks
    uint32_t offset = 0;                           // of the picture's QpxHeader in the file
    bool operator==(const QplEntry &) const = default;
};

// The 606-byte directory at the start of a library file.
struct QplDirectory {
    uint8_t entryCount = 0;                          // 0: entries in use, 1 to 50 in a valid file
    std::array<uint8_t, 5> notRead1{};               // 1
    std::array<QplEntry, kDirectorySlots> entries{}; // 6 + 12k
    bool operator==(const QplDirectory &) const = default;
};

// Readers from bytes: nullopt when fewer bytes are given than the structure's size; bytes
// beyond it are ignored.
std::optional<QpxHeader> ParseQpxHeader(std::span<const uint8_t> bytes);
std::optional<PaletteBlock> ParsePaletteBlock(std::span<const uint8_t> bytes);
std::optional<QplDirectory> ParseQplDirectory(std::span<const uint8_t> bytes);

// Writers to bytes, the exact inverse of the readers (for the tools that make pictures).
std::array<uint8_t, kQpxHeaderBytes> SerializeQpxHeader(const QpxHeader &header);
std::array<uint8_t, kPaletteBlockBytes> SerializePaletteBlock(const PaletteBlock &palette);
std::array<uint8_t, kQplDirectoryBytes> SerializeQplDirectory(const QplDirectory &directory);

// ---- names --------------------------------------------------------------------------------

// A name as callers pass it: the text followed by a NUL that the caller appended; the length
// counts the NUL. The library reads the text up to its first NUL and takes the three
// characters before the final NUL as a file name's extension. It borrows the characters for
// the length of one call and keeps nothing of them.
class CountedName {
public:
    constexpr CountedName() = default;
    constexpr explicit CountedName(std::string_view charsWithNul) : chars_(charsWithNul) {}
    constexpr std::string_view Chars() const { return chars_; }
    // The text up to the first NUL (or up to the final character when there is none).
    std::string_view Text() const;

private:
    std::string_view chars_;
};

// The text followed by a NUL, ready to be lent as a CountedName.
std::string AppendNul(std::string_view text);

// Accepts a file name whose three characters before the final NUL are QPL or QPX in any
// case; refuses one with fewer than three characters before it.
bool TestFileExtension(const CountedName &name);

// The 8-byte search form of a picture name: up to 8 characters before the first NUL, 61h-7Fh
// lowered by 20h, filled up with blanks.
std::array<uint8_t, kPictureNameBytes> SearchFormOfName(const CountedName &name);

// ---- PictureInfo -----------------------------------------------------------------------------

// The seven words the information operations fill: the picture's stored values (its home
// position), never those of a placement.
struct PictureInfo {
    int16_t infoByte = 0;          // word 0: the header's infoByte, zero-extended
    int16_t packedPixels = 0;      // word 1: 0 or 1
    int16_t left = 0;              // word 2
    int16_t top = 0;               // word 3
    int16_t right = 0;             // word 4
    int16_t bottom = 0;            // word 5
    uint16_t firstParcelBytes = 0; // word 6: byteCount of parcel 0
    std::array<int16_t, 7> Words() const {
        return {infoByte,
                packedPixels,
                left,
                top,
                right,
                bottom,
                static_cast<int16_t>(firstParcelBytes)};
    }
    bool operator==(const PictureInfo &) const = default;
};

// ---- screen modes ---------------------------------------------------------------------------

// How rows reach video memory in a screen mode.
enum class DrawMethod : uint8_t {
    None = 0,         // no mode accepted yet
    TwoBank = 1,      // modes 1, 2: even rows from offset 0, odd rows from 2000h
    Hercules = 2,     // mode 3: nothing is drawn
    Planar = 3,       // modes 7, 8, 9, 12: four colour planes behind each address
    BytePerPixel = 4, // mode 13
};

// One row of the mode table.
struct ModeGeometry {
    int16_t mode = 0;
    DrawMethod drawMethod = DrawMethod::None;
    uint16_t videoBase = 0;      // segment of video page 0
    uint16_t bytesPerRow = 0;    // per plane
    uint8_t pixelsPerByte = 0;   // per plane
    uint16_t maxX = 0;           // last pixel column
    uint16_t maxY = 0;           // last row
    uint16_t pageParagraphs = 0; // distance between video pages
    uint8_t lastPage = 0;        // highest page number
};

// The row of the mode table for a mode number, or nullopt for a mode the library does not
// know (the table holds 1, 2, 3, 7, 8, 9, 12 and 13).
std::optional<ModeGeometry> FindModeGeometry(int16_t mode);

// Codes given back by DetectDisplayAdapter.
enum class AdapterCode : uint8_t {
    None = 0, // not yet detected
    Monochrome = 1,
    Hercules = 2,
    Cga = 3,
    Ega = 4,
    Vga = 5,
};

// ---- PictureLibraryState ---------------------------------------------------------------------

// errorCode values.
enum class ErrorCode : uint8_t {
    NoError = 0,
    ReadFailure = 1, // a header, palette block or parcel could not be read in full, or the
                     // picture's bytes break the format (refused rather than drawn)
    OpenFailure = 2, // DOS refused to open the picture file
};

// The library's single state record, in the order of its fields.
struct PictureLibraryState {
    QpxHeader header;         // working copy of the current picture's header; placement changes it
    PaletteBlock palette;     // working copy of its palette block
    QplDirectory directory;   // the open library's directory
    uint8_t parcelNumber = 0; // parcel being drawn
    uint16_t parcelSegment = 0; // segment of the parcel buffer
    DrawMethod drawMethod = DrawMethod::None;
    uint16_t videoBase = 0;    // segment of video page 0
    uint16_t videoSegment = 0; // segment of the selected page, where drawing goes
    uint16_t maxX = 0;
    uint16_t maxY = 0;
    uint16_t pageParagraphs = 0;
    uint8_t lastPage = 0;
    uint8_t pixelsPerByte = 0;
    uint16_t bytesPerRow = 0;
    AdapterCode adapterCode = AdapterCode::None;
    int16_t requestX = 0; // x asked for by the current show call
    int16_t requestY = 0;
    uint8_t loadPalette = 0;  // low byte of the show call's palette option
    uint8_t blankDisplay = 0; // low byte of its blanking option; cleared when drawing ends
    // The picture file name of the current file operation; borrowed from the caller and
    // valid only during that call (empty between calls).
    std::string_view pictureFileName;
    ErrorCode errorCode = ErrorCode::NoError;
    uint16_t pictureHandle = 0;                          // DOS handle of the open picture file
    uint16_t libraryHandle = 0;                          // DOS handle of the open library file
    std::array<uint8_t, kPictureNameBytes> searchName{}; // search form of the name looked up
    uint32_t entryOffset = 0;     // offset of the found picture in the library file
    uint8_t planeMask = 0;        // plane-by-plane writer: Map Mask of the current plane pass
    uint8_t planeIndex = 0;       // plane-by-plane writer: plane of the current pass
    bool modeSet = false;         // a screen mode has been accepted
    bool bufferPresent = false;   // a parcel buffer is available
    bool bufferOwned = false;     // the library allocated the buffer and must release it
    bool libraryOpen = false;     // a library file is open and its directory read
    bool readFromLibrary = false; // parcels come through libraryHandle (else pictureHandle)
    bool pictureOpen = false;     // pictureHandle is open (only ever within one call)
};

// ---- the library ---------------------------------------------------------------------------

class PictureLibrary {
public:
    // The adapter receives the pictures; the files and the paragraph memory are the DOS
    // services the library reads through and takes its parcel buffer from. All three must
    // outlive the library.
    PictureLibrary(pc::VideoAdapter &adapter, dos::DosFiles &files, dos::ParagraphArena &memory);
    // Closes an open library file and releases a parcel buffer the library owns.
    ~PictureLibrary();
    PictureLibrary(const PictureLibrary &) = delete;
    PictureLibrary &operator=(const PictureLibrary &) = delete;

    // ---- the eleven operations ----
    // Records the geometry of mode 1, 2, 3, 7, 8, 9, 12 or 13 and selects page 0; -1, or 0
    // for any other number (then every show call and page selection fails until a mode of
    // the table is set).
    int16_t SetPictureScreenMode(const int16_t &mode);
    // Directs drawing to video page 0..lastPage of the current mode.
    int16_t SelectVideoPage(const int16_t &page);
    // 1 monochrome, 2 Hercules, 3 CGA, 4 EGA, 5 VGA.
    int16_t DetectDisplayAdapter();
    // Opens a .QPL (or .QPX) file and reads its 606-byte directory, closing any open one.
    int16_t OpenPictureLibrary(const CountedName &name);
    // -1 when closed or when nothing was open; 0 when DOS refused the close.
    int16_t ClosePictureLibrary();
    // Segment 0: take 2048 paragraphs from DOS. Otherwise use the caller's segment, which
    // stays the caller's; the library never releases it.
    int16_t AllocateParcelBuffer(const uint16_t &segment);
    int16_t FreeParcelBuffer();
    // Fill `info` from the stored header of a library picture or a picture file; after a
    // failure `info` is not written.
    int16_t GetLibraryPictureInfo(PictureInfo &info, const CountedName &name);
    int16_t GetPictureFileInfo(PictureInfo &info, const CountedName &name);
    // Draw a picture with its left edge at column x and top at row y; an x outside
    // 0..maxX draws it at its home position. A non-zero palette option loads the picture's
    // palette block; a non-zero blanking option turns the display off while drawing, and -1
    // also turns it on again afterwards.
    int16_t ShowLibraryPicture(const int16_t &x, const int16_t &y, const int16_t &paletteOption,
                               const int16_t &blankingOption, const CountedName &name);
    int16_t ShowPictureFile(const int16_t &x, const int16_t &y, const int16_t &paletteOption,
                            const int16_t &blankingOption, const CountedName &name);

    // The state record, for callers that report a failure's cause (errorCode) and for tests.
    const PictureLibraryState &State() const { return state_; }

    // ---- steps of the operations, usable on their own ----
    // Looks a picture name up in the directory (first of min(entryCount, 50) slots that
    // matches); on success sets entryOffset.
    bool FindLibraryEntry(const CountedName &name);
    // Reads the found picture's header and palette block from the library; errorCode 1 on a
    // short read.
    void ReadLibraryHeader();
    // Fits the working header to requestX, requestY (16-bit signed arithmetic).
    void PlacePicture();
    void TurnDisplayOff();
    void TurnDisplayOn();
    void LoadPicturePalette();

private:
    // Opens pictureFileName and reads its header and palette block, leaving the file open
    // at parcel 0; errorCode 2 when DOS refuses the open, 1 (file closed) on a short read.
    // Only within a call that closes the file again before it returns.
    void OpenPictureFile();
    // Reads parcel parcelNumber into the parcel buffer and gives back its rowCount;
    // errorCode 1 when it cannot be read in full, is longer than the buffer, or lies past
    // the ten entries of the parcel table. A picture file is closed at once on failure.
    uint16_t ReadNextParcel();
    std::span<uint8_t> ParcelBuffer();
    void ReleaseOwnedBuffer();
    void ClosePictureFile();
    PictureInfo InfoFromHeader() const;
    bool ReadHeaderAndPalette(uint16_t handle);
    void StoreShowArguments(int16_t x, int16_t y, int16_t paletteOption, int16_t blankingOption);
    void PrepareDrawing();
    template <typename DecodeRow, typename BeforeNextParcel>
    void WalkParcels(DecodeRow decodeRow, BeforeNextParcel beforeNextParcel);
    void Draw();
    void DrawTwoBank();
    void DrawPlaneByPlane();
    void DrawPackedPixels();
    void DrawBytePerPixel();

    pc::VideoAdapter &adapter_;
    dos::DosFiles &files_;
    dos::ParagraphArena &memory_;
    PictureLibraryState state_;
};

} // namespace picture
