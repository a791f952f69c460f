#pragma once
// Run-time errors of the services: one exception type carrying the error number, the
// source module that raised it and the place in that module. The error trap catches it
// step by step; anything not caught ends in the error report.

#include <cstdint>
#include <source_location>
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

class RuntimeError {
public:
    RuntimeError(int16_t number, std::string module, std::string place)
        : number_(number), module_(std::move(module)), place_(std::move(place)) {}

    int16_t Number() const { return number_; }
    std::string_view Message() const { return ErrorMessage(number_); }
    // The source module (file name without folder and extension) and the operation that
    // raised the error, for the error report.
    const std::string &Module() const { return module_; }
    const std::string &Place() const { return place_; }
    // Set on an error raised inside a running handler: no trap may catch it.
    bool FromHandler() const { return fromHandler_; }
    void MarkFromHandler() { fromHandler_ = true; }

private:
    int16_t number_ = 0;
    std::string module_;
    std::string place_;
    bool fromHandler_ = false;
};

// Raises error `number` for the operation `place`; the module is taken from the file the
// call stands in.
[[noreturn]] void Raise(int16_t number, std::string_view place,
                        std::source_location where = std::source_location::current());

} // namespace services
