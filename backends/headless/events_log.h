#pragma once
// events.txt of a headless run with shots: a file that the run makes for itself when it
// starts and from then on only appends to, so that writing it costs what its new lines cost,
// however long the run. Lines are gathered in memory and appended when the caller flushes
// them (at every shot and at the end): the file then holds every line up to that moment,
// whole, and never a part of a line.
//
// The file is opened as host/atomic_file.h's OpenForAppending opens a log: a missing
// or regular file is replaced at once by a new, empty one of the run's own (under a name
// nobody can guess, with the permissions 0666 less the umask, at most those of the file it
// replaces, never a set-id bit), a FIFO or device is written through; from then on it is
// written through its descriptor only.

#include "host/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace backends::headless {

class EventsLog {
public:
    // Makes `path` a new, empty file of this run's. A failure says "cannot write PATH:
    // REASON".
    static host::Result<EventsLog> Create(const std::filesystem::path &path);

    EventsLog(EventsLog &&other) noexcept;
    EventsLog &operator=(EventsLog &&other) noexcept;
    EventsLog(const EventsLog &) = delete;
    EventsLog &operator=(const EventsLog &) = delete;
    ~EventsLog();

    // Text to append at the next flush.
    void Add(std::string_view text) { pending_ += text; }

    // Appends what was added since the last flush. On a failure the file is cut back to
    // what it held before, so that it still ends with a whole line, and nothing more is
    // written to it.
    host::Result<void> Flush();

    // Flushes and closes the file; a close that fails is a failure too (the system may not
    // have kept what was written). Later calls do nothing.
    host::Result<void> Close();

    const std::filesystem::path &Path() const { return path_; }

private:
    EventsLog(std::filesystem::path path, int fd, bool ownFile)
        : path_(std::move(path)), fd_(fd), ownFile_(ownFile) {}
    host::Result<void> Failed(int errorNumber);

    std::filesystem::path path_;
    int fd_ = -1;
    bool ownFile_ = false; // the run's own new file, which a failed write may cut back
    std::string pending_;
    long long lengthBytes_ = 0; // what the file holds, all of it flushed lines
    bool failed_ = false;
};

} // namespace backends::headless
