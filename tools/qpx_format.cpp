/*
 * Works out sizes, names and screen geometry from headers and tables already in memory. Parcel
 * counts go through LastParcelInTable, so a damaged header cannot lead a loop past the table.
 */
#include "tools/qpx_format.h"

#include <algorithm>
#include <limits>

namespace tools {

namespace {

constexpr char kBlank = ' ';
// A planar mode keeps each pixel's bits in four planes, one bit in each.
constexpr int kPlanes = 4;

} // namespace

// A lastParcel of 12 gives 9, the highest valid index.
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

std::string DisplayName(const picture::QplEntry &entry) {
    std::string text(entry.name.begin(), entry.name.end());
    // Blanks go from the end only; a name of nothing but blanks becomes empty.
    while (!text.empty() && text.back() == kBlank)
        text.pop_back();
    return text;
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
    // Four pixels to a byte give 2 bits and so 4 colours; a planar mode with eight pixels to a
    // byte has 1 bit in each of four planes, so 1 << 4 = 16.
    g.colours = 1 << (g.bitsPerPixel * planes);
    return g;
}

const char *KnownModesText() {
    return "1, 2, 3, 7, 8, 9, 12, 13";
}

} // namespace tools
