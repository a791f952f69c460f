#pragma once
// DOS-like file handles over the host's files (INT 21h AH=3Dh open, 3Fh read, 42h move the
// file pointer, 3Eh close), for the picture library.
//
// Names are DOS names: relative ones are taken from the directory given at construction
// (the program's current directory by default), backslashes separate folders, and each part
// of a name is matched without regard to case when the exact spelling is not there, so
// "orlave.qpl" finds ORLAVE.QPL. A file whose owner may not write it carries the DOS
// read-only attribute: opening it for write access is refused (access denied), as DOS
// refuses it, whoever runs the program.
//
// Handles are small numbers from 5 up (0-4 are the standard devices) and belong to the
// DosFiles object; the destructor closes whatever is still open. Each handle keeps its own
// file pointer: a seek only records it and a read reads at it (pread), so that moving the
// pointer costs no system call and a read gives what the file holds now.
//
// A name may also stand for bytes in memory (HoldInMemory): opened for reading, its handle
// reads those bytes, and no host file is looked for. Or it may stand for a host file of any
// name (MapToHostFile), which is then opened in its place, as any host file is.

#include "dos/dos_result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dos {

// The open mode byte of INT 21h AH=3Dh (AL).
namespace open_mode {
constexpr uint8_t AccessRead = 0x00;
constexpr uint8_t AccessWrite = 0x01;
constexpr uint8_t AccessReadWrite = 0x02;
constexpr uint8_t AccessBits = 0x07;
constexpr uint8_t ShareCompatibility = 0x00;
constexpr uint8_t ShareDenyNone = 0x40;
constexpr uint8_t ShareBits = 0x70;
constexpr uint8_t NoInherit = 0x80; // not inherited by programs this program starts
} // namespace open_mode

class DosFiles {
public:
    static constexpr uint16_t kFirstHandle = 5;
    static constexpr uint16_t kHandleCount = 64; // handles 5 .. 68

    explicit DosFiles(std::string currentDirectory = ".");
    ~DosFiles();
    DosFiles(const DosFiles &) = delete;
    DosFiles &operator=(const DosFiles &) = delete;

    // AH=3Dh. Success: value is the new handle. Sharing modes and NoInherit are accepted
    // and not enforced (the host has no mandatory locks); every host file is closed on
    // exec whatever the mode says, since a program started in this one's place gets no
    // open file of ours.
    DosResult Open(std::string_view name, uint8_t openMode);
    // AH=3Fh: reads up to into.size() bytes at the file pointer; value is the number read,
    // fewer at the end of the file (that is not a failure to DOS; callers that need the
    // whole count test it).
    DosResult Read(uint16_t handle, std::span<uint8_t> into);
    // AH=42h AL=0: moves the file pointer to `offset` from the start; value is the new
    // position. A pointer past the end is allowed, as in DOS: reads there give 0 bytes.
    DosResult Seek(uint16_t handle, uint32_t offset);
    // AH=3Eh.
    DosResult Close(uint16_t handle);

    // From now on the name `leaf` (matched without regard to case, in the current directory)
    // stands for `bytes`: opening it for reading gives a handle that reads them, opening it
    // for write access is refused (access denied). The bytes are borrowed: they must stay
    // as they are while this object lives.
    void HoldInMemory(std::string_view leaf, std::span<const uint8_t> bytes);

    // From now on the name `leaf` (as for HoldInMemory) stands for the host file at
    // `hostPath`: opening it opens that file, with the same checks and errors as any other.
    // One name stands in at a time: this one replaces an earlier stand-in, as
    // HoldInMemory does.
    void MapToHostFile(std::string_view leaf, std::string hostPath);

    // Handles now open.
    int OpenCount() const;
    const std::string &CurrentDirectory() const { return currentDirectory_; }
    // The host path a DOS name stands for (the case-blind match where there is one).
    std::string HostPath(std::string_view name) const;

private:
    struct OpenFile {
        int fd = -1; // -1: the handle is closed; kInMemory: it reads `memory`
        std::span<const uint8_t> memory;
        uint64_t position = 0;
    };
    OpenFile *Slot(uint16_t handle);
    const OpenFile *Slot(uint16_t handle) const;

    std::string currentDirectory_;
    std::array<OpenFile, kHandleCount> files_{};
    // The name that stands for something else, upper case (empty: none), and what it
    // stands for: the bytes held in memory, or with `standInPath_` given, that host file.
    std::string standInName_;
    std::span<const uint8_t> memoryBytes_;
    std::optional<std::string> standInPath_;
};

} // namespace dos
