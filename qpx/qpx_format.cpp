#include "qpx/qpx_format.h"

#include <algorithm>
#include <limits>

namespace qpx {

namespace {

constexpr char kBlank = ' ';
// A planar mode keeps each pixel's bits in four planes, one bit in each.
constexpr int kPlanes = 4;

} // namespace

int LastParcelInTable(const picture::QpxHeader &header) {
    constexpr int kLastEntry = static_cast<int>(picture::kParcelTableEntries) - 1;
    return std::min<int>(header.lastParcel, kLastEntry);
}

uint64_t TotalBytes(const picture::QpxHeader &header) {
    uint64_t total = header.ParcelsOffset();
    for (int k = 0; k <= LastParcelInTable(header); ++k)
        total += header.parcelTable[k].byteCount;
    return total;
}

std::optional<int> RecordedMode(const picture::QpxHeader &header) {
    if (!ScreenGeometryOfMode(header.infoByte))
        return std::nullopt;
    return header.infoByte;
}

namespace {

bool HasMark(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 'Q' && head[1] == 'P' && head[2] == 'X';
}

// A header a writer could have meant: a parcel count the table holds, parcels with rows,
// and a rectangle that is not upside down.
bool HeaderMakesSense(const picture::QpxHeader &h) {
    if (h.lastParcel >= picture::kParcelTableEntries)
        return false;
    for (int k = 0; k <= h.lastParcel; ++k)
        if (h.parcelTable[k].rowCount == 0)
            return false;
    return h.left <= h.right && h.top <= h.bottom;
}

// Why the directory cannot be a library's, or empty when it can: 1 to 50 entries, each
// pointing past the directory. (A library cut short keeps a directory that makes sense;
// its pictures past the end then fail one by one.)
std::string DirectoryProblem(const picture::QplDirectory &d) {
    if (d.entryCount < 1 || d.entryCount > picture::kDirectorySlots)
        return "an entry count of " + std::to_string(d.entryCount) + " (a library holds 1 to " +
               std::to_string(picture::kDirectorySlots) + ")";
    for (size_t k = 0; k < d.entryCount; ++k) {
        const uint32_t offset = d.entries[k].offset;
        if (offset < picture::kQplDirectoryBytes)
            return "entry " + std::to_string(k) + " points to offset " + std::to_string(offset) +
                   ", inside the directory";
    }
    return {};
}

} // namespace

ContentVerdict ClassifyContent(std::span<const uint8_t> head) {
    if (HasMark(head))
        return {ContentKind::Picture, "it begins with the mark QPX", false};
    const auto directory = picture::ParseQplDirectory(head);
    std::string libraryProblem = "it is shorter than a library's " +
                                 std::to_string(picture::kQplDirectoryBytes) + "-byte directory";
    if (directory) {
        libraryProblem = DirectoryProblem(*directory);
        if (libraryProblem.empty())
            return {ContentKind::Library, "its directory makes sense"};
    }
    const auto header = picture::ParseQpxHeader(head);
    if (header && HeaderMakesSense(*header))
        return {ContentKind::Picture, "it has no mark QPX, but its header makes sense"};
    return {ContentKind::Neither, "neither a QPX picture (no mark QPX, and no header that makes "
                                  "sense) nor a QPL library (" +
                                      libraryProblem + ")"};
}

std::string HowTold(const ContentVerdict &verdict) {
    return (verdict.guess ? "a guess from its content: " : "told by its content: ") +
           verdict.reason;
}

std::string DisplayName(const picture::QplEntry &entry) {
    std::string text(entry.name.begin(), entry.name.end());
    while (!text.empty() && text.back() == kBlank)
        text.pop_back();
    return text;
}

std::string Printable(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return out;
}

std::array<uint8_t, picture::kPictureNameBytes> SearchForm(std::string_view name) {
    const std::string withNul = picture::AppendNul(name);
    return picture::SearchFormOfName(picture::CountedName(withNul));
}

std::optional<ScreenGeometry> ScreenGeometryOfMode(int mode) {
    if (mode < std::numeric_limits<int16_t>::min() || mode > std::numeric_limits<int16_t>::max())
        return std::nullopt; // the library's mode number is 16 bits: never let one wrap
    const auto row = picture::FindModeGeometry(static_cast<int16_t>(mode));
    if (!row)
        return std::nullopt;
    ScreenGeometry g{*row};
    g.width = row->maxX + 1;
    g.height = row->maxY + 1;
    g.bitsPerPixel = 8 / row->pixelsPerByte;
    const int planes = row->drawMethod == picture::DrawMethod::Planar ? kPlanes : 1;
    g.colours = 1 << (g.bitsPerPixel * planes);
    return g;
}

const char *KnownModesText() {
    return "1, 2, 3, 7, 8, 9, 12, 13";
}

} // namespace qpx
