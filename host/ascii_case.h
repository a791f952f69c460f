#pragma once
// Case without regard to the host's locale: DOS file names, BASIC's string functions and the
// key names change only the letters a-z and A-Z.

#include <string_view>

namespace host {

// c in capitals when it is one of a-z; every other byte as it is.
constexpr char Capital(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b hold the same letters without regard to the case of A-Z.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Capital(a[i]) != Capital(b[i]))
            return false;
    return true;
}

} // namespace host
