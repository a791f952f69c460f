#pragma once
// A picture or library named by a user, made ready for the picture library: what it holds
// (told by content, not by its name), and a name the library will open. The library opens
// only names that end in QPX or QPL and takes a backslash as a folder separator, so a file
// named otherwise is reached through a link of that form in a temporary folder, and
// standard input ("-") through a copy there.

#include "host/result.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_io.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qpx {

struct PictureInput {
    std::filesystem::path path; // what the library is given
    std::string shownName;      // the user's name for it, for messages; "standard input"
    ContentVerdict verdict;
};

// Fails, in one line, when the file is missing, a folder, unreadable, or (with
// `requireKnownKind`) neither a picture nor a library. `temp` is made only when a
// link or copy is needed, and must outlive the use of `path`.
host::Result<PictureInput> PreparePictureInput(const std::string &name,
                                               std::optional<TempFolder> &temp,
                                               bool requireKnownKind);

// Whether the library opens a file of this name as it is: it ends in QPX or QPL, in any
// case, and holds no backslash.
bool LibraryOpensName(const std::filesystem::path &file);

} // namespace qpx
