#include "display/host/screen_shot.h"

#include "display/code_page_437.h"
#include "display/frame.h"
#include "display/host/png_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace display {

namespace {

void AppendLine(std::string &out, const uint8_t *codes, size_t count, size_t stride) {
    size_t used = count;
    while (used > 0 && (codes[(used - 1) * stride] == ' ' || codes[(used - 1) * stride] == 0))
        --used;
    for (size_t i = 0; i < used; ++i)
        AppendCodePage437AsUtf8(out, codes[i * stride]);
    out += '\n';
}

} // namespace

std::string TextGridAsUtf8(const TextGrid &grid) {
    std::string out;
    const int rows = std::clamp(grid.rows, 0, TextGrid::kMaxRows);
    for (int row = 0; row < rows; ++row)
        AppendLine(out, grid.cells.data() + row * TextGrid::kColumns, TextGrid::kColumns, 1);
    return out;
}

std::string TextCellsAsUtf8(const VideoAdapter &adapter) {
    constexpr int kRows = 25, kColumns = 80;
    std::string out;
    const uint8_t *cells = adapter.MonoWindow().data() + VideoAdapter::kColourTextOffset;
    for (int row = 0; row < kRows; ++row)
        AppendLine(out, cells + row * kColumns * 2, kColumns, 2);
    return out;
}

bool WriteWholeFile(const std::filesystem::path &path, std::string_view bytes, std::string &error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out)
        out.close();
    if (!out) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteScreenPng(const VideoAdapter &adapter, const std::filesystem::path &base,
                    std::string &error) {
    const std::vector<uint8_t> png = EncodeIndexedPng(CaptureIndexedFrame(adapter));
    if (png.empty()) {
        error = "cannot encode the screen as PNG";
        return false;
    }
    std::filesystem::path path = base;
    path += ".png";
    return WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char *>(png.data()), png.size()), error);
}

} // namespace display
