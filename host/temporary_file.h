#pragma once
// What the writers of this folder share: temporary files beside their targets, under names
// nobody can guess, and the system calls that go on after short writes and interruptions.
// Private to host/; the programs use atomic_file.h and streamed_file.h.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace host::detail {

// Writes all of `bytes` to `fd`: a short write goes on with the rest, an interrupted one is
// tried again. A write that takes nothing is a full disk. False with errno set.
bool WriteAll(int fd, std::span<const uint8_t> bytes);

// Closes a descriptor the program wrote. On Linux the descriptor is released even when
// close is interrupted, and an interrupted close loses no data; any other failure may have.
// False with errno set.
bool CloseWritten(int fd);

// Moves `from` to `to` unless `to` exists: renameat2 where the file system has it, else a
// second link that fails on an existing name. False with errno set.
bool RenameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to);

// A temporary file in `folder` for `target`, ".NAME.XXXXXXXXXXXX.tmp" with twelve characters
// from the kernel's random source (71 bits), so that no other user of a shared folder can
// foresee the name and take it first; created new (O_CREAT | O_EXCL, never through a link)
// with the permissions a new file gets. Owns its descriptor and, until Keep(), the file.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path &folder, const std::filesystem::path &target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Sets the permission bits of the file it will replace (never a set-id or sticky bit).
    // False with the errno in Error().
    bool TakePermissions(mode_t permissions);
    // Each false with the errno in Error().
    bool Append(std::span<const uint8_t> bytes);
    bool Close();
    bool WriteAndClose(std::span<const uint8_t> bytes) { return Append(bytes) && Close(); }

    const std::filesystem::path &Path() const { return path_; }
    // The file is now the target's: the destructor leaves it alone.
    void Keep() { path_.clear(); }
    // The open descriptor, for a caller that goes on writing the file: it is then the
    // caller's to close.
    int ReleaseDescriptor() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int Error() const { return error_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace host::detail
