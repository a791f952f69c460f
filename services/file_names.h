#pragma once
// How DOS names meet a file system that keeps case: a name is split into its folder (as
// the caller wrote it) and its last part, and the last part is matched against the
// folder's entries without regard to case. Wildcard patterns match as DOS matches them:
// both sides in the 8.3 form of eight name and three extension characters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct SplitName {
    std::string folder; // "." when the name has none; "/" for the root
    std::string leaf;   // after the last "/"
};
SplitName SplitFolder(std::string_view name);

// The path of the entry of `folder` whose name equals `leaf` without regard to case (an
// exact match first), or nothing when there is none.
std::optional<std::string> FindEntry(const std::string &folder, std::string_view leaf);

// Joins a folder from SplitFolder and an entry name.
std::string JoinFolder(const std::string &folder, std::string_view leaf);

// True when `pattern` holds "?" or "*".
bool HasWildcards(std::string_view pattern);

// DOS matching of a name against a pattern: each side becomes its 11-character 8.3 form
// (letters in capitals, fields filled with blanks, a "*" filling the rest of its field with
// "?"), and "?" then matches any character, a blank included. A name that has no 8.3 form
// (a longer name or extension, more than one dot, a leading dot) never matches.
bool DosPatternMatches(std::string_view pattern, std::string_view name);

// The names in `folder` (files and folders alike, "." and ".." left out).
std::optional<std::vector<std::string>> ListFolder(const std::string &folder);

} // namespace services
