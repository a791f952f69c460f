/*
 * Builds a picture library in memory, without opening a file. PackLibrary takes the pictures in
 * turn: DirectoryName checks and folds the name, PictureLength finds how many bytes the header
 * accounts for, and those bytes join a body whose size gives the next offset. The directory is
 * serialized last, when its offsets are known, and goes in front. The first failure ends the work
 * with its reason in error and no partial library.
 */
#include "tools/qpl_packer.h"

#include <set>

namespace tools {

std::optional<std::array<uint8_t, picture::kPictureNameBytes>> DirectoryName(std::string_view name,
                                                                             std::string &error) {
    if (name.empty() || name.size() > picture::kPictureNameBytes) {
        error = "picture name \"" + std::string(name) + "\" must have 1 to 8 characters";
        return std::nullopt;
    }
    for (const char ch : name) {
        const auto c = static_cast<uint8_t>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            error = "picture name \"" + std::string(name) +
                    "\" may hold only visible ASCII characters, no blanks";
            return std::nullopt;
        }
    }
    // The length check above matters here: SearchForm keeps at most 8 characters and would cut a
    // longer name without a word.
    return SearchForm(name);
}

std::optional<size_t> PictureLength(std::span<const uint8_t> bytes, std::string &error) {
    const auto h = picture::ParseQpxHeader(bytes);
    if (!h) {
        error = "it is shorter than a picture header (80 bytes)";
        return std::nullopt;
    }
    // lastParcel is an index, so 9 means ten parcels and 10 is already one too many. This must
    // come before TotalBytes, which clamps the index and would hide the damage.
    if (h->lastParcel >= picture::kParcelTableEntries) {
        error = "its header names " + std::to_string(h->lastParcel + 1) +
                " parcels; a picture holds at most 10";
        return std::nullopt;
    }
    const uint64_t total = TotalBytes(*h);
    if (total > bytes.size()) {
        error = "its header describes " + std::to_string(total) + " bytes but the file holds " +
                std::to_string(bytes.size());
        return std::nullopt;
    }
    return static_cast<size_t>(total);
}

std::optional<std::vector<uint8_t>> PackLibrary(const std::vector<LibraryPicture> &pictures,
                                                std::string &error) {
    if (pictures.empty() || pictures.size() > picture::kDirectorySlots) {
        error = "a library holds 1 to 50 pictures, not " + std::to_string(pictures.size());
        return std::nullopt;
    }
    picture::QplDirectory directory;
    directory.entryCount = static_cast<uint8_t>(pictures.size());
    std::vector<uint8_t> body; // the pictures, in order, after the directory
    std::set<std::array<uint8_t, picture::kPictureNameBytes>> seen;
    for (size_t k = 0; k < pictures.size(); ++k) {
        const auto &p = pictures[k];
        const auto name = DirectoryName(p.name, error);
        if (!name)
            return std::nullopt;
        // The folded form is compared, so "logo" and "LOGO" clash.
        if (!seen.insert(*name).second) {
            error =
                "picture name \"" + p.name + "\" is given twice (names are compared in upper case)";
            return std::nullopt;
        }
        std::string why;
        const auto length = PictureLength(p.bytes, why);
        if (!length) {
            error = "picture " + p.name + " is not a whole picture: " + why;
            return std::nullopt;
        }
        // Offsets count from the start of the library file: the first picture lies at 606, and
        // after one of 1000 bytes the next lies at 1606.
        const uint64_t offset = picture::kQplDirectoryBytes + body.size();
        if (offset + *length > 0xFFFFFFFFull) {
            error = "the library would pass 4 GB, the most its offsets can address";
            return std::nullopt;
        }
        directory.entries[k] = {*name, static_cast<uint32_t>(offset)};
        // Bytes past the last parcel are dropped.
        body.insert(body.end(), p.bytes.begin(), p.bytes.begin() + *length);
    }
    const auto head = picture::SerializeQplDirectory(directory);
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace tools
