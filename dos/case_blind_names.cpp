/*
 * Scans one folder for a name without regard to letter case and gives back the host's spelling.
 */
#include "dos/case_blind_names.h"

#include "host/ascii_case.h"

#include <dirent.h>

namespace dos {

std::optional<std::string> FindEntryIgnoringCase(const std::string &folder, std::string_view leaf) {
    DIR *directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name == leaf) {
            found = std::string(name);
            break;
        }
        // The scan goes on after a match, as the exact spelling may still come. For "Readme",
        // "README" beats "readme": capitals sort first.
        if (host::EqualsIgnoringCase(name, leaf) && (!found || name < *found))
            found = std::string(name);
    }
    ::closedir(directory);
    return found;
}

} // namespace dos
