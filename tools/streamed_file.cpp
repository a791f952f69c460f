#include "tools/streamed_file.h"

#include "display/host/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace tools {

namespace fs = std::filesystem;
using display::Result;

namespace {

constexpr size_t kPieceBytes = size_t{64} << 10;
constexpr size_t kMaxNameInTemporary = 200; // with the rest, within a name's 255 bytes
constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kPermissionBits = 0777;

// Twelve characters from the kernel's random source: a name no other user of a shared
// folder can foresee and take first. O_EXCL still keeps another's file from being used
// should the source fail.
std::string RandomCharacters() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<uint8_t, 12> random{};
    size_t got = 0;
    while (got < random.size()) {
        const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    for (size_t k = got; k < random.size(); ++k) // only when the source failed
        random[k] = static_cast<uint8_t>(::getpid() * 31 + k * 7 + static_cast<size_t>(::clock()));
    std::string characters;
    for (const uint8_t byte : random)
        characters += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return characters;
}

std::string ExistsAlready(const fs::path &path) {
    return path.string() + " exists already (give --force to overwrite it)";
}

// Moves `from` to `to` unless `to` exists: renameat2 where the file system has it, else a
// second link, which fails on an existing name. False with errno set.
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

StreamedFile::~StreamedFile() {
    Discard();
}

Result<void> StreamedFile::Failure(int errorNumber) const {
    return Result<void>::Failure("cannot write " + target_.string() + ": " +
                                 display::FileErrorReason(errorNumber));
}

void StreamedFile::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

Result<void> StreamedFile::Open(const fs::path &target, bool replace) {
    Discard();
    target_ = target;
    replace_ = replace;
    error_ = 0;
    pending_.clear();
    struct stat old {};
    const bool there = ::lstat(target.c_str(), &old) == 0;
    if (!there && errno != ENOENT)
        return Failure(errno);
    if (there && !S_ISREG(old.st_mode))
        return Result<void>::Failure("cannot write " + target.string() +
                                     ": it is not a regular file");
    if (there && !replace)
        return Result<void>::Failure(ExistsAlready(target));
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string().substr(0, kMaxNameInTemporary);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary_ = folder / ("." + name + "." + RandomCharacters() + ".tmp");
        fd_ =
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int cause = errno;
        temporary_.clear();
        return Failure(cause);
    }
    if (there && ::fchmod(fd_, old.st_mode & kPermissionBits) != 0) {
        const int cause = errno;
        Discard();
        return Failure(cause);
    }
    return {};
}

void StreamedFile::Write(std::string_view bytes) {
    if (error_ != 0 || fd_ < 0)
        return;
    pending_.append(bytes);
    if (pending_.size() >= kPieceBytes)
        (void)Flush();
}

Result<void> StreamedFile::Flush() {
    size_t done = 0;
    while (error_ == 0 && done < pending_.size()) {
        const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            error_ = wrote < 0 ? errno : ENOSPC; // a write that takes nothing: a full disk
        else
            done += static_cast<size_t>(wrote);
    }
    pending_.clear();
    return error_ != 0 ? Failure(error_) : Result<void>{};
}

Result<void> StreamedFile::Commit() {
    if (fd_ < 0)
        return Failure(error_ != 0 ? error_ : EBADF);
    if (Result<void> flushed = Flush(); !flushed) {
        Discard();
        return flushed;
    }
    const int fd = std::exchange(fd_, -1);
    // On Linux an interrupted close has released the descriptor and lost nothing.
    if (::close(fd) != 0 && errno != EINTR) {
        const int cause = errno;
        Discard();
        return Failure(cause);
    }
    if (!replace_) {
        if (!RenameNoReplace(temporary_, target_)) {
            const int cause = errno;
            Discard();
            return cause == EEXIST ? Result<void>::Failure(ExistsAlready(target_)) : Failure(cause);
        }
    } else {
        // What appeared meanwhile is looked at again: only a regular file is replaced.
        struct stat now {};
        if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            Discard();
            return Result<void>::Failure("cannot write " + target_.string() +
                                         ": it is not a regular file");
        }
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int cause = errno;
            Discard();
            return Failure(cause);
        }
    }
    temporary_.clear();
    return {};
}

} // namespace tools
