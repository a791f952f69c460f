#pragma once
// A headless machine with the services on it, and ways to look at what they drew.

#include "display/headless/headless_backend.h"
#include "display/machine.h"
#include "services/services.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace services::testing {

inline display::MachineOptions HeadlessOptions(std::string keys = {}) {
    display::MachineOptions options;
    options.headless = true;
    options.mute = true;
    if (!keys.empty())
        options.keys = std::move(keys);
    return options;
}

struct TestRuntime {
    explicit TestRuntime(std::string keys = {}, std::vector<std::string> arguments = {},
                         std::vector<std::string> environment = {})
        : machine(HeadlessOptions(std::move(keys)), display::MakeHeadlessBackend),
          runtime(machine, Environment(std::move(environment)), std::move(arguments)) {}
    display::Machine machine;
    Runtime runtime;
};

// The attribute of pixel (x, y) in mode 12.
inline int PixelAttribute(const display::VideoAdapter &adapter, int x, int y) {
    const uint32_t offset = static_cast<uint32_t>(y * 80 + x / 8);
    const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
    int attribute = 0;
    for (int k = 0; k < 4; ++k)
        if (adapter.Plane(k)[offset] & bit)
            attribute |= 1 << k;
    return attribute;
}

// Row `row` of the text grid, 80 characters.
inline std::string GridRow(const display::TextGrid &grid, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text += static_cast<char>(grid.At(row, column));
    return text;
}

// The same row as the text cells at B800h hold it (mode 0).
inline std::string TextMemoryRow(const display::VideoAdapter &adapter, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text +=
            static_cast<char>(adapter.MonoWindow()[0x8000 + ((row - 1) * 80 + (column - 1)) * 2]);
    return text;
}

inline std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// Runs `f` and gives back the number of the run-time error it raised, or 0.
template <typename F> int ErrorOf(F &&f) {
    try {
        f();
    } catch (const RuntimeError &failure) {
        return failure.Number();
    }
    return 0;
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "services-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &Path() const { return path_; }
    std::string operator/(std::string_view leaf) const { return (path_ / leaf).string(); }

private:
    std::filesystem::path path_;
};

// Makes a folder the current one for the life of the object.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path &folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

} // namespace services::testing
