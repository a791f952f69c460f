/*
 * Creates uniquely named files and wraps the system calls that write, close and rename them. The
 * TemporaryFile constructor makes the file under a name from RandomCharacters, Append goes through
 * WriteAll and Close through CloseWritten, and the destructor closes and deletes what is still
 * held. An fd_ of -1 means no descriptor is owned and an empty path_ means no file is left to
 * delete, so the two are given up separately.
 */
#include "host/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace host::detail {

namespace fs = std::filesystem;

namespace {

// Room for ".", the suffix and the random characters within a file name's 255 bytes.
constexpr size_t kMaxNameInTemporary = 200;
constexpr int kTemporaryNameAttempts = 100;
constexpr size_t kRandomCharacters = 12;

// Should the kernel's source fail, the clock and a counter still give a name that O_EXCL
// keeps from being anyone else's file.
std::string RandomCharacters() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<uint8_t, kRandomCharacters> random{};
    size_t got = 0;
    while (got < random.size()) {
        const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < random.size()) {
        static std::atomic<uint64_t> counter{0};
        // The counter sets apart calls within one clock tick, and the process number sets apart
        // programs running at once.
        uint64_t mixed = static_cast<uint64_t>(::clock()) ^ (counter++ << 20) ^
                         (static_cast<uint64_t>(::getpid()) << 40);
        for (uint8_t &byte : random) {
            mixed = mixed * 6364136223846793005u + 1442695040888963407u;
            // The top byte is used because the low bits of a multiply-and-add sequence repeat
            // after short periods.
            byte = static_cast<uint8_t>(mixed >> 56);
        }
    }
    std::string characters;
    // sizeof counts the closing zero, hence the 1 taken off: 62 characters remain, and byte 64
    // gives index 2, "C".
    for (const uint8_t byte : random)
        characters += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return characters;
}

} // namespace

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
            // A write that returns 0 sets no errno, yet callers read it after a false.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool CloseWritten(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

bool RenameNoReplace(const fs::path &from, const fs::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two say that the no-replace rename is not supported here; any other error, EEXIST
    // among them, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // For a moment both names lead to the same file, then the old one is removed.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

TemporaryFile::TemporaryFile(const fs::path &folder, const fs::path &target) {
    // The longest name is 1 + 200 + 1 + 12 + 4 = 218 bytes.
    const std::string name = target.filename().string().substr(0, kMaxNameInTemporary);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        path_ = folder / ("." + name + "." + RandomCharacters() + ".tmp");
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken is worth another draw; other errors would come back.
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error_ = errno;
        path_.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

bool TemporaryFile::TakePermissions(mode_t permissions) {
    if (fd_ < 0)
        return false;
    // A mode of 04755 becomes 0755. fchmod ignores the umask, so the bits arrive as given.
    if (::fchmod(fd_, permissions & 0777) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool TemporaryFile::Append(std::span<const uint8_t> bytes) {
    if (fd_ < 0)
        return false;
    if (!WriteAll(fd_, bytes)) {
        error_ = errno;
        return false;
    }
    return true;
}

bool TemporaryFile::Close() {
    if (fd_ < 0)
        return false;
    const int fd = fd_;
    // Forgotten before the close, whatever its outcome, so that the destructor cannot close a
    // number that may by then belong to another file.
    fd_ = -1;
    if (!CloseWritten(fd)) {
        error_ = errno;
        return false;
    }
    return true;
}

} // namespace host::detail
