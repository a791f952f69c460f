#pragma once
// A headless machine with the services on it, and ways to look at what they drew, for the
// tests of the services and of the viewer.

#include "backends/headless/headless_backend.h"
#include "pc/machine.h"
#include "services/services.h"
#include "tests/support/test_support.h"

#include <string>

namespace services::testing {

inline pc::MachineOptions HeadlessOptions(std::string keys = {}) {
    pc::MachineOptions options;
    options.headless = true;
    options.mute = true;
    if (!keys.empty())
        options.keys = std::move(keys);
    return options;
}

struct TestRuntime {
    explicit TestRuntime(std::string keys = {}, std::vector<std::string> arguments = {},
                         std::vector<std::string> environment = {})
        : machine(HeadlessOptions(std::move(keys)), backends::headless::MakeHeadlessBackend),
          runtime(machine, Environment(std::move(environment)), std::move(arguments)) {}
    pc::Machine machine;
    Runtime runtime;
};

// The attribute of pixel (x, y) in mode 12.
inline int PixelAttribute(const pc::VideoAdapter &adapter, int x, int y) {
    const uint32_t offset = static_cast<uint32_t>(y * 80 + x / 8);
    const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
    int attribute = 0;
    for (int k = 0; k < 4; ++k)
        if (adapter.Plane(k)[offset] & bit)
            attribute |= 1 << k;
    return attribute;
}

// Row `row` of the text grid, 80 characters.
inline std::string GridRow(const pc::TextGrid &grid, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text += static_cast<char>(grid.At(row, column));
    return text;
}

// The same row as the text cells at B800h hold it (mode 0).
inline std::string TextMemoryRow(const pc::VideoAdapter &adapter, int row) {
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

using test_support::InFolder;
using test_support::TempFolder;

} // namespace services::testing
