#pragma once
// Writing files so that no failure leaves one half-written: every file the programs write
// (pictures, libraries, PNG renders, the web export, Print Screen captures, headless shots
// and their events log) goes through here, and so does what they print on standard output.
//
// A regular file is written to a new temporary file in its folder, under a name nobody can
// guess (".NAME.XXXXXXXXXXXX.tmp"), or, for a new file where the file system allows it, to an
// unnamed file; every byte is handed to the system and the file closed without an error, and
// only then is it renamed over the target (or linked in under its name), so that the target
// is either the old file, untouched, or the whole new one; a reader never sees a mix. On any
// failure the temporary file is removed again. The data is not synced to the disk: a crash
// of the machine, not of the program, may still lose the newest file, as with any ordinary
// write.
//
// What the target is decides how it is written (the programs run as root in folders that
// other users can write, so nothing here may be turned against the system):
// - missing: a new file with the permissions 0666 less the umask;
// - a regular file: replaced by a new file with at most the old one's permission bits
//   (found with lstat), never set-user-ID, set-group-ID or sticky;
// - a device, a FIFO or a socket (standard output named as /dev/stdout, a pipe, a terminal):
//   written through, opened for writing as it is; never renamed over, never deleted;
// - a folder: refused ("it is a folder");
// - a symbolic link: followed as `cp` follows one, but only when it belongs to the user
//   running the program or to root (a link that another user planted in a shared folder is
//   refused, so it cannot aim a write at a file of the system); a link to a regular file has
//   that file replaced in its own folder, a link to a device, FIFO or socket has it written
//   through, and a link to the file that standard output already writes writes standard
//   output; a link to nothing is refused.

#include "host/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Writes `bytes` as the file `path`, replacing any regular file of that name, as above. A
// failure says why: "cannot write PATH: no space left on the device".
Result<void> WriteFileAtomically(const std::filesystem::path &path, std::span<const uint8_t> bytes);
Result<void> WriteFileAtomically(const std::filesystem::path &path, std::string_view bytes);

enum class NewFile { Written, AlreadyExists };

// Writes `bytes` as a new file `path` and never touches anything already there: AlreadyExists
// when any entry of that name (a file, a link, a FIFO, ...) is there, also when one appears
// while the bytes are written. For files that choose a free name, as captures do.
Result<NewFile> WriteNewFileAtomically(const std::filesystem::path &path,
                                       std::span<const uint8_t> bytes);

// As WriteNewFileAtomically, but the name is not looked for before the bytes are written:
// the folder is asked once, when the file takes its name. For a batch that writes into a
// folder of its own, where a name is expected to be free; one that is taken costs it the
// writing.
Result<NewFile> WriteNewFileWithoutLookup(const std::filesystem::path &path,
                                          std::span<const uint8_t> bytes);

// As WriteFileAtomically, but a regular file (also one a link leads to) is kept: then
// AlreadyExists. What is not a regular file is written through as above. For outputs that
// a user names and that are replaced only when asked to (qpx without --force).
Result<NewFile> WriteFileUnlessRegularFileExists(const std::filesystem::path &path,
                                                 std::span<const uint8_t> bytes);

// A file that a run appends to as it goes (a log), opened by the rules above: a missing or
// regular file (also one a link leads to) is replaced at once by a new, empty file of the
// run's own, a device or FIFO is opened as it is and written through (a FIFO waits for its
// reader, as any writer's does), and a link to the file standard output writes gives
// standard output. The caller owns the descriptor; `ownFile` says whether the file is the
// run's new regular file, which it may cut back after a failed write.
struct AppendTarget {
    int fd = -1;
    bool ownFile = false;
};
Result<AppendTarget> OpenForAppending(const std::filesystem::path &path);

// Whether writing `path` as WriteFileAtomically does would replace a regular file (also one
// that a link leads to); false for a missing name, a device, a FIFO, standard output, and
// for a name that cannot be written at all (the write then says why).
bool WouldReplaceRegularFile(const std::filesystem::path &path);

// Files that are replaced together, as the pages and index.html of the web export: each
// is written to its temporary file by Add, and Commit renames them all over their targets,
// in the order added (so the file that refers to the others goes last). A failure in Add
// leaves every target as it was; a group that is not committed removes its temporary files
// when it goes. A group's targets are its own files: each must be missing or a regular
// file; a link, a folder or anything else of that name is refused ("it is not a regular
// file"), never followed.
class AtomicFileGroup {
public:
    AtomicFileGroup();
    ~AtomicFileGroup();
    AtomicFileGroup(const AtomicFileGroup &) = delete;
    AtomicFileGroup &operator=(const AtomicFileGroup &) = delete;

    // A failure says "cannot write PATH: REASON".
    Result<void> Add(const std::filesystem::path &path, std::span<const uint8_t> bytes);
    Result<void> Add(const std::filesystem::path &path, std::string_view bytes);
    // `path` is removed, if it is there, once every added file is in place: a file of an
    // earlier export that this one no longer has stays until the new files replace the old.
    void RemoveOnCommit(const std::filesystem::path &path);
    Result<void> Commit();

private:
    struct Staged;
    std::vector<Staged> staged_;
    std::vector<std::filesystem::path> removals_;
};

// Writes the whole of `bytes` to standard output, going on after short writes and
// interruptions.
Result<void> WriteStandardOutput(std::span<const uint8_t> bytes);

// To be called as a program ends: flushes what std::cout and stdout hold and tells
// whether everything printed on standard output reached it (a full disk, a closed pipe).
// On a failure the program should end with a non-zero status.
Result<void> FinishStandardOutput();

// The reason for a failed file operation in the programs' words, from its errno:
// "no space left on the device", "permission denied", ...
std::string FileErrorReason(int errorNumber);

} // namespace host
