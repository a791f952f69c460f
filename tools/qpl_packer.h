#pragma once
// Making a QPL picture library: a 606-byte directory of up to 50 named pictures, the
// pictures after it in the order given, each stored exactly as its picture file holds it.

#include "picture/picture_library.h"
#include "tools/qpx_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct LibraryPicture {
    std::string name;           // 1-8 characters, as the user gave it
    std::vector<uint8_t> bytes; // the picture file
};

// The name as the directory stores it: upper case (61h-7Fh taken down by 20h, as the
// library's lookup does), filled with blanks to 8 bytes; nothing, with the reason, when it
// is empty, longer than 8 characters, or holds a blank, a control character or a byte
// above 7Eh, none of which a caller could look up.
std::optional<std::array<uint8_t, picture::kPictureNameBytes>> DirectoryName(std::string_view name,
                                                                             std::string &error);

// Checks that `bytes` hold a whole picture as its header describes it, and gives back the
// picture's length (extra bytes after its last parcel are not part of it).
std::optional<size_t> PictureLength(std::span<const uint8_t> bytes, std::string &error);

// The library's bytes, or nothing with the reason: no pictures or more than 50, a bad or
// repeated name, a file that is not a whole picture, or a library past 4 GB.
std::optional<std::vector<uint8_t>> PackLibrary(const std::vector<LibraryPicture> &pictures,
                                                std::string &error);

} // namespace tools
