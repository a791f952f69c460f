#pragma once
// A file written a piece at a time that appears whole or not at all, for the files a
// command writes as its work goes on (qpx convert's manifests, which grow with every
// picture and are never held whole in memory).
//
// The bytes go to a temporary file beside the target, under a name nobody can guess
// (".NAME.XXXXXXXXXXXX.tmp"), created new (O_CREAT | O_EXCL, never through a link) with the
// permissions 0666 less the umask. Commit hands the last bytes to the system and renames the
// file over its name; until then, and for good when Commit is never reached or fails, the
// name keeps what it held and the temporary file is removed when the object goes. The data
// is not synced to the disk, as with every file the programs write.
//
// The targets are the command's own files of fixed names, so they must be missing or
// regular files: a regular file is replaced only when `replace` is given, by a file with at
// most its permission bits (never set-user-ID, set-group-ID or sticky); a link, a folder, a
// FIFO, a device or a socket of that name is refused ("it is not a regular file"), never
// followed or written through.

#include "host/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace host {

namespace detail {
class TemporaryFile;
}

class StreamedFile {
public:
    StreamedFile();
    ~StreamedFile();
    StreamedFile(const StreamedFile &) = delete;
    StreamedFile &operator=(const StreamedFile &) = delete;

    // Makes the temporary file for `target`. Fails, saying "cannot write PATH: REASON" or
    // "PATH exists already (give --force to overwrite it)", when the target is in the way or
    // the file cannot be made.
    Result<void> Open(const std::filesystem::path &target, bool replace);
    // Adds bytes; they reach the file in pieces of a few dozen kilobytes. A failure to write
    // is kept and said by Commit.
    void Write(std::string_view bytes);
    // Writes what is left, closes the file and renames it over the target (without
    // `replace`, only where no file of that name has appeared meanwhile).
    Result<void> Commit();

private:
    Result<void> Flush();
    Result<void> Failure(int errorNumber) const;
    void Discard();

    std::filesystem::path target_;
    std::unique_ptr<detail::TemporaryFile> temporary_;
    bool replace_ = false;
    int error_ = 0; // the first write's failure, said by Commit
    std::string pending_;
};

} // namespace host
