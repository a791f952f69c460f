#pragma once
// How the DOS-like services report: as DOS does, with a carry flag and AX. A failed call
// sets `carry` and leaves a DOS error code in `value`; nothing is thrown.

#include <cstdint>

namespace dos {

enum class DosError : uint16_t {
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidBlock = 9,
    InvalidAccessCode = 12,
};

struct DosResult {
    bool carry = false; // set: the call failed and `value` holds the DosError
    uint32_t value = 0; // AX on success (DX:AX for a pointer move)

    bool Failed() const { return carry; }
    DosError Error() const { return carry ? static_cast<DosError>(value) : DosError::None; }

    static DosResult Ok(uint32_t ax) { return DosResult{false, ax}; }
    static DosResult Fail(DosError error) { return DosResult{true, static_cast<uint32_t>(error)}; }
};

} // namespace dos
