#pragma once
// The files of the web export: reading its inputs so that a file's own state (missing,
// unreadable for want of permission) is told apart from a read that failed, and the output
// folder, into which the export writes only files of its own.
//
// The output folder holds a list of the files the export wrote there, `.orlave-export`, one
// name a line, written last of all (atomically, as every file of the export). An export goes
// only into a new or empty folder, or into one whose list the running user (or root) owns;
// it replaces and removes only files on that list, and only those that are still regular
// files of that user's (or root's). A list entry is honoured only when it is one of the names
// the export writes (index.html, pageN.png, catalogue.js, ORLAVE.QPL, ORLAVE.CAT and the
// player's files), so that no list, whoever edited it, can make the export touch a file of
// any other name, outside the folder ("../x", "/etc/x"), or behind a link.
//
// Links: the output folder named as a link to a folder is followed, as the user named it.
// Within the folder no link is followed: a link, a folder or anything else but a regular file
// under a name the export writes stops the export (nothing is written), and one under a name
// on the list that the export no longer writes is left alone.

#include "host/atomic_file.h"
#include "host/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// The list of the files an export wrote, in its folder.
inline constexpr std::string_view kExportListName = ".orlave-export";

// The web player's own files, copied beside the page as one set; play.html is the page that
// loads the rest, and links the picture page (view.html, with its program qpxview and the
// zip writer fflate.js), which opens a visitor's own pictures.
inline constexpr std::array<std::string_view, 11> kPlayerFiles = {
    "play.html", "player.js", "orlave.js",  "orlave.wasm",  "orlave.wasm.js", "view.html",
    "view.js",   "fflate.js", "qpxview.js", "qpxview.wasm", "qpxview.wasm.js"};

// Whether `name` is one the export writes into its folder, and so may stand on its list.
bool IsExportFileName(std::string_view name);

// The bytes of an input file, or nullopt when it cannot be read because of what the file is:
// permission to read it is denied, or it is not a regular file. A read that fails for
// another reason (an input/output error, too many open files, the file ends before `limit`
// bytes when it was said to be longer) is a failure, with the reason: "cannot read PATH:
// input/output error". At most `limit` bytes are read when one is given.
host::Result<std::optional<std::string>> ReadExportInput(const std::filesystem::path &path,
                                                         std::optional<std::size_t> limit = {});

// Whether an open or a read that failed with `errorNumber` tells the file's own state
// (permission, a folder, no such file, ...) rather than a failure of the system (an
// input/output error, no memory, too many open files).
bool IsFileStateError(int errorNumber);

// The output folder of one export and the files staged for it.
class ExportOutput {
public:
    // Makes `folder` when missing, with its parents, and takes it for the export: a failure
    // says why it cannot be (it is no folder, it holds files but no list of ours, the list
    // cannot be read).
    static host::Result<ExportOutput> Open(const std::filesystem::path &folder);

    const std::filesystem::path &Folder() const { return folder_; }
    // Names the earlier export's list holds (those the export may replace or remove).
    const std::set<std::string> &EarlierFiles() const { return earlier_; }

    // Stages `bytes` as the file `name` of the export, to be renamed into place by Commit.
    // Fails, and nothing is renamed then, when a file of that name is there that the
    // earlier export did not write, or that is not a regular file.
    host::Result<void> Add(std::string_view name, std::span<const uint8_t> bytes);
    host::Result<void> Add(std::string_view name, std::string_view bytes);

    // Renames the staged files into place in the order added, then the new list, and then
    // removes the earlier export's files that this one did not write. Without a Commit
    // nothing in the folder changes.
    host::Result<void> Commit();

private:
    ExportOutput() = default;
    std::filesystem::path folder_;
    std::set<std::string> earlier_;
    std::vector<std::string> written_;
    std::unique_ptr<host::AtomicFileGroup> group_;
};

} // namespace viewer
