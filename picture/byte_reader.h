#pragma once
// Little-endian reads and writes at fixed offsets of a byte block whose length the caller
// has already checked.

#include <cstddef>
#include <cstdint>
#include <span>

namespace picture {

inline uint8_t ByteAt(std::span<const uint8_t> bytes, std::size_t at) {
    return bytes[at];
}

inline uint16_t WordAt(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline uint32_t DoubleWordAt(std::span<const uint8_t> bytes, std::size_t at) {
    return uint32_t{WordAt(bytes, at)} | (uint32_t{WordAt(bytes, at + 2)} << 16);
}

inline void PutWord(std::span<uint8_t> bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutDoubleWord(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
    PutWord(bytes, at, static_cast<uint16_t>(value));
    PutWord(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

} // namespace picture
