/*
 * Codes raw pixel values into a complete picture in memory. EncodePicture first checks the request
 * against the mode's geometry, then works out one RowSpan that serves all rows, since they share
 * the same left and right edges. The rows are coded into a single buffer with the end of each
 * noted, and those ends are what the parcels are later cut at, so no row is ever split. The header
 * is filled in last, because it needs the parcel table, and the output is then header, palette
 * block if any, and coded rows.
 */
#include "qpx/qpx_encoder.h"

#include <algorithm>

namespace qpx {

namespace {

// The count of a run pair is one byte, so a longer run is split: 600 equal bytes become runs of
// 256, 256 and 88.
constexpr size_t kMaxRunLength = 256; // a repeat count of 0 stands for 256
// The row word's bit 15: set for a literal row, clear for a row of run pairs.
constexpr uint16_t kLiteralRowBit = 0x8000;
constexpr std::array<uint8_t, 3> kMark = {'Q', 'P', 'X'};

// Has to split runs exactly as AppendRunPairs does, because AppendShorterForm picks the form from
// this count before anything is written. 300 equal bytes count as 2 runs, 256 and 44.
size_t CountRuns(std::span<const uint8_t> bytes) {
    size_t runs = 0;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = 1;
        while (i + n < bytes.size() && n < kMaxRunLength && bytes[i + n] == bytes[i])
            ++n;
        ++runs;
        i += n;
    }
    return runs;
}

// Low byte first, whatever the host's byte order: 0x8050 is written as 50 80.
void AppendWord(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the count before the value: the bytes 5 5 5 9 become the pairs 3 5 and 1 9.
void AppendRunPairs(std::span<const uint8_t> bytes, std::vector<uint8_t> &out) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = 1;
        while (i + n < bytes.size() && n < kMaxRunLength && bytes[i + n] == bytes[i])
            ++n;
        out.push_back(static_cast<uint8_t>(n & 0xFF)); // 256 is stored as 0
        out.push_back(bytes[i]);
        i += n;
    }
}

// Literal or runs, whichever is shorter; the literal row word carries `literalCount`.
void AppendShorterForm(std::span<const uint8_t> bytes, uint16_t literalCount,
                       std::vector<uint8_t> &out) {
    const size_t literalBytes = bytes.size();
    const size_t runBytes = 2 * CountRuns(bytes);
    // Both forms carry the same two-byte row word, so only the bytes after it are compared. A tie
    // goes to the literal form: 80 bytes in 40 runs would take 80 bytes either way.
    if (runBytes < literalBytes) {
        AppendWord(out, 0); // the low 15 bits of a run row's word are not read
        AppendRunPairs(bytes, out);
    } else {
        // The count shares the word with the flag bit, so it has to stay below 0x8000. A literal
        // row of 80 bytes gets the word 0x8050.
        AppendWord(out, static_cast<uint16_t>(kLiteralRowBit | literalCount));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
}

// Mask of pixel p (0 the leftmost) within a video byte of `bitsPerPixel`-bit pixels.
uint8_t PixelBits(int p, int bitsPerPixel) {
    // For 2-bit pixels and p = 1, ones is 3 and the shift is 4, giving 0x30.
    const int ones = (1 << bitsPerPixel) - 1;
    return static_cast<uint8_t>(ones << (8 - bitsPerPixel * (p + 1)));
}

// Both ends are included: 1-bit pixels 3 to 7 give 0x1F.
uint8_t PixelsMask(int firstPixel, int lastPixel, int bitsPerPixel) {
    uint8_t mask = 0;
    for (int p = firstPixel; p <= lastPixel; ++p)
        mask |= PixelBits(p, bitsPerPixel);
    return mask;
}

// Where a picture's rows lie in video bytes, the same for every row.
struct RowSpan {
    // Counted from the start of the screen row; EncodePicture adds it to the start offset.
    int firstByte = 0; // video byte of the row that holds the picture's left column
    int rowLength = 0; // video bytes a coded row covers
    uint8_t firstMask = 0;
    uint8_t lastMask = 0;
};

// Relies on CheckPicture having run: left must not be negative and width must be at least 1, or
// the divisions and remainders below give meaningless bytes and masks.
RowSpan SpanOfRows(const ScreenGeometry &g, int left, int width, bool packedPixels) {
    const int ppb = g.pixelsPerByte;
    const int right = left + width - 1;
    RowSpan s;
    s.firstByte = left / ppb;
    const int lastByte = right / ppb;
    const int bits = g.bitsPerPixel;
    // No two pixels share a byte here, so nothing at the edges needs masking off.
    if (g.drawMethod == picture::DrawMethod::BytePerPixel) {
        s.rowLength = width;
        s.firstMask = s.lastMask = 0xFF;
        return s;
    }
    // For packed pixels rowLength counts pixels, not coded bytes: a width of 20 is stored as 20
    // though its row packs into 10 bytes. The first mask is the single bit of the left pixel, not
    // a range. With 8 pixels a byte, left 10 gives 0x20, and right 20 gives a last mask of 0xF8.
    if (packedPixels) {
        // The writer works these out again from left and right; stored for a reader's sake.
        s.rowLength = width;
        s.firstMask = static_cast<uint8_t>(0x80 >> (left % ppb));
        s.lastMask = PixelsMask(0, right % ppb, bits);
        return s;
    }
    if (lastByte == s.firstByte) {
        // A masked row is at least two bytes wide: the second byte is kept whole from the
        // screen through a last mask of 0.
        s.rowLength = 2;
        // With 1-bit pixels, left 2 and right 5 give 0x3C.
        s.firstMask = PixelsMask(left % ppb, right % ppb, bits);
        s.lastMask = 0;
    } else {
        // With 8 pixels a byte, left 5 and width 20 make right 24: bytes 0 to 3, so a length of 4,
        // a first mask of 0x07 and a last mask of 0x80.
        s.rowLength = lastByte - s.firstByte + 1;
        s.firstMask = PixelsMask(left % ppb, ppb - 1, bits);
        s.lastMask = PixelsMask(0, right % ppb, bits);
    }
    return s;
}

// The video bytes of one screen row (or, in a planar mode, of one plane of it).
void FillRowBytes(const ScreenGeometry &g, const IndexedPicture &pic, int left, int y, int plane,
                  const RowSpan &s, std::vector<uint8_t> &bytes) {
    // The caller reuses one buffer for all rows, so it is sized and cleared afresh each time.
    bytes.assign(static_cast<size_t>(s.rowLength), 0);
    const uint8_t *row = pic.pixels.data() + static_cast<size_t>(y) * pic.width;
    const int ppb = g.pixelsPerByte;
    const int bits = g.bitsPerPixel;
    for (int i = 0; i < s.rowLength; ++i) {
        uint8_t value = 0;
        for (int p = 0; p < ppb; ++p) {
            // Maps a bit position on the screen back to a picture column. With left 5 and 8 pixels
            // a byte, positions 0 to 4 of the first byte give columns -5 to -1, which are skipped
            // and leave 0 bits. The extra second byte of a narrow picture lies wholly past the
            // right edge and becomes 0.
            const int column = (s.firstByte + i) * ppb + p - left;
            if (column < 0 || column >= pic.width)
                continue;
            const uint8_t pixel = row[column];
            // In a planar mode each call picks one bit out of every pixel: value 10 sets a bit in
            // planes 3 and 1 only. Otherwise the whole value is placed, so in 2-bit pixels a 2 at
            // p = 1 becomes 0x20.
            if (g.drawMethod == picture::DrawMethod::Planar)
                value |= static_cast<uint8_t>(((pixel >> plane) & 1) << (7 - p));
            else if (g.drawMethod == picture::DrawMethod::BytePerPixel)
                value = pixel;
            else
                value |= static_cast<uint8_t>((pixel & ((1 << bits) - 1)) << (8 - bits * (p + 1)));
        }
        bytes[static_cast<size_t>(i)] = value;
    }
}

// The later steps index the pixels and narrow numbers to 16 bits without checks of their own, so
// whatever they depend on is refused here.
host::Result<void> CheckPicture(const IndexedPicture &pic, const EncodeOptions &o,
                                const ScreenGeometry &g) {
    if (g.drawMethod == picture::DrawMethod::Hercules)
        return host::Result<void>::Failure(
            "mode 3 (Hercules) has no picture writer: the library draws nothing in it");
    if (o.packedPixels && g.drawMethod != picture::DrawMethod::Planar)
        return host::Result<void>::Failure(
            "packed pixels need a 16-colour planar mode (7, 8, 9 or 12), not mode " +
            std::to_string(g.mode));
    // Must come before the search for the largest value, which would dereference the end of an
    // empty pixel list.
    if (pic.width < 1 || pic.height < 1 ||
        pic.pixels.size() != static_cast<size_t>(pic.width) * pic.height)
        return host::Result<void>::Failure(
            "the image is empty or its pixels do not match its size");
    // A picture may touch the edge: on a screen 640 wide, homeX 600 with width 40 passes and width
    // 41 fails.
    if (o.homeX < 0 || o.homeY < 0 || o.homeX + pic.width > g.width ||
        o.homeY + pic.height > g.height)
        return host::Result<void>::Failure(
            "a picture of " + std::to_string(pic.width) + " x " + std::to_string(pic.height) +
            " at " + std::to_string(o.homeX) + "," + std::to_string(o.homeY) +
            " does not fit the " + std::to_string(g.width) + " x " + std::to_string(g.height) +
            " screen of mode " + std::to_string(g.mode));
    // Checking the largest value covers all pixels: with 16 colours, 15 passes and 16 fails.
    const uint8_t top = *std::max_element(pic.pixels.begin(), pic.pixels.end());
    if (top >= g.colours)
        return host::Result<void>::Failure("pixel value " + std::to_string(top) +
                                           " is more than mode " + std::to_string(g.mode) +
                                           " shows (" + std::to_string(g.colours) + " values)");
    // The smallest coded row is a two-byte word with one run pair or two literal bytes, hence 4.
    // The upper bound also keeps a parcel's byte count within its 16 bits.
    if (o.parcelBytes < 4 || o.parcelBytes > picture::kParcelBufferBytes)
        return host::Result<void>::Failure("a parcel must hold 4 to 32768 bytes");
    return {};
}

// Coded rows one after another, with where each ends.
struct CodedRows {
    std::vector<uint8_t> bytes;
    // Offsets into bytes, one past each coded row, ascending. A planar screen row adds four of
    // them.
    std::vector<size_t> ends;
};

CodedRows CodeRows(const IndexedPicture &pic, const EncodeOptions &o, const ScreenGeometry &g,
                   const RowSpan &s) {
    CodedRows rows;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < pic.height; ++y) {
        if (o.packedPixels) {
            const auto *row = pic.pixels.data() + static_cast<size_t>(y) * pic.width;
            // The home position has no part in a packed row's bytes; it reaches the picture
            // through the header alone.
            AppendPackedRow(std::span(row, static_cast<size_t>(pic.width)), rows.bytes);
            rows.ends.push_back(rows.bytes.size());
        } else if (g.drawMethod == picture::DrawMethod::Planar) {
            // Each plane counts as a row of its own, so a parcel may end between two planes of one
            // screen row.
            for (int plane = 3; plane >= 0; --plane) {
                FillRowBytes(g, pic, o.homeX, y, plane, s, bytes);
                AppendByteRow(bytes, rows.bytes);
                rows.ends.push_back(rows.bytes.size());
            }
        } else {
            FillRowBytes(g, pic, o.homeX, y, 0, s, bytes);
            AppendByteRow(bytes, rows.bytes);
            rows.ends.push_back(rows.bytes.size());
        }
    }
    return rows;
}

// Cuts the rows into parcels of at most `limit` bytes, whole rows each.
std::vector<picture::ParcelEntry> CutParcels(const CodedRows &rows, size_t limit) {
    std::vector<picture::ParcelEntry> parcels;
    size_t parcelStart = 0, rowStart = 0;
    picture::ParcelEntry current;
    for (const size_t end : rows.ends) {
        // The row count test keeps an empty parcel from being pushed. An oversized row would be
        // taken alone, but EncodePicture has refused those beforehand.
        if (current.rowCount > 0 && end - parcelStart > limit) {
            parcels.push_back(current);
            current = {};
            parcelStart = rowStart;
        }
        ++current.rowCount;
        current.byteCount = static_cast<uint16_t>(end - parcelStart);
        rowStart = end;
    }
    // The last parcel is still open when the loop ends. It holds at least one row, as CheckPicture
    // demands a height of 1 or more.
    parcels.push_back(current);
    return parcels;
}

} // namespace

void AppendByteRow(std::span<const uint8_t> bytes, std::vector<uint8_t> &out) {
    AppendShorterForm(bytes, static_cast<uint16_t>(bytes.size()), out);
}

// Pixels 1, 2, 3 pack to 12 30. Five pixels of value 7 first pack to 77 77 70; the last byte then
// becomes 77, so one run pair of 2 bytes beats 3 literal bytes.
void AppendPackedRow(std::span<const uint8_t> pixels, std::vector<uint8_t> &out) {
    std::vector<uint8_t> bytes((pixels.size() + 1) / 2, 0);
    for (size_t i = 0; i < pixels.size(); ++i)
        bytes[i / 2] |= static_cast<uint8_t>((pixels[i] & 0x0F) << (i % 2 ? 0 : 4));
    // The low half of an odd row's last byte is never drawn: make it whatever lets the
    // last run go on.
    if (pixels.size() % 2 && bytes.size() >= 2 &&
        (bytes[bytes.size() - 2] >> 4) == (bytes.back() >> 4))
        bytes.back() = bytes[bytes.size() - 2];
    // The count is of packed bytes, not pixels: a literal row of 5 pixels carries 3.
    AppendShorterForm(bytes, static_cast<uint16_t>(bytes.size()), out);
}

host::Result<std::vector<uint8_t>> EncodePicture(const IndexedPicture &picture,
                                                 const EncodeOptions &options) {
    using Encoded = host::Result<std::vector<uint8_t>>;
    const auto geometry = ScreenGeometryOfMode(options.mode);
    if (!geometry)
        return Encoded::Failure("mode " + std::to_string(options.mode) + " is not one of " +
                                KnownModesText());
    const ScreenGeometry &g = *geometry;
    if (const auto fits = CheckPicture(picture, options, g); !fits)
        return Encoded::Failure(fits.Error());

    const RowSpan span = SpanOfRows(g, options.homeX, picture.width, options.packedPixels);
    const CodedRows rows = CodeRows(picture, options, g, span);
    // The loop's step hands the end of row k to start before k moves on, so the difference is one
    // row's length, its row word included.
    for (size_t k = 0, start = 0; k < rows.ends.size(); start = rows.ends[k++]) {
        if (rows.ends[k] - start > options.parcelBytes)
            return Encoded::Failure("a coded row of " + std::to_string(rows.ends[k] - start) +
                                    " bytes does not fit a parcel of " +
                                    std::to_string(options.parcelBytes));
    }
    const std::vector<picture::ParcelEntry> parcels = CutParcels(rows, options.parcelBytes);
    if (parcels.size() > picture::kParcelTableEntries)
        return Encoded::Failure("the picture needs " + std::to_string(parcels.size()) +
                                " parcels of at most " + std::to_string(options.parcelBytes) +
                                " bytes, but a picture holds at most " +
                                std::to_string(picture::kParcelTableEntries) + " parcels");

    picture::QpxHeader h;
    h.mark = kMark;
    h.flags = static_cast<uint8_t>((options.packedPixels ? picture::qpx_flags::PackedPixels : 0) |
                                   (options.paletteBlock ? picture::qpx_flags::HasPalette : 0));
    h.infoByte = static_cast<uint8_t>(g.mode);
    // Stored as the index of the last parcel, not as a count: a single parcel gives 0.
    h.lastParcel = static_cast<uint8_t>(parcels.size() - 1);
    std::copy(parcels.begin(), parcels.end(), h.parcelTable.begin());
    // In a two-bank mode, neighbouring screen rows lie in different banks, so a row's place within
    // its bank is half its number. With homeY 51 and 80 bytes a row, the offset is 25 x 80 plus
    // the first byte; which bank it is has to come from top, which keeps the full 51.
    const int rowPart =
        g.drawMethod == picture::DrawMethod::TwoBank ? options.homeY / 2 : options.homeY;
    h.startOffset = static_cast<uint16_t>(rowPart * g.bytesPerRow + span.firstByte);
    h.left = static_cast<int16_t>(options.homeX);
    h.top = static_cast<int16_t>(options.homeY);
    // Right and bottom are the last column and row inside the picture: homeX 8 with width 16 gives
    // 23.
    h.right = static_cast<int16_t>(options.homeX + picture.width - 1);
    h.bottom = static_cast<int16_t>(options.homeY + picture.height - 1);
    h.firstMask = span.firstMask;
    h.lastMask = span.lastMask;
    h.rowLength = static_cast<uint16_t>(span.rowLength);

    const auto header = picture::SerializeQpxHeader(h);
    std::vector<uint8_t> out(header.begin(), header.end());
    // Follows the same condition as the HasPalette flag; if the two disagreed, the parcels would
    // not begin where the header says.
    if (options.paletteBlock) {
        const auto palette = picture::SerializePaletteBlock(*options.paletteBlock);
        out.insert(out.end(), palette.begin(), palette.end());
    }
    out.insert(out.end(), rows.bytes.begin(), rows.bytes.end());
    return out;
}

} // namespace qpx
