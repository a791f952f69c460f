/*
 * Reads the emulated screen out in two forms, a UTF-8 text of the character cells and an indexed
 * PNG file. TextCellsAsUtf8 walks the adapter's memory window row by row and AppendLine trims and
 * converts each row, while WriteScreenPng encodes the pixels and passes the bytes to an atomic
 * file write. The adapter is only read.
 */
#include "capture/screen_shot.h"

#include "capture/screen_png.h"
#include "host/atomic_file.h"
#include "pc/code_page_437.h"
#include "pc/frame.h"

namespace capture {

namespace {

void AppendLine(std::string &out, const uint8_t *codes, size_t count, size_t stride) {
    size_t used = count;
    // Testing used > 0 first keeps the unsigned index from wrapping; a row of blanks and zero
    // codes becomes a bare newline.
    while (used > 0 && (codes[(used - 1) * stride] == ' ' || codes[(used - 1) * stride] == 0))
        --used;
    for (size_t i = 0; i < used; ++i)
        pc::AppendCodePage437AsUtf8(out, codes[i * stride]);
    out += '\n';
}

} // namespace

std::string TextCellsAsUtf8(const pc::VideoAdapter &adapter) {
    constexpr int kRows = 25, kColumns = 80;
    std::string out;
    const uint8_t *cells = adapter.MonoWindow().data() + pc::VideoAdapter::kColourTextOffset;
    // Characters sit two bytes apart, so row 3 starts at byte 3 * 80 * 2 = 480.
    for (int row = 0; row < kRows; ++row)
        AppendLine(out, cells + row * kColumns * 2, kColumns, 2);
    return out;
}

host::Result<void> WriteScreenPng(const pc::VideoAdapter &adapter,
                                  const std::filesystem::path &base) {
    const std::vector<uint8_t> png = EncodeScreenPng(adapter);
    if (png.empty())
        return host::Result<void>::Failure("cannot encode the screen as PNG");
    // Appending keeps any dot already in the name, which replace_extension would cut at.
    std::filesystem::path path = base;
    path += ".png";
    return host::WriteFileAtomically(path, png);
}

} // namespace capture
