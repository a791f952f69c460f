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

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace display {

// Writes `bytes` as the file `path`, replacing any file of that name. False with the
// reason in `error`: "cannot write PATH: no space left on the device".
bool WriteFileAtomically(const std::filesystem::path &path, std::span<const uint8_t> bytes,
                         std::string &error);
bool WriteFileAtomically(const std::filesystem::path &path, std::string_view bytes,
                         std::string &error);

enum class NewFileResult { Written, AlreadyExists, Failed };

// As WriteFileAtomically, but never replaces a file: AlreadyExists (with `error` saying so)
// when `path` is there already, also when it appears while the bytes are written.
NewFileResult WriteNewFileAtomically(const std::filesystem::path &path,
                                     std::span<const uint8_t> bytes, std::string &error);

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

    // False with "cannot write PATH: REASON" in `error`.
    bool Add(const std::filesystem::path &path, std::span<const uint8_t> bytes, std::string &error);
    bool Add(const std::filesystem::path &path, std::string_view bytes, std::string &error);
    bool Commit(std::string &error);

private:
    struct Staged;
    std::vector<Staged> staged_;
};

// Writes the whole of `bytes` to standard output, going on after short writes and
// interruptions. False with the reason in `error`.
bool WriteStandardOutput(std::span<const uint8_t> bytes, std::string &error);

// To be called as a program ends: flushes what std::cout and stdout hold and tells
// whether everything printed on standard output reached it (a full disk, a closed pipe).
// False with the reason in `error`; the program should then end with a non-zero status.
bool FinishStandardOutput(std::string &error);

// The reason for a failed file operation in the programs' words, from its errno:
// "no space left on the device", "permission denied", ...
std::string FileErrorReason(int errorNumber);

} // namespace display
