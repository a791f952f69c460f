// The files of the web export: its inputs read so that a failure is told from a file's
// state, and its output folder, where it replaces and removes only what its list names.
#include "viewer/export/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace viewer {

namespace fs = std::filesystem;

namespace {

// The names the export writes besides its pages (pageN.png) and the player's files.
constexpr std::array<std::string_view, 4> kFixedNames = {"index.html", "catalogue.js", "ORLAVE.QPL",
                                                         "ORLAVE.CAT"};

// A list of a few hundred names is some kilobytes; anything far longer is no list of ours.
constexpr off_t kLongestList = 64 * 1024;

constexpr std::size_t kReadChunk = 1 << 16;

std::string CannotRead(const fs::path &path, int errorNumber) {
    return "cannot read " + path.string() + ": " + host::FileErrorReason(errorNumber);
}

std::string CannotWrite(const fs::path &path, const std::string &reason) {
    return "cannot write " + path.string() + ": " + reason;
}

std::string CannotExportInto(const fs::path &folder, const std::string &reason) {
    return "cannot export into " + folder.string() + ": " + reason;
}

// Files of the user running the export, or of root, may be replaced or removed: never a
// file another user put there.
bool OursToReplace(const struct stat &info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Reads what is left of `fd`, at most `limit` bytes; false with errno set on a failure.
bool ReadAll(int fd, std::optional<std::size_t> limit, std::string &bytes) {
    char chunk[kReadChunk];
    for (;;) {
        std::size_t want = sizeof chunk;
        if (limit)
            want = std::min(want, *limit - bytes.size());
        if (want == 0)
            return true;
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

bool IsExportFileName(std::string_view name) {
    if (std::find(kFixedNames.begin(), kFixedNames.end(), name) != kFixedNames.end() ||
        std::find(kPlayerFiles.begin(), kPlayerFiles.end(), name) != kPlayerFiles.end())
        return true;
    // "page", one to four digits, ".png".
    constexpr std::string_view kPrefix = "page", kSuffix = ".png";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return !digits.empty() && digits.size() <= 4 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFileStateError(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
    case ETXTBSY:
    case EBUSY:
    case EROFS:
        return true;
    default:
        return false;
    }
}

host::Result<std::optional<std::string>> ReadExportInput(const fs::path &path,
                                                         std::optional<std::size_t> limit) {
    using Read = host::Result<std::optional<std::string>>;
    const std::optional<std::string> cannot;
    // O_NONBLOCK: a FIFO put in a file's place must not hold the export up in its open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A refusal the file's permissions explain is its state; one they do not explain
        // (a file the user may read) is a failure of the system.
        if (error == EACCES || error == EPERM) {
            if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
                return cannot;
        } else if (IsFileStateError(error)) {
            return cannot;
        }
        return Read::Failure(CannotRead(path, error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Read::Failure(CannotRead(path, error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return cannot;
    }
    std::string bytes;
    const bool read = ReadAll(fd, limit, bytes);
    const int error = errno;
    ::close(fd);
    if (!read)
        return Read::Failure(CannotRead(path, error));
    return std::optional<std::string>(std::move(bytes));
}

host::Result<ExportOutput> ExportOutput::Open(const fs::path &folder) {
    using Opened = host::Result<ExportOutput>;
    std::error_code error;
    fs::create_directories(folder, error);
    if (std::error_code kind; fs::exists(folder, kind) && !fs::is_directory(folder, kind))
        return Opened::Failure("cannot make the folder " + folder.string() +
                               ": something that is not a folder has that name");
    if (error)
        return Opened::Failure("cannot make the folder " + folder.string() + ": " +
                               host::FileErrorReason(error.value()));

    ExportOutput output;
    output.folder_ = folder;
    output.group_ = std::make_unique<host::AtomicFileGroup>();
    const fs::path listPath = folder / kExportListName;
    struct stat info {};
    if (::lstat(listPath.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Opened::Failure(CannotRead(listPath, errno));
        // No list: only an empty folder is the export's to write.
        fs::directory_iterator entries(folder, error);
        if (error)
            return Opened::Failure(CannotRead(folder, error.value()));
        if (entries != fs::directory_iterator())
            return Opened::Failure(CannotExportInto(
                folder, "it holds files but no " + std::string(kExportListName) +
                            ", the list an earlier export keeps of its files; the export "
                            "writes only into a new or empty folder, or over an export of "
                            "its own"));
        return output;
    }
    if (!S_ISREG(info.st_mode))
        return Opened::Failure(
            CannotExportInto(folder, std::string(kExportListName) + " is not a regular file"));
    if (!OursToReplace(info))
        return Opened::Failure(CannotExportInto(folder, "its " + std::string(kExportListName) +
                                                            " belongs to another user"));
    if (info.st_size > kLongestList)
        return Opened::Failure(CannotExportInto(folder, std::string(kExportListName) +
                                                            " is too long to be an export's list"));

    const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Opened::Failure(CannotRead(listPath, errno));
    std::string list;
    const bool read = ReadAll(fd, static_cast<std::size_t>(kLongestList) + 1, list);
    const int readError = errno;
    ::close(fd);
    if (!read)
        return Opened::Failure(CannotRead(listPath, readError));
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string_view line = std::string_view(list).substr(at, end - at);
        // A name of the export's, plain, in this folder; anything else is ignored.
        if (IsExportFileName(line))
            output.earlier_.emplace(line);
        at = end + 1;
    }
    return output;
}

host::Result<void> ExportOutput::Add(std::string_view name, std::span<const uint8_t> bytes) {
    const fs::path path = folder_ / name;
    if (!IsExportFileName(name))
        return host::Result<void>::Failure(CannotWrite(path, "not a file of the export"));
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!earlier_.contains(std::string(name)))
            return host::Result<void>::Failure(CannotWrite(
                path, "it is there already and no earlier export wrote it (it is not on " +
                          std::string(kExportListName) +
                          "); the export replaces only files of its own"));
        if (!S_ISREG(info.st_mode))
            return host::Result<void>::Failure(CannotWrite(path, "it is not a regular file"));
        if (!OursToReplace(info))
            return host::Result<void>::Failure(CannotWrite(path, "it belongs to another user"));
    } else if (errno != ENOENT) {
        return host::Result<void>::Failure(CannotWrite(path, host::FileErrorReason(errno)));
    }
    if (auto added = group_->Add(path, bytes); !added)
        return added;
    written_.emplace_back(name);
    return {};
}

host::Result<void> ExportOutput::Add(std::string_view name, std::string_view bytes) {
    return Add(name, std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

namespace {

std::string ListOf(const std::vector<std::string> &names) {
    std::string list = "# The files that orlave --export wrote here, which it alone replaces "
                       "and removes.\n";
    for (const std::string &name : names)
        list += name + '\n';
    return list;
}

} // namespace

host::Result<void> ExportOutput::Commit() {
    std::vector<std::string> either = written_;
    for (const std::string &name : earlier_) {
        if (std::find(written_.begin(), written_.end(), name) != written_.end())
            continue;
        either.push_back(name);
        const fs::path path = folder_ / name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OursToReplace(info))
            group_->RemoveOnCommit(path);
    }
    // Before anything is renamed, the list names the earlier files and the new ones, so that
    // an export cut short while its files go into place (a rename that fails, the program
    // killed) leaves a folder the next export may still replace and clean up.
    const fs::path listPath = folder_ / kExportListName;
    if (auto listed = host::WriteFileAtomically(listPath, ListOf(either)); !listed)
        return listed;
    if (auto added = group_->Add(listPath, ListOf(written_)); !added)
        return added;
    return group_->Commit();
}

} // namespace viewer
