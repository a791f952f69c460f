#pragma once
// What a host-side operation that can fail gives back: its value, or the message that says
// what failed, in the words the programs print ("cannot write PATH: no space left on the
// device"). Result<void> carries no value. The message is empty exactly when it succeeded.
//
//   Result<std::filesystem::path> saved = SaveScreen(adapter, folder);
//   if (!saved)
//       report(saved.Error());

#include <optional>
#include <string>
#include <utility>

namespace host {

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failure(std::string message) { return Result(std::nullopt, std::move(message)); }

    explicit operator bool() const { return value_.has_value(); }
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    const std::string &Error() const { return error_; }

private:
    Result(std::nullopt_t, std::string message) : error_(std::move(message)) {}
    std::optional<T> value_;
    std::string error_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    static Result Failure(std::string message) { return Result(std::move(message)); }

    explicit operator bool() const { return error_.empty(); }
    const std::string &Error() const { return error_; }

private:
    explicit Result(std::string message) : error_(std::move(message)) {}
    std::string error_;
};

} // namespace host
