/*
 * Turns picture names into host paths and gives out each path once. Reserve and ReserveFolder let
 * WithFreeFolders renumber folders that are already files, number the last part until neither set
 * holds it, then enter the path and its parent folders. Both sets hold folded paths, so lookups
 * fold their argument too.
 */
#include "tools/output_names.h"

#include <cctype>

namespace tools {

namespace {

std::string Folded(const std::string &path) {
    std::string out = path;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string FileNameOfPicture(const std::string &name) {
    std::string out;
    for (const unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    return out.empty() ? "_" : out;
}

std::string OutputNames::WithFreeFolders(std::string stem) const {
    // With a file "a" reserved, "a/b" becomes "a-2/b". Only files block a folder here, so a later
    // "a/c" joins it in "a-2".
    for (size_t slash = stem.find('/'); slash != std::string::npos;
         slash = stem.find('/', slash + 1)) {
        const std::string folder = stem.substr(0, slash);
        if (!files_.count(Folded(folder)))
            continue;
        std::string renamed;
        for (int n = 2; renamed.empty() || files_.count(Folded(renamed)); ++n)
            renamed = folder + "-" + std::to_string(n);
        stem = renamed + stem.substr(slash);
        // Moves to the slash after the new name, so that deeper folders are checked under their
        // renamed parent.
        slash = renamed.size();
    }
    return stem;
}

// Enters parents only: "a/b/c.png" adds "a" and "a/b", and the caller adds the path itself.
void OutputNames::Record(const std::string &path) {
    const std::string folded = Folded(path);
    for (size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1))
        folders_.insert(folded.substr(0, slash));
}

std::string OutputNames::Reserve(const std::string &wanted, const std::string &extension) {
    const std::string stem = WithFreeFolders(wanted);
    const auto taken = [&](const std::string &path) {
        return files_.count(Folded(path)) || folders_.count(Folded(path));
    };
    std::string path = stem + extension;
    for (int n = 2; taken(path); ++n)
        path = stem + "-" + std::to_string(n) + extension;
    files_.insert(Folded(path));
    Record(path);
    return path;
}

std::string OutputNames::ReserveFolder(const std::string &wanted) {
    const std::string stem = WithFreeFolders(wanted);
    const auto taken = [&](const std::string &path) {
        return files_.count(Folded(path)) || folders_.count(Folded(path));
    };
    std::string path = stem;
    for (int n = 2; taken(path); ++n)
        path = stem + "-" + std::to_string(n);
    folders_.insert(Folded(path));
    Record(path);
    return path;
}

} // namespace tools
