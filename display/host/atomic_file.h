#pragma once
// Writing files so that no failure leaves one half-written: every file the programs write
// (pictures, libraries, PNG renders, the web export, Print Screen captures, headless shots
// and their events log) goes through here, and so does what they print on standard output.
//
// A file is written to a new temporary file in the same folder (".NAME.XXXXXX.tmp"), every
// byte handed to the system and the file closed without an error, and only then renamed
// over the target, so that the target is either the old file, untouched, or the whole new
// one; a reader never sees a mix. On any failure the temporary file is removed again. The
// data is not synced to the disk: a crash of the machine, not of the program, may still
// lose the newest file, as with any ordinary write.

#include "display/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace display {

// Writes `bytes` as the file `path`, replacing any file of that name. A failure says why:
// "cannot write PATH: no space left on the device".
Result<void> WriteFileAtomically(const std::filesystem::path &path, std::span<const uint8_t> bytes);
Result<void> WriteFileAtomically(const std::filesystem::path &path, std::string_view bytes);

enum class NewFile { Written, AlreadyExists };

// As WriteFileAtomically, but never replaces a file: AlreadyExists when `path` is there
// already, also when it appears while the bytes are written.
Result<NewFile> WriteNewFileAtomically(const std::filesystem::path &path,
                                       std::span<const uint8_t> bytes);

// Files that are replaced together, as the pages and index.html of the web export: each
// is written to its temporary file by Add, and Commit renames them all over their targets,
// in the order added (so the file that refers to the others goes last). A failure in Add
// leaves every target as it was; a group that is not committed removes its temporary files
// when it goes.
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

} // namespace display
