#include "tools/qpx_format.h"

#include <limits>

namespace tools {

namespace {

uint16_t Word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t DoubleWord(std::span<const uint8_t> b, size_t at) {
    return uint32_t{Word(b, at)} | (uint32_t{Word(b, at + 2)} << 16);
}

void PutWord(std::span<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A planar mode keeps each pixel's bits in four planes, one bit in each.
constexpr int kPlanes = 4;

} // namespace

uint64_t PictureHeader::TotalBytes() const {
    uint64_t total = ParcelsOffset();
    const int last = lastParcel < kMaxParcels ? lastParcel : kMaxParcels - 1;
    for (int k = 0; k <= last; ++k)
        total += parcels[k].byteCount;
    return total;
}

std::optional<PictureHeader> ParseHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    PictureHeader h;
    h.flags = bytes[header::Flags];
    h.infoByte = bytes[header::InfoByte];
    h.lastParcel = bytes[header::LastParcel];
    for (int k = 0; k < kMaxParcels; ++k) {
        h.parcels[k].rowCount = Word(bytes, header::ParcelTable + 4 * k);
        h.parcels[k].byteCount = Word(bytes, header::ParcelTable + 4 * k + 2);
    }
    h.startOffset = Word(bytes, header::StartOffset);
    h.left = static_cast<int16_t>(Word(bytes, header::Left));
    h.top = static_cast<int16_t>(Word(bytes, header::Top));
    h.right = static_cast<int16_t>(Word(bytes, header::Right));
    h.bottom = static_cast<int16_t>(Word(bytes, header::Bottom));
    h.firstMask = bytes[header::FirstMask];
    h.lastMask = bytes[header::LastMask];
    h.rowLength = Word(bytes, header::RowLength);
    return h;
}

void StoreHeader(const PictureHeader &h, std::span<uint8_t> out) {
    std::fill(out.begin(), out.begin() + kHeaderBytes, uint8_t{0});
    out[0] = 'Q';
    out[1] = 'P';
    out[2] = 'X';
    out[header::Flags] = h.flags;
    out[header::InfoByte] = h.infoByte;
    out[header::LastParcel] = h.lastParcel;
    for (int k = 0; k < kMaxParcels; ++k) {
        PutWord(out, header::ParcelTable + 4 * k, h.parcels[k].rowCount);
        PutWord(out, header::ParcelTable + 4 * k + 2, h.parcels[k].byteCount);
    }
    PutWord(out, header::StartOffset, h.startOffset);
    PutWord(out, header::Left, static_cast<uint16_t>(h.left));
    PutWord(out, header::Top, static_cast<uint16_t>(h.top));
    PutWord(out, header::Right, static_cast<uint16_t>(h.right));
    PutWord(out, header::Bottom, static_cast<uint16_t>(h.bottom));
    out[header::FirstMask] = h.firstMask;
    out[header::LastMask] = h.lastMask;
    PutWord(out, header::RowLength, h.rowLength);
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
