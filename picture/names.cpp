// Counted names, the extension test and the search form of a picture name.
#include "picture/picture_library.h"

namespace picture {

namespace {
constexpr char kNul = '\0';
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCaseBit = 0x20;
} // namespace

// The final character is dropped unseen, as the place of the closing NUL, and the rest ends at its
// first NUL, if any. "A.QPX" plus NUL gives "A.QPX"; without the NUL it would give "A.QP".
std::string_view CountedName::Text() const {
    if (chars_.empty())
        return {};
    const std::string_view beforeFinal = chars_.substr(0, chars_.size() - 1);
    return beforeFinal.substr(0, beforeFinal.find(kNul));
}

std::string AppendNul(std::string_view text) {
    std::string chars(text);
    chars.push_back(kNul);
    return chars;
}

bool TestFileExtension(const CountedName &name) {
    const std::string_view chars = name.Chars();
    if (chars.size() < 4)
        return false;
    // Only compared with Q, P, X and L, so the odd results for bytes above 'Z' that are not
    // letters match nothing.
    auto upper = [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return static_cast<uint8_t>(byte > 'Z' ? byte - kCaseBit : byte);
    };
    // The closing character counts as one of the four: in "FUZZ.QPX" plus NUL, at is 5, the Q. The
    // dot is not tested.
    const std::size_t at = chars.size() - 4;
    const uint8_t third = upper(chars[at + 2]);
    return upper(chars[at]) == 'Q' && upper(chars[at + 1]) == 'P' && (third == 'X' || third == 'L');
}

std::array<uint8_t, kPictureNameBytes> SearchFormOfName(const CountedName &name) {
    std::array<uint8_t, kPictureNameBytes> form;
    form.fill(kBlank);
    const std::string_view text = name.Text();
    for (std::size_t i = 0; i < form.size() && i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        // Folds 61h to 7Fh, so '{' becomes '[' as well as 'a' becoming 'A'. Longer text is cut
        // off, shorter text stays blank-padded.
        if (byte >= 0x61 && byte <= 0x7F)
            byte = static_cast<uint8_t>(byte - kCaseBit);
        form[i] = byte;
    }
    return form;
}

} // namespace picture
