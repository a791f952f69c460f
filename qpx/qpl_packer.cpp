/*
 * Builds a library in memory and gives up at the first problem, with no partial result. For each
 * picture in turn the name is checked and brought to its stored form, the length comes from the
 * picture's own header, and the offset comes from the bytes gathered so far. The directory is
 * written out only when every offset is known, and the gathered pictures are put after it.
 */
#include "qpx/qpl_packer.h"

#include <set>

namespace qpx {

using host::Result;

Result<std::array<uint8_t, picture::kPictureNameBytes>> DirectoryName(std::string_view name) {
    using Name = Result<std::array<uint8_t, picture::kPictureNameBytes>>;
    if (name.empty() || name.size() > picture::kPictureNameBytes)
        return Name::Failure("picture name \"" + std::string(name) +
                             "\" must have 1 to 8 characters");
    for (const char ch : name) {
        const auto c = static_cast<uint8_t>(ch);
        if (c <= 0x20 || c >= 0x7F)
            return Name::Failure("picture name \"" + std::string(name) +
                                 "\" may hold only visible ASCII characters, no blanks");
    }
    return SearchForm(name);
}

Result<size_t> PictureLength(std::span<const uint8_t> bytes) {
    const auto h = picture::ParseQpxHeader(bytes);
    if (!h)
        return Result<size_t>::Failure("it is shorter than a picture header (80 bytes)");
    // lastParcel counts from 0, so 9 means ten parcels. It is checked before TotalBytes works from
    // the same header.
    if (h->lastParcel >= picture::kParcelTableEntries)
        return Result<size_t>::Failure("its header names " + std::to_string(h->lastParcel + 1) +
                                       " parcels; a picture holds at most 10");
    const uint64_t total = TotalBytes(*h);
    // The total stays in 64 bits until it is known to be no more than the file's size, so the cast
    // to size_t below loses nothing.
    if (total > bytes.size())
        return Result<size_t>::Failure("its header describes " + std::to_string(total) +
                                       " bytes but the file holds " + std::to_string(bytes.size()));
    return static_cast<size_t>(total);
}

Result<std::vector<uint8_t>> PackLibrary(const std::vector<LibraryPicture> &pictures) {
    using Library = Result<std::vector<uint8_t>>;
    if (pictures.empty() || pictures.size() > picture::kDirectorySlots)
        return Library::Failure("a library holds 1 to 50 pictures, not " +
                                std::to_string(pictures.size()));
    picture::QplDirectory directory;
    directory.entryCount = static_cast<uint8_t>(pictures.size());
    std::vector<uint8_t> body; // the pictures, in order, after the directory
    std::set<std::array<uint8_t, picture::kPictureNameBytes>> seen;
    for (size_t k = 0; k < pictures.size(); ++k) {
        const auto &p = pictures[k];
        const auto name = DirectoryName(p.name);
        if (!name)
            return Library::Failure(name.Error());
        // The set holds stored forms, so "cat" and "CAT" clash: their directory names would be
        // identical.
        if (!seen.insert(*name).second)
            return Library::Failure("picture name \"" + p.name +
                                    "\" is given twice (names are compared in upper case)");
        const auto length = PictureLength(p.bytes);
        if (!length)
            return Library::Failure("picture " + p.name +
                                    " is not a whole picture: " + length.Error());
        // Offsets count from the start of the library, directory included: after the 606 directory
        // bytes a first picture of 1000 bytes lies at 606 and the second at 1606.
        const uint64_t offset = picture::kQplDirectoryBytes + body.size();
        // The sum is made in 64 bits so that it can pass the limit and be noticed; the cast to 32
        // bits below is then exact.
        if (offset + *length > 0xFFFFFFFFull)
            return Library::Failure(
                "the library would pass 4 GB, the most its offsets can address");
        directory.entries[k] = {*name, static_cast<uint32_t>(offset)};
        body.insert(body.end(), p.bytes.begin(), p.bytes.begin() + *length);
    }
    const auto head = picture::SerializeQplDirectory(directory);
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace qpx
