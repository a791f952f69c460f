/*
 * Walks the arguments depth first, handing out one item for a call of Next. The state is a stack
 * of open levels, each a sorted listing with a position in it, and ready_, which Next empties
 * before it takes another step. A step starts an argument, visits one entry or leaves a finished
 * folder; visiting a folder pushes a level, so its contents come before the entries after it. The
 * constructor and ListFolder note which folder names come again, from which LeaveFolder can say
 * whether a folder is done with for good.
 */
#include "qpx/input_walk.h"

#include "host/atomic_file.h"
#include "qpx/qpx_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>

namespace qpx {

namespace fs = std::filesystem;

namespace {

std::string Folded(std::string name) {
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool EndsWithNoCase(const std::string &name, std::string_view upperTail) {
    if (name.size() < upperTail.size())
        return false;
    for (size_t k = 0; k < upperTail.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(name[name.size() - upperTail.size() + k])) !=
            upperTail[k])
            return false;
    return true;
}

// Cuts the last extension only: sub.d/a.b.qpx becomes sub.d/a.b.
std::string WithoutExtension(const std::string &relative) {
    fs::path p = relative;
    p.replace_extension();
    return p.generic_string();
}

std::string Joined(const std::string &folder, const std::string &name) {
    return (fs::path(folder) / name).string();
}

// What a link leads to, when it is not a file: "it is a link to a FIFO (a named pipe), not
// a file", from the words of a file of that kind.
std::string LinkTo(unsigned mode) {
    const std::string said = NotARegularFile(mode);
    constexpr std::string_view kItIs = "it is ";
    return said.rfind(kItIs, 0) == 0 ? "it is a link to " + said.substr(kItIs.size()) : said;
}

} // namespace

bool IsPictureFileName(const std::string &name) {
    return EndsWithNoCase(name, ".QPX") || EndsWithNoCase(name, ".QPL");
}

// An entry of a folder as listed: its kind as the listing gave it (DT_*), looked up with
// lstat where the listing did not say.
struct InputWalk::Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    int lookError = 0;        // why lstat failed, when the kind could not be told
    bool foldFollows = false; // a later folder of this listing has this name in another case
};

struct InputWalk::Level {
    std::string path; // as given or found
    std::string stem; // below the folder given; empty for the folder given
    std::vector<Entry> entries;
    size_t next = 0;
    bool mayReturn = false; // a later folder of the same path may come back into it
};

InputWalk::InputWalk(std::vector<std::string> arguments, bool recursive)
    : arguments_(std::move(arguments)), recursive_(recursive) {
    if (!recursive_)
        return;
    // The folders at the top of each folder given after the first, so that a folder that a
    // later argument also has is not closed while an earlier one's walk leaves it.
    for (size_t k = 1; k < arguments_.size(); ++k) {
        if (arguments_[k] == "-")
            continue;
        const int fd = ::open(arguments_[k].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::vector<Entry> entries;
        ListFolder(fd, entries); // closes fd
        for (const auto &e : entries)
            if (e.type == DT_DIR)
                lastHolder_[Folded(e.name)] = k;
    }
}

InputWalk::~InputWalk() = default;

bool InputWalk::ListFolder(int fd, std::vector<Entry> &entries) {
    // From here the stream owns fd, and closedir closes it; if no stream could be made, fd is
    // closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return false;
    }
    bool whole = true;
    int cause = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and errno alone tells them apart,
        // so it must be cleared before the call.
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            if (errno != 0) {
                whole = false;
                cause = errno;
            }
            break;
        }
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        Entry entry;
        entry.name = name;
        entry.type = d->d_type;
        if (entry.type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), d->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                entry.type = static_cast<unsigned char>(IFTODT(info.st_mode));
            else
                entry.lookError = errno;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.name < b.name; });
    // Filled from the back, so that it holds the folded names of the folders that follow the entry
    // looked at. For Sub and sub, in that order, Sub gets true and sub gets false.
    std::set<std::string> later;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->type == DT_DIR) {
            std::string folded = Folded(e->name);
            e->foldFollows = later.count(folded) != 0;
            later.insert(std::move(folded));
        }
    // Set last, because closedir and the work after it may change errno; 0 when the listing is
    // whole.
    errno = cause;
    return whole;
}

std::optional<WalkItem> InputWalk::Next() {
    for (;;) {
        // A step below adds at most one item and runs only when ready_ is empty, so taking from
        // the back keeps the order found.
        if (!ready_.empty()) {
            WalkItem item = std::move(ready_.back());
            ready_.pop_back();
            return item;
        }
        if (levels_.empty()) {
            if (next_ == arguments_.size())
                return std::nullopt;
            // next_ moves on before the argument's walk begins, so during that walk it is the
            // index of the first later argument; Visit relies on this.
            StartArgument(arguments_[next_++]);
            continue;
        }
        Level &level = levels_.back();
        if (level.next == level.entries.size()) {
            LeaveFolder();
            continue;
        }
        // The entry is moved out and next advanced first, because Visit may push onto levels_,
        // which can move the levels and leave the reference dangling.
        const Entry entry = std::move(level.entries[level.next++]);
        Visit(levels_.back(), entry);
    }
}

void InputWalk::StartArgument(const std::string &argument) {
    std::error_code ec;
    if (argument != "-" && fs::is_directory(argument, ec)) {
        inputsInArgument_ = 0;
        // The folder given may itself be a link, so this is the one call that follows it.
        OpenFolder(argument, "", false, true);
        return;
    }
    WalkItem item;
    item.path = argument;
    item.stem = argument == "-" ? "stdin" : WithoutExtension(fs::path(argument).filename());
    ready_.push_back(std::move(item));
}

void InputWalk::OpenFolder(const std::string &path, const std::string &stem, bool mayReturn,
                           bool followLink) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    Level level;
    level.path = path;
    level.stem = stem;
    level.mayReturn = mayReturn;
    // When the listing broke off, the failure is said and the level still pushed, so the entries
    // read before the break are walked after the Failed item. A folder that could not be opened
    // gets no level, and so no FolderLeft.
    if (fd < 0 || !ListFolder(fd, level.entries)) {
        WalkItem failed;
        failed.kind = WalkItem::Kind::Failed;
        failed.path = path;
        failed.reason = (fd < 0 ? "cannot open the folder: " : "cannot read the whole folder: ") +
                        host::FileErrorReason(errno);
        ready_.push_back(std::move(failed));
        if (fd < 0)
            return;
    }
    levels_.push_back(std::move(level));
}

// Turns one entry into at most one item, or into a new level. In the level sub below the folder
// pics, cat.qpx gets the path pics/sub/cat.qpx and the stem sub/cat.
void InputWalk::Visit(const Level &level, const Entry &entry) {
    const std::string path = Joined(level.path, entry.name);
    const std::string stem = level.stem.empty() ? entry.name : level.stem + "/" + entry.name;
    WalkItem item;
    item.path = path;
    const auto skip = [&](WalkItem::Kind kind, std::string reason) {
        item.kind = kind;
        item.reason = std::move(reason);
        ready_.push_back(std::move(item));
    };
    const auto take = [&] {
        item.stem = WithoutExtension(stem);
        ++inputsInArgument_;
        ready_.push_back(std::move(item));
    };
    switch (entry.type) {
    case DT_DIR:
        if (recursive_) {
            // lastHolder_ knows top folders only, hence this test; deeper folders take over
            // mayReturn from their parent. While argument 0 is walked next_ is 1, so a holder of 1
            // or more is a later argument.
            const bool top = levels_.size() == 1;
            const auto holder = lastHolder_.find(Folded(entry.name));
            const bool laterArgument =
                top && holder != lastHolder_.end() && holder->second >= next_;
            OpenFolder(path, stem, level.mayReturn || entry.foldFollows || laterArgument, false);
        }
        return;
    case DT_REG:
        if (IsPictureFileName(entry.name))
            take();
        return;
    case DT_LNK: {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) {
            if (errno == ENOENT)
                skip(WalkItem::Kind::Skipped, "it is a link that leads nowhere");
            else if (errno == ELOOP)
                skip(WalkItem::Kind::Skipped, "it is a link that leads round in a loop");
            else
                skip(WalkItem::Kind::Failed,
                     "cannot follow the link: " + host::FileErrorReason(errno));
        } else if (S_ISREG(target.st_mode)) {
            if (IsPictureFileName(entry.name))
                take();
        } else if (S_ISDIR(target.st_mode)) {
            if (recursive_)
                skip(WalkItem::Kind::Skipped,
                     "it is a link to a folder, and links to folders are not followed");
        } else {
            skip(WalkItem::Kind::Skipped, LinkTo(target.st_mode));
        }
        return;
    }
    case DT_UNKNOWN:
        skip(WalkItem::Kind::Failed,
             "cannot tell what it is: " + host::FileErrorReason(entry.lookError));
        return;
    default: // a FIFO, a device, a socket
        skip(WalkItem::Kind::Skipped, NotARegularFile(DTTOIF(entry.type)));
        return;
    }
}

// A folder below the argument gives a FolderLeft item; the argument's own, known by its empty
// stem, is instead checked for having given no input. The count covers its subfolders too, as only
// StartArgument resets it. The level is popped last because the code above reads from it by
// reference.
void InputWalk::LeaveFolder() {
    const Level &level = levels_.back();
    if (!level.stem.empty()) {
        WalkItem left;
        left.kind = WalkItem::Kind::FolderLeft;
        left.stem = level.stem;
        left.forGood = !level.mayReturn;
        ready_.push_back(std::move(left));
    } else if (inputsInArgument_ == 0) {
        std::cerr << "qpx: warning: " << level.path << " holds no .qpx or .qpl file"
                  << (recursive_ ? "" : " (give -r to look in its folders)") << "\n";
    }
    levels_.pop_back();
}

} // namespace qpx
