/*
 * Looks up a folder's entry by a name whose letter case may differ, folding only the ASCII letters
 * a to z.
 */
#include "display/dos/case_blind_names.h"

#include <dirent.h>

namespace display {

namespace {

char Capital(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Capital(a[i]) != Capital(b[i]))
            return false;
    return true;
}

std::optional<std::string> FindEntryIgnoringCase(const std::string &folder, std::string_view leaf) {
    DIR *directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // An exact match wins at once, even over a candidate found earlier.
        if (name == leaf) {
            found = std::string(name);
            break;
        }
        // The smallest match in byte order is kept, so the result does not hang on readdir's
        // order: for "readme", "README" beats "Readme".
        if (EqualsIgnoringCase(name, leaf) && (!found || name < *found))
            found = std::string(name);
    }
    ::closedir(directory);
    return found;
}

} // namespace display
