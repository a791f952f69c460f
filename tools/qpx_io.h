#pragma once
// Whole-file input and output for the qpx commands; "-" stands for standard input or
// standard output. Failures come back as one line in `error`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Files larger than this are refused rather than read: no picture or library comes near.
constexpr uintmax_t kMaxInputBytes = 64u << 20;

std::optional<std::vector<uint8_t>> ReadInput(const std::string &path, std::string &error);
// The first `lengthBytes` bytes of a file, or all of a shorter one.
std::optional<std::vector<uint8_t>> ReadFileStart(const std::string &path, size_t lengthBytes,
                                                  std::string &error);

// Fails when `path` is a folder, or exists and `force` is not given; "-" is always
// writable.
bool CheckWritable(const std::string &path, bool force, std::string &error);
// Writes the whole of `bytes` to `path` atomically (display/host/atomic_file.h): the file
// is either the old one, untouched, or the complete new one. "-" writes to standard output.
bool WriteOutput(const std::string &path, std::span<const uint8_t> bytes, bool force,
                 std::string &error);

// A private folder under the system's temporary folder, removed with everything in it
// when the object goes; for inputs read from standard input and for --verify.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    bool Valid() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

} // namespace tools
