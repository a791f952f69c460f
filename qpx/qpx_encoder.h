#pragma once
// Making a QPX picture from raw pixel values: every row coded in whichever form is shorter
// (literal bytes or run pairs), the rows cut into parcels that fit the library's parcel
// buffer, and the header set for the picture's home position.
//
// What a coded row holds depends on the mode's drawing method:
//   modes 1, 2       one screen row of whole video bytes (4 or 8 pixels a byte)
//   modes 7-12       four rows per screen row, one per colour plane, plane 3 first
//   modes 7-12 packed  one screen row of 4-bit pixels, two to a byte, high half first
//   mode 13          one screen row, one byte a pixel
// Bits of a row's first and last video byte that lie outside the picture are masked off
// through firstMask and lastMask, so the screen keeps them when the picture is drawn.

#include "host/result.h"
#include "picture/picture_library.h"
#include "qpx/qpx_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qpx {

// Raw pixel values, rows top to bottom: a planar attribute 0-15, a CGA colour 0-3 or 0-1,
// or a mode 13 byte.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct EncodeOptions {
    int mode = 12;
    bool packedPixels = false; // pixel-addressed picture (planar modes only)
    int homeX = 0;
    int homeY = 0;
    // The palette block to store after the header, if any.
    std::optional<picture::PaletteBlock> paletteBlock;
    // Largest parcel to make; the library's buffer holds 32,768 bytes. Smaller values
    // are for tests that need many parcels from a small picture.
    size_t parcelBytes = picture::kParcelBufferBytes;
};

// The picture's bytes; fails, saying why in one line, for a mode without a writer, a picture that
// does not fit the screen at its home position, a pixel value the mode cannot show, or more parcels
// than a picture can hold. The header's infoByte is set to the mode number, which `qpx info`
// reports; the library only hands it back.
host::Result<std::vector<uint8_t>> EncodePicture(const IndexedPicture &picture,
                                                 const EncodeOptions &options);

// One coded row for DecodeMaskedRow or DecodeByteRow, appended to `out`: `bytes` are the
// row's video bytes, coded as a literal row or as run pairs, whichever is shorter.
void AppendByteRow(std::span<const uint8_t> bytes, std::vector<uint8_t> &out);
// One coded row for DecodePackedRow: `pixels` are 4-bit colours, one a pixel.
void AppendPackedRow(std::span<const uint8_t> pixels, std::vector<uint8_t> &out);

} // namespace qpx
