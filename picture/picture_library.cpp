// Opening and closing a library, the parcel buffer, lookups and header reads, and the two
// information operations.
#include "picture/picture_library.h"

#include <algorithm>

namespace picture {

namespace {

// The library only ever reads its files: it opens them read-only, sharing with everyone
// (deny none) and closed for programs this program starts. The open mode C2h that asks for
// read and write access would refuse a library on read-only media.
constexpr uint8_t kOpenMode =
    dos::open_mode::AccessRead | dos::open_mode::ShareDenyNone | dos::open_mode::NoInherit;

// DOS reports a read that meets the end of the file as a success with a smaller count, so the
// count is compared too: 100 bytes delivered for a 128-byte block is a failure here.
bool ReadInFull(dos::DosFiles &files, uint16_t handle, std::span<uint8_t> into) {
    const dos::DosResult result = files.Read(handle, into);
    return !result.Failed() && result.value == into.size();
}

} // namespace

PictureLibrary::PictureLibrary(pc::VideoAdapter &adapter, dos::DosFiles &files,
                               dos::ParagraphArena &memory)
    : adapter_(adapter), files_(files), memory_(memory) {}

// Gives back only what the state flags say is held. A parcel segment supplied by the caller has
// bufferOwned false and is left alone. Results are dropped because a destructor has no one to
// report them to.
PictureLibrary::~PictureLibrary() {
    if (state_.pictureOpen)
        ClosePictureFile();
    if (state_.libraryOpen)
        (void)files_.Close(state_.libraryHandle);
    if (state_.bufferOwned)
        (void)memory_.Release(state_.parcelSegment);
}

// ---- the library file ------------------------------------------------------------------------

int16_t PictureLibrary::OpenPictureLibrary(const CountedName &name) {
    // The name is tested first, so a rejected name leaves the library that is already open
    // untouched.
    if (!TestFileExtension(name))
        return 0;
    if (state_.libraryOpen && files_.Close(state_.libraryHandle).Failed())
        return 0;
    // Cleared before the new file is opened: if any later step fails, no library counts as open
    // and the destructor will not close a stale handle.
    state_.libraryOpen = false;
    const dos::DosResult opened = files_.Open(name.Text(), kOpenMode);
    if (opened.Failed())
        return 0;
    state_.libraryHandle = static_cast<uint16_t>(opened.value);
    std::array<uint8_t, kQplDirectoryBytes> bytes{};
    if (!ReadInFull(files_, state_.libraryHandle, bytes)) {
        (void)files_.Close(state_.libraryHandle);
        return 0;
    }
    // Reached only after a full read, so the parser is given a complete directory block.
    state_.directory = *ParseQplDirectory(bytes);
    state_.libraryOpen = true;
    return -1;
}

// Closing with nothing open succeeds. If the close is refused, the library stays marked open, so
// the call can be repeated.
int16_t PictureLibrary::ClosePictureLibrary() {
    if (!state_.libraryOpen)
        return -1;
    if (files_.Close(state_.libraryHandle).Failed())
        return 0;
    state_.libraryOpen = false;
    return -1;
}

// The result travels through state_.entryOffset, which ReadLibraryHeader seeks to. On a miss the
// offset keeps its previous value, so the return value must be checked first.
bool PictureLibrary::FindLibraryEntry(const CountedName &name) {
    state_.searchName = SearchFormOfName(name);
    // A directory has 50 slots whatever its count says.
    const std::size_t inUse = std::min<std::size_t>(state_.directory.entryCount, kDirectorySlots);
    // A stored count of 60 searches 50 slots, a count of 3 only the first three. With duplicate
    // names the first one wins.
    for (std::size_t k = 0; k < inUse; ++k) {
        if (state_.directory.entries[k].name == state_.searchName) {
            state_.entryOffset = state_.directory.entries[k].offset;
            return true;
        }
    }
    return false;
}

// Reads from the handle's current position: ReadLibraryHeader seeks to the entry beforehand, while
// OpenPictureFile relies on a freshly opened file starting at 0.
bool PictureLibrary::ReadHeaderAndPalette(uint16_t handle) {
    std::array<uint8_t, kQpxHeaderBytes> header{};
    if (!ReadInFull(files_, handle, header))
        return false;
    state_.header = *ParseQpxHeader(header);
    // Without a palette block, state_.palette still holds what an earlier picture left there, so
    // HasPalette() decides whether it belongs to this header.
    if (!state_.header.HasPalette())
        return true;
    std::array<uint8_t, kPaletteBlockBytes> palette{};
    if (!ReadInFull(files_, handle, palette))
        return false;
    state_.palette = *ParsePaletteBlock(palette);
    return true;
}

// Failure shows only in errorCode, which is not reset here; the caller sets NoError before the
// call.
void PictureLibrary::ReadLibraryHeader() {
    if (files_.Seek(state_.libraryHandle, state_.entryOffset).Failed() ||
        !ReadHeaderAndPalette(state_.libraryHandle))
        state_.errorCode = ErrorCode::ReadFailure;
}

// ---- a picture file ------------------------------------------------------------------------

void PictureLibrary::OpenPictureFile() {
    // The name comes from state_.pictureFileName and the outcome goes to errorCode, so both must
    // be set up by the caller. On success the file stays open.
    const dos::DosResult opened = files_.Open(state_.pictureFileName, kOpenMode);
    if (opened.Failed()) {
        state_.errorCode = ErrorCode::OpenFailure;
        return;
    }
    state_.pictureHandle = static_cast<uint16_t>(opened.value);
    // Set before the header is read, because ClosePictureFile does nothing while this flag is
    // false.
    state_.pictureOpen = true;
    if (!ReadHeaderAndPalette(state_.pictureHandle)) {
        state_.errorCode = ErrorCode::ReadFailure;
        ClosePictureFile();
    }
}

void PictureLibrary::ClosePictureFile() {
    if (!state_.pictureOpen)
        return;
    (void)files_.Close(state_.pictureHandle);
    // Cleared whatever the close returned, so the same handle is not closed a second time.
    state_.pictureOpen = false;
}

// ---- the parcel buffer -----------------------------------------------------------------------

void PictureLibrary::ReleaseOwnedBuffer() {
    (void)memory_.Release(state_.parcelSegment);
    // Ownership is dropped even if the release failed, unlike in FreeParcelBuffer, which keeps it.
    state_.bufferOwned = false;
    state_.bufferPresent = false;
}

int16_t PictureLibrary::AllocateParcelBuffer(const uint16_t &segment) {
    // A buffer the library owns is given back before another takes its place, so that
    // asking twice leaks nothing.
    if (state_.bufferOwned)
        ReleaseOwnedBuffer();
    // A nonzero segment is the caller's memory: present but not owned, so it is used but not
    // released here. Zero asks for a block from the arena.
    if (segment != 0) {
        state_.parcelSegment = segment;
        state_.bufferPresent = true;
        state_.bufferOwned = false;
        return -1;
    }
    const dos::DosResult block = memory_.Allocate(kParcelBufferParagraphs);
    if (block.Failed()) {
        state_.bufferPresent = false;
        state_.bufferOwned = false;
        return 0;
    }
    state_.parcelSegment = static_cast<uint16_t>(block.value);
    state_.bufferPresent = true;
    state_.bufferOwned = true;
    return -1;
}

// A buffer supplied by the caller also takes the early return and remains in use.
int16_t PictureLibrary::FreeParcelBuffer() {
    if (!state_.bufferOwned)
        return -1;
    if (memory_.Release(state_.parcelSegment).Failed())
        return 0;
    state_.bufferOwned = false;
    state_.bufferPresent = false;
    return -1;
}

// At most 32,768 bytes from parcelSegment:0, and never past the end of the paragraph
// memory, also for a segment the caller handed over.
std::span<uint8_t> PictureLibrary::ParcelBuffer() {
    // Without a buffer the span is empty, so its size has to be looked at before indexing.
    if (!state_.bufferPresent)
        return {};
    return memory_.Bytes(state_.parcelSegment, kParcelBufferBytes);
}

// ---- information -------------------------------------------------------------------------------

PictureInfo PictureLibrary::InfoFromHeader() const {
    const QpxHeader &h = state_.header;
    PictureInfo info;
    info.infoByte = h.infoByte;
    info.packedPixels = h.PackedPixels() ? 1 : 0;
    info.left = h.left;
    info.top = h.top;
    info.right = h.right;
    info.bottom = h.bottom;
    info.firstParcelBytes = h.parcelTable[0].byteCount;
    return info;
}

int16_t PictureLibrary::GetLibraryPictureInfo(PictureInfo &info, const CountedName &name) {
    // The open test comes first because the directory in the state outlives a closed library and
    // would still yield matches.
    if (!state_.libraryOpen || !FindLibraryEntry(name))
        return 0;
    state_.errorCode = ErrorCode::NoError;
    ReadLibraryHeader();
    if (state_.errorCode != ErrorCode::NoError)
        return 0;
    // The caller's info is written only on success.
    info = InfoFromHeader();
    return -1;
}

int16_t PictureLibrary::GetPictureFileInfo(PictureInfo &info, const CountedName &name) {
    if (!TestFileExtension(name))
        return 0;
    state_.pictureFileName = name.Text();
    state_.errorCode = ErrorCode::NoError;
    OpenPictureFile();
    // The name is held in the state only while the file is being opened, and is cleared on the
    // failure path as well.
    state_.pictureFileName = {};
    if (state_.errorCode != ErrorCode::NoError)
        return 0;
    // The header is already in state_.header, so the file can be closed before the info is built.
    // After a failure there is nothing left to close.
    ClosePictureFile();
    info = InfoFromHeader();
    return -1;
}

} // namespace picture
