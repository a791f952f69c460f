#pragma once
// A picture or library named by a user, made ready for the picture library: what it holds
// (told by content, not by its name), and what the library is given for it. The library
// opens only names that end in QPX or QPL and takes a backslash as a folder separator, so
// a file named otherwise is given to it under a name of that form that stands for the file
// (StandIn); standard input ("-") is given as its bytes in memory, and so is a file read
// whole.

#include "host/result.h"
#include "qpx/qpx_format.h"
#include "qpx/qpx_io.h"
#include "qpx/qpx_render.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qpx {

struct PictureInput {
    std::filesystem::path path; // the name the library is given: it ends in QPX or QPL
    std::string shownName;      // the user's name for it, for messages; "standard input"
    ContentVerdict verdict;
    uintmax_t size = 0; // the file's length in bytes
    // The file's bytes when it was read whole (standard input always), else its start.
    std::vector<uint8_t> bytes;
    bool whole = false;
    std::filesystem::path hostFile; // the file on disk, unless it is standard input

    // What the library reads under `path`: the bytes when the file was read whole, else
    // the host file. Borrowed from this object.
    StandIn Content() const;
};

// How much of a file is read at once: all of it, so that the library reads it from memory
// (for one command on one file; a file larger than kMaxInputBytes is then read as with
// Start), or only the start that tells what it holds and holds a picture's header and
// palette block, the library reading the rest from the disk itself (for many files at
// once). Standard input is always read whole.
enum class ReadAtOnce : uint8_t { Whole, Start };

// Fails, in one line, when the file is missing, a folder, unreadable, or (with
// `requireKnownKind`) neither a picture nor a library. The file is opened once here.
host::Result<PictureInput> PreparePictureInput(const std::string &name, bool requireKnownKind,
                                               ReadAtOnce read = ReadAtOnce::Whole);

// Whether the library opens a file of this name as it is: it ends in QPX or QPL, in any
// case, and holds no backslash.
bool LibraryOpensName(const std::filesystem::path &file);

} // namespace qpx
