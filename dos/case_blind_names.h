#pragma once
// DOS file names ignore case; the host's may not. These find the host spelling of a name.

#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The entry of `folder` spelt `leaf`: the exact spelling when it is there, else the first
// in byte order of the entries spelt the same without regard to case, so the choice does
// not depend on the order the folder lists them in. Nothing when none matches or the folder
// cannot be read; "." and ".." are never entries.
std::optional<std::string> FindEntryIgnoringCase(const std::string &folder, std::string_view leaf);

} // namespace dos
