/*
 * Picks a folder for screen captures and writes the current screen there under a numbered name.
 * CaptureFolder only chooses a path and creates nothing; SaveScreen makes the folder, encodes the
 * screen once in memory, then tries numbers upward until one can be taken. Failures come back as a
 * Result with a message.
 */
#include "capture/capture.h"

#include "capture/screen_png.h"
#include "capture/screen_shot.h"
#include "host/atomic_file.h"
#include "pc/frame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace capture {

namespace fs = std::filesystem;

namespace {

// The highest number that still fits the four digits of the name: 7 gives orlave-0007, 9999 gives
// orlave-9999.
constexpr int kMaxCaptureNumber = 9999;

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, with $HOME put in.
std::optional<fs::path> XdgPicturesFolder() {
    const char *home = std::getenv("HOME");
    // HOME is needed even when XDG_CONFIG_HOME is set, because the value read below may start with
    // $HOME.
    if (!home || !*home)
        return std::nullopt;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const fs::path settings =
        (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
    std::ifstream in(settings);
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
        if (!line.starts_with(kKey))
            continue;
        std::string value = line.substr(kKey.size());
        if (const size_t quote = value.rfind('"'); quote != std::string::npos)
            value.resize(quote);
        if (value.starts_with("$HOME"))
            value = std::string(home) + value.substr(5);
        // The first line with the key decides: an empty or relative value ends the search without
        // looking at later lines.
        if (value.empty() || value[0] != '/')
            return std::nullopt;
        return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

fs::path CaptureFolder(const std::string &captureDir) {
    if (!captureDir.empty())
        return captureDir;
    if (const auto pictures = XdgPicturesFolder()) {
        std::error_code ec;
        // With an error code passed, a path that cannot be examined counts as no directory and
        // falls through to the current folder.
        if (fs::is_directory(*pictures, ec))
            return *pictures / "orlave";
    }
    return fs::current_path();
}

host::Result<fs::path> SaveScreen(const pc::VideoAdapter &adapter, const fs::path &folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::vector<uint8_t> pngBytes = EncodeScreenPng(adapter);
    if (pngBytes.empty())
        return host::Result<fs::path>::Failure("cannot encode the screen as PNG");
    const bool text = adapter.Mode() == pc::ScreenMode::Text;
    const std::string utf8 = text ? TextCellsAsUtf8(adapter) : std::string();
    // A view into utf8, which must therefore outlive the loop.
    const std::span<const uint8_t> textBytes(reinterpret_cast<const uint8_t *>(utf8.data()),
                                             utf8.size());
    for (int n = 1; n <= kMaxCaptureNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "orlave-%04d", n);
        const fs::path base = folder / name;
        fs::path pngPath = base, textPath = base;
        pngPath += ".png";
        textPath += ".txt";
        // Checked before the PNG is written, so a leftover orlave-0003.txt without its PNG skips
        // number 3 whole.
        if (text && fs::exists(textPath, ec))
            continue;
        // Never replaces a capture: a name taken meanwhile moves on to the next number.
        const host::Result<host::NewFile> png = host::WriteNewFileAtomically(pngPath, pngBytes);
        // A real write error ends the search; only a taken name tries the next number.
        if (!png)
            return host::Result<fs::path>::Failure(png.Error());
        if (*png == host::NewFile::AlreadyExists)
            continue;
        if (text) {
            const host::Result<host::NewFile> written =
                host::WriteNewFileAtomically(textPath, textBytes);
            if (!written || *written != host::NewFile::Written) {
                // The picture without its text would be half a capture.
                fs::remove(pngPath, ec);
                return host::Result<fs::path>::Failure(
                    written ? textPath.string() + " exists already" : written.Error());
            }
        }
        return pngPath;
    }
    return host::Result<fs::path>::Failure("no free capture name in " + folder.string());
}

} // namespace capture
