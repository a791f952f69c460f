#pragma once
// The web player beside an exported page: DIR/play.html plays the catalogue in the browser,
// the same program compiled to WebAssembly, with the catalogue folder's own two files.

#include "host/result.h"
#include "viewer/export/export_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// The built player's folder (orlave.js, orlave.wasm, ...): ORLAVE_WEB_PLAYER when set, else
// share/orlave/web found from the running program's own location, installed or built
// (launch::WebPlayerFolder). Nothing when that folder holds no whole player.
std::optional<std::filesystem::path> FindWebPlayer();

// A catalogue file that the export has read already: where it is, and its bytes, or
// nothing when it is not there or cannot be read (a regular file at `path` that gave no
// bytes cannot be read).
struct CatalogueFile {
    std::filesystem::path path;
    std::optional<std::string> bytes;
};

// Stages the player from `playerFolder` in `output`, with the catalogue's files that exist
// as ORLAVE.QPL and ORLAVE.CAT, once more as catalogue.js for a page opened from the file
// system. A missing file stays missing, so that the player shows the program's own notice
// (and an earlier export's copy goes). Every file is read before any is staged, and play.html
// is staged last, so that the player is one set: all of it, or none of it, goes in.
//
// Gives back whether the player was staged: false when a file cannot be read, because of
// what it is (a line in `problems`; the export goes on without the player). Fails, with the
// reason, when a read fails for another reason (an input/output error) or a file could not
// be written: a failure of the whole export.
host::Result<bool> ExportWebPlayer(const std::filesystem::path &playerFolder,
                                   const CatalogueFile &library,
                                   const std::filesystem::path &textPath, ExportOutput &output,
                                   std::vector<std::string> &problems);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

} // namespace viewer
