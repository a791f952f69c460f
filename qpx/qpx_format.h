#pragma once
// What the qpx tool needs to know of pictures, libraries and screen modes beyond what the
// picture library's own definitions (picture/picture_library.h) say: a picture's length,
// a directory entry's name as shown to a user, and a mode's screen in pixels and raw pixel
// values. The file layouts themselves are the library's; nothing here opens a file.

#include "picture/picture_library.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qpx {

// ---- picture (QPX) ---------------------------------------------------------------------

// The last parcel the header's table has an entry for: lastParcel, but never past the table's
// ten entries, whatever a damaged header says.
int LastParcelInTable(const picture::QpxHeader &header);
// The picture's whole length as its header gives it: header, palette block if any, and the
// parcels up to LastParcelInTable.
uint64_t TotalBytes(const picture::QpxHeader &header);

// The screen mode a picture was made for: the encoder records it in the header's info
// byte, which the library only hands back. Nothing when the byte names no known mode.
std::optional<int> RecordedMode(const picture::QpxHeader &header);

// ---- telling pictures from libraries --------------------------------------------------

// The library opens either kind of file under either extension, so the tools tell them
// apart by what they hold: a picture has the mark "QPX" (which no library can begin with:
// its first byte would be an entry count of 81) or, without the mark, a header that makes
// sense; a library has a directory that makes sense.
enum class ContentKind { Picture, Library, Neither };
struct ContentVerdict {
    ContentKind kind = ContentKind::Neither;
    std::string reason; // how it was told, for `qpx info`; for Neither, what is wrong
    // Only the mark QPX tells a picture for certain; a header or a directory that makes
    // sense is a guess from what the bytes look like (a library has no mark at all).
    bool guess = true;
};
// `head` is the file's first bytes (at least the 606 of a directory when the file has
// them).
ContentVerdict ClassifyContent(std::span<const uint8_t> head);
// How a picture or library was told, for messages: "told by its content: REASON", or, for a
// guess, "a guess from its content: REASON".
std::string HowTold(const ContentVerdict &verdict);

// ---- library (QPL) ---------------------------------------------------------------------

// The entry's name with its filling blanks taken off, for showing to a user.
std::string DisplayName(const picture::QplEntry &entry);

// A name from a file as it may be shown on a terminal: bytes outside printable ASCII as '?'.
std::string Printable(const std::string &s);

// The library's search form (SearchFormOfName) of a name given as plain text, without the
// NUL a caller of the library appends.
std::array<uint8_t, picture::kPictureNameBytes> SearchForm(std::string_view name);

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

} // namespace qpx
