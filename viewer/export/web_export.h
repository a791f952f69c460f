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
//
// The output folder takes only the export's own files (viewer/export/export_files.h): a new or
// empty folder, or one with an earlier export's list. Everything is read and drawn, and
// every file written to a temporary one, before any is renamed into place: a read or a
// write that fails leaves an earlier export as it was. What a catalogue file is (missing,
// short, unreadable for want of permission) is said on the page; a read that fails for
// another reason (an input/output error) is a failure of the export.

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
    NotWritten = 2, // nothing written: the output folder was refused or could not be made,
                    // or a file could not be read or written
};

struct ExportResult {
    ExportStatus status = ExportStatus::Complete;
    // One line for each thing missing or failed, for standard error.
    std::vector<std::string> problems;
};

// Reads the catalogue in `catalogueFolder` and writes the web page into `outputFolder`, which
// is made when missing, must not be the catalogue folder itself, and must be empty or hold
// an earlier export.
ExportResult ExportCatalogue(const std::filesystem::path &catalogueFolder,
                             const std::filesystem::path &outputFolder);

// Catalogue text (code page 437 bytes) as UTF-8 that HTML shows as it stands: &, <, > and "
// escaped, code 0 as a blank, codes 1-31 and 127 as the PC's graphic characters.
std::string CodePage437ToHtml(std::string_view bytes);

} // namespace viewer
