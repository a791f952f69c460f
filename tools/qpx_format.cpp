#include "tools/qpx_format.h"

#include <algorithm>
#include <limits>

namespace tools {

namespace {

uint16_t Word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t DoubleWord(std::span<const uint8_t> b, size_t at) {
    return uint32_t{Word(b, at)} | (uint32_t{Word(b, at + 2)} << 16);
}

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

std::string DirectoryEntry::DisplayName() const {
    std::string text(name.begin(), name.end());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::optional<Directory> ParseDirectory(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDirectoryBytes)
        return std::nullopt;
    Directory d;
    d.entryCount = bytes[0];
    const int used = d.entryCount < kMaxEntries ? d.entryCount : kMaxEntries;
    for (int k = 0; k < used; ++k) {
        DirectoryEntry e;
        const size_t at = kFirstEntry + kEntryBytes * k;
        std::copy(bytes.begin() + at, bytes.begin() + at + kEntryNameBytes, e.name.begin());
        e.offset = DoubleWord(bytes, at + kEntryNameBytes);
        d.entries.push_back(e);
    }
    return d;
}

std::array<uint8_t, kEntryNameBytes> SearchForm(std::string_view name) {
    std::array<uint8_t, kEntryNameBytes> form;
    form.fill(' ');
    for (size_t i = 0; i < name.size() && i < kEntryNameBytes; ++i) {
        auto c = static_cast<uint8_t>(name[i]);
        if (c == 0)
            break;
        if (c >= 0x61 && c <= 0x7F)
            c = static_cast<uint8_t>(c - 0x20);
        form[i] = c;
    }
    return form;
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

} // namespace tools
