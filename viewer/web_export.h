#pragma once
// The catalogue as a static web page: `orlave --export DIR`, run in a catalogue folder,
// writes DIR/index.html with the cover, the introduction, every page as a PNG with its six
// items' details, and the order form, plus DIR/page0.png, page1.png, ... Plain HTML and CSS,
// no script, so the page opens straight from the file system.
//
// The pages are drawn through the picture library in screen mode 12 under the viewer's grey
// palette; the details are the fifteen lines the viewer prints for each item, their first
// 70 characters, code page 437 written as UTF-8. The data files are tested by the viewer's
// rules (a library or text file of length 0 is missing; a text file of fewer than 304 whole
// 73-byte lines is unusable), but only by reading: nothing in the catalogue folder is
// created, changed or deleted.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// How an export ended, as orlave's exit status.
enum class ExportStatus : int {
    Complete = 0,   // every page drawn and every item's details written
    Incomplete = 1, // index.html written, but pictures or details are missing (it says which)
    NotWritten = 2, // nothing usable written: the output folder could not be made or written
};

struct ExportResult {
    ExportStatus status = ExportStatus::Complete;
    // One line for each thing missing or failed, for standard error.
    std::vector<std::string> problems;
};

// Reads the catalogue in `catalogueFolder` and writes the web page into `outputFolder`, which
// is made when missing and must not be the catalogue folder itself.
ExportResult ExportCatalogue(const std::filesystem::path &catalogueFolder,
                             const std::filesystem::path &outputFolder);

// Catalogue text (code page 437 bytes) as UTF-8 that HTML shows as it stands: &, <, > and "
// escaped, code 0 as a blank, codes 1-31 and 127 as the PC's graphic characters.
std::string CodePage437ToHtml(std::string_view bytes);

} // namespace viewer
