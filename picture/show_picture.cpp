// The two show operations, placement and the parcel reader.
#include "picture/picture_library.h"
#include "picture/placement.h"

namespace picture {

namespace {
constexpr uint8_t kLowByte = 0xFF;
}

// Replaces the header in the state with a placed copy, so it has to run after the header is read
// and before a writer takes its start offset. Only the geometry fields that are set here carry the
// current mode.
void PictureLibrary::PlacePicture() {
    ModeGeometry geometry;
    geometry.drawMethod = state_.drawMethod;
    geometry.bytesPerRow = state_.bytesPerRow;
    geometry.pixelsPerByte = state_.pixelsPerByte;
    geometry.maxX = state_.maxX;
    geometry.maxY = state_.maxY;
    state_.header = PlacedHeader(state_.header, state_.requestX, state_.requestY, geometry);
}

void PictureLibrary::StoreShowArguments(int16_t x, int16_t y, int16_t paletteOption,
                                        int16_t blankingOption) {
    state_.requestX = x;
    state_.requestY = y;
    // Only the low byte counts: -1 is kept as 0xFF, while 256 becomes 0 and reads as no.
    state_.loadPalette = static_cast<uint8_t>(paletteOption & kLowByte);
    state_.blankDisplay = static_cast<uint8_t>(blankingOption & kLowByte);
}

// Steps shared by both show operations once the header is read: placement, then the
// display and palette steps before the first row.
void PictureLibrary::PrepareDrawing() {
    // An x outside 0..maxX, taken unsigned, asks for the home position.
    if (static_cast<uint16_t>(state_.requestX) <= state_.maxX)
        PlacePicture();
    // Blanking comes before the palette load, so the colours of what is already on the screen do
    // not change in view.
    if (state_.blankDisplay != 0)
        TurnDisplayOff();
    if (state_.loadPalette != 0)
        LoadPicturePalette();
}

// Returns -1 when the whole picture was drawn, otherwise 0. The early returns all come before
// PrepareDrawing, the first step that can blank the display, so they have no need to turn it on
// again.
int16_t PictureLibrary::ShowLibraryPicture(const int16_t &x, const int16_t &y,
                                           const int16_t &paletteOption,
                                           const int16_t &blankingOption, const CountedName &name) {
    StoreShowArguments(x, y, paletteOption, blankingOption);
    if (!state_.modeSet || !state_.bufferPresent || !state_.libraryOpen)
        return 0;
    if (!FindLibraryEntry(name))
        return 0;
    // Header reading and drawing report failure through errorCode alone, so a value left by an
    // earlier call must be cleared first.
    state_.errorCode = ErrorCode::NoError;
    ReadLibraryHeader();
    if (state_.errorCode != ErrorCode::NoError)
        return 0;
    PrepareDrawing();
    // ReadNextParcel picks its file handle by this flag, so it must be set before Draw.
    state_.readFromLibrary = true;
    Draw();
    const int16_t result = state_.errorCode == ErrorCode::NoError ? -1 : 0;
    TurnDisplayOn();
    return result;
}

// Returns -1 or 0 like the library version, but opens and closes its own file. Apart from a failed
// open, every path runs through the shared ending, which restores the display, closes the file and
// clears the name.
int16_t PictureLibrary::ShowPictureFile(const int16_t &x, const int16_t &y,
                                        const int16_t &paletteOption, const int16_t &blankingOption,
                                        const CountedName &name) {
    StoreShowArguments(x, y, paletteOption, blankingOption);
    state_.pictureFileName = name.Text();
    int16_t result = 0;
    if (TestFileExtension(name) && state_.modeSet && state_.bufferPresent) {
        state_.errorCode = ErrorCode::NoError;
        OpenPictureFile();
        if (state_.errorCode == ErrorCode::OpenFailure) {
            // Nothing was opened, so there is nothing to finish.
            state_.pictureFileName = {};
            return 0;
        }
        if (state_.errorCode == ErrorCode::NoError) {
            PrepareDrawing();
            state_.readFromLibrary = false;
            Draw();
            result = state_.errorCode == ErrorCode::NoError ? -1 : 0;
        }
    }
    TurnDisplayOn();
    // Also reached when the checks above failed or ReadNextParcel has already closed the file, so
    // ClosePictureFile must accept having nothing open.
    ClosePictureFile();
    state_.pictureFileName = {};
    return result;
}

// Reads from the current file position without seeking, so parcels must be taken in order. The row
// count comes back even after a failure; callers have to test errorCode before using it.
uint16_t PictureLibrary::ReadNextParcel() {
    const QpxHeader &h = state_.header;
    // A parcel table has ten entries; a picture that claims more parcels is refused before
    // anything of it is read.
    const bool inTable = h.lastParcel < kParcelTableEntries && state_.parcelNumber <= h.lastParcel;
    const ParcelEntry entry = inTable ? h.parcelTable[state_.parcelNumber] : ParcelEntry{};
    const std::span<uint8_t> buffer = ParcelBuffer();
    bool read = false;
    // The size test must precede the read, because taking more than the buffer holds with first()
    // is undefined.
    if (inTable && entry.byteCount <= buffer.size()) {
        const dos::DosResult got =
            files_.Read(state_.readFromLibrary ? state_.libraryHandle : state_.pictureHandle,
                        buffer.first(entry.byteCount));
        // A short read is a failure too: 500 bytes of a 600-byte parcel are not decoded.
        read = !got.Failed() && got.value == entry.byteCount;
    }
    if (!read) {
        state_.errorCode = ErrorCode::ReadFailure;
        // A library stays open after a failed read; only a single picture file is closed.
        if (!state_.readFromLibrary)
            ClosePictureFile();
    }
    return entry.rowCount;
}

} // namespace picture
