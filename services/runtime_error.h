#pragma once
// Run-time errors of the services: one exception type carrying the error number, the
// source module that raised it and the place in that module. The error trap catches it
// step by step; anything not caught ends in the error report.

#include "services/source_location.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// The numbers the services raise.
namespace error {
constexpr int16_t IllegalFunctionCall = 5;
constexpr int16_t OutOfMemory = 7;
constexpr int16_t ResumeWithoutError = 20;
constexpr int16_t BadFileNameOrNumber = 52;
constexpr int16_t FileNotFound = 53;
constexpr int16_t FileAlreadyOpen = 55;
constexpr int16_t DeviceIoError = 57;
constexpr int16_t BadRecordLength = 59;
constexpr int16_t BadRecordNumber = 63;
constexpr int16_t BadFileName = 64;
constexpr int16_t TooManyFiles = 67;
constexpr int16_t PermissionDenied = 70;
constexpr int16_t DiskNotReady = 71;
constexpr int16_t DiskMediaError = 72;
constexpr int16_t PathFileAccessError = 75;
constexpr int16_t PathNotFound = 76;
} // namespace error

// The message the error report prints for an error number: "Unprintable error" for a
// number that has none.
std::string_view ErrorMessage(int number);

// Where a service was called from: every operation that can fail takes it as a last
// argument defaulted to its caller's position, so that an error names the step of the
// program that failed, not the inside of the services.
using Caller = SourceLocation;

class RuntimeError {
public:
    RuntimeError(int16_t number, std::string module, std::string place, std::string operation)
        : number_(number), module_(std::move(module)), place_(std::move(place)),
          operation_(std::move(operation)) {}

    int16_t Number() const { return number_; }
    std::string_view Message() const { return ErrorMessage(number_); }
    // The program's source module (file name without folder and extension) and the place
    // in it ("ReadSetupFile line 97") of the failing step, and the operation that raised
    // the error ("OpenRecordFile").
    const std::string &Module() const { return module_; }
    const std::string &Place() const { return place_; }
    const std::string &Operation() const { return operation_; }
    // What the error report prints after the message: " in module startup at
    // ReadSetupFile line 97 (OpenRecordFile)".
    std::string Where() const;
    // Set on an error raised inside a running handler: no trap may catch it.
    bool FromHandler() const { return fromHandler_; }
    void MarkFromHandler() { fromHandler_ = true; }

private:
    int16_t number_ = 0;
    std::string module_;
    std::string place_;
    std::string operation_;
    bool fromHandler_ = false;
};

// Raises error `number` in the operation `operation`, called from `caller`.
[[noreturn]] void Raise(int16_t number, std::string_view operation, const Caller &caller);

} // namespace services
