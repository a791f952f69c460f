#pragma once
// What the benchmarks share: the side-by-side ratio against memcpy, measured in the same
// run as the benchmark itself, and small pictures built from bytes.

#include "picture/picture_library.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Seconds per call of `f`, over at least `minimumCalls` calls and a tenth of a second.
template <typename F> double SecondsPerCall(F &&f, int64_t minimumCalls) {
    int64_t calls = 0;
    const auto start = Clock::now();
    auto now = start;
    while (calls < minimumCalls || now - start < std::chrono::milliseconds(100)) {
        f();
        ++calls;
        now = Clock::now();
    }
    return std::chrono::duration<double>(now - start).count() / static_cast<double>(calls);
}

// memcpy of `bytes` bytes between two buffers of their own, as the yardstick.
inline double MemcpySeconds(std::size_t bytes, int64_t minimumCalls) {
    Bytes from(bytes, 0x5A), to(bytes);
    return SecondsPerCall(
        [&] {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        },
        minimumCalls);
}

// Runs the benchmark loop over `f`, then memcpy of `bytes` bytes as often, and reports our
// time divided by memcpy's as the counter x_memcpy.
template <typename F> void RunAgainstMemcpy(benchmark::State &state, std::size_t bytes, F &&f) {
    const auto start = Clock::now();
    for (auto _ : state)
        f();
    const double ours = std::chrono::duration<double>(Clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    const double reference = MemcpySeconds(bytes, state.iterations());
    state.counters["x_memcpy"] = ours / reference;
    state.counters["memcpy_us"] = reference * 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

inline void WriteBytes(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture whose coded rows are given, cut into parcels of at most 32,768 bytes.
inline Bytes MakePicture(picture::QpxHeader header, const std::vector<Bytes> &rows) {
    std::vector<Bytes> parcels(1);
    std::vector<uint16_t> rowCounts(1, 0);
    for (const Bytes &row : rows) {
        if (parcels.back().size() + row.size() > picture::kParcelBufferBytes) {
            parcels.emplace_back();
            rowCounts.push_back(0);
        }
        parcels.back().insert(parcels.back().end(), row.begin(), row.end());
        ++rowCounts.back();
    }
    header.mark = {'Q', 'P', 'X'};
    header.lastParcel = static_cast<uint8_t>(parcels.size() - 1);
    for (std::size_t k = 0; k < parcels.size(); ++k)
        header.parcelTable[k] = {rowCounts[k], static_cast<uint16_t>(parcels[k].size())};
    const auto head = picture::SerializeQpxHeader(header);
    Bytes out(head.begin(), head.end());
    for (const Bytes &parcel : parcels)
        out.insert(out.end(), parcel.begin(), parcel.end());
    return out;
}

// A library of one picture named PAGE.
inline Bytes MakeLibrary(const Bytes &picture) {
    picture::QplDirectory directory;
    directory.entryCount = 1;
    directory.entries[0].name = {'P', 'A', 'G', 'E', ' ', ' ', ' ', ' '};
    directory.entries[0].offset = picture::kQplDirectoryBytes;
    const auto head = picture::SerializeQplDirectory(directory);
    Bytes out(head.size() + picture.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(picture.begin(), picture.end(),
              out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

// A literal coded row of `bytes`.
inline Bytes LiteralRow(const Bytes &bytes, bool packed = false) {
    Bytes row{packed ? uint8_t{0} : static_cast<uint8_t>(bytes.size()),
              static_cast<uint8_t>(0x80 | (packed ? 0 : (bytes.size() >> 8) & 0x7F))};
    row.insert(row.end(), bytes.begin(), bytes.end());
    return row;
}

// A run row: (count, value) pairs, a count of 0 standing for 256.
inline Bytes RunRow(const std::vector<std::pair<uint8_t, uint8_t>> &pairs) {
    Bytes row{0, 0};
    for (const auto &[count, value] : pairs) {
        row.push_back(count);
        row.push_back(value);
    }
    return row;
}

// Bytes that look like picture data and do not repeat.
inline Bytes Pattern(std::size_t length, uint32_t seed) {
    Bytes bytes(length);
    for (auto &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

} // namespace bench
