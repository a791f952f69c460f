#pragma once
// What the tests of every folder share: a temporary folder, reading and writing a whole
// file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder (TMPDIR), removed with everything in
// it when the object ends, even where a test took the write permission away.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "orlave-test");
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const fs::path &Path() const { return path_; }
    // The path of `leaf` in the folder, as a string.
    std::string operator/(std::string_view leaf) const { return (path_ / leaf).string(); }
    // Writes `bytes` to the file `name` in the folder; gives back its path.
    fs::path Write(std::string_view name, std::string_view bytes) const;
    fs::path Write(std::string_view name, std::span<const uint8_t> bytes) const;

private:
    fs::path path_;
};

// The whole of a file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const fs::path &path);

// Writes the whole of `bytes` to a new or truncated file; throws when it cannot.
void WriteWholeFile(const fs::path &path, std::string_view bytes);

} // namespace test_support
