#include "display/host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace display {

namespace fs = std::filesystem;

namespace {

// Room for ".", the suffix and the counter within a file name's 255 bytes.
constexpr size_t kMaxNameInTemporary = 200;
constexpr int kTemporaryNameAttempts = 100;

// Writes all of `bytes` to `fd`: a short write goes on with the rest, an interrupted one is
// tried again. A write that takes nothing is a full disk. False with errno set.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (wrote == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A temporary file beside `target`, created new with the permissions a new file gets (or
// those of the file it will replace). Owns its descriptor and, until Keep(), the file.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path &target) {
        std::string name = target.filename().string().substr(0, kMaxNameInTemporary);
        // Threads of one process (qpx convert) make temporary files at once.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()),
                          counter++);
            path_ = target.parent_path() / ("." + name + suffix);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            error_ = errno;
            path_.clear();
            return;
        }
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(fd_, existing.st_mode & 07777);
    }

    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Writes and closes; false with the errno in Error().
    bool WriteAndClose(std::span<const uint8_t> bytes) {
        if (fd_ < 0)
            return false;
        if (!WriteAll(fd_, bytes)) {
            error_ = errno;
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        // On Linux the descriptor is released even when close is interrupted, and an
        // interrupted close loses no data; any other failure may have.
        if (::close(fd) != 0 && errno != EINTR) {
            error_ = errno;
            return false;
        }
        return true;
    }

    const fs::path &Path() const { return path_; }
    // The file is now the target's: the destructor leaves it alone.
    void Keep() { path_.clear(); }
    int Error() const { return error_; }

private:
    fs::path path_;
    int fd_ = -1;
    int error_ = 0;
};

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

std::string CannotWrite(const fs::path &path, int errorNumber) {
    return "cannot write " + path.string() + ": " + FileErrorReason(errorNumber);
}

// Moves `from` to `to` unless `to` exists: renameat2 where the file system has it, else a
// second link that fails on an existing name. False with errno set.
bool RenameNoReplace(const fs::path &from, const fs::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

struct AtomicFileGroup::Staged {
    fs::path target;
    std::unique_ptr<TemporaryFile> temporary;
};

AtomicFileGroup::AtomicFileGroup() = default;
AtomicFileGroup::~AtomicFileGroup() = default;

Result<void> AtomicFileGroup::Add(const fs::path &path, std::span<const uint8_t> bytes) {
    auto temporary = std::make_unique<TemporaryFile>(path);
    if (!temporary->WriteAndClose(bytes))
        return Result<void>::Failure(CannotWrite(path, temporary->Error()));
    staged_.push_back({path, std::move(temporary)});
    return {};
}

Result<void> AtomicFileGroup::Add(const fs::path &path, std::string_view bytes) {
    return Add(path, AsBytes(bytes));
}

void AtomicFileGroup::RemoveOnCommit(const fs::path &path) {
    removals_.push_back(path);
}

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
    AtomicFileGroup group;
    if (Result<void> added = group.Add(path, bytes); !added)
        return added;
    return group.Commit();
}

Result<void> WriteFileAtomically(const fs::path &path, std::string_view bytes) {
    return WriteFileAtomically(path, AsBytes(bytes));
}

Result<NewFile> WriteNewFileAtomically(const fs::path &path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        return NewFile::AlreadyExists;
    TemporaryFile temporary(path);
    if (!temporary.WriteAndClose(bytes))
        return Result<NewFile>::Failure(CannotWrite(path, temporary.Error()));
    if (!RenameNoReplace(temporary.Path(), path)) {
        const int cause = errno;
        if (cause == EEXIST)
            return NewFile::AlreadyExists;
        return Result<NewFile>::Failure(CannotWrite(path, cause));
    }
    temporary.Keep();
    return NewFile::Written;
}

Result<void> WriteStandardOutput(std::span<const uint8_t> bytes) {
    // What was printed before goes first.
    std::cout.flush();
    if (std::fflush(stdout) != 0 || !WriteAll(STDOUT_FILENO, bytes))
        return Result<void>::Failure("cannot write to standard output: " + FileErrorReason(errno));
    return {};
}

Result<void> FinishStandardOutput() {
    errno = 0;
    std::cout.flush();
    const int coutError = std::cout.good() ? 0 : errno;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = flushed ? 0 : errno;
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
        std::string reason = std::strerror(errorNumber);
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return reason;
    }
    }
}

} // namespace display
