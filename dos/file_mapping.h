#pragma once
// A read-only view of a file's bytes in memory, so that a read is one copy out of the page
// cache with no system call, rather than a read call and the kernel's copy.
//
// The view is shared with the file: it shows what the file holds now, as a read would, but
// not how long the file is now. A page the file no longer covers (it was shortened since)
// or that the disk cannot give raises SIGBUS where it is touched; CopyOut catches that for
// its own copy and says so, and the caller reads the same bytes the ordinary way, which
// gives what the file holds now: fewer bytes, or the disk's error. Faults anywhere else go
// on to the handler that was there before, or end the program as they always would.

#include <cstdint>
#include <span>

namespace dos {

class FileMapping {
public:
    FileMapping() = default;
    // The first `bytes` bytes of the open file `fd`; an empty mapping where the host cannot
    // map them (then reads go the ordinary way).
    static FileMapping Of(int fd, uint64_t bytes);
    ~FileMapping();
    FileMapping(FileMapping &&other) noexcept;
    FileMapping &operator=(FileMapping &&other) noexcept;
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    explicit operator bool() const { return bytes_ != nullptr; }
    // Bytes mapped, from the start of the file.
    uint64_t Size() const { return size_; }
    // Copies the mapped bytes from `offset` on into `into` (offset + into.size() <= Size());
    // false where a page of them could not be read, `into` then holding a part of them.
    bool CopyOut(uint64_t offset, std::span<uint8_t> into) const;

private:
    FileMapping(const uint8_t *bytes, uint64_t size) : bytes_(bytes), size_(size) {}
    void Release();

    const uint8_t *bytes_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace dos
