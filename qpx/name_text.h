#pragma once
// Names as qpx convert's manifests write them, in one form for both files, so that any CSV
// or JSON reader gets every host path back, byte for byte:
//   - valid UTF-8 is written as it is;
//   - a backslash is written as two (\\);
//   - a byte that is not part of a valid UTF-8 character (a name in Latin-1 or code page
//     437 on a Linux disk), and a control character (0x00-0x1F and 0x7F, so that no row is
//     broken or a terminal driven by a name), is written as \x and two upper-case hex
//     digits (\xFF).
// The JSON file holds the same text, quoted as JSON quotes any string.
//
// Names of pictures inside a library are code page 437, as the PC showed them: they are
// written as the same characters in UTF-8, as the web export writes the catalogue's text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qpx {

// The length of the valid UTF-8 character that begins at `at` (1 to 4: no overlong form, no
// surrogate, nothing past U+10FFFF); 0 when none does. Here in the header so that the JSON
// writer, which the browser build compiles on its own, needs nothing more.
constexpr size_t ValidUtf8LengthAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range depends on the lead, which rules out overlong forms (E0, F0),
    // surrogates (ED) and code points past U+10FFFF (F4).
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// A host name (bytes) in the manifests' form.
std::string NameAsText(std::string_view bytes);
// The bytes of a name written by NameAsText; nothing when `text` holds a backslash that
// does not begin \\ or \xHH.
std::optional<std::string> NameFromText(std::string_view text);

// A library's picture name (code page 437) as UTF-8.
std::string LibraryNameAsUtf8(std::string_view codePage437);

} // namespace qpx
