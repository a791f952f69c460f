#pragma once
// The program's environment block: its own copy of the NAME=value strings it inherited.
// Changes are seen by a program started with RunProgram, never by the program that
// started this one.

#include "services/runtime_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace services {

class Environment {
public:
    // Room for new strings beyond what the block inherited, in bytes, each string counted
    // with its terminating zero byte as DOS stores it.
    static constexpr size_t kSpareRoomBytes = 4096;

    // The block as inherited from `strings`, with kSpareRoomBytes of room to grow.
    explicit Environment(std::vector<std::string> strings);
    Environment(std::vector<std::string> strings, size_t roomBytes);
    // The process's environment at the time of the call.
    static Environment Inherited();

    // Adds, replaces or removes a string: "NAME=value", "NAME value"; an empty value
    // ("DIRCMD=") removes NAME. Error 5 without "=" or blank or with an empty name, error
    // 7 when the new string does not fit in the block's room.
    void SetEnvironmentString(std::string_view text, const Caller &caller = Caller::current());

    const std::vector<std::string> &Strings() const { return strings_; }
    size_t UsedBytes() const;
    size_t RoomBytes() const { return roomBytes_; }

private:
    std::vector<std::string> strings_;
    size_t roomBytes_ = 0;
};

} // namespace services
