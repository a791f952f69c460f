#pragma once
// The web player beside an exported page: DIR/play.html plays the catalogue in the browser,
// the same program compiled to WebAssembly, with the catalogue folder's own two files.

#include "display/host/atomic_file.h"
#include "display/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// The built player's folder (orlave.js, orlave.wasm, ...): ORLAVE_WEB_PLAYER when set, else
// share/orlave/web found from the running program's own location, installed or built
// (display::WebPlayerFolder). Nothing when that folder holds no whole player.
std::optional<std::filesystem::path> FindWebPlayer();

// Copies the player from `playerFolder` into `outputFolder` and the catalogue's files that
// exist into it as ORLAVE.QPL and ORLAVE.CAT, once more as catalogue.js for a page opened
// from the file system. A missing file stays missing, so that the player shows the
// program's own notice. The files go into `output`, renamed into place with the rest of the
// export. Gives back whether the player was added whole: false when a file could not be read
// (a line in `problems`, and the export goes on without the player). Fails, with the reason,
// when a file could not be written: a failure of the whole export.
display::Result<bool>
ExportWebPlayer(const std::filesystem::path &playerFolder, const std::filesystem::path &libraryPath,
                const std::filesystem::path &textPath, const std::filesystem::path &outputFolder,
                display::AtomicFileGroup &output, std::vector<std::string> &problems);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

} // namespace viewer
