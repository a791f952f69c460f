/*
 * Builds the bytes of small pictures and libraries and sets up a library object to read them.
 * Coded rows are joined into a parcel, parcels go behind a header to make a picture, and pictures
 * go behind a directory to make a library. Counts, lengths and offsets are derived from the bytes
 * handed in, and nothing checks that the result can be drawn, so tests can pass damaged pieces
 * through. The bench writes such a library to its temporary folder and opens it there.
 */
#include "tests/picture/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace picture::testing {

Bytes LiteralRow(const Bytes &bytes) {
    // The row word is stored low byte first with bit 15 set: 2 bytes give 02 80, 300 bytes give 2C
    // 81.
    Bytes row{static_cast<uint8_t>(bytes.size()),
              static_cast<uint8_t>(0x80 | ((bytes.size() >> 8) & 0x7F))};
    row.insert(row.end(), bytes.begin(), bytes.end());
    return row;
}

Bytes PackedLiteralRow(const Bytes &bytes) {
    Bytes row{0x00, 0x80};
    row.insert(row.end(), bytes.begin(), bytes.end());
    return row;
}

Bytes RunRow(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
    Bytes row{0x00, 0x00};
    for (const auto &[count, value] : pairs) {
        row.push_back(count);
        row.push_back(value);
    }
    return row;
}

Parcel MakeParcel(std::initializer_list<Bytes> rows) {
    Parcel parcel;
    for (const Bytes &row : rows) {
        parcel.bytes.insert(parcel.bytes.end(), row.begin(), row.end());
        ++parcel.rowCount;
    }
    return parcel;
}

Bytes MakePicture(QpxHeader header, const std::vector<Parcel> &parcels,
                  const PaletteBlock *palette) {
    header.mark = {'Q', 'P', 'X'};
    // Without parcels the caller's lastParcel and table stay as they are; size() - 1 would wrap
    // round for an empty list.
    if (!parcels.empty())
        header.lastParcel = static_cast<uint8_t>(parcels.size() - 1);
    for (std::size_t k = 0; k < parcels.size() && k < kParcelTableEntries; ++k)
        header.parcelTable[k] = {parcels[k].rowCount,
                                 static_cast<uint16_t>(parcels[k].bytes.size())};
    if (palette)
        header.flags |= qpx_flags::HasPalette;
    // The header has to be complete here, since later changes to it would not reach the serialized
    // bytes.
    const auto head = SerializeQpxHeader(header);
    Bytes out(head.begin(), head.end());
    if (palette) {
        const auto block = SerializePaletteBlock(*palette);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (const Parcel &parcel : parcels)
        out.insert(out.end(), parcel.bytes.begin(), parcel.bytes.end());
    return out;
}

QpxHeader ByteHeader(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t rowLength,
                     uint8_t firstMask, uint8_t lastMask, uint16_t startOffset) {
    QpxHeader h;
    h.left = left;
    h.top = top;
    h.right = right;
    h.bottom = bottom;
    h.rowLength = rowLength;
    h.firstMask = firstMask;
    h.lastMask = lastMask;
    h.startOffset = startOffset;
    return h;
}

QpxHeader PackedHeader(int16_t left, int16_t top, int16_t right, int16_t bottom,
                       uint16_t startOffset) {
    QpxHeader h = ByteHeader(left, top, right, bottom, 0, 0, 0, startOffset);
    h.flags = qpx_flags::PackedPixels;
    return h;
}

Bytes MakeLibrary(const std::vector<std::pair<std::string, Bytes>> &pictures, int entryCount) {
    QplDirectory directory;
    directory.entryCount =
        static_cast<uint8_t>(entryCount < 0 ? static_cast<int>(pictures.size()) : entryCount);
    Bytes body;
    for (std::size_t k = 0; k < pictures.size() && k < kDirectorySlots; ++k) {
        QplEntry &entry = directory.entries[k];
        entry.name.fill(' ');
        const std::string &name = pictures[k].first;
        for (std::size_t i = 0; i < name.size() && i < kPictureNameBytes; ++i)
            entry.name[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[i])));
        // Taken before the picture is appended, so it points at that picture's first byte. After
        // one picture of 96 bytes the second gets the directory size plus 96.
        entry.offset = static_cast<uint32_t>(kQplDirectoryBytes + body.size());
        body.insert(body.end(), pictures[k].second.begin(), pictures[k].second.end());
    }
    const auto head = SerializeQplDirectory(directory);
    Bytes out(head.size() + body.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

// Members are built in the order of their declaration: the folder must exist before files takes
// its path. The library comes last and is destroyed first, while the objects it works on are still
// alive.
LibraryBench::LibraryBench(uint16_t freeParagraphs)
    : adapter(pc::AdapterKind::Vga), files(folder.Path().string()), memory(freeParagraphs),
      library(adapter, files, memory) {}

void LibraryBench::SetUp(pc::ScreenMode mode) {
    adapter.SetMode(mode);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(library.SetPictureScreenMode(static_cast<int16_t>(mode)), -1);
    ASSERT_EQ(library.AllocateParcelBuffer(uint16_t{0}), -1);
}

void LibraryBench::OpenLibrary(const std::vector<std::pair<std::string, Bytes>> &pictures,
                               const std::string &fileName) {
    folder.Write(fileName, MakeLibrary(pictures));
    ASSERT_EQ(library.OpenPictureLibrary(Name(fileName)), -1);
}

} // namespace picture::testing
