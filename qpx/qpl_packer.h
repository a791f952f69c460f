#pragma once
// Making a QPL picture library: a 606-byte directory of up to 50 named pictures, the
// pictures after it in the order given, each stored exactly as its picture file holds it.

#include "host/result.h"
#include "picture/picture_library.h"
#include "qpx/qpx_format.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

struct LibraryPicture {
    std::string name;           // 1-8 characters, as the user gave it
    std::vector<uint8_t> bytes; // the picture file
};

// The name as the directory stores it: upper case (61h-7Fh taken down by 20h, as the
// library's lookup does), filled with blanks to 8 bytes; fails, saying why, when it is
// empty, longer than 8 characters, or holds a blank, a control character or a byte above
// 7Eh, none of which a caller could look up.
host::Result<std::array<uint8_t, picture::kPictureNameBytes>> DirectoryName(std::string_view name);

// Checks that `bytes` hold a whole picture as its header describes it, and gives back the
// picture's length (extra bytes after its last parcel are not part of it); fails, saying
// why, when they do not.
host::Result<size_t> PictureLength(std::span<const uint8_t> bytes);

// The library's bytes; fails, saying why, for no pictures or more than 50, a bad or
// repeated name, a file that is not a whole picture, or a library past 4 GB.
host::Result<std::vector<uint8_t>> PackLibrary(const std::vector<LibraryPicture> &pictures);

} // namespace qpx
