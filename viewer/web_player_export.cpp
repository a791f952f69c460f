// The web player beside an exported page.
#include "viewer/web_player_export.h"

#include "display/command_line/program_place.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace viewer {

namespace fs = std::filesystem;

namespace {

// The player's own files; play.html is the page.
constexpr std::array<std::string_view, 5> kPlayerFiles = {"play.html", "player.js", "orlave.js",
                                                          "orlave.wasm", "orlave.wasm.js"};

// All five files must be present. The error_code form makes an unreadable folder count as not
// holding the player instead of throwing.
bool HoldsPlayer(const fs::path &folder) {
    std::error_code error;
    for (const std::string_view name : kPlayerFiles)
        if (!fs::is_regular_file(folder / name, error))
            return false;
    return true;
}

// The whole file, or nothing when it cannot be opened or a read fails on the way (a
// stream's failing read sets its bad bit; the end of the file only its eof and fail bits).
std::optional<std::string> ReadWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char chunk[1 << 16];
    // The last, short read fails but still delivers bytes, so the loop goes by gcount: 70000 bytes
    // arrive as 65536, then 4464, then 0. An empty file gives an empty string, not nullopt.
    while (in.read(chunk, sizeof chunk), in.gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

std::string Base64(std::string_view bytes) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        // Each byte is made unsigned first, because a negative char would spread its sign over the
        // whole group. "Man" becomes 0x4D616E, cut into 19, 22, 5 and 46, which gives "TWFu".
        const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[at])} << 16 |
                               uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 8 |
                               static_cast<uint8_t>(bytes[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kDigits[(group >> shift) & 0x3F];
    }
    const size_t left = bytes.size() - at;
    // One or two bytes left over are filled up with zero bits and padded to four characters: "M"
    // gives "TQ==" and "Ma" gives "TWE=".
    if (left > 0) {
        uint32_t group = uint32_t{static_cast<uint8_t>(bytes[at])} << 16;
        if (left == 2)
            group |= uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 8;
        out += kDigits[(group >> 18) & 0x3F];
        out += kDigits[(group >> 12) & 0x3F];
        out += left == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::optional<fs::path> FindWebPlayer() {
    // A folder named in the variable is final: if it lacks a player file, the installed player is
    // not tried. An empty value counts as unset.
    if (const char *chosen = std::getenv("ORLAVE_WEB_PLAYER"); chosen && *chosen)
        return HoldsPlayer(chosen) ? std::optional<fs::path>(chosen) : std::nullopt;
    const display::Result<fs::path> installed = display::WebPlayerFolder();
    if (installed && HoldsPlayer(*installed))
        return *installed;
    return std::nullopt;
}

// Has three outcomes: a Failure when the output group refuses a file, false with a line in
// problems when an input cannot be read, and true otherwise. Nothing is committed here, so after
// false the group still holds the files added before.
display::Result<bool> ExportWebPlayer(const fs::path &playerFolder, const fs::path &libraryPath,
                                      const fs::path &textPath, const fs::path &outputFolder,
                                      display::AtomicFileGroup &output,
                                      std::vector<std::string> &problems) {
    using Exported = display::Result<bool>;
    for (const std::string_view name : kPlayerFiles) {
        const auto bytes = ReadWhole(playerFolder / name);
        if (!bytes) {
            problems.push_back("cannot read the web player's " + std::string(name) + " in " +
                               playerFolder.string());
            return false;
        }
        if (const auto added = output.Add(outputFolder / name, *bytes); !added)
            return Exported::Failure(added.Error());
    }
    std::string script;
    const std::pair<fs::path, std::string_view> files[] = {{libraryPath, "ORLAVE.QPL"},
                                                           {textPath, "ORLAVE.CAT"}};
    for (const auto &[path, name] : files) {
        const fs::path copy = outputFolder / name;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            // A missing data file is no error here. It gets no line in the script, and its old
            // copy goes at the commit, so the folder does not keep data from another export.
            output.RemoveOnCommit(copy); // a copy left by an earlier export
            continue;
        }
        const auto bytes = ReadWhole(path);
        if (!bytes) {
            problems.push_back("cannot read " + path.string() + " for the web player");
            return false;
        }
        if (const auto added = output.Add(copy, *bytes); !added)
            return Exported::Failure(added.Error());
        // Base64 contains no quotes or backslashes, so the text needs no escaping inside the
        // script's string.
        script += "orlavePlayerFile(\"" + std::string(name) + "\", \"" + Base64(*bytes) + "\");\n";
    }
    // Added even when both data files are missing and the script is empty, so that an earlier
    // export's catalogue.js is replaced.
    if (const auto added = output.Add(outputFolder / "catalogue.js", script); !added)
        return Exported::Failure(added.Error());
    return true;
}

} // namespace viewer
