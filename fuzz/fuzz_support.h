#pragma once
// What the fuzz targets share: a scratch folder of the process's own, the split of an
// input into a file and the choices that drive the calls, and a small generator of
// positions and options from those choices.
//
// The targets also build as plain programs (replay_main.cpp) that run saved inputs once
// each, so the regression inputs run in the ordinary test suite without clang.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzz {

// Stops the process the way a sanitizer report does, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char *what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

inline void Expect(bool condition, const char *what) {
    if (!condition)
        Fail(what);
}

// The screen modes of the picture library's table.
constexpr int16_t kScreenModes[] = {1, 2, 3, 7, 8, 9, 12, 13};

// The library gives back -1 or 0 and nothing else.
inline void CheckResult(int16_t result) {
    Expect(result == -1 || result == 0, "a result is -1 or 0");
}

// One folder under the temporary folder for the life of the process, removed at exit. The
// clean-up is registered once the path is built, so that it runs before the path is
// destroyed (exit handlers and static destructors run in the reverse order of their
// registration).
inline const std::filesystem::path &ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlave-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a scratch folder");
        return std::filesystem::path(pattern);
    }();
    static const bool removedAtExit = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(folder, ec);
               }) == 0;
    }();
    (void)removedAtExit;
    return folder;
}

inline void WriteFile(const std::filesystem::path &path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void EmptyFolder(const std::filesystem::path &folder) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// Paragraph memory a little larger than two parcel buffers, filled with a pattern, so that a
// write past the parcel buffer that stays inside the arena (which the sanitizers cannot
// see) shows as a changed byte.
constexpr uint16_t kArenaParagraphs = 2 * 2048 + 64;
constexpr uint8_t kArenaFill = 0xA5;

template <typename Arena> void FillArena(Arena &arena) {
    const auto bytes = arena.Bytes(arena.FirstSegment(), arena.Paragraphs() * 16);
    std::memset(bytes.data(), kArenaFill, bytes.size());
}

// Every byte of the arena outside [segment:0, segment:0 + lengthBytes) still holds the
// pattern.
template <typename Arena>
void CheckArenaOutside(Arena &arena, uint16_t segment, uint32_t lengthBytes) {
    static const std::vector<uint8_t> pattern(kArenaParagraphs * 16u, kArenaFill);
    const auto bytes = arena.Bytes(arena.FirstSegment(), arena.Paragraphs() * 16);
    const std::size_t start =
        std::min<std::size_t>((uint32_t{segment} - arena.FirstSegment()) * 16u, bytes.size());
    const std::size_t end = std::min<std::size_t>(start + lengthBytes, bytes.size());
    // memcmp rather than a loop: the fuzzer's instrumentation would make a loop slow.
    if (std::memcmp(bytes.data(), pattern.data(), start) != 0 ||
        std::memcmp(bytes.data() + end, pattern.data(), bytes.size() - end) != 0)
        Fail("paragraph memory outside the parcel buffer was written");
}

// The last kChoiceBytes bytes of an input choose positions and options; the bytes before
// them are the file. A shorter input is all file, with every choice 0.
constexpr std::size_t kChoiceBytes = 16;

struct SplitInput {
    std::span<const uint8_t> file;
    uint64_t seed = 0;
    std::span<const uint8_t> choices;
};

inline SplitInput Split(const uint8_t *data, std::size_t size) {
    SplitInput split;
    const std::span<const uint8_t> all(data, size);
    if (size < kChoiceBytes) {
        split.file = all;
        return split;
    }
    split.file = all.first(size - kChoiceBytes);
    split.choices = all.last(kChoiceBytes);
    for (std::size_t i = 0; i < 8; ++i)
        split.seed |= uint64_t{split.choices[i]} << (8 * i);
    return split;
}

// splitmix64: every call gives the next number of a sequence fixed by the seed.
class Choices {
public:
    explicit Choices(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. count-1.
    uint32_t Below(uint32_t count) { return static_cast<uint32_t>(Next() % count); }
    // A coordinate: mostly inside a screen, sometimes at the edges or anything at all.
    int16_t Coordinate(int16_t last) {
        switch (Below(8)) {
        case 0:
            return 0;
        case 1:
            return last;
        case 2:
            return -1;
        case 3:
            return static_cast<int16_t>(Next());
        default:
            return static_cast<int16_t>(Below(static_cast<uint32_t>(last) + 1));
        }
    }
    // An option word: 0, 1, -1 or anything.
    int16_t Option() {
        static constexpr int16_t kCommon[] = {0, 0, 1, -1};
        const uint32_t pick = Below(5);
        return pick < 4 ? kCommon[pick] : static_cast<int16_t>(Next());
    }

private:
    uint64_t state_;
};

} // namespace fuzz
