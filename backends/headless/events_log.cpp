#include "backends/headless/events_log.h"

#include "host/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace backends::headless {

namespace fs = std::filesystem;

namespace {

std::string CannotWrite(const fs::path &path, int errorNumber) {
    return "cannot write " + path.string() + ": " + host::FileErrorReason(errorNumber);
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

host::Result<EventsLog> EventsLog::Create(const fs::path &path) {
    const host::Result<host::AppendTarget> opened = host::OpenForAppending(path);
    if (!opened)
        return host::Result<EventsLog>::Failure(opened.Error());
    return EventsLog(path, opened->fd, opened->ownFile);
}

EventsLog::EventsLog(EventsLog &&other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), ownFile_(other.ownFile_),
      pending_(std::move(other.pending_)), lengthBytes_(other.lengthBytes_),
      failed_(other.failed_) {}

EventsLog &EventsLog::operator=(EventsLog &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        ownFile_ = other.ownFile_;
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

host::Result<void> EventsLog::Failed(int errorNumber) {
    failed_ = true;
    pending_.clear();
    // A write that failed part of the way may have left part of a line in the run's own
    // file. Should cutting it off fail as well, the failure is still the write's.
    if (fd_ >= 0 && ownFile_) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(lengthBytes_));
    }
    return host::Result<void>::Failure(CannotWrite(path_, errorNumber));
}

host::Result<void> EventsLog::Flush() {
    if (failed_ || fd_ < 0)
        return host::Result<void>::Failure("cannot write " + path_.string() +
                                           ": it was not written after an earlier failure");
    if (pending_.empty())
        return {};
    if (!WriteAll(fd_, pending_))
        return Failed(errno);
    lengthBytes_ += static_cast<long long>(pending_.size());
    pending_.clear();
    return {};
}

host::Result<void> EventsLog::Close() {
    if (fd_ < 0)
        return {};
    if (failed_) { // said already
        ::close(std::exchange(fd_, -1));
        return {};
    }
    host::Result<void> flushed = Flush();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR && flushed)
        flushed = host::Result<void>::Failure(CannotWrite(path_, errno));
    return flushed;
}

} // namespace backends::headless
