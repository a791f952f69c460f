#include "display/headless/events_log.h"

#include "display/host/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

namespace display {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
constexpr size_t kRandomCharacters = 12;
constexpr mode_t kPermissionBits = 0777;

// Characters for the temporary name from the kernel's random source, so that no other user
// of a shared folder can take the name first; should the source fail, the clock still gives
// a name, and O_EXCL keeps it from being anyone else's file.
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
        uint64_t mixed = static_cast<uint64_t>(::clock()) ^ static_cast<uint64_t>(::time(nullptr)) ^
                         (static_cast<uint64_t>(::getpid()) << 40);
        for (uint8_t &byte : random) {
            mixed = mixed * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<uint8_t>(mixed >> 56);
        }
    }
    std::string characters;
    for (const uint8_t byte : random)
        characters += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return characters;
}

std::string CannotWrite(const fs::path &path, int errorNumber) {
    return "cannot write " + path.string() + ": " + FileErrorReason(errorNumber);
}

// Appends all of `text`, going on after short and interrupted writes; a write that takes
// nothing is a full disk. False with errno set.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        if (wrote == 0) {
            errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

} // namespace

Result<EventsLog> EventsLog::Create(const fs::path &path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary = folder / ("." + path.filename().string() + "." + RandomCharacters() + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Result<EventsLog>::Failure(CannotWrite(path, errno));
    EventsLog log(path, fd);
    // An earlier log's permission bits bound the new one's, as for any file replaced.
    struct stat earlier {};
    struct stat made {};
    if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode) && ::fstat(fd, &made) == 0)
        ::fchmod(fd, made.st_mode & earlier.st_mode & kPermissionBits);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        return Result<EventsLog>::Failure(CannotWrite(path, cause));
    }
    return log;
}

EventsLog::EventsLog(EventsLog &&other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      pending_(std::move(other.pending_)), lengthBytes_(other.lengthBytes_),
      failed_(other.failed_) {}

EventsLog &EventsLog::operator=(EventsLog &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        pending_ = std::move(other.pending_);
        lengthBytes_ = other.lengthBytes_;
        failed_ = other.failed_;
    }
    return *this;
}

EventsLog::~EventsLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<void> EventsLog::Failed(int errorNumber) {
    failed_ = true;
    pending_.clear();
    // A write that failed part of the way may have left part of a line. Should cutting it
    // off fail as well, the failure is still the write's.
    if (fd_ >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(lengthBytes_));
    }
    return Result<void>::Failure(CannotWrite(path_, errorNumber));
}

Result<void> EventsLog::Flush() {
    if (failed_ || fd_ < 0)
        return Result<void>::Failure("cannot write " + path_.string() +
                                     ": it was not written after an earlier failure");
    if (pending_.empty())
        return {};
    if (!WriteAll(fd_, pending_))
        return Failed(errno);
    lengthBytes_ += static_cast<long long>(pending_.size());
    pending_.clear();
    return {};
}

Result<void> EventsLog::Close() {
    if (fd_ < 0)
        return {};
    if (failed_) { // said already
        ::close(std::exchange(fd_, -1));
        return {};
    }
    Result<void> flushed = Flush();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR && flushed)
        flushed = Result<void>::Failure(CannotWrite(path_, errno));
    return flushed;
}

} // namespace display
