#pragma once
// Whole-file input and output for the qpx commands; "-" stands for standard input or
// standard output. A failure comes back as its one-line message.

#include "host/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qpx {

// Files larger than this are refused rather than read: no picture or library comes near.
constexpr uintmax_t kMaxInputBytes = 64u << 20;

// A file is read only when it is a regular file: a FIFO, a device or a socket is refused at
// once, never waited on ("cannot read x.qpx: it is a FIFO (a named pipe), not a file").
host::Result<std::vector<uint8_t>> ReadInput(const std::string &path);
// The first `lengthBytes` bytes of a file, or all of a shorter one.
host::Result<std::vector<uint8_t>> ReadFileStart(const std::string &path, size_t lengthBytes);

// A regular file's bytes from one open of it, refused as ReadInput refuses: all of them
// (`whole`) when it holds at most `wholeUpTo` bytes, else its first `startBytes` (or all of
// a shorter file). `size` is its length: as read when read whole, else as the open file
// says it.
struct FileBytes {
    std::vector<uint8_t> bytes;
    bool whole = false;
    uintmax_t size = 0;
};
host::Result<FileBytes> ReadWholeOrStart(const std::string &path, size_t startBytes,
                                         uintmax_t wholeUpTo);

// Why a file of the mode `mode` (st_mode) is not read: "it is a FIFO (a named pipe), not a
// file".
std::string NotARegularFile(unsigned mode);

// Fails when `path` is a folder, or a regular file (or a link to one) is there and `force`
// is not given; a device or FIFO is written through; "-" is always writable.
host::Result<void> CheckWritable(const std::string &path, bool force);
// Writes the whole of `bytes` to `path` atomically (host/atomic_file.h): the file
// is either the old one, untouched, or the complete new one; what is not a regular file
// (a device, a FIFO, /dev/stdout) is written through. "-" writes to standard output.
host::Result<void> WriteOutput(const std::string &path, std::span<const uint8_t> bytes, bool force);

} // namespace qpx
