/*
 * Keeps given-out names distinct in a tree of tables: each folder maps case-folded names to
 * entries, and an entry that is a folder owns the table below it. A request walks from the root to
 * its parent folder, going round names it may not enter, then picks a free last name and records
 * it in the same call. The path given back carries the names as renumbered, so a caller must use
 * that one and not the one it asked for. Closing a folder drops its table but leaves its entry,
 * which is what makes later requests go round it.
 */
#include "qpx/output_names.h"

#include <algorithm>
#include <cctype>

namespace qpx {

namespace {

std::string Folded(const std::string &path) {
    std::string out = path;
    // tolower is undefined for negative values, which a plain char above 7Fh can be, so each byte
    // goes through unsigned char first.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string FileNameOfPicture(const std::string &name) {
    std::string out;
    // This works byte by byte: in the default C locale a character of several UTF-8 bytes becomes
    // as many '_'.
    for (const unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    return out.empty() ? "_" : out;
}

OutputNames::OutputNames() = default;
OutputNames::~OutputNames() = default;

namespace {

// A folder's name as Reserve takes it on the way to a file: itself, or numbered past names
// that a file, a library's folder or a closed folder has.
template <typename Entries>
std::string FolderName(const Entries &entries, const std::string &component) {
    std::string name = component;
    for (int n = 2;; ++n) {
        const auto found = entries.find(Folded(name));
        // An open shared folder counts as usable, so files with the same folder path end up
        // together. With "A" a file and "A-2" such a folder, the answer is "A-2".
        if (found == entries.end() ||
            !(found->second.file || found->second.owned || found->second.closed))
            return name;
        name = component + "-" + std::to_string(n);
    }
}

// `wanted` + `extension`, or numbered past every name a file or folder has.
template <typename Entries>
std::string FreeName(const Entries &entries, const std::string &wanted,
                     const std::string &extension) {
    std::string name = wanted + extension;
    // Any entry blocks a name here, open folders too, and the number goes before the extension:
    // with "a.png" and "A-2.PNG" taken, "a" + ".png" gives "a-3.png".
    for (int n = 2; entries.count(Folded(name)); ++n)
        name = wanted + "-" + std::to_string(n) + extension;
    return name;
}

} // namespace

// `end` is where the folder part of `stem` stops: "a/b/c" with end 3 visits "a" and "b" but not
// "c", and an end of 0 stays at the root.
OutputNames::Folder *OutputNames::FolderOnTheWay(const std::string &stem, size_t end, bool make,
                                                 std::string &path) {
    Folder *folder = &root_;
    for (size_t at = 0; at < end;) {
        const size_t slash = std::min(stem.find('/', at), end);
        const std::string name = FolderName(folder->entries, stem.substr(at, slash - at));
        const auto found = folder->entries.find(Folded(name));
        // A walk without `make` must leave no trace, so it stops before the [] below could insert
        // an entry.
        if (!make && (found == folder->entries.end() || !found->second.inside))
            return nullptr;
        Entry &entry =
            found != folder->entries.end() ? found->second : folder->entries[Folded(name)];
        entry.folder = true;
        // FolderName lets no file, owned or closed entry through, so `inside` is missing only for
        // an entry just made.
        if (!entry.inside)
            entry.inside = std::make_unique<Folder>();
        folder = entry.inside.get();
        path += name + "/";
        at = slash + 1;
    }
    return folder;
}

// Nothing is renumbered, since the path is one already given out. A closed folder is still found,
// with `inside` null; only a name below it is missing.
OutputNames::Entry *OutputNames::ExactFolder(const std::string &folder) {
    Folder *in = &root_;
    Entry *entry = nullptr;
    for (size_t at = 0; at <= folder.size();) {
        if (!in)
            return nullptr;
        const size_t slash = std::min(folder.find('/', at), folder.size());
        const auto found = in->entries.find(Folded(folder.substr(at, slash - at)));
        if (found == in->entries.end())
            return nullptr;
        entry = &found->second;
        in = entry->inside.get();
        at = slash + 1;
    }
    return entry;
}

std::string OutputNames::Reserve(const std::string &wanted, const std::string &extension) {
    const size_t slash = wanted.rfind('/');
    const size_t folderEnd = slash == std::string::npos ? 0 : slash;
    std::string path;
    Folder *folder = FolderOnTheWay(wanted, folderEnd, true, path);
    const std::string name = FreeName(
        folder->entries, slash == std::string::npos ? wanted : wanted.substr(slash + 1), extension);
    folder->entries[Folded(name)].file = true;
    return path + name;
}

std::string OutputNames::ReserveFolder(const std::string &wanted) {
    const size_t slash = wanted.rfind('/');
    const size_t folderEnd = slash == std::string::npos ? 0 : slash;
    std::string path;
    Folder *folder = FolderOnTheWay(wanted, folderEnd, true, path);
    const std::string name = FreeName(
        folder->entries, slash == std::string::npos ? wanted : wanted.substr(slash + 1), "");
    Entry &entry = folder->entries[Folded(name)];
    entry.folder = entry.owned = true;
    entry.inside = std::make_unique<Folder>();
    return path + name;
}

std::string OutputNames::ReserveInFolder(const std::string &folder, const std::string &name,
                                         const std::string &extension) {
    Entry *entry = ExactFolder(folder);
    // Reserve goes round a closed folder "L" to "L-2", so the file may land outside `folder`.
    if (!entry || !entry->inside) // not a folder of ReserveFolder's still open
        return Reserve(folder + "/" + name, extension);
    const std::string file = FreeName(entry->inside->entries, name, extension);
    entry->inside->entries[Folded(file)].file = true;
    return folder + "/" + file;
}

void OutputNames::CloseFolder(const std::string &stem) {
    const size_t slash = stem.rfind('/');
    std::string path;
    Folder *parent = FolderOnTheWay(stem, slash == std::string::npos ? 0 : slash, false, path);
    if (!parent)
        return; // no name was ever given out below it
    const std::string last = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // FolderName passes over closed folders, so once "A" is closed a second call for "A" looks at
    // "A-2".
    const auto found = parent->entries.find(Folded(FolderName(parent->entries, last)));
    if (found == parent->entries.end() || !found->second.folder)
        return;
    // The entry stays to block the name, while freeing `inside` also frees every folder below it.
    found->second.closed = true;
    found->second.inside.reset();
}

void OutputNames::CloseReservedFolder(const std::string &folder) {
    if (Entry *entry = ExactFolder(folder); entry && entry->folder) {
        entry->closed = true;
        entry->inside.reset();
    }
}

} // namespace qpx
