#include "services/file_names.h"

#include "dos/case_blind_names.h"
#include "host/ascii_case.h"

#include <array>
#include <dirent.h>

namespace services {

namespace {

using host::Capital;

constexpr size_t kNameChars = 8;
constexpr size_t kExtensionChars = 3;
using FcbName = std::array<char, kNameChars + kExtensionChars>;

// Fills one field of the 8.3 form from `part`: a "*" fills the rest with "?" and ends the
// field (what follows it is ignored, as DOS ignores it).
void FillField(std::string_view part, char *field, size_t width) {
    for (size_t i = 0; i < width; ++i)
        field[i] = ' ';
    // Characters past the width are dropped, so an overlong pattern is cut and not refused;
    // NameForm checks the lengths before it calls this.
    for (size_t i = 0; i < width && i < part.size(); ++i) {
        if (part[i] == '*') {
            for (size_t j = i; j < width; ++j)
                field[j] = '?';
            return;
        }
        field[i] = Capital(part[i]);
    }
}

// Splits at the first dot and accepts any text: "*.BAK" becomes eight "?" and then "BAK", while a
// lone "*" leaves the extension blank and so matches just names without one.
FcbName PatternForm(std::string_view pattern) {
    FcbName form{};
    const auto dot = pattern.find('.');
    const std::string_view name = dot == std::string_view::npos ? pattern : pattern.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    FillField(name, form.data(), kNameChars);
    FillField(extension, form.data() + kNameChars, kExtensionChars);
    return form;
}

std::optional<FcbName> NameForm(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // A blank in a real name would look like padding, and "?" or "*" like a wildcard, so names
    // holding them have no form. A second dot falls into the extension, since the split is at the
    // first one.
    if (base.empty() || base.size() > kNameChars || extension.size() > kExtensionChars ||
        extension.find('.') != std::string_view::npos ||
        name.find_first_of("?* ") != std::string_view::npos)
        return std::nullopt;
    FcbName form{};
    FillField(base, form.data(), kNameChars);
    FillField(extension, form.data() + kNameChars, kExtensionChars);
    return form;
}

} // namespace

SplitName SplitFolder(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return {".", std::string(name)};
    // The root needs its own case: cutting "/X" before the slash would leave an empty folder name.
    if (slash == 0)
        return {"/", std::string(name.substr(1))};
    return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::string JoinFolder(const std::string &folder, std::string_view leaf) {
    // Leaving out "." keeps a name given without a folder as a bare name.
    if (folder == ".")
        return std::string(leaf);
    if (folder == "/")
        return "/" + std::string(leaf);
    return folder + "/" + std::string(leaf);
}

std::optional<std::vector<std::string>> ListFolder(const std::string &folder) {
    DIR *directory = opendir(folder.c_str());
    // The errno of opendir is left as it stands; DeleteFile turns it into the error it raises.
    if (!directory)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(directory)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            names.emplace_back(entryName);
    }
    closedir(directory);
    return names;
}

std::optional<std::string> FindEntry(const std::string &folder, std::string_view leaf) {
    const auto entry = dos::FindEntryIgnoringCase(folder, leaf);
    if (!entry)
        return std::nullopt;
    return JoinFolder(folder, *entry);
}

bool HasWildcards(std::string_view pattern) {
    return pattern.find_first_of("?*") != std::string_view::npos;
}

bool DosPatternMatches(std::string_view pattern, std::string_view name) {
    const auto form = NameForm(name);
    if (!form)
        return false;
    const FcbName wanted = PatternForm(pattern);
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != '?' && wanted[i] != (*form)[i])
            return false;
    return true;
}

} // namespace services
