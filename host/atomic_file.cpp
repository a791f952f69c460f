/*
 * Puts bytes under a file name, so that a regular file is swapped in whole by a rename or a link.
 * ResolveTarget looks at what the name is and gives a Target, and WriteResolved, OpenForAppending
 * and AtomicFileGroup::Add choose the way of writing from its kind. The functions for new files
 * skip that step and rely on the system refusing a name that is taken. Failures travel as Result
 * values whose text is built from errno, so errno has to be read or saved before another system
 * call can change it. AtomicFileGroup splits the work in two: Add prepares complete temporary
 * files, and Commit only renames and removes.
 */
#include "host/atomic_file.h"
#include "host/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

namespace host {

namespace fs = std::filesystem;

namespace {

using detail::CloseWritten;
using detail::RenameNoReplace;
using detail::TemporaryFile;
using detail::WriteAll;

// As the system's own limit on links followed in one path.
constexpr int kMaxLinksFollowed = 40;

// A bare name such as "a.png" has an empty parent path, which the system would not open as a
// folder; "." stands for the current one.
fs::path FolderOf(const fs::path &file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// An inode number is unique only within its file system, so the device has to match too.
bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

std::string CannotWrite(const fs::path &path, int errorNumber) {
    return "cannot write " + path.string() + ": " + FileErrorReason(errorNumber);
}

std::string CannotWrite(const fs::path &path, std::string_view reason) {
    return "cannot write " + path.string() + ": " + std::string(reason);
}

// Writes a new file through an unnamed one linked in under `path` at the end: no name
// exists before the file is whole. Nullopt where the file system or the system cannot
// (no O_TMPFILE, no /proc for a program without the right to link a descriptor); the
// caller then goes the named way.
std::optional<Result<NewFile>> WriteUnnamedAndLink(const fs::path &path,
                                                   std::span<const uint8_t> bytes) {
    // With O_TMPFILE the folder is opened and the file gets no name. O_EXCL is left out because it
    // would forbid linking the file in later. The umask is taken off 0666 by the system.
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // These are the answers of a file system without unnamed files and of a kernel that does
        // not know the flag, which takes the call for opening a folder to write. Other errors,
        // such as EACCES, are final.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return std::nullopt;
        return Result<NewFile>::Failure(CannotWrite(path, errno));
    }
    if (!WriteAll(fd, bytes)) {
        // Saved first, as close may set errno itself.
        const int cause = errno;
        ::close(fd);
        return Result<NewFile>::Failure(CannotWrite(path, cause));
    }
    // linkat never replaces an entry, so a name taken while the bytes were written shows up here
    // as EEXIST. Linking straight from a descriptor needs a privilege that ordinary users lack.
    bool linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
    if (!linked && errno != EEXIST) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // The entry in /proc is itself a symbolic link. Without AT_SYMLINK_FOLLOW the call would
        // try to link that entry instead of the open file.
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (!linked) {
        const int cause = errno;
        ::close(fd);
        // A taken name is an answer, not a failure. For any other cause the unnamed file vanishes
        // with its descriptor, and the caller starts again with a named one.
        if (cause == EEXIST)
            return NewFile::AlreadyExists;
        return std::nullopt;
    }
    // By now the file has its name, so an error that appears only at the close must take the name
    // away again.
    if (!CloseWritten(fd)) {
        const int cause = errno;
        ::unlink(path.c_str());
        return Result<NewFile>::Failure(CannotWrite(path, cause));
    }
    return NewFile::Written;
}

// Tries the unnamed file first and the named temporary one second. Both end in a step that fails
// with EEXIST instead of replacing, so no earlier check of the name is needed.
Result<NewFile> WriteNewFile(const fs::path &path, std::span<const uint8_t> bytes) {
    if (std::optional<Result<NewFile>> unnamed = WriteUnnamedAndLink(path, bytes))
        return std::move(*unnamed);
    TemporaryFile temporary(FolderOf(path), path);
    if (!temporary.WriteAndClose(bytes))
        return Result<NewFile>::Failure(CannotWrite(path, temporary.Error()));
    if (!RenameNoReplace(temporary.Path(), path)) {
        const int cause = errno;
        if (cause == EEXIST)
            return NewFile::AlreadyExists;
        return Result<NewFile>::Failure(CannotWrite(path, cause));
    }
    // Called only after the rename: on the returns before it the temporary file is still to be
    // removed.
    temporary.Keep();
    return NewFile::Written;
}

// Opens a device, FIFO or socket of that name and writes into it, as any program that
// writes a file does; nothing is created, renamed or removed.
Result<void> WriteThrough(const fs::path &path, std::span<const uint8_t> bytes) {
    int fd = -1;
    // Without O_CREAT a name that has vanished since it was looked at is an error, not a new file.
    // Opening a FIFO waits for a reader and a signal can break the wait, hence the loop. O_NOCTTY
    // keeps a terminal from becoming the program's controlling one.
    do
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Result<void>::Failure(
            CannotWrite(path, errno == ENXIO ? "it is a socket, or a device that is not there"
                                             : FileErrorReason(errno)));
    struct stat opened {};
    // The name was examined before it was opened and may have changed since. A regular file met
    // here would be overwritten in place, which could leave it half-written, so the check is made
    // on the open descriptor.
    if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        return Result<void>::Failure(CannotWrite(path, "it changed while it was opened"));
    }
    if (!WriteAll(fd, bytes)) {
        const int cause = errno;
        ::close(fd);
        return Result<void>::Failure(CannotWrite(path, cause));
    }
    if (!CloseWritten(fd))
        return Result<void>::Failure(CannotWrite(path, errno));
    return {};
}

// What a name given for writing is, and so how it is written.
struct Target {
    enum class Kind { Missing, RegularFile, WriteThrough, Descriptor } kind = Kind::Missing;
    fs::path path;          // the name to create or replace, or to open
    mode_t permissions = 0; // of the regular file that is replaced
    int descriptor = -1;    // standard output or error, for Kind::Descriptor
};

// The standard output or error that already writes the file `file`, or -1.
int DescriptorWriting(const struct stat &file) {
    // Standard output is tried first, so it is chosen when both descriptors write the same file.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && SameFile(open, file))
            return fd;
    }
    return -1;
}

// Follows the link `path` by hand, refusing any link on the way that belongs neither to the
// user running the program nor to root. Gives back where the links end (a name that may
// not exist, or one the kernel resolves itself, as /proc's descriptor links).
Result<fs::path> FollowOwnLinks(const fs::path &path) {
    const uid_t self = ::geteuid();
    fs::path current = path;
    for (int hop = 0; hop < kMaxLinksFollowed; ++hop) {
        struct stat link {};
        // The walk ends at the first name that is not a link. A name that cannot be examined ends
        // it as well, and the caller's own stat then finds the error.
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        if (link.st_uid != self && link.st_uid != 0)
            return Result<fs::path>::Failure(CannotWrite(
                path, "it is a symbolic link of another user's, which is not followed"));
        std::error_code ec;
        const fs::path text = fs::read_symlink(current, ec);
        if (ec)
            return current;
        // A relative link counts from the folder it lies in, not from the current one:
        // "/data/latest" holding "runs/7" leads to "/data/runs/7".
        current = text.is_absolute() ? text : FolderOf(current) / text;
    }
    return Result<fs::path>::Failure(CannotWrite(path, ELOOP));
}

// What `path` is. With `followLinks` false only a missing or regular file is taken: a
// group of files writes its own files and follows nothing.
Result<Target> ResolveTarget(const fs::path &path, bool followLinks) {
    struct stat entry {};
    // lstat shows a link as a link. Only ENOENT means a free name; an unreadable folder or a file
    // in the middle of the path is a failure.
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT)
            return Target{Target::Kind::Missing, path};
        return Result<Target>::Failure(CannotWrite(path, errno));
    }
    if (S_ISREG(entry.st_mode))
        return Target{Target::Kind::RegularFile, path, entry.st_mode};
    if (S_ISDIR(entry.st_mode))
        return Result<Target>::Failure(CannotWrite(path, EISDIR));
    if (!followLinks)
        return Result<Target>::Failure(CannotWrite(path, "it is not a regular file"));
    if (!S_ISLNK(entry.st_mode))
        return Target{Target::Kind::WriteThrough, path};

    // The owners of the links are checked before stat lets the kernel follow the same chain.
    const Result<fs::path> end = FollowOwnLinks(path);
    if (!end)
        return Result<Target>::Failure(end.Error());
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        if (errno == ENOENT)
            return Result<Target>::Failure(CannotWrite(path, "it is a symbolic link to nothing"));
        return Result<Target>::Failure(CannotWrite(path, errno));
    }
    if (S_ISDIR(target.st_mode))
        return Result<Target>::Failure(CannotWrite(path, EISDIR));
    // This must come before the regular file case. With output redirected to out.txt, /dev/stdout
    // leads to that file; a rename over it would leave the descriptor writing to the old file,
    // which no longer has the name.
    if (const int fd = DescriptorWriting(target); fd >= 0)
        return Target{Target::Kind::Descriptor, path, 0, fd};
    if (!S_ISREG(target.st_mode))
        return Target{Target::Kind::WriteThrough, path};
    // The file the links lead to is replaced in its own folder.
    struct stat reached {};
    // The name found by hand and the file the kernel reached must be one and the same. If a link
    // was changed between the two walks they differ, and nothing is replaced.
    if (::lstat(end->c_str(), &reached) == 0 && S_ISREG(reached.st_mode) &&
        SameFile(reached, target))
        return Target{Target::Kind::RegularFile, *end, target.st_mode};
    return Result<Target>::Failure(CannotWrite(path, "the file its link leads to moved"));
}

// The permissions are set before the first byte is written. The temporary file lies in the
// target's folder because rename works only within one file system.
Result<void> ReplaceRegularFile(const Target &target, std::span<const uint8_t> bytes) {
    TemporaryFile temporary(FolderOf(target.path), target.path);
    if (!temporary.TakePermissions(target.permissions) || !temporary.WriteAndClose(bytes))
        return Result<void>::Failure(CannotWrite(target.path, temporary.Error()));
    if (::rename(temporary.Path().c_str(), target.path.c_str()) != 0)
        return Result<void>::Failure(CannotWrite(target.path, errno));
    temporary.Keep();
    return {};
}

// Writes as the header says; with `replaceRegular` false a regular file is AlreadyExists.
Result<NewFile> WriteResolved(const fs::path &path, std::span<const uint8_t> bytes,
                              bool replaceRegular) {
    const Result<Target> target = ResolveTarget(path, true);
    if (!target)
        return Result<NewFile>::Failure(target.Error());
    // Starts as a success; the Descriptor case changes it only when writing fails.
    Result<void> written;
    switch (target->kind) {
    case Target::Kind::Missing:
        // AlreadyExists goes back to the caller only if regular files are to be kept. Otherwise
        // the name is resolved afresh, since what appeared may also be a link or a device.
        if (const Result<NewFile> made = WriteNewFile(path, bytes);
            !made || *made == NewFile::Written || !replaceRegular)
            return made;
        // A file appeared meanwhile: it is replaced as one that was there.
        return WriteResolved(path, bytes, replaceRegular);
    case Target::Kind::RegularFile:
        if (!replaceRegular)
            return NewFile::AlreadyExists;
        written = ReplaceRegularFile(*target, bytes);
        break;
    case Target::Kind::WriteThrough:
        written = WriteThrough(target->path, bytes);
        break;
    case Target::Kind::Descriptor:
        if (!WriteAll(target->descriptor, bytes))
            written = Result<void>::Failure(CannotWrite(path, errno));
        break;
    }
    if (!written)
        return Result<NewFile>::Failure(written.Error());
    return NewFile::Written;
}

} // namespace

struct AtomicFileGroup::Staged {
    fs::path target;
    std::unique_ptr<TemporaryFile> temporary;
};

// Constructor and destructor are defined here because the header only declares Staged, and the
// vector needs the complete type to destroy its elements.
AtomicFileGroup::AtomicFileGroup() = default;
AtomicFileGroup::~AtomicFileGroup() = default;

Result<void> AtomicFileGroup::Add(const fs::path &path, std::span<const uint8_t> bytes) {
    const Result<Target> target = ResolveTarget(path, false);
    if (!target)
        return Result<void>::Failure(target.Error());
    auto temporary = std::make_unique<TemporaryFile>(FolderOf(path), path);
    // A missing target has no permissions to take over, so the temporary file keeps those it was
    // created with.
    if ((target->kind == Target::Kind::RegularFile &&
         !temporary->TakePermissions(target->permissions)) ||
        !temporary->WriteAndClose(bytes))
        return Result<void>::Failure(CannotWrite(path, temporary->Error()));
    // Reached only when the file is written and closed, so Commit never meets an incomplete one.
    staged_.push_back({path, std::move(temporary)});
    return {};
}

Result<void> AtomicFileGroup::Add(const fs::path &path, std::string_view bytes) {
    return Add(path, AsBytes(bytes));
}

void AtomicFileGroup::RemoveOnCommit(const fs::path &path) {
    removals_.push_back(path);
}

// Stops at the first failure without undoing earlier renames: if the second of three fails, the
// first target is new, the other two are old and no removal has begun.
Result<void> AtomicFileGroup::Commit() {
    for (Staged &file : staged_) {
        if (::rename(file.temporary->Path().c_str(), file.target.c_str()) != 0)
            return Result<void>::Failure(CannotWrite(file.target, errno));
        file.temporary->Keep();
    }
    staged_.clear();
    for (const fs::path &path : removals_)
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Result<void>::Failure(CannotWrite(path, errno));
    removals_.clear();
    return {};
}

Result<void> WriteFileAtomically(const fs::path &path, std::span<const uint8_t> bytes) {
    // With true the answer cannot be AlreadyExists, so only failure needs checking.
    const Result<NewFile> written = WriteResolved(path, bytes, true);
    if (!written)
        return Result<void>::Failure(written.Error());
    return {};
}

Result<void> WriteFileAtomically(const fs::path &path, std::string_view bytes) {
    return WriteFileAtomically(path, AsBytes(bytes));
}

Result<NewFile> WriteFileUnlessRegularFileExists(const fs::path &path,
                                                 std::span<const uint8_t> bytes) {
    return WriteResolved(path, bytes, false);
}

Result<AppendTarget> OpenForAppending(const fs::path &path) {
    const Result<Target> target = ResolveTarget(path, true);
    if (!target)
        return Result<AppendTarget>::Failure(target.Error());
    switch (target->kind) {
    case Target::Kind::Missing:
    case Target::Kind::RegularFile: {
        TemporaryFile temporary(FolderOf(target->path), target->path);
        // Nothing is written through the temporary file here, so an empty path is what tells that
        // it could not be created.
        if ((target->kind == Target::Kind::RegularFile &&
             !temporary.TakePermissions(target->permissions)) ||
            temporary.Path().empty())
            return Result<AppendTarget>::Failure(CannotWrite(path, temporary.Error()));
        // The new file takes the name while still empty. An open descriptor follows the file and
        // not its name, so later writes land under the target's name.
        if (::rename(temporary.Path().c_str(), target->path.c_str()) != 0)
            return Result<AppendTarget>::Failure(CannotWrite(path, errno));
        temporary.Keep();
        return AppendTarget{temporary.ReleaseDescriptor(), true};
    }
    case Target::Kind::WriteThrough: {
        int fd = -1;
        do
            fd = ::open(target->path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return Result<AppendTarget>::Failure(CannotWrite(path, errno));
        return AppendTarget{fd, false};
    }
    case Target::Kind::Descriptor: {
        // A duplicate lets the caller close its descriptor without closing standard output or
        // error itself.
        const int fd = ::fcntl(target->descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return Result<AppendTarget>::Failure(CannotWrite(path, errno));
        return AppendTarget{fd, false};
    }
    }
    return Result<AppendTarget>::Failure(CannotWrite(path, EINVAL));
}

// Tells the state at the moment of the call; a later write resolves the name again and may find
// something else.
bool WouldReplaceRegularFile(const fs::path &path) {
    const Result<Target> target = ResolveTarget(path, true);
    return target && target->kind == Target::Kind::RegularFile;
}

Result<NewFile> WriteNewFileAtomically(const fs::path &path, std::span<const uint8_t> bytes) {
    struct stat entry {};
    // lstat also finds a link that leads nowhere, which stat would report as missing. The check
    // spares writing bytes for a taken name; one taken afterwards is caught by WriteNewFile.
    if (::lstat(path.c_str(), &entry) == 0)
        return NewFile::AlreadyExists;
    if (errno != ENOENT)
        return Result<NewFile>::Failure(CannotWrite(path, errno));
    return WriteNewFile(path, bytes);
}

Result<NewFile> WriteNewFileWithoutLookup(const fs::path &path, std::span<const uint8_t> bytes) {
    return WriteNewFile(path, bytes);
}

Result<void> WriteStandardOutput(std::span<const uint8_t> bytes) {
    // What was printed before goes first.
    std::cout.flush();
    // stdout is flushed after std::cout, which may hand its text on to stdout's buffer. The bytes
    // then go directly to the descriptor, past both buffers.
    if (std::fflush(stdout) != 0 || !WriteAll(STDOUT_FILENO, bytes))
        return Result<void>::Failure("cannot write to standard output: " + FileErrorReason(errno));
    return {};
}

Result<void> FinishStandardOutput() {
    // A stream can fail without setting errno; cleared first, it cannot show the leftover of some
    // earlier call as the reason.
    errno = 0;
    std::cout.flush();
    const int coutError = std::cout.good() ? 0 : errno;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = flushed ? 0 : errno;
    // ferror also reports a write that failed earlier in the run, when this last flush had nothing
    // left to do. In that case the cause may be 0 and the message gives no reason.
    if (std::cout.good() && flushed && !std::ferror(stdout))
        return {};
    const int cause = flushError ? flushError : coutError;
    std::string error = "cannot write to standard output";
    if (cause != 0)
        error += ": " + FileErrorReason(cause);
    return Result<void>::Failure(error);
}

std::string FileErrorReason(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "the disk quota is used up";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "the file system is read-only";
    case EIO:
        return "input/output error";
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case ENOENT:
        return "no such file or folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "it is a folder";
    case ENAMETOOLONG:
        return "the name is too long";
    case EFBIG:
        return "the file is too large";
    case EPIPE:
        return "the reader has gone (broken pipe)";
    default: {
        // The system's text gets a small first letter to fit after "cannot write PATH: ", as in
        // "connection refused". The cast is needed because tolower is undefined for negative
        // values other than EOF.
        std::string reason = std::strerror(errorNumber);
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return reason;
    }
    }
}

} // namespace host
