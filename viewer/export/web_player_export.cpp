// The web player beside an exported page.
#include "viewer/export/web_player_export.h"

#include "launch/program_place.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

namespace viewer {

namespace fs = std::filesystem;

namespace {

// True only when each name in kPlayerFiles is a regular file in the folder. The error code
// overload makes a path that cannot be examined count as absent instead of throwing.
bool HoldsPlayer(const fs::path &folder) {
    std::error_code error;
    for (const std::string_view name : kPlayerFiles)
        if (!fs::is_regular_file(folder / name, error))
            return false;
    return true;
}

} // namespace

std::string Base64(std::string_view bytes) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three, four characters each: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        // The casts through uint8_t keep bytes above 127 from being sign-extended into the rest of
        // the group.
        const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[at])} << 16 |
                               uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 8 |
                               static_cast<uint8_t>(bytes[at + 2]);
        // Takes six bits at a time from the top: "Man" is 0x4D616E, giving 19, 22, 5, 46, which is
        // "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kDigits[(group >> shift) & 0x3F];
    }
    const size_t left = bytes.size() - at;
    // One or two bytes remain, and the missing ones count as zero bits. "M" alone gives 19 and 16,
    // then two padding signs: "TQ==".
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
    // A non-empty setting decides alone: if its folder lacks a player file the result is nothing,
    // with no fall back to the installed player. An empty setting counts as unset.
    if (const char *chosen = std::getenv("ORLAVE_WEB_PLAYER"); chosen && *chosen)
        return HoldsPlayer(chosen) ? std::optional<fs::path>(chosen) : std::nullopt;
    const host::Result<fs::path> installed = launch::WebPlayerFolder();
    if (installed && HoldsPlayer(*installed))
        return *installed;
    return std::nullopt;
}

host::Result<bool> ExportWebPlayer(const fs::path &playerFolder, const CatalogueFile &library,
                                   const fs::path &textPath, ExportOutput &output,
                                   std::vector<std::string> &problems) {
    using Exported = host::Result<bool>;
    // Collects everything in memory first, so that an early return below leaves `output`
    // untouched. The first entry of kPlayerFiles must be play.html, because the rotation further
    // down moves whatever is first to the end.
    std::vector<std::pair<std::string_view, std::string>> staged;
    for (const std::string_view name : kPlayerFiles) {
        auto bytes = ReadExportInput(playerFolder / name);
        if (!bytes)
            return Exported::Failure(bytes.Error());
        // Two levels of result: a failed one ends the export, while a successful one without bytes
        // only gives up the player.
        if (!*bytes) {
            problems.push_back("cannot read the web player's " + std::string(name) + " in " +
                               playerFolder.string());
            return false;
        }
        staged.emplace_back(name, std::move(**bytes));
    }

    std::optional<std::string> text;
    std::error_code error;
    if (fs::is_regular_file(textPath, error)) {
        auto bytes = ReadExportInput(textPath);
        if (!bytes)
            return Exported::Failure(bytes.Error());
        if (!*bytes) {
            problems.push_back("cannot read " + textPath.string() + " for the web player");
            return false;
        }
        text = std::move(*bytes);
    }
    if (!library.bytes && fs::is_regular_file(library.path, error)) {
        problems.push_back("cannot read " + library.path.string() + " for the web player");
        return false;
    }

    std::string script;
    const std::pair<const std::optional<std::string> *, std::string_view> copies[] = {
        {&library.bytes, "ORLAVE.QPL"}, {&text, "ORLAVE.CAT"}};
    // Tests whether there are bytes at all, not their length, so an empty file is still staged and
    // passed to the script as an empty string.
    for (const auto &[bytes, name] : copies) {
        if (!*bytes)
            continue;
        staged.emplace_back(name, **bytes);
        // The base64 alphabet has no quotes or backslashes, so the text needs no escaping inside
        // the script's string.
        script += "orlavePlayerFile(\"" + std::string(name) + "\", \"" + Base64(**bytes) + "\");\n";
    }
    // Staged even when neither catalogue file exists; the script is then empty.
    staged.emplace_back("catalogue.js", std::move(script));
    // play.html, the page that loads the rest, last.
    std::rotate(staged.begin(), staged.begin() + 1, staged.end());
    for (const auto &[name, bytes] : staged)
        if (const auto added = output.Add(name, bytes); !added)
            return Exported::Failure(added.Error());
    return true;
}

} // namespace viewer
