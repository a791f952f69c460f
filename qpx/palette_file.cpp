/*
 * Turns the bytes of a palette file into at most 256 adapter colours. The first bytes alone choose
 * the reader: the PNG signature leads to the PNG decoder, anything else is read as text, and
 * neither falls back to the other. Both readers fill the colours from index 0 and round to the
 * adapter's scale in the same way, so a colour comes out alike from either format. One bad line or
 * an empty palette fails the whole file.
 */
#include "qpx/palette_file.h"

#include "png/png_file.h"
#include "qpx/qpx_io.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qpx {

namespace {

constexpr int kMaxColours = 256;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// An 8-bit intensity at the nearest of the adapter's 6-bit ones (0 and 255 at 0 and 63).
uint8_t SixBits(int value) {
    // Adding 127, just under half of 255, rounds to the nearest: 2 gives 253 / 255 = 0, 3 gives
    // 316 / 255 = 1, and 255 gives 16192 / 255 = 63.
    return static_cast<uint8_t>((value * 63 + 127) / 255);
}

pc::Rgb6 FromEightBits(int red, int green, int blue) {
    return {SixBits(red), SixBits(green), SixBits(blue)};
}

bool StartsWith(std::span<const uint8_t> bytes, std::string_view text) {
    // The size test comes first because std::equal would read past the end of a shorter file.
    return bytes.size() >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

host::Result<ScreenPalette> PaletteOfPng(std::span<const uint8_t> bytes,
                                         const std::string &shownName) {
    using Parsed = host::Result<ScreenPalette>;
    const auto image = png::DecodePng(bytes);
    if (!image)
        return Parsed::Failure(shownName + ": " + image.Error());
    if (!image->indexed || image->palette.empty())
        return Parsed::Failure(shownName +
                               ": a PNG without a palette; a palette file is a palette PNG "
                               "or lines of R G B");
    ScreenPalette palette;
    palette.count = static_cast<int>(std::min<size_t>(image->palette.size(), kMaxColours));
    for (int v = 0; v < palette.count; ++v) {
        const auto &entry = image->palette[static_cast<size_t>(v)];
        palette.colours[static_cast<size_t>(v)] = FromEightBits(entry[0], entry[1], entry[2]);
    }
    return palette;
}

std::string_view Trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r";
    const size_t first = line.find_first_not_of(kSpace);
    // Without this return a blank line would give substr a start of npos, which throws.
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

// The header lines a GIMP palette file (.gpl) begins with.
bool IsGimpHeader(std::string_view line) {
    return line == "GIMP Palette" || line.starts_with("Name:") || line.starts_with("Columns:");
}

// "R G B", each 0 to 255, then anything; false when the line does not begin so.
bool ParseColour(std::string_view line, pc::Rgb6 &colour) {
    int values[3] = {};
    const char *at = line.data();
    const char *const end = line.data() + line.size();
    for (int &value : values) {
        // from_chars skips no blanks itself, and it reports an error at the end of the line, which
        // is how "10 20" is refused.
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || value < 0 || value > 255)
            return false;
        at = next;
        // This holds for the third number too: "0 0 0 Black" is a colour, "0 0 0Black" and "0,0,0"
        // are not.
        if (at < end && *at != ' ' && *at != '\t')
            return false; // "12x" or "1.5": not a whole number
    }
    colour = FromEightBits(values[0], values[1], values[2]);
    return true;
}

host::Result<ScreenPalette> PaletteOfText(std::span<const uint8_t> bytes,
                                          const std::string &shownName) {
    using Parsed = host::Result<ScreenPalette>;
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    ScreenPalette palette;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's size; `start` then passes the end and
        // the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        // Skipped lines count as well, so the number in a message is the line's place in the file.
        ++lineNumber;
        // Header lines are let through only before the first colour; after it, "Name:" is an error
        // like any other text.
        if (line.empty() || line.front() == '#' || (palette.count == 0 && IsGimpHeader(line)))
            continue;
        const std::string where = shownName + ": line " + std::to_string(lineNumber);
        // Only lines that are not skipped get here, so comments may follow the 256th colour. The
        // test also keeps the index below in range.
        if (palette.count == kMaxColours)
            return Parsed::Failure(where + ": more than " + std::to_string(kMaxColours) +
                                   " colours");
        if (!ParseColour(line, palette.colours[static_cast<size_t>(palette.count)]))
            return Parsed::Failure(where +
                                   ": a colour is R G B, three whole numbers from 0 to 255");
        ++palette.count;
    }
    if (palette.count == 0)
        return Parsed::Failure(shownName + ": no colour in it (one line of R G B a colour)");
    return palette;
}

} // namespace

host::Result<ScreenPalette> ParsePalette(std::span<const uint8_t> bytes,
                                         const std::string &shownName) {
    if (StartsWith(bytes, kPngSignature))
        return PaletteOfPng(bytes, shownName);
    return PaletteOfText(bytes, shownName);
}

host::Result<ScreenPalette> ReadPaletteFile(const std::string &path) {
    const auto bytes = ReadInput(path);
    if (!bytes)
        return host::Result<ScreenPalette>::Failure(bytes.Error());
    return ParsePalette(*bytes, path == "-" ? "standard input" : path);
}

} // namespace qpx
