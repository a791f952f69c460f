/*
 * Writes names as printable text and reads them back. NameAsText doubles a backslash and escapes
 * unprintable or invalid bytes, so in its output a backslash always begins an escape, and
 * NameFromText can undo it without doubt. Picture names from a library take a separate path, by
 * code page, with no escaping.
 */
#include "qpx/name_text.h"

#include "pc/code_page_437.h"

#include <cstdint>
#include <cstdio>

namespace qpx {

std::string NameAsText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<uint8_t>(bytes[at]);
        const size_t length = ValidUtf8LengthAt(bytes, at);
        // Tested first, because a backslash is itself valid UTF-8 and would otherwise be copied as
        // it is.
        if (c == '\\') {
            out += "\\\\";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        ++at;
    }
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<std::string> NameFromText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        // The pair is taken whole before \x is looked for, so a doubled backslash followed by x41
        // gives the four characters \x41, not the letter A.
        if (at + 1 < text.size() && text[at + 1] == '\\') {
            out += '\\';
            ++at;
            continue;
        }
        if (at + 3 < text.size() && text[at + 1] == 'x') {
            const int high = HexDigit(text[at + 2]), low = HexDigit(text[at + 3]);
            if (high >= 0 && low >= 0) {
                // For \xE9 this is 14 * 16 + 9 = 233; the loop's own step then passes the last of
                // the four characters.
                out += static_cast<char>(high * 16 + low);
                at += 3;
                continue;
            }
        }
        return std::nullopt;
    }
    return out;
}

std::string LibraryNameAsUtf8(std::string_view codePage437) {
    std::string out;
    for (const char c : codePage437)
        pc::AppendCodePage437AsUtf8(out, static_cast<uint8_t>(c));
    return out;
}

} // namespace qpx
